"""Daily history of the composite index of each market, sector code "1".

The index is the market capitalisation of the market's sample stocks, as
traded, scaled to its level on the day before the first trading day. Sector
codes other than "1" have no history.
"""

from tests.service.endpoints import endpoint, form_date
from tests.service.endpoints.daily import short_volume
from tests.service.sample import KOSDAQ, KOSPI

PATHS = {"/stock/m002/hist_info": KOSPI, "/stock/m004/hist_info": KOSDAQ}
COMPOSITE = "1"

# Level on the day before the first trading day, and foreign ownership in percent.
_BASE = {KOSPI: (2977.65, 31.4), KOSDAQ: (1037.83, 9.6)}


def _history(sample, market: str) -> list:
    """The index records of every trading day, oldest first."""
    stocks = sample.market(market)
    base, foreign = _BASE[market]
    base_cap = sum(stock.prev_close * stock.shares for stock in stocks)

    def level(prices_times_shares) -> float:
        return round(base * sum(prices_times_shares) / base_cap, 2)

    records, prev = [], base
    for i, date in enumerate(sample.trading_days):
        days = [sample.daily[stock.symbol][i] for stock in stocks]
        close = level(day.close_notadj * day.shares for day in days)
        chg = round(close - prev, 2)
        marketcap = sum(day.marketcap for day in days)
        shares = sum(day.shares for day in days)
        shorts = [short_volume(day, i) for day in days]
        records.append({
            "F12506": date.strftime("%Y%m%d"), "F16013": COMPOSITE,
            # Each stock's low <= open, close <= high, so the sums keep that order.
            "F15009": level(day.open_notadj * day.shares for day in days),
            "F15010": level(day.high_notadj * day.shares for day in days),
            "F15011": level(day.low_notadj * day.shares for day in days),
            "F15001": close,
            "F15015": sum(day.volume for day in days), "F15023": sum(day.amount for day in days),
            "F15472": chg, "F15004": round(chg / prev * 100, 2), "F15006": 2 if chg > 0 else 5 if chg < 0 else 3,
            "F15028": marketcap, "F16143": shares,
            "F06023": round(foreign + (i % 7 - 3) / 10, 2),
            "F30812": marketcap * 7 // 10, "F18417": shares * 7 // 10,
            "F33094": sum(shorts),
            "F33095": sum(volume * day.close_notadj for volume, day in zip(shorts, days)),
        })
        prev = close
    return records


@endpoint(*PATHS)
def index_hist_info(request, sample):
    form = request.form
    start, end = form_date(form, "sdate"), form_date(form, "edate")
    if form.get("jcode") != COMPOSITE:
        return []
    span = [record for record, day in zip(_history(sample, PATHS[request.path]), sample.trading_days)
            if start <= day <= end]
    return span[::-1]  # newest first, as the service sends them
