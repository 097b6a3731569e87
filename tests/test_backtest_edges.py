"""The backtest at the ends of its number ranges: days at the ends of datetime64[ns], and a
slippage tick of any size, which counts only on a day that trades."""

import datetime

import pandas as pd
import pytest

import ostrel as osl
from ostrel._utils import _date2dt
from ostrel.analysis.stock.backtest import solo
from ostrel.analysis.stock.backtest.const import EMPTY_DF_POSITION, EMPTY_DF_RESULT
from tests.service.sample import get_sample
from tests.test_backtest_engine import Recorder

STOCK = "005930"
D = datetime.date
MIN, MAX = pd.Timestamp.min, pd.Timestamp.max  # 1677-09-21 00:12:43.145224193, 2262-04-11 23:47:16.854775807
C_LONG = "^Python int too large to convert to C long$"
TO_FLOAT = "^int too large to convert to float$"
OWN_STEP = solo._backtest_update_stock_daily  # as imported, before any test rebinds it


def out_of_bounds(position):
    """What pandas raises when a frame's DATE takes the midnight of 1677-09-21, which lies before
    the earliest datetime64[ns] value."""
    return pytest.raises(pd.errors.OutOfBoundsDatetime,
                         match=rf"^Cannot cast 1677-09-21 00:00:00 to unit='ns' without overflow\., at position "
                               rf"{position}: Error while type casting for column 'DATE'$")


@pytest.fixture
def tick(monkeypatch):
    """`ticksize` as the module looks it up: 100 unless a test sets `tick.value`."""
    class Tick:
        value = 100

    monkeypatch.setattr(solo, "ticksize", lambda price, up=True: Tick.value)
    return Tick


@pytest.fixture
def prices(monkeypatch, tick):
    """Serves the given days, each at a close of 1,000: all of them to every request, or
    (`by_span`) those of the requested span."""
    served = {}

    def daily_stock(symbol, start, end):
        frame = pd.DataFrame({"DATE": pd.to_datetime(served["days"]).astype("datetime64[ns]"), "SYMBOL": STOCK,
                              "CLOSE": 1_000, "CLOSE_NOTADJ": 1_000, "CHG_TYPE": 2})
        if served["by_span"]:
            day = frame["DATE"].dt.date
            frame = frame[(day >= _date2dt(start)) & (day <= _date2dt(end))].reset_index(drop=True)
        return frame

    monkeypatch.setattr(solo, "daily_stock", daily_stock)
    monkeypatch.setattr(solo, "_get_stock_symbols", lambda: {STOCK})
    return lambda *days, by_span=False: served.update(days=list(days), by_span=by_span)


@pytest.fixture(params=[False, True], ids=["native", "per-day-step"])
def per_day(request, monkeypatch):
    """Books natively, or through the module's engine step rebound, called once per day."""
    if request.param:
        own = solo._backtest_update_stock_daily
        monkeypatch.setattr(solo, "_backtest_update_stock_daily", lambda **kwargs: own(**kwargs))
    return request.param


def update(*args, **kwargs):
    kwargs.setdefault("logger", Recorder().logger)
    return osl.backtest_update_stock_daily(STOCK, *args, **kwargs)


def dates(frame):
    return frame["DATE"].tolist()


def booked_result(*days):
    """A result frame of one booked day (a buy of 1 at 1,000), its rows carrying these DATEs."""
    df_result, df_position = OWN_STEP(
        D(2023, 1, 2), STOCK, 1, 1_000, EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy(), 1_000_000, False, False,
        0.0, 0.0, 0.0, 0, Recorder().logger)
    df_result = pd.concat([df_result] * len(days), ignore_index=True)
    df_result["DATE"] = pd.to_datetime(list(days)).astype("datetime64[ns]")
    return df_result, df_position


# --- days at the ends of datetime64[ns] ------------------------------------------------------------


