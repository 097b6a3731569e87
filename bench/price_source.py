"""An in-memory daily price source for the backtest benchmarks.

Ten years of synthetic trading days for one stock, shaped exactly like the frame
of `ostrel.daily_stock` (21 columns, the same dtypes, rows numbered from 0), with
weekday holidays, a few upper- and lower-limit days and a 1:2 split (the as-traded
`*_NOTADJ` prices are twice the adjusted ones before it). `PriceSource.daily_stock`
answers a request the way the real function does, by slicing the whole history
with `searchsorted` and `iloc`, so a benchmark measures the backtest and not the
market-data service.
"""

import datetime
import random
import time

import numpy as np
import pandas as pd

from ostrel._utils import _date2dt_startend

SYMBOL = "005930"
FIRST_DAY = datetime.date(2015, 1, 2)
LAST_DAY = datetime.date(2024, 12, 30)
SEED = 20150102
SPLIT_DAY = datetime.date(2018, 5, 4)

COLUMNS = [
    "DATE", "SYMBOL", "OPEN", "HIGH", "LOW", "CLOSE", "VOLUME", "AMOUNT", "CHG", "CHG_PCT",
    "CHG_TYPE", "EX_EVENT", "OPEN_NOTADJ", "HIGH_NOTADJ", "LOW_NOTADJ", "CLOSE_NOTADJ",
    "CHG_NOTADJ", "CHG_PCT_NOTADJ", "CHG_TYPE_NOTADJ", "MARKETCAP", "SHARES",
]

# Change-type codes of the service: 1 upper limit, 2 rise, 3 unchanged, 4 lower limit, 5 fall;
# 6 and 8 are the upper and lower limit quoted without a trade.
CHG_UPPER, CHG_RISE, CHG_FLAT, CHG_LOWER, CHG_FALL = 1, 2, 3, 4, 5
CHG_UPPER_QUOTE, CHG_LOWER_QUOTE = 6, 8
LIMIT_RATE = 0.30

# Fixed-date exchange holidays; the lunar ones are drawn per year.
_FIXED_HOLIDAYS = ((1, 1), (3, 1), (5, 1), (5, 5), (6, 6), (8, 15), (10, 3), (10, 9), (12, 25), (12, 31))

# Exchange tick table: (band's upper bound, tick).
_TICKS = ((2_000, 1), (5_000, 5), (20_000, 10), (50_000, 50), (200_000, 100), (500_000, 500))


def _tick(price):
    for bound, tick in _TICKS:
        if price < bound:
            return tick
    return 1_000


