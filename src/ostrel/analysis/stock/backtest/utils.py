"""Helpers around backtest result frames."""

from typing import Optional

import pandas as pd

__all__ = ["calc_init_cash_from_df_result"]


def calc_init_cash_from_df_result(df_result: pd.DataFrame) -> Optional[int]:
    """Initial cash implied by a backtest result frame.

    The first row's cash is what was left after that day's trade, so the cash
    before it is ``CASH`` minus that day's ``CASHFLOW``. The frame is not changed.

    :return: the initial cash, or None for a frame without rows
    """
    if df_result.empty:
        return None
    first = df_result.iloc[0]
    return int(first["CASH"]) - int(first["CASHFLOW"])
