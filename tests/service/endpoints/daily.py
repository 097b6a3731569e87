"""Daily history of the sample stocks: prices, and the block-trade, short-sale,
lending and margin statistics.

Prices are the sample's own records. The statistics are synthetic, derived
from each day's volume and close by fixed fractions, with running balances
that carry over from day to day (and grow by the split ratio on a split day).
Like the real service, every answer lists the newest day first.
"""

from tests.service.endpoints import endpoint, form_date, stock_paths

PRICE_PATHS = stock_paths("hist_info")
BLOCK_PATHS = stock_paths("mass_hist_info")
SHORT_PATHS = stock_paths("short_hist_info")
LEND_PATHS = stock_paths("loan_hist_info")
MARGIN_PATHS = stock_paths("credit_hist_info")


def requested_days(request, sample, paths: dict) -> tuple:
    """The requested stock's code, its whole history and the indices of the requested
    span in it, newest first.

    A stock of the other market, or an unknown one, has no days there.
    """
    form = request.form
    start, end = form_date(form, "sdate"), form_date(form, "edate")
    symbol = form.get("jcode")
    stock = sample.stocks.get(symbol)
    if stock is None or stock.market != paths[request.path]:
        return symbol, (), []
    days = sample.daily[symbol]
    return symbol, days, [i for i in reversed(range(len(days))) if start <= days[i].date <= end]


def key_fields(symbol: str, day) -> dict:
    return {"F12506": day.date.strftime("%Y%m%d"), "F16013": symbol}


@endpoint(*PRICE_PATHS)
def hist_info(request, sample):
    symbol, days, span = requested_days(request, sample, PRICE_PATHS)
    return [
        {
            **key_fields(symbol, day),
            "F15009": day.open, "F15010": day.high, "F15011": day.low, "F15001": day.close,
            "F15015": day.volume, "F15023": day.amount,
            "F15472": day.chg, "F15004": day.chg_pct, "F15006": day.chg_type, "F16073": day.ex_event,
            "F30704": day.open_notadj, "F30705": day.high_notadj, "F30706": day.low_notadj,
            "F30700": day.close_notadj, "F30701": day.chg_notadj, "F30702": day.chg_pct_notadj,
            "F30703": day.chg_type_notadj,
            "F15028": day.marketcap, "F16143": day.shares,
            # The service also names the stock; clients keep only the fields they know.
            "F16002": sample.stocks[symbol].name,
        }
        for day in (days[i] for i in span)
    ]


# --- block trades ----------------------------------------------------------------------------

# Share of the day's volume in each trading window; the regular session takes the rest.
_WINDOWS = {
    "prehour_closing": 1 / 200, "prehour_block": 1 / 500, "regular_block": 1 / 300,
    "posthour_closing": 1 / 150, "posthour_single": 1 / 400, "posthour_block": 1 / 250,
}


@endpoint(*BLOCK_PATHS)
def mass_hist_info(request, sample):
    symbol, days, span = requested_days(request, sample, BLOCK_PATHS)
    records = []
    for i in span:
        day = days[i]
        w = {name: int(day.volume * share) for name, share in _WINDOWS.items()}
        regular = day.volume - sum(w.values())
        records.append({
            **key_fields(symbol, day),
            "F15001": day.close_notadj, "F30712": day.close_notadj, "F15015": day.volume,
            "F33371": w["prehour_closing"] + w["prehour_block"],
            "F33372": regular + w["regular_block"],
            "F33373": w["posthour_closing"] + w["posthour_single"] + w["posthour_block"],
            "F30600": w["prehour_closing"], "F15292": regular, "F15041": w["posthour_closing"],
            "F30718": w["posthour_single"], "F30601": w["prehour_block"], "F30696": w["regular_block"],
            "F15085": w["posthour_block"],
        })
    return records


# --- short sales -----------------------------------------------------------------------------


def short_volume(day, i: int) -> int:
    """Shares sold short: 1% to 5% of the day's volume, by a five-day cycle."""
    return day.volume * (i % 5 + 1) // 100


