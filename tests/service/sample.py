"""A small synthetic market behind the local service.

Five stocks of the two markets over three years of trading days, generated from
fixed seeds, so every run sees the same prices. The model stays plain Python:
endpoint handlers map its records to the field codes of their answers.

What tests can rely on:

- ``trading_days``: the weekdays from 2022-01-03 to 2024-12-30 except the
  exchange holidays in ``HOLIDAYS``.
- As-traded prices (``*_notadj``) sit on the exchange's price ticks and within
  30% of the day's base price (the previous close); the days in a stock's
  ``limit_days`` close exactly at the upper (``chg_type`` 1) or lower (4) limit,
  and no other day comes near a limit.
- ``035420`` splits 1:5 on its ``split.date``: from that day on it trades at
  about a fifth of the price with five times the shares, while the adjusted
  prices run on without a jump (before the split they are the as-traded prices
  divided by five, rounded to the won).
- The dividend payers go ex-dividend (``ex_event`` "02") on the second-to-last
  trading day of each year; prices are not adjusted for dividends.
"""

import datetime
import math
import random
from dataclasses import dataclass
from functools import cache
from typing import Optional

KOSPI = "유가증권"
KOSDAQ = "코스닥"

FIRST_DAY = datetime.date(2022, 1, 3)
LAST_DAY = datetime.date(2024, 12, 30)

_d = datetime.date

# Weekdays on which the exchange was closed.
HOLIDAYS = frozenset({
    # 2022
    _d(2022, 1, 31), _d(2022, 2, 1), _d(2022, 2, 2), _d(2022, 3, 1), _d(2022, 3, 9),
    _d(2022, 5, 5), _d(2022, 6, 1), _d(2022, 6, 6), _d(2022, 8, 15), _d(2022, 9, 9),
    _d(2022, 9, 12), _d(2022, 10, 3), _d(2022, 10, 10), _d(2022, 12, 30),
    # 2023
    _d(2023, 1, 23), _d(2023, 1, 24), _d(2023, 3, 1), _d(2023, 5, 1), _d(2023, 5, 5),
    _d(2023, 5, 29), _d(2023, 6, 6), _d(2023, 8, 15), _d(2023, 9, 28), _d(2023, 9, 29),
    _d(2023, 10, 2), _d(2023, 10, 3), _d(2023, 10, 9), _d(2023, 12, 25), _d(2023, 12, 29),
    # 2024
    _d(2024, 1, 1), _d(2024, 2, 9), _d(2024, 2, 12), _d(2024, 3, 1), _d(2024, 4, 10),
    _d(2024, 5, 1), _d(2024, 5, 6), _d(2024, 5, 15), _d(2024, 6, 6), _d(2024, 8, 15),
    _d(2024, 9, 16), _d(2024, 9, 17), _d(2024, 9, 18), _d(2024, 10, 1), _d(2024, 10, 3),
    _d(2024, 10, 9), _d(2024, 12, 25), _d(2024, 12, 31),
})

UPPER, LOWER = 1, -1
LIMIT_RATE = 0.30

# Change-type codes: 1 upper limit, 2 rise, 3 unchanged, 4 lower limit, 5 fall.
CHG_UPPER_LIMIT, CHG_RISE, CHG_UNCHANGED, CHG_LOWER_LIMIT, CHG_FALL = 1, 2, 3, 4, 5

EX_NONE, EX_DIVIDEND, EX_OTHER = "00", "02", "99"


@dataclass(frozen=True)
class Split:
    date: datetime.date  # first day traded at the new face value
    ratio: int  # new shares per old share


@dataclass(frozen=True)
class Stock:
    symbol: str
    name: str
    name_en: str
    market: str
    shares: int  # listed shares on the first day
    prev_close: int  # as-traded close of the day before the first day
    split: Optional[Split] = None
    limit_days: tuple = ()  # (day, UPPER or LOWER)
    dividend: bool = False


@dataclass(frozen=True)
class Day:
    """One stock's trading day. Unsuffixed prices are adjusted for the split."""

    date: datetime.date
    open: int
    high: int
    low: int
    close: int
    volume: int
    amount: int
    chg: int
    chg_pct: float
    chg_type: int
    ex_event: str
    open_notadj: int
    high_notadj: int
    low_notadj: int
    close_notadj: int
    chg_notadj: int
    chg_pct_notadj: float
    chg_type_notadj: str
    marketcap: int
    shares: int


STOCKS = (
    Stock("005930", "삼성전자", "SamsungElec", KOSPI, 5_969_782_550, 78_300, dividend=True),
    Stock("000660", "SK하이닉스", "SK hynix", KOSPI, 728_002_365, 128_500, dividend=True,
          limit_days=((_d(2024, 8, 5), LOWER),)),
    Stock("035420", "NAVER", "NAVER", KOSPI, 32_000_000, 1_180_000,
          split=Split(_d(2023, 6, 12), 5)),
    Stock("247540", "에코프로비엠", "ECOPRO BM", KOSDAQ, 97_801_344, 121_000,
          limit_days=((_d(2023, 1, 10), UPPER), (_d(2023, 1, 17), LOWER), (_d(2024, 3, 4), UPPER))),
    Stock("091990", "셀트리온헬스케어", "CELLTRION HEALTHCARE", KOSDAQ, 158_000_000, 84_000,
          limit_days=((_d(2022, 5, 2), LOWER), (_d(2023, 7, 3), UPPER))),
)

