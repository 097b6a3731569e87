"""The incremental update: catch-up over the trading days, limit days, unlisted symbols,
the initial cash of a result, and the native booking against the per-day engine step."""

import datetime
import random

import numpy as np
import pandas as pd
import pytest

import ostrel as osl
from ostrel.analysis.stock.backtest import solo
from tests.service.sample import get_sample
from tests.test_backtest_engine import Recorder

STOCK = "005930"
D = datetime.date


def price_requests(service):
    return [r.form for r in service.requests if r.path.endswith("/hist_info")]


def closes(symbol, *days, notadj=False):
    by_day = {d.date: d for d in get_sample().daily[symbol]}
    return [by_day[day].close_notadj if notadj else by_day[day].close for day in days]


def update(*args, rec=None, **kwargs):
    kwargs.setdefault("logger", (rec or Recorder()).logger)
    return osl.backtest_update_stock_daily(*args, **kwargs)


def test_a_first_call_books_its_date(market):
    with pytest.warns(osl.types.OstrelNotAllowLoan):
        df_result, df_position = update(STOCK, 3, "20230105", init_cash=-100)
    assert df_result["DATE"].tolist() == [pd.Timestamp("2023-01-05")]
    assert df_result["PRICE"].tolist() == closes(STOCK, D(2023, 1, 5))
    assert df_result["CASH"].iloc[0] == -100 and df_result["QTY"].iloc[0] == 0  # refused: no loan
    assert df_position.empty and list(df_position.columns) == list(solo.EMPTY_DF_POSITION.columns)
    assert [(f["sdate"], f["edate"]) for f in price_requests(market)] == [("20230105", "20230105")]


def test_catch_up_over_holidays_books_the_order_on_its_own_day(market):
    df_result, df_position = update(STOCK, 2, "20230119", init_cash=10_000_000)
    given = df_result.copy(), df_position.copy()
    market.reset()
    rec = Recorder()
    with rec:
        result, position = update(STOCK, -1, "20230126", df_result, df_position, rec=rec)
    # 23 and 24 January are holidays.
    assert result["DATE"].dt.date.tolist() == [D(2023, 1, d) for d in (19, 20, 25, 26)]
    assert result["ORDER"].tolist() == [2, 0, 0, -1]
    assert result["POSITION"].tolist() == [2, 2, 2, 1]
    assert result["PRICE"].tolist()[1:] == closes(STOCK, D(2023, 1, 20), D(2023, 1, 25), D(2023, 1, 26))
    assert position["QTY"].tolist() == [1]
    assert [(f["sdate"], f["edate"]) for f in price_requests(market)] == [("20230119", "20230126")]
    assert len(rec.lines()) == 3
    pd.testing.assert_frame_equal(df_result, given[0])
    pd.testing.assert_frame_equal(df_position, given[1])


def test_holiday_date_drops_the_order_and_closes_out_on_the_last_booked_day(market):
    df_result, df_position = update(STOCK, 2, "20230118", init_cash=10_000_000)
    rec = Recorder()
    with rec:
        result, position = update(STOCK, 5, "20230123", df_result, df_position, trade_close=True, rec=rec)
    assert result["DATE"].dt.date.tolist() == [D(2023, 1, 18), D(2023, 1, 19), D(2023, 1, 20)]
    assert result["ORDER"].tolist() == [2, 0, 0] and result["QTY"].tolist() == [2, 0, -2]
    assert position.empty
    assert [kind for kind, _ in rec.events] == ["INFO", "INFO", "INFO"]  # the close-out notice, two day lines


def test_no_trading_day_left_to_book(market):
    df_result, df_position = update(STOCK, 0, "20230120")
    with pytest.raises(ValueError, match="^해당 날짜의 주식 가격이 존재하지 않음$"):
        update(STOCK, 0, "20230124", df_result, df_position)


def test_a_first_call_on_a_holiday_finds_no_data(market):
    with pytest.raises(ValueError, match="^데이터 없음$"):
        update(STOCK, 1, "20230123")


