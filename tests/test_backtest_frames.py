"""What the backtest takes from the frames it is given: the rows they really hold, read when the
update takes its working copies."""

import datetime
import logging

import numpy as np
import pandas as pd
import pytest

import ostrel as osl
from ostrel.analysis.stock.backtest import solo
from ostrel.analysis.stock.backtest.const import EMPTY_DF_POSITION, EMPTY_DF_RESULT

STOCK = "005930"


def quiet():
    logger = logging.Logger("frames", level=logging.WARNING)
    logger.addHandler(logging.NullHandler())
    return logger


def step(df_result, df_position, order=0, day=datetime.date(2023, 1, 3)):
    return solo._backtest_update_stock_daily(day, "A", order, 10_000, df_result, df_position, 1_000_000,
                                            False, False, 0.0, 0.0, 0.0, 0, quiet())


class LongerThanItsColumns:
    """A position frame that claims more lots than its columns hold."""

    def __init__(self, frame, claimed):
        self.frame, self.claimed = frame, claimed

    def __len__(self):
        return self.claimed

    def __getitem__(self, key):
        return self.frame[key]

    def __getattr__(self, name):
        return getattr(self.frame, name)


@pytest.mark.parametrize("claimed", [2, 1000])
def test_a_position_longer_than_its_columns_fails_as_a_lookup_past_the_end(claimed):
    df_result, df_position = step(EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy(), order=5,
                                  day=datetime.date(2023, 1, 2))
    assert len(df_position) == 1
    with pytest.raises(IndexError, match="out-of-bounds"):
        step(df_result, LongerThanItsColumns(df_position, claimed), order=-2)


def test_a_text_block_shorter_than_the_index_is_never_built_on():
    df_result, df_position = step(EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy(), order=5,
                                  day=datetime.date(2023, 1, 2))
    df_result = df_result.copy()
    # The SYMBOL block swapped for one holding no row, under the frame's back.
    block = next(b for b in df_result._mgr.blocks if isinstance(b.dtype, pd.StringDtype))
    block.values = block.values[:0]
    try:
        result, _ = step(df_result, df_position)
    except Exception:
        return
    assert all(len(result[c].array) == len(result) for c in result.columns)


class PriceSourceThatEdits:
    """The price source, changing the caller's result frame in place while it answers."""

    def __init__(self, target, column, value):
        self.target, self.column, self.value = target, column, value
        self.own = solo.daily_stock

    def __call__(self, *args):
        self.target.loc[0, self.column] = self.value
        self.target.loc[len(self.target) - 1, self.column] = self.value
        return self.own(*args)


def first_call():
    return osl.backtest_update_stock_daily(STOCK, 3, "20230103", init_cash=1_000_000, logger=quiet())


def test_a_change_during_the_price_request_is_in_the_working_copies(market, monkeypatch):
    df_result, df_position = first_call()
    given = df_result.copy()
    monkeypatch.setattr(solo, "daily_stock", PriceSourceThatEdits(df_result, "CASH", 750_000))
    result, _ = osl.backtest_update_stock_daily(STOCK, 0, "20230104", df_result, df_position, logger=quiet())
    # Rows copied after the request carry the change, and the new row is booked on it.
    assert result["CASH"].tolist() == [750_000, 750_000]
    assert result["TOTAL_VALUE"].iloc[1] == 750_000 + result["STOCK_VALUE"].iloc[1]
    assert result["PROFIT"].iloc[1] == given["PROFIT"].iloc[0] + result["TOTAL_VALUE"].iloc[1] - given["TOTAL_VALUE"].iloc[0]


class LoggerThatEdits(logging.Logger):
    """A logger whose every line changes the caller's result frame in place."""

    def __init__(self, target):
        super().__init__("edits", level=logging.INFO)
        self.target = target

    def info(self, *args, **kwargs):
        self.target.loc[0, "CASH"] = -1


def test_a_change_after_the_copies_is_not_in_the_result(market):
    df_result, df_position = first_call()
    given = df_result.copy()
    result, _ = osl.backtest_update_stock_daily(STOCK, 0, "20230106", df_result, df_position,
                                                logger=LoggerThatEdits(df_result))
    assert df_result["CASH"].iloc[0] == -1  # the caller's own frame did change
    assert result["CASH"].tolist() == [given["CASH"].iloc[0]] * 4


class LoggerThatRebinds(logging.Logger):
    """A logger that, at the first day's line, rebinds the module's engine step to a wrapper."""

    def __init__(self, monkeypatch):
        super().__init__("rebinds", level=logging.INFO)
        self.monkeypatch, self.calls = monkeypatch, []

    def info(self, *args, **kwargs):
        own = solo._backtest_update_stock_daily
        if not self.calls:
            self.monkeypatch.setattr(solo, "_backtest_update_stock_daily",
                                     lambda **kw: self.calls.append(kw["date_dt"]) or own(**kw))
        self.calls.append(None)


def test_a_step_rebound_during_a_catch_up_takes_over_the_days_booked_so_far(market, monkeypatch):
    df_result, df_position = first_call()
    want, _ = osl.backtest_update_stock_daily(STOCK, -1, "20230110", df_result.copy(), df_position.copy(),
                                              logger=quiet())
    logger = LoggerThatRebinds(monkeypatch)
    got, _ = osl.backtest_update_stock_daily(STOCK, -1, "20230110", df_result, df_position, logger=logger)
    assert [d for d in logger.calls if d is not None] == [datetime.date(2023, 1, d) for d in (5, 6, 9, 10)]
    pd.testing.assert_frame_equal(got, want)
