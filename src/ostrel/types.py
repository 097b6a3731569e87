"""Types shared by the package: the date input alias and the backtest warnings.

The warnings are issued through :mod:`warnings` by the backtest when it refuses
an order or a symbol; they are never raised.
"""

import datetime
from typing import Union

import pandas as pd

__all__ = [
    "DATE_IN",
    "OstrelInvalidSymbol",
    "OstrelUpperLimit",
    "OstrelLowerLimit",
    "OstrelNotAllowShort",
    "OstrelNotAllowLoan",
]

#: A date argument: "20230102", "2023-01-02", a date, a Timestamp, or None for the default.
DATE_IN = Union[str, datetime.date, pd.Timestamp, None]


class OstrelInvalidSymbol(Warning):
    """The stock code is not among the listed stock codes; the backtest stops."""


class OstrelUpperLimit(Warning):
    """A buy on an upper-limit day was cancelled."""


class OstrelLowerLimit(Warning):
    """A sell on a lower-limit day was cancelled."""


class OstrelNotAllowShort(Warning):
    """A sell larger than the holding was refused: short sales are not allowed."""


class OstrelNotAllowLoan(Warning):
    """A trade that would leave cash negative was refused: loans are not allowed."""