@pytest.mark.parametrize("symbol", [STOCK, "999999"])
@pytest.mark.parametrize("date", ["20230110", "20230109"])
def test_a_date_not_after_the_last_booked_day(market, symbol, date):
    df_result, df_position = update(STOCK, 0, "20230110")
    shuffled = pd.concat([df_result, df_result.assign(DATE=pd.Timestamp("2023-01-02"))], ignore_index=True)
    market.reset()
    with pytest.raises(ValueError, match="^date 값이 과거임$"):
        update(symbol, 0, date, shuffled, df_position)
    assert price_requests(market) == []


@pytest.mark.parametrize("with_frames", [False, True])
@pytest.mark.parametrize("return_logger", [False, True])
def test_unlisted_symbol_returns_copies_without_a_request(market, with_frames, return_logger):
    frames = update(STOCK, 1, "20230110", init_cash=1_000_000) if with_frames else (None, None)
    market.reset()
    rec = Recorder()
    with rec:
        out = update("999999", 1, "20230111", *frames, return_logger=return_logger, rec=rec)
    assert len(out) == (3 if return_logger else 2)
    if return_logger:
        assert out[2] is rec.logger
    if with_frames:
        for got, given in zip(out, frames):
            assert got is not given
            pd.testing.assert_frame_equal(got, given)
    else:
        assert out[0].empty and list(out[0].columns) == list(solo.EMPTY_DF_RESULT.columns) and out[1] is None
    message = "존재하지 않는 주식 종목 단축코드: 999999"
    assert rec.events == [("warn", "OstrelInvalidSymbol", message),
                          ("WARNING", f"[2023-01-11] <OstrelInvalidSymbol> {message}")]
    assert price_requests(market) == []


@pytest.mark.parametrize("chg_type", range(1, 10))
@pytest.mark.parametrize("order", [5, -5])
def test_limit_codes(monkeypatch, chg_type, order):
    """CHG_TYPE 1 and 6 cancel a buy, 4 and 8 a sell; the line carries the call's date."""
    days = pd.to_datetime(["2023-01-09", "2023-01-10"])
    prices = pd.DataFrame({"DATE": days, "SYMBOL": STOCK, "CLOSE": [1_000, 1_010], "CLOSE_NOTADJ": [1_000, 1_010],
                           "CHG_TYPE": [2, chg_type]})
    monkeypatch.setattr(solo, "daily_stock", lambda symbol, start, end: prices[
        (prices["DATE"].dt.date >= start) & (prices["DATE"].dt.date <= end)].reset_index(drop=True))
    monkeypatch.setattr(solo, "_get_stock_symbols", lambda: {STOCK})
    df_result, df_position = update(STOCK, 10, "20230109", init_cash=1_000_000)
    rec = Recorder()
    with rec:
        result, _ = update(STOCK, order, "20230110", df_result, df_position, rec=rec, trade_close=True)
    cancelled = (order > 0 and chg_type in (1, 6)) or (order < 0 and chg_type in (4, 8))
    kind = "Upper" if order > 0 else "Lower"
    word = "상한가" if order > 0 else "하한가"
    expected = [("warn", f"Ostrel{kind}Limit", f"{word} 주식 종목 단축코드: {STOCK}"),
                ("WARNING", f"[2023-01-10] <Ostrel{kind}Limit> {word} 주식 종목 단축코드: {STOCK}")]
    notice = ("INFO", "정리 매매: 주문수량 무시하고 잔고 매도")
    assert rec.events[:-1] == (expected + [notice] if cancelled else [notice])
    # The close-out goes through whatever the day's code.
    assert result["ORDER"].tolist() == [10, 0 if cancelled else order]
    assert result["QTY"].tolist() == [10, -10]


