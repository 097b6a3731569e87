"""Quick start: a month of Samsung Electronics prices and a year's backtest with its statistics
and chart, from the bundled sample service.

Run from anywhere:  python examples/quickstart.py

The sample service stands in for the market-data service, so no account is
needed. Real use needs two things: an account, given by
``osl.set_api("<customer id>", "<auth key>")``, and the service's URL, given by
the environment variable ``OSTREL_API_URL`` set before Python starts (without
it, requests go to a placeholder host that does not resolve). Then the same
calls work as they do here.
"""

import logging
import os
import sys
import tempfile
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
        # In real use the URL comes from OSTREL_API_URL instead.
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

        # Its statistics, and its chart as a page to open in a browser.
        print(osl.backtest_stats_stock_daily(df_result))
        chart = Path(tempfile.gettempdir()) / "ostrel_backtest.html"
        osl.backtest_plot_stock_daily(df_result, title="005930 5/20 MA cross").write_html(chart)
        print(f"chart written to {chart}")
    finally:
        service.stop()


if __name__ == "__main__":
    main()