# The exchange's tick table, kept here rather than imported so that the service never
# depends on the code it serves: (band's upper bound, tick).
_TICKS = ((2_000, 1), (5_000, 5), (20_000, 10), (50_000, 50), (200_000, 100), (500_000, 500))


def _tick(price: float) -> int:
    return next((tick for bound, tick in _TICKS if price < bound), 1_000)


def _floor_tick(price: float) -> int:
    tick = _tick(price)
    return int(math.floor(price / tick)) * tick


def _ceil_tick(price: float) -> int:
    tick = _tick(price)
    return int(math.ceil(price / tick)) * tick


def _round_tick(price: float) -> int:
    tick = _tick(price)
    return int(math.floor(price / tick + 0.5)) * tick


def _adjust(price: int, factor: int) -> int:
    return (2 * price + factor) // (2 * factor)  # price / factor, half up


def _chg_type(chg: int, limit: Optional[int]) -> int:
    if limit == UPPER:
        return CHG_UPPER_LIMIT
    if limit == LOWER:
        return CHG_LOWER_LIMIT
    return CHG_RISE if chg > 0 else CHG_FALL if chg < 0 else CHG_UNCHANGED


def _trading_days() -> tuple:
    days, day = [], FIRST_DAY
    while day <= LAST_DAY:
        if day.weekday() < 5 and day not in HOLIDAYS:
            days.append(day)
        day += datetime.timedelta(days=1)
    return tuple(days)


def _history(stock: Stock, days: tuple) -> tuple:
    rng = random.Random(stock.symbol)
    limits = dict(stock.limit_days)
    dividend_days = {[day for day in days if day.year == year][-2] for year in {day.year for day in days}}
    split = stock.split

    records = []
    prev, prev_factor, shares = stock.prev_close, 1, stock.shares
    if split is not None:
        prev_factor = split.ratio if days[0] < split.date else 1
    for day in days:
        factor, base, ex_event = 1, prev, EX_NONE
        if split is not None and day < split.date:
            factor = split.ratio
        if split is not None and day == split.date:
            # The exchange re-bases the price on the split day.
            base, shares, ex_event = _round_tick(prev / split.ratio), shares * split.ratio, EX_OTHER
        if stock.dividend and day in dividend_days:
            ex_event = EX_DIVIDEND
        upper = _floor_tick(base * (1 + LIMIT_RATE))
        lower = _ceil_tick(base * (1 - LIMIT_RATE))

        limit = limits.get(day)
        if limit is None:
            # Clipped far inside the limits, so that only the listed days touch them.
            move = max(-0.15, min(0.15, rng.gauss(0.0003, 0.02)))
            close = _round_tick(base * (1 + move))
        else:
            close = upper if limit == UPPER else lower
        opening = min(upper, max(lower, _round_tick(base * (1 + rng.gauss(0, 0.008)))))
        high = min(upper, _ceil_tick(max(opening, close) * (1 + abs(rng.gauss(0, 0.008)))))
        low = max(lower, _floor_tick(min(opening, close) * (1 - abs(rng.gauss(0, 0.008)))))
        # About 0.2% of the listed shares change hands, three times that on a limit day.
        volume = int(shares * 0.002 * rng.lognormvariate(0, 0.4) * (3 if limit else 1))

        chg_notadj = close - base
        close_adj, prev_adj = _adjust(close, factor), _adjust(prev, prev_factor)
        chg = close_adj - prev_adj
        records.append(Day(
            date=day,
            open=_adjust(opening, factor),
            high=_adjust(high, factor),
            low=_adjust(low, factor),
            close=close_adj,
            volume=volume,
            amount=volume * (opening + high + low + close) // 4,
            chg=chg,
            chg_pct=round(chg / prev_adj * 100, 2),
            chg_type=_chg_type(chg, limit),
            ex_event=ex_event,
            open_notadj=opening,
            high_notadj=high,
            low_notadj=low,
            close_notadj=close,
            chg_notadj=chg_notadj,
            chg_pct_notadj=round(chg_notadj / base * 100, 2),
            chg_type_notadj=str(_chg_type(chg_notadj, limit)),
            marketcap=close * shares,
            shares=shares,
        ))
        prev, prev_factor = close, factor
    return tuple(records)


@dataclass(frozen=True)
class Sample:
    stocks: dict  # symbol -> Stock
    trading_days: tuple
    daily: dict  # symbol -> tuple of Day, one per trading day

    def market(self, market: str) -> list:
        """The stocks listed on one market, in listing order."""
        return [stock for stock in self.stocks.values() if stock.market == market]

    def history(self, symbol: str, start: datetime.date, end: datetime.date) -> list:
        """A stock's days from start to end, both included; empty for an unknown stock."""
        return [day for day in self.daily.get(symbol, ()) if start <= day.date <= end]


@cache
def get_sample() -> Sample:
    """The sample market, built once per process."""
    days = _trading_days()
    for stock in STOCKS:
        for day, _ in stock.limit_days:
            assert day in days, f"{stock.symbol}: limit day {day} is not a trading day"
    return Sample(
        stocks={stock.symbol: stock for stock in STOCKS},
        trading_days=days,
        daily={stock.symbol: _history(stock, days) for stock in STOCKS},
    )