@pytest.mark.parametrize("days, date, booked", [
    # The day of Timestamp.min is 1677-09-21, whose midnight no datetime64[ns] holds.
    ([MIN, "2023-01-02"], "20230102", 0),
    (["2023-01-02", MIN], "20230102", 1),
    ([MIN], MIN, 0),
    (["1677-09-22", "2023-01-02"], "20230102", [pd.Timestamp("1677-09-22"), pd.Timestamp("2023-01-02")]),
    ([MAX], MAX, [pd.Timestamp("2262-04-11")]),
    (["2023-01-02", MAX], "20230102", [pd.Timestamp("2023-01-02"), pd.Timestamp("2262-04-11")]),
])
def test_price_days_at_the_ends_are_booked_at_their_midnight_or_refused_by_pandas(prices, per_day, days, date,
                                                                                  booked):
    prices(*days)
    if isinstance(booked, int):
        with out_of_bounds(booked):
            update(1, date, init_cash=1_000_000)
        return
    df_result, df_position = update(1, date, init_cash=1_000_000)
    day = pd.Timestamp(pd.Timestamp(date).date())  # the order's day, at midnight
    assert dates(df_result) == booked
    assert df_result["QTY"].tolist() == [int(d == day) for d in booked]
    assert dates(df_position) == [day]


@pytest.mark.parametrize("result_days, days, date, booked", [
    ([MIN], ["2023-01-02"], "20230102", ["2023-01-02"]),
    (["2023-01-02", MIN], ["2023-01-03"], "20230103", ["2023-01-03"]),
    # The day of Timestamp.min is the last booked day: it is not booked again.
    ([MIN], [MIN, "1677-09-22", "2023-01-02"], "20230102", ["1677-09-22", "2023-01-02"]),
    (["1677-09-22"], [MIN, "1677-09-22", "1677-09-23"], "16770923", ["1677-09-23"]),
])
def test_a_result_at_the_ends_fed_back_to_the_update(prices, per_day, result_days, days, date, booked):
    df_result, df_position = booked_result(*result_days)
    prices(*days)
    result, _ = update(1, date, df_result, df_position)
    assert dates(result) == dates(df_result) + [pd.Timestamp(d) for d in booked]
    assert result["ORDER"].tolist()[len(result_days):] == [0] * (len(booked) - 1) + [1]


@pytest.mark.parametrize("result_days, date", [([MAX], "20230102"), ([MAX], MAX), ([MIN], MIN), ([MIN], "16770921")])
def test_a_date_not_after_a_last_booked_day_at_the_ends(prices, result_days, date):
    prices("2023-01-02")
    with pytest.raises(ValueError, match="^date 값이 과거임$"):
        update(1, date, *booked_result(*result_days))


@pytest.mark.parametrize("date_dt, booked", [
    (D(1677, 9, 21), "1677-09-21"), (D(1, 1, 1), "0001-01-01"), (D(1677, 9, 22), pd.Timestamp("1677-09-22")),
    (D(2262, 4, 11), pd.Timestamp("2262-04-11"))])
@pytest.mark.parametrize("last", [MIN, MAX])
def test_engine_step_with_a_result_whose_last_date_is_an_end(tick, date_dt, booked, last):
    """The step reads no DATE of the result frame; its own date becomes a timestamp at midnight."""
    df_result, df_position = booked_result(last)
    args = (date_dt, STOCK, 1, 1_000, df_result, df_position, 0, False, False, 0.0, 0.0, 0.0, 0, Recorder().logger)
    if isinstance(booked, str):
        with pytest.raises(pd.errors.OutOfBoundsDatetime,
                           match=f"^Cannot cast {booked} 00:00:00 to unit='ns' without overflow., at position 1:"):
            solo._backtest_update_stock_daily(*args)
        return
    result, position = solo._backtest_update_stock_daily(*args)
    assert dates(result) == [last, booked]
    assert dates(position) == sorted([pd.Timestamp("2023-01-02"), booked])


def test_driver_run_from_the_day_after_timestamp_min(prices):
    prices("1677-09-22", "1677-09-23", "1677-09-24", by_span=True)
    order = pd.DataFrame({"DATE": pd.to_datetime(["1677-09-23"]), "ORDER": [1]})
    df_result = osl.backtest_stock_daily(STOCK, order, "16770922", "16770924", init_cash=10_000,
                                         logger=Recorder().logger)
    assert dates(df_result) == list(pd.to_datetime(["1677-09-22", "1677-09-23", "1677-09-24"]))
    assert df_result["QTY"].tolist() == [0, 1, 0]


