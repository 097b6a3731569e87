"""Same-day data: order books, tick trades, 10-second rows and 1-minute bars.

Every sample stock and one sector index per market (code "1": "코스피" and
"코스닥") trade a session of 10-second rows from the opening auction row at
09:00:00 to the closing row at 15:30:00, without gaps. The session of a day is
a fixed walk seeded by the code and the day, so any day can be asked for and
every request for the same day sees the same rows; a stock's walk starts from
its sample close of the trading day before (its last sample close past the
sample's range) and stays on the price ticks within the day's limits.

The 10-second rows, the order book and the ticks are those of the service's
current day; the 1-minute bars are those of the requested "edate", each
stamped with the start of its minute (the 15:30 bar holds the closing row
alone). Bars and ticks come newest first, as the real service sends them; an
unknown code gets no rows.
"""

import bisect
import datetime
import random

from tests.service.endpoints import ServiceError, endpoint, form_date, stock_paths
from tests.service.sample import CHG_FALL, CHG_RISE, CHG_UNCHANGED, LIMIT_RATE, _ceil_tick, _floor_tick, _tick

OPEN_TIME = datetime.datetime(2000, 1, 1, 9, 0, 0)
ROWS = 6 * 390 + 1  # 09:00:00 to 15:30:00 every 10 seconds
AUCTION, CONTINUOUS = 1, 2  # session codes
TRADE_AUCTION, TRADE_BUY, TRADE_SELL = 3, 1, 4

INDICES = {"/stock/m002/inday_info": {"1": ("코스피", 2_500.0)},
           "/stock/m004/inday_info": {"1": ("코스닥", 850.0)}}


def _wire_time(i: int) -> int:
    """HHMMSS followed by two further digits, as the service sends a time of day."""
    stamp = OPEN_TIME + datetime.timedelta(seconds=10 * i)
    return int(stamp.strftime("%H%M%S")) * 100


def _chg_type(chg) -> int:
    return CHG_RISE if chg > 0 else CHG_FALL if chg < 0 else CHG_UNCHANGED


def _previous_day(sample, symbol: str, day: datetime.date):
    """The stock's last sample day before ``day`` (None before the sample starts)."""
    history = sample.daily[symbol]
    index = bisect.bisect_left([d.date for d in history], day)
    return history[index - 1] if index else None


def _stock_session(sample, symbol: str, day: datetime.date) -> tuple:
    """One dict per 10-second row, before any field code: every stock endpoint reads these."""
    stock = sample.stocks[symbol]
    previous = _previous_day(sample, symbol, day)
    base = previous.close_notadj if previous else stock.prev_close
    shares = previous.shares if previous else stock.shares
    upper, lower = _floor_tick(base * (1 + LIMIT_RATE)), _ceil_tick(base * (1 - LIMIT_RATE))

    def on_tick(price: float) -> int:
        tick = _tick(price)
        return min(upper, max(lower, int(price / tick + 0.5) * tick))

    rng = random.Random(f"{symbol}-{day.isoformat()}")
    rows, close, volume_acc, amount_acc = [], on_tick(base * (1 + rng.gauss(0, 0.005))), 0, 0
    for i in range(ROWS):
        opening = close
        close = on_tick(opening * (1 + rng.gauss(0, 0.0008)))
        high = min(upper, max(opening, close) + _tick(close) * rng.randint(0, 1))
        low = max(lower, min(opening, close) - _tick(close) * rng.randint(0, 1))
        auction = i in (0, ROWS - 1)
        volume = int(shares * 0.002 / ROWS * rng.lognormvariate(0, 0.5) * (40 if auction else 1))
        amount = volume * (opening + high + low + close) // 4
        volume_acc, amount_acc = volume_acc + volume, amount_acc + amount
        chg = close - base
        rows.append(dict(
            i=i, open=opening, high=high, low=low, close=close, volume=volume, amount=amount,
            volume_acc=volume_acc, amount_acc=amount_acc, chg=chg, chg_pct=round(chg / base * 100, 2),
            chg_type=_chg_type(chg), auction=auction, shares=shares,
        ))
    return tuple(rows)


def _index_session(path: str, code: str, day: datetime.date) -> tuple:
    _, base = INDICES[path][code]
    rng = random.Random(f"{path}-{code}-{day.isoformat()}")
    rows, close, volume_acc, amount_acc = [], round(base * (1 + rng.gauss(0, 0.004)), 2), 0, 0
    for i in range(ROWS):
        opening = close
        close = round(opening * (1 + rng.gauss(0, 0.0004)), 2)
        high = round(max(opening, close) + abs(rng.gauss(0, 0.2)), 2)
        low = round(min(opening, close) - abs(rng.gauss(0, 0.2)), 2)
        volume = int(150_000 * rng.lognormvariate(0, 0.5))
        amount = volume * 40_000
        volume_acc, amount_acc = volume_acc + volume, amount_acc + amount
        chg = round(close - base, 2)
        rows.append(dict(
            i=i, open=opening, high=high, low=low, close=close, volume=volume, amount=amount,
            volume_acc=volume_acc, amount_acc=amount_acc, chg=chg, chg_pct=round(chg / base * 100, 2),
            chg_type=_chg_type(chg),
        ))
    return tuple(rows)


