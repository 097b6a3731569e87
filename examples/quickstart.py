"""Quick start: a month of Samsung Electronics prices and a year's backtest, from the bundled
sample service.

Run from anywhere:  python examples/quickstart.py

The sample service stands in for the market-data service, so no account is
needed. With an account, ``osl.set_api("<customer id>", "<auth key>")`` followed
by the same call is all it takes.
"""

import logging
import os
import sys
from pathlib import Path

# The sample service lives with the tests, at the repository root.
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import ostrel as osl  # noqa: E402
from ostrel.data import _core_  # noqa: E402
from tests.service import start_sample_service  # noqa: E402


def ma_cross(symbol, date, df_result, df_position, logger):
    """Buy 10 shares when the 5-day average of the closes booked so far crosses above the
    20-day one, sell the holding when it crosses below."""
    closes = df_result["PRICE"]
    if len(closes) < 21:
        return 0
    fast, slow = closes.rolling(5).mean(), closes.rolling(20).mean()
    held = int(df_result["POSITION"].iloc[-1])
    if fast.iloc[-2] <= slow.iloc[-2] and fast.iloc[-1] > slow.iloc[-1] and held == 0:
        return 10
    if fast.iloc[-2] >= slow.iloc[-2] and fast.iloc[-1] < slow.iloc[-1] and held > 0:
        return -held
    return 0


def main() -> None:
    service = start_sample_service()
    try:
        os.environ["REQUESTS_CA_BUNDLE"] = service.ca_path
        _core_.API_URL = service.url
        osl.set_api("demo", "demo")

        print(osl.daily_stock("005930", "20230102", "20230131"))
        # Sector indices: the composite index of each market is sector "1".
        print(osl.daily_kospi_index("1", "20230102", "20230131"))
        print(osl.daily_index("코스닥", "1", "20230102", "20230131"))

        # A year of a 5/20-day moving-average cross on Samsung Electronics, with costs.
        df_result = osl.backtest_stock_daily(
            "005930", ma_cross, "20230102", "20231228", init_cash=10_000_000, close_on_end=True,
            broker_fee_percent=0.015, exchange_fee_percent=0.0036396, trade_tax_percent=0.18, slippage_tick=1,
            loglevel=logging.WARNING)
        print(df_result[["DATE", "PRICE", "QTY", "POSITION", "CASH", "TOTAL_VALUE", "PROFIT"]].tail())
    finally:
        service.stop()


if __name__ == "__main__":
    main()