# --- a slippage tick of any size ------------------------------------------------------------------

HUGE = [2**63, -(2**63) - 1, 2**100, -(2**100), 2**2000, -(2**2000)]


def tick_id(value):
    """A short test id for an int too wide to read: a power of 2 and what is left."""
    if type(value) is not int or abs(value) < 2**32:
        return None
    power = abs(value).bit_length() - 1
    text = f"2**{power}" + (f"+{abs(value) - 2**power}" if abs(value) > 2**power else "")
    if value > 0:
        return text
    return f"-({text})" if "+" in text else "-" + text


def step(date, order, frames, slippage, allow_loan=False, trade_close=False, price=1_000, init_cash=1_000_000,
         rec=None):
    """One engine step; its warnings and lines go to `rec`, entered by the caller, or nowhere."""
    if rec is None:
        with Recorder() as rec:
            return step(date, order, frames, slippage, allow_loan, trade_close, price, init_cash, rec)
    return solo._backtest_update_stock_daily(date, STOCK, order, price, frames[0], frames[1], init_cash, trade_close,
                                             allow_loan, 0.0, 0.0, 0.0, slippage, rec.logger)


def holding_one():
    return step(D(2023, 1, 2), 1, (EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy()), 0)


@pytest.mark.parametrize("slippage", HUGE, ids=tick_id)
@pytest.mark.parametrize("order, trade_close", [(0, False), (-1, False), (0, True)],
                         ids=["no-order", "refused-short-sale", "close-out-of-nothing"])
@pytest.mark.parametrize("allow_loan", [False, True])
def test_a_day_without_a_trade_books_whatever_the_tick(tick, slippage, order, trade_close, allow_loan):
    df_result, df_position = step(D(2023, 1, 2), order, (EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy()), slippage,
                                  allow_loan, trade_close)
    assert df_result[["QTY", "TRADE_PRICE", "SLIPPAGE", "CASH"]].values.tolist() == [[0, 0, 0, 1_000_000]]
    assert df_position.empty
    # And on a later day, with a holding kept.
    df_result, df_position = step(D(2023, 1, 3), 0, holding_one(), slippage, allow_loan)
    assert df_result["QTY"].tolist() == [1, 0] and df_position["QTY"].tolist() == [1]


# A tick of 100 at a close of 1,000 from a starting cash of 1,000,000 (an int of Python's, so a
# first day's cash is unbounded); a later day's cash is the int64 of the last row.
@pytest.mark.parametrize("slippage, order, allow_loan, later, outcome", ids=tick_id, argvalues=[
    # First day: a fill beyond int64 costs more than the cash, and the loan test refuses it.
    (2**63, 1, False, False, 0), (2**100, 1, False, False, 0), (2**1000, 1, False, False, 0),
    # ... unless loans are allowed: the fill price cannot be kept.
    (2**63, 1, True, False, C_LONG), (2**100, 1, True, False, C_LONG),
    # A fill below int64 pays the buyer: nothing refuses it, and it cannot be kept.
    (-(2**63) - 1, 1, False, False, C_LONG), (-(2**100), 1, False, False, C_LONG),
    # An amount beyond any double cannot have its fee formed.
    (2**2000, 1, False, False, TO_FLOAT), (-(2**2000), 1, False, False, TO_FLOAT),
    # A later day: the flow beyond int64 cannot be added to the last row's cash.
    (2**63, 1, False, True, C_LONG), (2**63, -1, False, True, C_LONG), (-(2**100), -1, False, True, C_LONG),
    (2**2000, -1, False, True, TO_FLOAT),
])
def test_a_trade_with_a_tick_beyond_int64(tick, slippage, order, allow_loan, later, outcome):
    frames = holding_one() if later else (EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy())
    with Recorder() as rec:
        if isinstance(outcome, str):
            with pytest.raises(OverflowError, match=outcome):
                step(D(2023, 1, 3), order, frames, slippage, allow_loan)
            return
        df_result, df_position = step(D(2023, 1, 3), order, frames, slippage, allow_loan, rec=rec)
    assert rec.events[0] == ("warn", "OstrelNotAllowLoan", "융자 금지 오류: 매매가능 현금 미보유")
    assert df_result[["ORDER", "QTY", "TRADE_PRICE", "CASH"]].values.tolist() == [[order, 0, 0, 1_000_000]]
    assert df_position.empty