@endpoint(*SHORT_PATHS)
def short_hist_info(request, sample):
    symbol, days, span = requested_days(request, sample, SHORT_PATHS)
    records = []
    for i in span:
        day = days[i]
        volume = short_volume(day, i)
        # Yesterday's short sales are covered today; a standing position stays open.
        balance = day.shares // 500 + volume
        records.append({
            **key_fields(symbol, day),
            "F15015": day.volume, "F15023": day.amount,
            "F33094": volume, "F33095": volume * day.close_notadj,
            "F19296": balance, "F19297": balance * day.close_notadj,
            "F19298": round(balance / day.shares * 100, 2),
            "F33291": day.close_notadj,
        })
    return records


# --- lending and margin balances -----------------------------------------------------------


def _balances(days: tuple, new_share: float, repay_share: float, opening_share: float) -> list:
    """(new, repaid, balance before, balance after) per day of a running balance in shares."""
    if not days:
        return []
    rows = []
    balance = int(days[0].shares * opening_share)
    prev_shares = days[0].shares
    for day in days:
        balance = balance * day.shares // prev_shares  # a split multiplies the lent shares
        new, repaid = int(day.volume * new_share), int(day.volume * repay_share)
        rows.append((new, repaid, balance, balance + new - repaid))
        balance, prev_shares = balance + new - repaid, day.shares
    return rows


@endpoint(*LEND_PATHS)
def loan_hist_info(request, sample):
    symbol, days, span = requested_days(request, sample, LEND_PATHS)
    lent = _balances(days, 1 / 20, 1 / 22, 1 / 50)
    records = []
    for i in span:
        day = days[i]
        new, repaid, before, after = lent[i]
        # Yesterday's balance at yesterday's price: a split changes neither.
        prev_amount = lent[i - 1][3] * days[i - 1].close_notadj if i else before * day.close_notadj
        records.append({
            **key_fields(symbol, day),
            "F34929": new, "F34930": repaid, "F14214": after - before, "F31813": before, "F14212": after,
            "F14216": after * 100 // day.shares,
            "F14213": after * day.close_notadj, "F14215": after * day.close_notadj - prev_amount,
        })
    return records


def _margin_side(days, flows, i: int, codes: tuple) -> dict:
    """One side of the margin frame: flows and rates of the previous day, balances of the day."""
    new_volume, new_amount, repay_volume, repay_amount, chg_volume, chg_amount, volume_acc, amount_acc, \
        volume_ratio, ratio = codes
    day, prev_i = days[i], max(i - 1, 0)
    prev = days[prev_i]
    new, repaid, _, prev_balance = flows[prev_i]
    balance = flows[i][3]
    prev_amount = flows[prev_i][3] * prev.close_notadj if i else flows[i][2] * day.close_notadj
    return {
        new_volume: new, new_amount: new * prev.close_notadj,
        repay_volume: repaid, repay_amount: repaid * prev.close_notadj,
        chg_volume: balance - flows[i][2], chg_amount: balance * day.close_notadj - prev_amount,
        volume_acc: balance, amount_acc: balance * day.close_notadj,
        volume_ratio: round(new / prev.volume * 100, 2), ratio: round(prev_balance / prev.shares * 100, 2),
    }


_MARGIN_CODES = ("F34529", "F34530", "F34531", "F34532", "F14218", "F14219", "F14090", "F14076", "F34533", "F34534")
_MARGIN_SHORT_CODES = ("F34523", "F34524", "F34525", "F34526", "F14221", "F14222", "F14081", "F14077", "F34527",
                       "F34528")


@endpoint(*MARGIN_PATHS)
def credit_hist_info(request, sample):
    symbol, days, span = requested_days(request, sample, MARGIN_PATHS)
    loans = _balances(days, 1 / 30, 1 / 33, 1 / 100)
    short_loans = _balances(days, 1 / 300, 1 / 320, 1 / 2000)
    records = []
    for i in span:
        records.append({
            **key_fields(symbol, days[i]),
            **_margin_side(days, loans, i, _MARGIN_CODES),
            **_margin_side(days, short_loans, i, _MARGIN_SHORT_CODES),
        })
    return records
