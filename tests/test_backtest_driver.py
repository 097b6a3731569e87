"""The backtest driver: validation, the order-frame visits, the order function, the return
shapes, and the native run against the per-visit update."""

import datetime
import logging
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
    return [(r.form["sdate"], r.form["edate"]) for r in service.requests if r.path.endswith("/hist_info")]


def orders(*pairs, **extra):
    return pd.DataFrame({"DATE": pd.to_datetime([d for d, _ in pairs]), "ORDER": [q for _, q in pairs], **extra})


def run(order, *args, rec=None, **kwargs):
    kwargs.setdefault("logger", (rec or Recorder()).logger)
    return osl.backtest_stock_daily(STOCK, order, *args, **kwargs)


def trading_days(start, end):
    return [d for d in get_sample().trading_days if start <= d <= end]


FRAME = orders(("2023-01-03", 1))
VALIDATION = [
    (dict(init_cash=-1, order=[1]), ValueError, "초기 현금이 음수"),
    (dict(broker_fee_percent=-0.01), ValueError, "증권사 수수료율이 음수"),
    (dict(exchange_fee_percent=-1), ValueError, "유관기관 수수료율이 음수"),
    (dict(trade_tax_percent=-1e-9, broker_fee_percent=float("nan")), ValueError, "증권양도세율이 음수"),
    (dict(order=[1]), ValueError, "order 인수는 데이터프레임이나 함수이어야 함"),
    (dict(order={"DATE": 1}), ValueError, "order 인수는 데이터프레임이나 함수이어야 함"),
    (dict(order=pd.DataFrame({"X": [1]})), ValueError, "날짜 열 'DATE' 없음"),
    (dict(order=pd.DataFrame({"DATE": ["20230102"]})), ValueError, "수문수량 열 'ORDER' 없음"),
    (dict(order=pd.DataFrame({"DATE": ["20230102"], "ORDER": [1.0]})), ValueError, "주문수량 열 형식이 정수가 아님"),
    (dict(order=pd.DataFrame({"DATE": ["20230230"], "ORDER": [1]})), ValueError,
     "날짜 열 형식이 datetime64\\[ns\\] 또는 to_datetime 함수로 변환가능한 문자열이 아님"),
    (dict(order=orders(("2023-01-02", 0), ("2023-01-02", 1))), ValueError, "중복된 날짜가 존재"),
    (dict(order=orders(("2023-01-07", 1))), ValueError, "주말인 날짜가 존재"),
    (dict(order=orders(("2023-01-02", 1)).astype({"DATE": "datetime64[s]"})), ValueError,
     "start_date가 None이면 DATE열은 문자열 또는 datetime64\\[ns\\]형이어야 함"),
    (dict(order=orders(("2023-01-02", 1)).astype({"DATE": "datetime64[s]"}), start_date="20230102"), ValueError,
     "end_date가 None이면 DATE열은 문자열 또는 datetime64\\[ns\\]형이어야 함"),
    (dict(init_cash=True), TypeError, "Argument 'init_cash' has incorrect type \\(expected int, got bool\\)"),
    (dict(init_cash=1.0, slippage_tick=None), TypeError, "Argument 'init_cash'"),
    (dict(slippage_tick=np.int64(1)), TypeError, "Argument 'slippage_tick'"),
    (dict(logname=1, broker_fee_percent="x"), TypeError, "must be real number"),
    (dict(loglevel=True), TypeError, "Argument 'loglevel'"),
]


@pytest.mark.parametrize("kwargs, error, message", VALIDATION)
def test_validation_in_order_without_a_request(market, kwargs, error, message):
    kwargs = {"order": FRAME, **kwargs}
    order = kwargs.pop("order")
    with pytest.raises(error, match=f"^{message}") as raised:
        run(order, **kwargs)
    assert price_requests(market) == []
    if "to_datetime" in message:
        assert raised.value.__context__ is not None


def test_order_frame_is_not_changed_and_string_dates_are_accepted(market):
    frame = pd.DataFrame({"DATE": ["20230102", "20230111"], "ORDER": [2, -1], "NOTE": ["a", "b"]})
    given = frame.copy()
    result = run(frame, init_cash=1_000_000)
    pd.testing.assert_frame_equal(frame, given)
    assert result["DATE"].dt.date.tolist() == trading_days(D(2023, 1, 2), D(2023, 1, 11))
    assert result["QTY"].tolist() == [2] + [0] * 6 + [-1]


