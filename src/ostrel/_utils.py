"""Internal helpers of the data and backtest modules: date arguments, the listed
stock codes and the final touch of the backtest chart."""

import datetime
import re

import numpy as np

from ostrel.types import DATE_IN

__all__ = ["DATE_IN", "_date2dt", "_date2dt_startend", "_get_stock_symbols", "_modify_fig_config"]

# Exactly "YYYYMMDD" or "YYYY-MM-DD": strptime alone would also take "2023-1-2" or
# "2023112", and the latter reads as either November 2 or January 12.
_DATE_TEXT = re.compile(r"(\d{4})(-?)(\d{2})\2(\d{2})", re.ASCII)


def _date2dt(date: DATE_IN = None) -> datetime.date:
    """Turn a date argument into a calendar date.

    Accepts "20230102", "2023-01-02", a date, a datetime or Timestamp (its
    calendar date is kept), a numpy datetime64, or None for today.

    :raises ValueError: for text that is not one of the two forms or not a real day
    :raises TypeError: for any other kind of value
    """
    if date is None:
        return datetime.date.today()
    if isinstance(date, str):
        match = _DATE_TEXT.fullmatch(date)
        if match is None:
            raise ValueError(f"날짜 형식 오류: {date!r} (YYYYMMDD 또는 YYYY-MM-DD)")
        try:
            year, _, month, day = match.groups()
            return datetime.date(int(year), int(month), int(day))
        except ValueError:
            raise ValueError(f"존재하지 않는 날짜: {date!r}") from None
    if isinstance(date, np.datetime64):
        date = date.astype("datetime64[us]").item()
        if date is None:
            raise ValueError("날짜 없음: NaT")
    # A Timestamp is a datetime, and NaT claims to be one too.
    if isinstance(date, datetime.datetime):
        if date != date:
            raise ValueError("날짜 없음: NaT")
        return date.date()
    if isinstance(date, datetime.date):
        return date
    raise TypeError(f"날짜로 바꿀 수 없는 타입: {type(date).__name__}")


def _one_year_before(day: datetime.date) -> datetime.date:
    try:
        return day.replace(year=day.year - 1)
    except ValueError:  # February 29
        return day.replace(year=day.year - 1, day=28)


def _date2dt_startend(start_date: DATE_IN, end_date: DATE_IN) -> tuple[datetime.date, datetime.date]:
    """Turn a span's start and end arguments into two dates.

    The end defaults to today, the start to the same day one year before the
    end (February 28 when the end is February 29). The order is not checked.
    """
    end = _date2dt(end_date)
    start = _one_year_before(end) if start_date is None else _date2dt(start_date)
    return start, end


def _get_stock_symbols() -> frozenset:
    """Short codes of every listed stock of both markets (fetched once per process)."""
    # Imported here: the data package imports this module while it is itself being imported.
    from ostrel.data.stock.symbol import get_stock_symbols

    return get_stock_symbols()


def _modify_fig_config(fig):
    """Finish the backtest chart and return it.

    One hover label per date across all rows reads better than one per trace
    on a chart of stacked rows that share the date axis.
    """
    fig.update_layout(hovermode="x unified")
    return fig