def _bar_record(code: str, day: datetime.date, i: int, row: dict, suffix: str) -> dict:
    values = {
        "F20004": _wire_time(i), "F20044": day.strftime("%Y%m%d"),
        "F20005": row["open"], "F20006": row["high"], "F20007": row["low"], "F20008": row["close"],
        "F20010": row["volume"], "F20011": row["amount"],
        "F20012": row["volume_acc"], "F20013": row["amount_acc"],
        "F20019": row["chg"], "F20041": row["chg_pct"], "F20046": row["chg_type"],
    }
    return {"F16013": code, **{field + suffix: value for field, value in values.items()}}


def _minute_bars(rows: tuple) -> list:
    """Bars of [HH:MM:00, HH:MM+1:00): the rows' indices run six to the minute."""
    bars = []
    for start in range(0, len(rows), 6):
        group = rows[start:start + 6]
        last = group[-1]
        bars.append(dict(
            last, i=start, open=group[0]["open"], high=max(r["high"] for r in group),
            low=min(r["low"] for r in group), volume=sum(r["volume"] for r in group),
            amount=sum(r["amount"] for r in group),
        ))
    return bars


def _stock(request, sample, paths: dict):
    symbol = request.form.get("jcode", "")
    stock = sample.stocks.get(symbol)
    return stock if stock is not None and stock.market == paths[request.path] else None


INFO_PATHS = stock_paths("inday_info")


@endpoint(*INFO_PATHS)
def stock_10s(request, sample):
    if _stock(request, sample, INFO_PATHS) is None:
        return []
    symbol, today = request.form["jcode"], datetime.date.today()
    rows = _stock_session(sample, symbol, today)
    return [_bar_record(symbol, today, row["i"], row, "_01") for row in reversed(rows)]


DATE_PATHS = stock_paths("inday_date")


@endpoint(*DATE_PATHS)
def stock_1m(request, sample):
    day = form_date(request.form, "edate")
    if _stock(request, sample, DATE_PATHS) is None:
        return []
    symbol = request.form["jcode"]
    bars = _minute_bars(_stock_session(sample, symbol, day))
    return [_bar_record(symbol, day, bar["i"], bar, "_02") for bar in reversed(bars)]


@endpoint(*INDICES)
def index_10s(request, sample):
    code, today = request.form.get("jcode", ""), datetime.date.today()
    if code not in INDICES[request.path]:
        return []
    rows = _index_session(request.path, code, today)
    return [_bar_record(code, today, row["i"], row, "_01") for row in reversed(rows)]


HOGA_PATHS = stock_paths("hoga_info")


@endpoint(*HOGA_PATHS)
def order_book(request, sample):
    if _stock(request, sample, HOGA_PATHS) is None:
        return []
    symbol = request.form["jcode"]
    price = _stock_session(sample, symbol, datetime.date.today())[-1]["close"]
    rng = random.Random(f"{symbol}-hoga")
    record = {"F16012": f"KR7{symbol}00{sum(map(int, symbol)) % 10}", "F16013": symbol}
    ask, bid, totals = price, price, [0, 0]
    for level in range(1, 11):
        ask += _tick(ask)
        if level > 1:
            bid -= _tick(bid - 1)
        ask_qty, bid_qty = rng.randint(100, 50_000), rng.randint(100, 50_000)
        totals[0] += ask_qty
        totals[1] += bid_qty
        record.update({f"F145{level:02d}": ask, f"F145{level + 10:02d}": ask_qty,
                       f"F145{level + 30:02d}": bid, f"F145{level + 40:02d}": bid_qty})
    record.update({"F14565": totals[0], "F14566": rng.randint(-5_000, 5_000),
                   "F14567": totals[1], "F14568": rng.randint(-5_000, 5_000)})
    return [record]


TICK_PATHS = stock_paths("tick_info")


@endpoint(*TICK_PATHS)
def ticks(request, sample):
    form = request.form
    try:
        count = int(form.get("dcnt", ""))
    except ValueError:
        raise ServiceError("dcnt: 정수 아님") from None
    if count <= 0:
        raise ServiceError("dcnt: 양의 정수 아님")
    if form.get("order") not in ("ASC", "DESC"):
        raise ServiceError("order: ASC 또는 DESC")
    if _stock(request, sample, TICK_PATHS) is None:
        return []
    symbol = form["jcode"]
    session = _stock_session(sample, symbol, datetime.date.today())
    chosen = session[:count] if form["order"] == "ASC" else session[::-1][:count]
    rng = random.Random(f"{symbol}-tick")
    records = []
    for row in chosen:
        price = row["close"]
        records.append({
            "F16013": symbol, "F16604": row["i"] + 1,
            "F15312": AUCTION if row["auction"] else CONTINUOUS,
            "F30612": _wire_time(row["i"]), "F30613": price, "F30615": row["chg"],
            "F30616": row["chg_pct"], "F30614": row["chg_type"], "F30618": row["volume"],
            "F30617": row["volume_acc"], "F15023": row["amount_acc"],
            "F15022": TRADE_AUCTION if row["auction"] else TRADE_BUY if price >= row["open"] else TRADE_SELL,
            "F14501": price + _tick(price), "F14531": price,
            "F14511": rng.randint(100, 50_000), "F14541": rng.randint(100, 50_000),
            "F15028": price * row["shares"],
        })
    return records