@pytest.mark.parametrize("slippage", [2**100, -(2**100)], ids=tick_id)
def test_a_close_out_sells_a_summed_holding_whose_price_must_fit_int64(tick, slippage):
    # The close-out quantity is the int64 sum of the lots: a fill price beyond int64 cannot be
    # multiplied by it, whatever the loan test would have said of the sale.
    with pytest.raises(OverflowError, match=C_LONG):
        step(D(2023, 1, 3), 0, holding_one(), slippage, trade_close=True)


def test_any_number_of_ticks_of_0_is_no_shift(tick):
    tick.value = 0
    df_result, df_position = step(D(2023, 1, 2), 3, (EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy()), 2**3000)
    assert df_result[["QTY", "TRADE_PRICE", "SLIPPAGE", "CASH"]].values.tolist() == [[3, 1_000, 0, 997_000]]
    assert df_position["TRADE_PRICE"].tolist() == [1_000]


def test_a_fill_back_inside_int64_still_has_a_slippage_beyond_it(tick):
    # 100 - (2**63 + 1) × 1 is an int64, but the shift itself, the day's slippage, is not.
    tick.value = 1
    with pytest.raises(OverflowError, match=C_LONG):
        step(D(2023, 1, 2), 1, (EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy()), -(2**63) - 1, price=100,
             init_cash=0)


@pytest.mark.parametrize("slippage", [2**63, -(2**63) - 1, -(2**100)], ids=tick_id)
@pytest.mark.parametrize("order", [0, 1])
def test_update_books_a_day_without_a_trade_at_any_tick(market, per_day, slippage, order):
    if order and slippage < 0:
        order = -1  # nothing held: a refused short sale
    with Recorder() as rec:
        df_result, df_position = update(order, "20230102", init_cash=1_000_000, slippage_tick=slippage,
                                        logger=rec.logger)
    assert dates(df_result) == [pd.Timestamp("2023-01-02")]
    assert df_result[["ORDER", "QTY", "CASH"]].values.tolist() == [[order, 0, 1_000_000]]
    assert df_position.empty


@pytest.mark.parametrize("slippage", [2**63, -(2**63) - 1, 2**200], ids=tick_id)
def test_driver_books_an_order_frame_of_zeros_at_any_tick(market, slippage):
    order = pd.DataFrame({"DATE": pd.to_datetime(["2023-01-02", "2023-01-06"]), "ORDER": [0, 0]})
    df_result = osl.backtest_stock_daily(STOCK, order, init_cash=1_000_000, slippage_tick=slippage,
                                         logger=Recorder().logger)
    trading = [pd.Timestamp(d) for d in get_sample().trading_days if D(2023, 1, 2) <= d <= D(2023, 1, 6)]
    assert dates(df_result) == trading
    assert df_result["QTY"].tolist() == [0] * len(trading)
    assert (df_result["CASH"] == 1_000_000).all()


def test_driver_refuses_a_buy_at_a_huge_tick_on_its_first_day_and_fails_a_later_one(market):
    first = pd.DataFrame({"DATE": pd.to_datetime(["2023-01-02", "2023-01-03"]), "ORDER": [1, 0]})
    with Recorder() as rec:
        df_result = osl.backtest_stock_daily(STOCK, first, init_cash=1_000_000, slippage_tick=2**70,
                                             logger=rec.logger)
    assert df_result["QTY"].tolist() == [0, 0]
    later = pd.DataFrame({"DATE": pd.to_datetime(["2023-01-02", "2023-01-03"]), "ORDER": [0, 1]})
    with pytest.raises(OverflowError, match=C_LONG):
        osl.backtest_stock_daily(STOCK, later, init_cash=1_000_000, slippage_tick=2**70, logger=Recorder().logger)

