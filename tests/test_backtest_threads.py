"""Backtests run side by side in threads give exactly the frames each gives alone.

Users fan a backtest out over many stocks with a thread pool; whatever the module keeps between
calls must never let one thread's frames be read through another's. A tiny switch interval makes
the interpreter change threads inside nearly every call into Python.
"""

import datetime
import logging
import sys
import threading

import pandas as pd
import pytest

import ostrel as osl
from ostrel.analysis.stock.backtest import solo
from ostrel.analysis.stock.backtest.const import EMPTY_DF_POSITION, EMPTY_DF_RESULT

pytestmark = pytest.mark.filterwarnings("ignore")

STOCKS = ["005930", "000660", "035420", "247540"]


@pytest.fixture
def tiny_switch_interval():
    before = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(before)


def quiet(name):
    logger = logging.Logger(name, level=logging.WARNING)
    logger.addHandler(logging.NullHandler())
    return logger


def side_by_side(jobs, rounds):
    """Runs every job in its own thread, `rounds` times over, started together; the results of
    each round by job."""
    out = []
    for _ in range(rounds):
        results = [None] * len(jobs)
        errors = []
        start = threading.Barrier(len(jobs))

        def run(i):
            try:
                start.wait()
                results[i] = jobs[i]()
            except BaseException as e:  # reported below, in the test's own thread
                errors.append(e)

        threads = [threading.Thread(target=run, args=(i,)) for i in range(len(jobs))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        if errors:
            raise errors[0]
        out.append(results)
    return out


def assert_frames_equal(got, want):
    assert len(got) == len(want)
    for g, w in zip(got, want):
        if isinstance(w, pd.DataFrame):
            pd.testing.assert_frame_equal(g, w)
        else:
            assert g == w


def step_chain(symbol, base_price):
    """The engine step fed back its own frames over 30 days; a buy, a hold and a sell in turn."""

    def job():
        logger = quiet(f"chain-{symbol}")
        df_result, df_position = EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy()
        day = datetime.date(2023, 1, 2)
        for i in range(30):
            order = (3, 0, -2)[i % 3]
            df_result, df_position = solo._backtest_update_stock_daily(
                day + datetime.timedelta(days=i), symbol, order, base_price + 100 * i, df_result, df_position,
                10_000_000, False, False, 0.015, 0.0036396, 0.18, 1, logger)
        return df_result, df_position

    return job


def test_engine_step_chains_in_threads(tiny_switch_interval):
    jobs = [step_chain(s, 10_000 * (k + 1)) for k, s in enumerate(["A", "B", "C"])]
    alone = [job() for job in jobs]
    for results in side_by_side(jobs, rounds=10):
        for got, want in zip(results, alone):
            assert_frames_equal(got, want)


def update_chain(symbol):
    """The public update fed back its own frames, one call per week of January 2023."""

    def job():
        logger = quiet(f"update-{symbol}")
        df_result = df_position = None
        for day, order in [("20230103", 5), ("20230110", 0), ("20230117", -2), ("20230125", 1), ("20230131", -1)]:
            df_result, df_position = osl.backtest_update_stock_daily(
                symbol, order, day, df_result, df_position, init_cash=50_000_000, logger=logger)
        return df_result, df_position

    return job


def rule(symbol, date, df_result, df_position, logger):
    held = int(df_position["QTY"].sum()) if len(df_position) else 0
    return 2 if date.day % 3 == 0 else (-1 if held and date.day % 5 == 0 else 0)


def driver(symbol, by_function):
    def job():
        logger = quiet(f"driver-{symbol}-{by_function}")
        if by_function:
            order = rule
        else:
            days = pd.to_datetime(["2023-01-03", "2023-01-06", "2023-01-12", "2023-01-20", "2023-01-27"])
            order = pd.DataFrame({"DATE": days, "ORDER": [4, -1, 2, -3, 1]})
        return osl.backtest_stock_daily(symbol, order, "20230102", "20230131", init_cash=50_000_000,
                                        return_position=True, logger=logger)

    return job


@pytest.mark.parametrize("make", [update_chain, lambda s: driver(s, False), lambda s: driver(s, True)],
                         ids=["update", "driver-frame", "driver-function"])
def test_updates_and_drivers_in_threads(market, tiny_switch_interval, make):
    jobs = [make(s) for s in STOCKS]
    alone = [job() for job in jobs]
    assert [got[0]["SYMBOL"].unique().tolist() for got in alone] == [[s] for s in STOCKS]
    for results in side_by_side(jobs, rounds=2):
        for got, want in zip(results, alone):
            assert_frames_equal(got, want)


def test_every_driver_mode_at_once(market, tiny_switch_interval):
    jobs = [driver(s, by_function) for s in STOCKS for by_function in (False, True)]
    alone = [job() for job in jobs]
    for results in side_by_side(jobs, rounds=6):
        for got, want in zip(results, alone):
            assert_frames_equal(got, want)