def test_visits_and_requests(market, monkeypatch):
    own = solo.backtest_update_stock_daily
    visits = []

    def update(**kwargs):
        visits.append((kwargs["date"], kwargs["order"], kwargs["trade_close"]))
        assert sorted(kwargs) == sorted(
            ["symbol", "order", "date", "df_result", "df_position", "init_cash", "trade_close", "allow_loan",
             "broker_fee_percent", "exchange_fee_percent", "trade_tax_percent", "slippage_tick", "use_notadj",
             "logger"])
        assert type(kwargs["broker_fee_percent"]) is float and type(kwargs["order"]) is int
        return own(**kwargs)

    monkeypatch.setattr(solo, "backtest_update_stock_daily", update)
    frame = orders(("2023-01-02", 0), ("2023-01-05", 3), ("2023-01-06", 0), ("2023-01-10", -2), ("2023-01-23", 5))
    result = run(frame, "20221229", "20230120", init_cash=10_000_000, close_on_end=1)
    ts = pd.Timestamp
    assert visits == [(ts("2022-12-29"), 0, False), (ts("2023-01-05"), 3, False), (ts("2023-01-10"), -2, False),
                      (ts("2023-01-20"), 0, True)]
    assert all(type(v[0]) is pd.Timestamp for v in visits)
    assert result["DATE"].dt.date.tolist() == trading_days(D(2022, 12, 29), D(2023, 1, 20))
    assert result["QTY"].iloc[-1] == -1 and result["POSITION"].iloc[-1] == 0
    # One request for the period, one per visit.
    assert price_requests(market) == [("20221229", "20230120"), ("20221229", "20221229"), ("20221229", "20230105"),
                                      ("20230105", "20230110"), ("20230110", "20230120")]


def test_all_zero_orders_visit_the_two_ends(market):
    result = run(orders(("2023-01-03", 0), ("2023-01-09", 0)))
    assert len(result) == 5 and (result["QTY"] == 0).all()
    assert len(price_requests(market)) == 3


def test_a_holiday_inside_the_period(market):
    with pytest.raises(Exception, match="^주문 데이터프레임에 주문 불가능 날자 포함$") as raised:
        run(orders(("2023-01-20", 1), ("2023-01-23", 1), ("2023-01-26", 1)))
    assert type(raised.value) is Exception
    assert len(price_requests(market)) == 1
    # At the start of the default period a holiday moves the period and its order is dropped.
    result = run(orders(("2023-01-23", 1), ("2023-01-26", 1)), init_cash=1_000_000)
    assert result["DATE"].dt.date.tolist() == [D(2023, 1, 25), D(2023, 1, 26)]
    assert result["ORDER"].tolist() == [0, 1]


@pytest.mark.parametrize("return_position, return_logger, shape", [
    (False, False, "r"), (1, False, "rp"), (False, "yes", "rl"), (True, True, "rpl"), (False, None, "r")])
@pytest.mark.parametrize("symbol", [STOCK, "999999"])
def test_return_shapes(market, symbol, return_position, return_logger, shape):
    rec = Recorder()
    with rec:
        out = osl.backtest_stock_daily(symbol, [1] if symbol != STOCK else FRAME, init_cash=-1 if symbol != STOCK else 0,
                                       return_position=return_position, return_logger=return_logger,
                                       logger=rec.logger)
    parts = out if isinstance(out, tuple) else (out,)
    assert len(parts) == len(shape)
    for part, kind in zip(parts, shape):
        if kind == "l":
            assert part is rec.logger
        elif symbol == STOCK:
            assert isinstance(part, pd.DataFrame)
        else:
            assert part is None
    if symbol != STOCK:
        message = "존재하지 않는 주식 종목 단축코드: 999999"
        assert rec.events == [("warn", "OstrelInvalidSymbol", message),
                              ("WARNING", f"<OstrelInvalidSymbol> {message}")]
        assert price_requests(market) == []


# --- order-function mode ----------------------------------------------------------------------


def rule(symbol, date, df_result, df_position, logger):
    return 0


def four(symbol, date, df_result, df_position):
    return 0


class Rules:
    def method(self, symbol, date, df_result, df_position, logger):
        return 0