def test_use_notadj_prices_every_booked_day_as_traded(market):
    split = D(2023, 6, 12)  # 035420 splits 1:5: before it the two closes differ
    df_result, df_position = update("035420", 0, "20230607", use_notadj=True)
    result, _ = update("035420", 0, "20230613", df_result, df_position, use_notadj=True)
    days = [D(2023, 6, 7), D(2023, 6, 8), D(2023, 6, 9), split, D(2023, 6, 13)]
    assert result["PRICE"].tolist() == closes("035420", *days, notadj=True)
    assert closes("035420", days[0]) != closes("035420", days[0], notadj=True)


@pytest.mark.parametrize("value, error",
                         [(None, "Argument 'init_cash' has incorrect type \\(expected int, got NoneType\\)"),
                          (np.int64(5), "Expected int, got numpy.int64")])
def test_initial_cash_function_result(market, monkeypatch, value, error):
    df_result, df_position = update(STOCK, 0, "20230110")
    seen = []
    monkeypatch.setattr(solo, "calc_init_cash_from_df_result", lambda df: seen.append(df) or value)
    rec = Recorder()
    with rec, pytest.raises(TypeError, match=error):
        update(STOCK, 0, "20230112", df_result, df_position, rec=rec)
    assert seen[0] is df_result and len(seen) == 1
    assert rec.events == []


def test_entry_tests(market):
    with pytest.raises(TypeError, match=r"Argument 'order' has incorrect type \(expected int, got numpy.int64\)"):
        update(STOCK, np.int64(1), "20230110")
    with pytest.raises(TypeError, match=r"Argument 'order' has incorrect type \(expected int, got bool\)"):
        update(STOCK, True, "20230110")
    with pytest.raises(TypeError, match="must be real number"):
        update(STOCK, 1, "20230110", broker_fee_percent="0.1")
    assert price_requests(market) == []


def test_return_logger_and_a_logger_made_for_the_call(market):
    out = osl.backtest_update_stock_daily(STOCK, 0, "20230110", logname="ostrel-update-test", loglevel=30,
                                          return_logger=1)
    assert len(out) == 3 and out[2].name == "ostrel-update-test" and out[2].level == 30


# --- the native booking against the engine step called day by day -----------------------------


def random_chain(seed, steps=8):
    """Update calls a few trading days apart with random orders; returns the calls' arguments."""
    rng = random.Random(seed)
    days = [d for d in get_sample().trading_days if D(2023, 3, 1) <= d <= D(2023, 6, 30)]
    calls, k = [], 0
    for i in range(steps):
        k += rng.randrange(1, 6)
        calls.append(dict(order=rng.choice([0, 5, 20, -3, -12, -40]), date=days[k].strftime("%Y%m%d"),
                          trade_close=i == steps // 2))
    return calls


def run_chain(calls, **costs):
    rec = Recorder()
    frames = (None, None)
    with rec:
        for i, call in enumerate(calls):
            frames = update("247540", df_result=frames[0], df_position=frames[1], rec=rec,
                            init_cash=3_000_000 if i == 0 else 0, **call, **costs)
    return frames, rec.events


@pytest.mark.parametrize("seed", range(3))
def test_native_booking_equals_the_rebound_engine_step(market, monkeypatch, seed):
    calls = random_chain(seed)
    costs = dict(broker_fee_percent=0.015, exchange_fee_percent=0.0036396, trade_tax_percent=0.18, slippage_tick=1)
    native, native_events = run_chain(calls, **costs)

    own = solo._backtest_update_stock_daily
    seen = []

    def rebound(**kwargs):
        seen.append(kwargs["date_dt"])
        return own(**kwargs)

    monkeypatch.setattr(solo, "_backtest_update_stock_daily", rebound)
    per_day, per_day_events = run_chain(calls, **costs)

    pd.testing.assert_frame_equal(native[0], per_day[0])
    pd.testing.assert_frame_equal(native[1], per_day[1])
    assert native_events == per_day_events
    assert len(seen) == len(per_day[0]) and all(type(d) is datetime.date for d in seen)