def _on_tick(price, down=True):
    tick = _tick(price)
    return (price // tick) * tick if down else -((-price) // tick) * tick


def _holidays(rng):
    days = set()
    for year in range(FIRST_DAY.year, LAST_DAY.year + 1):
        days.update(datetime.date(year, m, d) for m, d in _FIXED_HOLIDAYS)
        for start, span in ((datetime.date(year, 1, 21), 25), (datetime.date(year, 9, 8), 28)):
            first = start + datetime.timedelta(days=rng.randrange(span))
            days.update(first + datetime.timedelta(days=k) for k in range(3))
        # Elections and other one-off closures.
        days.add(datetime.date(year, 4, 1) + datetime.timedelta(days=rng.randrange(60)))
        days.add(datetime.date(year, 11, 1) + datetime.timedelta(days=rng.randrange(45)))
        days.add(datetime.date(year, 7, 1) + datetime.timedelta(days=rng.randrange(45)))
    return days


def trading_days():
    rng = random.Random(SEED)
    holidays = _holidays(rng)
    day, out = FIRST_DAY, []
    while day <= LAST_DAY:
        if day.weekday() < 5 and day not in holidays:
            out.append(day)
        day += datetime.timedelta(days=1)
    return out


def make_frame():
    """The whole synthetic history as `daily_stock` would return it."""
    days = trading_days()
    rng = np.random.default_rng(SEED)
    n = len(days)
    moves = rng.normal(0.0003, 0.018, n)
    # A few limit days, spread over the years: index -> (code, direction).
    limit_at = {}
    for k, pos in enumerate(rng.choice(np.arange(30, n - 30), size=10, replace=False)):
        code = (CHG_UPPER, CHG_LOWER, CHG_UPPER, CHG_LOWER, CHG_UPPER_QUOTE, CHG_LOWER_QUOTE,
                CHG_UPPER, CHG_LOWER, CHG_UPPER, CHG_LOWER)[k]
        limit_at[int(pos)] = code
    shares = 5_969_782_550
    prev = 52_000
    close, opens, highs, lows, chg, chg_pct, chg_type = [], [], [], [], [], [], []
    for i in range(n):
        code = limit_at.get(i)
        if code in (CHG_UPPER, CHG_UPPER_QUOTE):
            c = _on_tick(int(prev * (1 + LIMIT_RATE)))
        elif code in (CHG_LOWER, CHG_LOWER_QUOTE):
            c = _on_tick(int(prev * (1 - LIMIT_RATE)), down=False)
        else:
            move = float(np.clip(moves[i], -0.25, 0.25))
            c = max(_on_tick(int(round(prev * (1 + move)))), 1_000)
            code = CHG_RISE if c > prev else CHG_FALL if c < prev else CHG_FLAT
        o = _on_tick(int(prev * (1 + rng.normal(0, 0.005))))
        h = max(o, c) + _tick(c) * int(rng.integers(0, 4))
        lo = min(o, c) - _tick(c) * int(rng.integers(0, 4))
        close.append(c)
        opens.append(o)
        highs.append(h)
        lows.append(lo)
        chg.append(c - prev)
        chg_pct.append(round((c - prev) / prev * 100, 2))
        chg_type.append(code)
        prev = c
    close = np.array(close, dtype=np.int64)
    # A 1:2 split: before it the stock traded at twice the adjusted prices, on half the shares.
    before_split = np.array([day < SPLIT_DAY for day in days])
    factor = np.where(before_split, 2, 1)
    shares_on_day = np.where(before_split, shares // 2, shares)
    volume = rng.integers(5_000_000, 30_000_000, n).astype(np.int64)
    columns = {
        "DATE": pd.to_datetime(pd.Series(days)).astype("datetime64[ns]"),
        "SYMBOL": pd.array([SYMBOL] * n, dtype="string"),
        "OPEN": np.array(opens, dtype=np.int64),
        "HIGH": np.array(highs, dtype=np.int64),
        "LOW": np.array(lows, dtype=np.int64),
        "CLOSE": close,
        "VOLUME": volume,
        "AMOUNT": volume * close,
        "CHG": np.array(chg, dtype=np.int64),
        "CHG_PCT": np.array(chg_pct, dtype=np.float64),
        "CHG_TYPE": np.array(chg_type, dtype=np.int64),
        "EX_EVENT": pd.array(["00"] * n, dtype="string"),
        "OPEN_NOTADJ": np.array(opens, dtype=np.int64) * factor,
        "HIGH_NOTADJ": np.array(highs, dtype=np.int64) * factor,
        "LOW_NOTADJ": np.array(lows, dtype=np.int64) * factor,
        "CLOSE_NOTADJ": close * factor,
        "CHG_NOTADJ": np.array(chg, dtype=np.int64) * factor,
        "CHG_PCT_NOTADJ": np.array(chg_pct, dtype=np.float64),
        "CHG_TYPE_NOTADJ": pd.array([str(c) for c in chg_type], dtype="string"),
        "MARKETCAP": close * shares,
        "SHARES": shares_on_day.astype(np.int64),
    }
    frame = pd.DataFrame({name: columns[name] for name in COLUMNS})
    frame.index = pd.RangeIndex(n)
    return frame


class PriceSource:
    """Answers `daily_stock(symbol, start_date, end_date)` from the in-memory history.

    Counts its requests and the time spent in them, so a benchmark can tell the
    source's share of a run from the backtest's own.
    """

    def __init__(self, frame=None, symbol=SYMBOL):
        self.frame = make_frame() if frame is None else frame
        self.symbol = symbol
        self._dates = self.frame["DATE"].to_numpy()
        self.requests = 0
        self.seconds = 0.0
        self.calls = None  # a list to record each request's arguments in
        source = self

        def daily_stock(symbol: "str", start_date: "DATE_IN" = None, end_date: "DATE_IN" = None) -> "pd.DataFrame":
            if source.calls is not None:
                source.calls.append((symbol, start_date, end_date))
            began = time.perf_counter()
            try:
                return source.request(symbol, start_date, end_date)
            finally:
                source.requests += 1
                source.seconds += time.perf_counter() - began

        self.daily_stock = daily_stock

    def reset_counters(self):
        self.requests = 0
        self.seconds = 0.0

    def request(self, symbol, start_date=None, end_date=None):
        if symbol != self.symbol:
            raise ValueError("데이터 없음")
        start, end = _date2dt_startend(start_date, end_date)
        lo = self._dates.searchsorted(np.datetime64(start, "ns"), "left")
        hi = self._dates.searchsorted(np.datetime64(end, "ns"), "right")
        if lo >= hi:
            raise ValueError("데이터 없음")
        df = self.frame.iloc[lo:hi]
        df.index = pd.RangeIndex(hi - lo)
        return df

    def days(self):
        """The trading days as Timestamps, ascending."""
        return list(self.frame["DATE"])

    def limit_days(self):
        """{Timestamp: CHG_TYPE} of the limit days."""
        lim = self.frame[self.frame["CHG_TYPE"].isin([CHG_UPPER, CHG_UPPER_QUOTE, CHG_LOWER, CHG_LOWER_QUOTE])]
        return dict(zip(lim["DATE"], lim["CHG_TYPE"]))