@pytest.mark.parametrize("order, start, end, message", [
    (four, None, None, "order 함수의 인수개수가 5 미만"),
    (lambda sym, date, df_result, df_position, logger: 0, "20230102", "20230103", "order 함수의 첫번째 인수이름이 symbol 아님"),
    (lambda symbol, Date, df_result, df_position, logger: 0, None, None, "order 함수의 두번째 인수이름이 date 아님"),
    (lambda symbol, date, df, df_position, logger: 0, None, None, "order 함수의 세번째 인수이름이 df_result 아님"),
    (lambda symbol, date, df_result, position, logger: 0, None, None, "order 함수의 네번째 인수이름이 df_position 아님"),
    (lambda symbol, date, df_result, df_position, log: 0, None, None, "order 함수의 다섯번째 인수이름이 logger 아님"),
    (rule, "20230102", None, "주문정보가 함수인 경우 반드시 날짜 입력"),
    (rule, None, "20230102", "주문정보가 함수인 경우 반드시 날짜 입력"),
    (rule, "20230111", "20230102", "시작일이 종료일보다 나중"),
])
def test_order_function_refusals_before_any_request(market, order, start, end, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        run(order, start, end)
    assert price_requests(market) == []


def test_what_the_order_function_sees(market):
    seen = []

    def order(symbol, date, df_result, df_position, logger, extra=None):
        seen.append((symbol, date, len(df_result), list(df_result.columns), logger))
        return 1 if len(df_result) == 1 else 0

    rec = Recorder()
    with rec:
        result, position = run(order, "20230102", "20230108", rec=rec, init_cash=1_000_000, close_on_end=True,
                               return_position=True)
    days = trading_days(D(2023, 1, 2), D(2023, 1, 6))
    assert [s[1] for s in seen] == days and all(type(s[1]) is datetime.date for s in seen)
    assert [s[2] for s in seen] == list(range(len(days)))
    assert all(s[0] == STOCK and s[3] == list(solo.EMPTY_DF_RESULT.columns) and s[4] is rec.logger for s in seen)
    assert rec.lines()[0] == "종료일 수정: 2023-01-08 -> 2023-01-06"
    assert result["QTY"].tolist() == [0, 1, 0, 0, -1] and position.empty
    assert len(price_requests(market)) == len(days) + 1


def test_bound_method_and_one_day(market):
    result = run(Rules().method, "20230105", "20230105", close_on_end=True)
    assert len(result) == 1


@pytest.mark.parametrize("value, name", [(np.int64(1), "numpy.int64"), (True, "bool"), (1.0, "float"), (None, "NoneType")])
def test_an_order_that_is_not_an_int(market, value, name):
    with pytest.raises(TypeError, match=rf"^Argument 'order' has incorrect type \(expected int, got {name}\)$"):
        run(lambda symbol, date, df_result, df_position, logger: value, "20230102", "20230105")


def test_keyword_only_logger_fails_at_the_first_call(market):
    def order(symbol, date, df_result, df_position, *, logger):
        return 0

    with pytest.raises(TypeError):
        run(order, "20230102", "20230105")
    assert len(price_requests(market)) == 1


def test_a_period_without_trading_days(market):
    with pytest.raises(ValueError, match="^데이터 없음$"):
        run(rule, "20230107", "20230108")


def test_an_order_function_that_changes_its_frames(market):
    """What the function does to the frames it is given carries on into the next day."""
    def order(symbol, date, df_result, df_position, logger):
        if len(df_result) == 2:
            df_position.loc[0, "QTY"] = 30  # as if the holding had tripled
        return 10 if len(df_result) == 0 else 0

    result = run(order, "20230102", "20230106", init_cash=10_000_000)
    assert result["POSITION"].tolist() == [10, 10, 30, 30, 30]


# --- ledger invariants and the native run -----------------------------------------------------


def random_orders(seed):
    rng = random.Random(seed)
    days = trading_days(D(2023, 2, 1), D(2023, 8, 31))
    picked = sorted(rng.sample(days, 25))
    return orders(*[(d.isoformat(), rng.choice([1, 5, 12, 40, -1, -6, -15, -50])) for d in picked])


COSTS = dict(broker_fee_percent=0.015, exchange_fee_percent=0.0036396, trade_tax_percent=0.18, slippage_tick=1)


@pytest.mark.parametrize("seed", range(4))
def test_ledger_invariants(market, seed):
    init_cash = 30_000_000
    with Recorder():
        result, position = osl.backtest_stock_daily("247540", random_orders(seed), init_cash=init_cash,
                                                    return_position=True, close_on_end=seed % 2 == 0,
                                                    logger=Recorder().logger, **COSTS)
    assert result["POSITION"].iloc[-1] == position["QTY"].sum()
    assert (position["QTY"] > 0).all() and position["DATE"].is_monotonic_increasing
    assert position["NOT_DELETE"].all() and position.index.equals(pd.RangeIndex(len(position)))
    cash = result["CASH"].shift(fill_value=init_cash) + result["CASHFLOW"]
    assert (cash == result["CASH"]).all()
    assert (result["PROFIT"] == result["TOTAL_VALUE"] - init_cash).all()
    assert (result["TOTAL_VALUE"] == result["CASH"] + result["STOCK_VALUE"]).all()
    assert (result["POSITION"] == result["QTY"].cumsum()).all() and (result["POSITION"] >= 0).all()
    assert (result["DRAWDOWN"] >= 0).iloc[1:].all() and result["HIGHWATERMARK"].iloc[0] == init_cash


def run_recorded(frame_or_function, *args, **kwargs):
    rec = Recorder()
    with rec:
        out = osl.backtest_stock_daily("247540", frame_or_function, *args, return_position=True, logger=rec.logger,
                                       init_cash=5_000_000, **COSTS, **kwargs)
    return out, rec.events


@pytest.mark.parametrize("seed", range(3))
@pytest.mark.parametrize("rebind", ["backtest_update_stock_daily", "_backtest_update_stock_daily",
                                    "calc_init_cash_from_df_result"])
def test_native_run_equals_the_rebound_per_visit_run(market, monkeypatch, seed, rebind):
    frame = random_orders(seed)
    native, native_events = run_recorded(frame, close_on_end=True)
    native_requests = price_requests(market)
    market.reset()

    own = getattr(solo, rebind)
    calls = []
    monkeypatch.setattr(solo, rebind, lambda *a, **k: calls.append(1) or own(*a, **k))
    per_visit, per_visit_events = run_recorded(frame, close_on_end=True)

    pd.testing.assert_frame_equal(native[0], per_visit[0])
    pd.testing.assert_frame_equal(native[1], per_visit[1])
    assert native_events == per_visit_events
    assert native_requests == price_requests(market)
    assert calls


def test_rebinding_the_update_mid_run_hands_over_the_frames(market, monkeypatch):
    frame = random_orders(7)
    native, native_events = run_recorded(frame)
    own = solo.backtest_update_stock_daily
    seen = []

    def update(**kwargs):
        seen.append(len(kwargs["df_result"]))
        return own(**kwargs)

    visits = []

    def ticksize(price, up=True):
        # Rebinds the update from inside the third visit: the visits after it see the frames.
        visits.append(price)
        if len(visits) == 3:
            monkeypatch.setattr(solo, "backtest_update_stock_daily", update)
        return osl.utils.ticksize(price, up=up)

    monkeypatch.setattr(solo, "ticksize", ticksize)
    mixed, mixed_events = run_recorded(frame)
    pd.testing.assert_frame_equal(native[0], mixed[0])
    pd.testing.assert_frame_equal(native[1], mixed[1])
    assert native_events == mixed_events and seen and seen[0] > 0


def test_a_nan_percentage_passes_the_driver_and_fails_the_first_booked_day(market):
    with pytest.raises(ValueError, match="^cannot convert float NaN to integer$"):
        run(FRAME, broker_fee_percent=float("nan"), init_cash=1_000_000)
    assert len(price_requests(market)) == 2


def test_the_function_and_the_update_get_the_same_frames(market, monkeypatch):
    own = solo.backtest_update_stock_daily
    handed, updated, returned = [], [], []

    def order(symbol, date, df_result, df_position, logger):
        handed.append((df_result, df_position))
        return 0

    def update(**kwargs):
        updated.append((kwargs["df_result"], kwargs["df_position"]))
        out = own(**kwargs)
        returned.append(out)
        return out

    monkeypatch.setattr(solo, "backtest_update_stock_daily", update)
    run(order, "20230102", "20230106")
    assert all(a[0] is b[0] and a[1] is b[1] for a, b in zip(handed, updated))
    # Each day's frames are the ones the previous day's update returned.
    assert all(h[0] is r[0] and h[1] is r[1] for h, r in zip(handed[1:], returned))
