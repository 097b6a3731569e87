"""The engine step: one day booked at the close, its refusals, its lots and its arithmetic."""

import datetime
import logging
import math
import random
import warnings

import numpy as np
import pandas as pd
import pytest

from ostrel.analysis.stock.backtest import solo
from ostrel.analysis.stock.backtest.const import EMPTY_DF_POSITION, EMPTY_DF_RESULT
from ostrel.types import OstrelNotAllowLoan, OstrelNotAllowShort

SHORT = "공매도 금지 오류: 매도 수량이 현재 보유수량보다 큼"
LOAN = "융자 금지 오류: 매매가능 현금 미보유"
CLOSE_OUT = "정리 매매: 주문수량 무시하고 잔고 매도"
DAY1, DAY2, DAY3 = datetime.date(2023, 1, 2), datetime.date(2023, 1, 3), datetime.date(2023, 1, 4)


class Recorder:
    """Warnings and log lines in the order they were issued, through the real warnings and
    logging machinery: ("warn", category name, text) and (level name, text)."""

    def __init__(self, name="ostrel-test"):
        self.events = []
        self.logger = logging.Logger(name, level=logging.DEBUG)
        recorder = self

        class Handler(logging.Handler):
            def emit(self, record):
                recorder.events.append((record.levelname, record.getMessage()))

        self.logger.addHandler(Handler())

    def __enter__(self):
        self._catch = warnings.catch_warnings()
        self._catch.__enter__()
        warnings.simplefilter("always")
        warnings.showwarning = lambda message, category, *rest: self.events.append(
            ("warn", category.__name__, str(message)))
        return self

    def __exit__(self, *exc):
        self._catch.__exit__(*exc)

    def lines(self, level="INFO"):
        return [text for kind, text in self.events if kind == level]


@pytest.fixture
def ticks(monkeypatch):
    """`ticksize` as the module looks it up: a tick of 100, each call recorded."""
    calls = []

    def ticksize(price, **kwargs):
        calls.append((price, kwargs))
        return 100

    monkeypatch.setattr(solo, "ticksize", ticksize)
    return calls


def step(date, order, price, frames, log, init_cash=1_000_000, trade_close=False, allow_loan=False,
         fees=(0.015, 0.0, 0.2), slippage=1, symbol="005930"):
    return solo._backtest_update_stock_daily(date, symbol, order, price, frames[0], frames[1], init_cash, trade_close,
                                             allow_loan, *fees, slippage, log)


def empty():
    return EMPTY_DF_RESULT.copy(), EMPTY_DF_POSITION.copy()


def lots(*rows, symbol="005930"):
    """A position frame as the engine returns it: (day, qty, price, fee) per lot."""
    return pd.DataFrame({
        "DATE": pd.to_datetime([d for d, _, _, _ in rows]).astype("datetime64[ns]"),
        "SYMBOL": pd.array([symbol] * len(rows), dtype="string"),
        "QTY": np.array([q for _, q, _, _ in rows], dtype="int64"),
        "TRADE_PRICE": np.array([p for _, _, p, _ in rows], dtype="int64"),
        "HIST_VALUE": np.array([q * p for _, q, p, _ in rows], dtype="int64"),
        "FEE": np.array([f for _, _, _, f in rows], dtype="int64"),
        "NOT_DELETE": np.ones(len(rows), dtype=bool),
    })


def test_three_days_every_column_and_the_lot(ticks):
    with Recorder() as rec:
        frames = empty()
        frames = step(DAY1, 10, 50_000, frames, rec.logger)
        frames = step(DAY2, -4, 51_000, frames, rec.logger)
        df_result, df_position = step(DAY3, 0, 51_000, frames, rec.logger)

    expected = {
        "PRICE": [50_000, 51_000, 51_000], "ORDER": [10, -4, 0], "QTY": [10, -4, 0],
        "TRADE_PRICE": [50_100, 50_900, 0], "POSITION": [10, 6, 6], "AVG_PRICE": [50_100.0] * 3,
        "FEE": [76, 31, 0], "TRADE_TAX": [0, 408, 0], "SLIPPAGE": [1_000, 400, 0],
        "CASHFLOW": [-501_076, 203_161, 0], "CASH": [498_924, 702_085, 702_085],
        "HIST_VALUE": [501_000, 300_600, 300_600], "STOCK_VALUE": [500_000, 306_000, 306_000],
        "TOTAL_VALUE": [998_924, 1_008_085, 1_008_085], "REAL_PROFIT": [-76, 2_761, 0],
        "UNREAL_PROFIT": [-1_000, 5_400, 5_400], "PROFIT": [-1_076, 8_085, 8_085],
        "HIGHWATERMARK": [1_000_000, 1_008_085, 1_008_085], "DRAWDOWN": [1_076, 0, 0],
    }
    assert list(df_result.columns) == list(EMPTY_DF_RESULT.columns)
    assert {c: df_result[c].tolist() for c in expected} == expected
    assert df_result["DATE"].tolist() == list(pd.to_datetime([DAY1, DAY2, DAY3]))
    assert df_result["SYMBOL"].tolist() == ["005930"] * 3
    assert df_result.dtypes.astype(str).tolist() == ["datetime64[ns]", "string"] + ["int64"] * 5 + ["float64"] + [
        "int64"] * 13
    assert df_result.index.equals(pd.RangeIndex(3))

    pd.testing.assert_frame_equal(df_position, lots(("2023-01-02", 6, 50_100, 45)).assign(HIST_VALUE=300_600))
    # A tick asked for the buy and, downward, for the sell; none without a trade.
    assert ticks == [(50_000, {}), (51_000, {"up": False})]
    assert rec.lines() == [
        "[2023-01-02] 종목: 005930, 주문전 보유수량:      0 주문수량:     10, 매매수량:     10, 주문후 보유수량:     10",
        "[2023-01-03] 종목: 005930, 주문전 보유수량:     10 주문수량:     -4, 매매수량:     -4, 주문후 보유수량:      6",
        "[2023-01-04] 종목: 005930, 주문전 보유수량:      6 주문수량:      0, 매매수량:      0, 주문후 보유수량:      6",
    ]


@pytest.mark.parametrize(
    "price, broker, exchange, fee",
    [
        (10_000, 0.07, 0.0, 8),  # 10,000 × 0.07 × 0.01 is a little above 7 in doubles
        (70_000, 0.015, 0.0, 11),  # 10.5 rounded up
        (70_000, 0.015, 0.015, 22),  # each fee rounded up on its own
        (70_000, 0.0, 0.0, 0),
        (1_000, -0.15, 0.0, -1),  # the update takes any percentage; -1.5 rounds up to -1
    ],
)
def test_fee_rounding(ticks, price, broker, exchange, fee):
    df_result, _ = step(DAY1, 1, price, empty(), Recorder().logger, fees=(broker, exchange, 0.0), slippage=0)
    assert df_result["FEE"].tolist() == [fee]
    assert df_result["TRADE_PRICE"].tolist() == [price]  # slippage 0 still asks for the tick
    assert df_result["SLIPPAGE"].tolist() == [0] and len(ticks) == 1


def test_tax_is_rounded_up_and_paid_on_sells_only(ticks):
    frames = (EMPTY_DF_RESULT.copy(), lots(("2023-01-02", 10, 10_000, 0)))
    df_result, _ = step(DAY2, -3, 10_001, frames, Recorder().logger, fees=(0.0, 0.0, 0.23), slippage=0)
    assert df_result["TRADE_TAX"].tolist() == [70]  # 30,003 × 0.23 % = 69.0069


def refusal_cases():
    held = lots(("2023-01-02", 6, 50_000, 10))
    return [
        # (lots, init cash, order, allow_loan, expected events before the day's line, traded)
        pytest.param(held, 1_000_000, -7, False, [("warn", "OstrelNotAllowShort", SHORT),
                                                  ("WARNING", f"[2023-01-03] <OstrelNotAllowShort> {SHORT}")], 0,
                     id="short sale"),
        pytest.param(None, 0, 1, False, [("warn", "OstrelNotAllowLoan", LOAN),
                                         ("WARNING", f"[2023-01-03] <OstrelNotAllowLoan> {LOAN}")], 0, id="loan"),
        pytest.param(None, 0, 1, True, [], 1, id="loan allowed"),
        pytest.param(held, -5, 0, False, [("warn", "OstrelNotAllowLoan", LOAN),
                                          ("WARNING", f"[2023-01-03] <OstrelNotAllowLoan> {LOAN}")], 0,
                     id="negative carried cash without an order"),
        pytest.param(held, -5, -7, False, [("warn", "OstrelNotAllowShort", SHORT),
                                           ("WARNING", f"[2023-01-03] <OstrelNotAllowShort> {SHORT}"),
                                           ("warn", "OstrelNotAllowLoan", LOAN),
                                           ("WARNING", f"[2023-01-03] <OstrelNotAllowLoan> {LOAN}")], 0, id="both"),
    ]


@pytest.mark.parametrize("position, init_cash, order, allow_loan, events, traded", refusal_cases())
def test_refusals(ticks, position, init_cash, order, allow_loan, events, traded):
    position = EMPTY_DF_POSITION.copy() if position is None else position
    before = position.copy()
    with Recorder() as rec:
        df_result, df_position = step(DAY2, order, 50_000, (EMPTY_DF_RESULT.copy(), position), rec.logger,
                                      init_cash=init_cash, allow_loan=allow_loan)
    assert rec.events[:-1] == events
    assert rec.events[-1][0] == "INFO"
    row = df_result.iloc[0]
    assert (row["ORDER"], row["QTY"]) == (order, traded)
    if not traded:
        assert (row["TRADE_PRICE"], row["FEE"], row["CASH"]) == (0, 0, init_cash)
        pd.testing.assert_frame_equal(df_position, before.astype({"SYMBOL": "string"}))
    else:
        assert row["CASH"] < 0


def test_close_out_over_three_lots_ignores_the_order(ticks):
    position = lots(("2023-01-02", 2, 1_000, 3), ("2023-01-03", 3, 1_100, 3), ("2023-01-04", 5, 1_200, 5))
    with Recorder() as rec:
        df_result, df_position = step(datetime.date(2023, 1, 5), 4, 1_300, (EMPTY_DF_RESULT.copy(), position),
                                      rec.logger, trade_close=True, fees=(0.0, 0.0, 0.0), slippage=0)
    assert rec.events[0] == ("INFO", CLOSE_OUT)
    row = df_result.iloc[0]
    assert (row["ORDER"], row["QTY"], row["POSITION"], row["AVG_PRICE"], row["HIST_VALUE"]) == (4, -10, 0, 0.0, 0)
    assert row["REAL_PROFIT"] == 13_000 - (2_000 + 3_300 + 6_000)
    assert df_position.empty and df_position.dtypes.astype(str).tolist()[1] == "string"


def test_close_out_with_nothing_held(ticks):
    with Recorder() as rec:
        df_result, _ = step(DAY1, 5, 1_000, empty(), rec.logger, trade_close=True)
    assert rec.events[0] == ("INFO", CLOSE_OUT) and df_result["QTY"].tolist() == [0]
    assert ticks == []


@pytest.mark.parametrize(
    "sell, left",
    [(-2, [(3, 1_100, 6)]),  # exactly the first lot
     (-4, [(1, 1_100, 2)]),  # the first lot and part of the second: fee 6 × 1/3
     (-1, [(1, 1_000, 2), (3, 1_100, 6)])],  # part of the first: fee 5 × 1/2 truncated
)
def test_sell_writes_into_the_given_frame_and_keeps_fifo(ticks, sell, left):
    position = lots(("2023-01-02", 2, 1_000, 5), ("2023-01-03", 3, 1_100, 6))
    given = position
    _, df_position = step(DAY3, sell, 1_200, (EMPTY_DF_RESULT.copy(), position), Recorder().logger, slippage=0)
    assert list(zip(df_position["QTY"], df_position["TRADE_PRICE"], df_position["FEE"])) == left
    assert (df_position["HIST_VALUE"] == df_position["QTY"] * df_position["TRADE_PRICE"]).all()
    # The walk wrote its cells into the frame it was given.
    if sell == -2:
        assert given["NOT_DELETE"].tolist() == [False, True] and given["QTY"].tolist() == [2, 3]
    elif sell == -4:
        assert given["NOT_DELETE"].tolist() == [False, True]
        assert given[["QTY", "HIST_VALUE", "FEE"]].values.tolist() == [[2, 2_000, 5], [1, 1_100, 2]]
    else:
        assert given[["QTY", "HIST_VALUE", "FEE"]].values.tolist() == [[1, 1_000, 2], [3, 3_300, 6]]


def test_first_row_mark_is_the_initial_cash(ticks):
    df_result, _ = step(DAY1, 10, 1_000, empty(), Recorder().logger, fees=(0.0, 0.0, 0.0), slippage=-1)
    assert df_result["TOTAL_VALUE"].tolist() == [1_001_000]
    assert (df_result["HIGHWATERMARK"].tolist(), df_result["DRAWDOWN"].tolist()) == ([1_000_000], [-1_000])


def test_average_after_a_split_reads_book_values_until_the_next_trade(ticks):
    position = lots(("2023-01-02", 15, 10_000, 0)).assign(HIST_VALUE=150_015)
    frames = (EMPTY_DF_RESULT.copy(), position)
    frames = step(DAY2, 0, 10_000, frames, Recorder().logger)
    assert frames[0]["AVG_PRICE"].tolist() == [10_001.0]
    df_result, _ = step(DAY3, 5, 10_000, frames, Recorder().logger, fees=(0.0, 0.0, 0.0), slippage=0)
    assert df_result["AVG_PRICE"].tolist() == [10_001.0, 10_000.0]


def test_day_line_shows_wide_and_negative_numbers(ticks):
    position = lots(("2023-01-02", 1_234_567, 1, 0))
    with Recorder() as rec:
        step(DAY2, -1_000, 1, (EMPTY_DF_RESULT.copy(), position), rec.logger, fees=(0.0, 0.0, 0.0), slippage=0)
    assert rec.lines() == ["[2023-01-03] 종목: 005930, 주문전 보유수량: 1,234,567 주문수량: -1,000, 매매수량: -1,000, "
                           "주문후 보유수량: 1,233,567"]


@pytest.mark.parametrize(
    "fees, price, order, error, message",
    [
        ((float("nan"), 0.0, 0.0), 1_000, 0, ValueError, "cannot convert float NaN to integer"),  # 0 × NaN, no trade
        ((0.0, float("inf"), 0.0), 1_000, 1, OverflowError, "cannot convert float infinity to integer"),
        ((0.0, float("inf"), 0.0), 1_000, 0, ValueError, "cannot convert float NaN to integer"),
        ((0.0, 0.0, 0.0), 2**40, 2**30, OverflowError, "Python int too large to convert to C long"),
        ((1e300, 0.0, 0.0), 1_000, 1, OverflowError, "Python int too large to convert to C long"),
    ],
)
def test_arithmetic_outside_int64_raises_python_errors(ticks, fees, price, order, error, message):
    frames = empty()
    with pytest.raises(error, match=message):
        step(DAY1, order, price, frames, Recorder().logger, fees=fees, allow_loan=True, init_cash=0)
    assert frames[0].empty and frames[1].empty


def test_arguments_outside_int64_raise_overflow():
    with pytest.raises(OverflowError):
        step(DAY1, 2**63, 1_000, empty(), Recorder().logger)


@pytest.mark.parametrize(
    "name, value, expected",
    [("symbol", 5930, "str"), ("order", np.int64(1), "int"), ("price", 1.0, "int"), ("init_cash", None, "int"),
     ("slippage_tick", True, "int")],
)
def test_entry_tests(name, value, expected):
    kwargs = dict(date_dt=DAY1, symbol="005930", order=1, price=1_000, df_result=EMPTY_DF_RESULT.copy(),
                  df_position=EMPTY_DF_POSITION.copy(), init_cash=0, trade_close=False, allow_loan=False,
                  broker_fee_percent=0.0, exchange_fee_percent=0.0, trade_tax_percent=0.0, slippage_tick=0,
                  logger=Recorder().logger)
    kwargs[name] = value
    with pytest.raises(TypeError, match=rf"Argument '{name}' has incorrect type \(expected {expected}, got "):
        solo._backtest_update_stock_daily(**kwargs)
    with pytest.raises(TypeError, match=r"takes exactly 14 positional arguments \(13 given\)"):
        solo._backtest_update_stock_daily(*list(kwargs.values())[:13])


def relabel(frame):
    """The same rows under labels that are not a RangeIndex: the frames take the literal path."""
    return frame.set_axis(pd.Index(list(range(len(frame))), dtype="int64"))


@pytest.mark.parametrize("seed", range(4))
def test_frames_of_another_shape_book_the_same(ticks, seed):
    def run(shape):
        rng = random.Random(seed)
        frames, day = empty(), DAY1
        rec = Recorder()
        with rec:
            for k in range(30):
                frames = step(day, rng.choice([0, 3, 10, -2, -6, -25]), rng.randrange(900, 200_000),
                              (shape(frames[0]), shape(frames[1])), rec.logger, init_cash=2_000_000,
                              trade_close=k == 29, fees=(0.015, 0.0036396, 0.18))
                day += datetime.timedelta(days=1)
        return frames, rec.events

    (fast, fast_events), (literal, literal_events) = run(lambda f: f), run(relabel)
    pd.testing.assert_frame_equal(fast[0], literal[0])
    pd.testing.assert_frame_equal(fast[1], literal[1])
    assert fast_events == literal_events


def test_extra_columns_go_through_pandas(ticks):
    df_result, _ = step(DAY1, 1, 1_000, empty(), Recorder().logger)
    df_result["NOTE"] = "x"
    df_result2, _ = step(DAY2, 1, 1_000, (df_result, EMPTY_DF_POSITION.copy()), Recorder().logger)
    assert list(df_result2.columns)[-1] == "NOTE"
    assert df_result2["NOTE"].iloc[0] == "x" and pd.isna(df_result2["NOTE"].iloc[1])
    assert df_result["NOTE"].tolist() == ["x"] and len(df_result) == 1


def reference_step(lots, last, order, price, init_cash, trade_close, fees, slippage, tick=100):
    """The day's arithmetic written out plainly in Python ints and floats: (row values, lots)."""
    broker, exchange, tax = fees
    prev_position = sum(q for q, _, _, _ in lots)
    prev_avg = sum(h for _, _, h, _ in lots) / prev_position if lots else 0.0
    prev_cash, prev_total, prev_profit = (last["CASH"], last["TOTAL_VALUE"], last["PROFIT"]) if last is not None else (
        init_cash, init_cash, 0)
    qty = -prev_position if trade_close else order
    if prev_position + qty < 0:
        qty = 0

    def cash_of(qty):
        trade_price = price + slippage * tick if qty > 0 else price - slippage * tick if qty < 0 else 0
        amount = abs(qty * trade_price)
        fee = math.ceil(amount * broker * 0.01) + math.ceil(amount * exchange * 0.01)
        trade_tax = math.ceil(amount * tax * 0.01) if qty < 0 else 0
        cashflow = -qty * trade_price - fee - trade_tax
        return trade_price, fee, trade_tax, cashflow, prev_cash + cashflow

    trade_price, fee, trade_tax, cashflow, cash = cash_of(qty)
    if cash < 0:
        qty = 0
        trade_price, fee, trade_tax, cashflow, cash = cash_of(0)
    lots = [list(lot) for lot in lots]
    avg, real = prev_avg, 0
    if qty > 0:
        lots.append([qty, trade_price, qty * trade_price, fee])  # a later day sorts last
        avg, real = sum(q * p for q, p, _, _ in lots) / sum(q for q, _, _, _ in lots), -fee
    elif qty < 0:
        remain, bought = -qty, 0
        while remain:
            lot = lots[0]
            taken = min(lot[0], remain)
            bought += taken * lot[1]
            remain -= taken
            if taken == lot[0]:
                lots.pop(0)
            else:
                left = lot[0] - taken
                lot[3] = int(left / lot[0] * lot[3])
                lot[0], lot[2] = left, left * lot[1]
        avg = sum(q * p for q, p, _, _ in lots) / sum(q for q, _, _, _ in lots) if lots else 0.0
        real = cashflow - bought
    position = prev_position + qty
    hist = int(position * avg)
    stock = position * price
    total = cash + stock
    mark = (last["HIGHWATERMARK"] if last["HIGHWATERMARK"] > total else total) if last is not None else init_cash
    row = {"QTY": qty, "TRADE_PRICE": trade_price, "POSITION": position, "AVG_PRICE": avg, "FEE": fee,
           "TRADE_TAX": trade_tax, "SLIPPAGE": abs((trade_price - price) * qty), "CASHFLOW": cashflow, "CASH": cash,
           "HIST_VALUE": hist, "STOCK_VALUE": stock, "TOTAL_VALUE": total, "REAL_PROFIT": real,
           "UNREAL_PROFIT": stock - hist, "PROFIT": prev_profit + total - prev_total, "HIGHWATERMARK": mark,
           "DRAWDOWN": mark - total}
    return row, [tuple(lot) for lot in lots]


@pytest.mark.parametrize("seed", range(6))
def test_random_days_against_plain_arithmetic(ticks, seed):
    rng = random.Random(seed)
    fees = (rng.choice([0.0, 0.015, 0.07]), rng.choice([0.0, 0.0036396]), rng.choice([0.0, 0.18, 0.23]))
    slippage = rng.choice([0, 1, 2])
    init_cash = rng.choice([300_000, 5_000_000])
    frames, lots, last, day = empty(), [], None, DAY1
    for k in range(60):
        order = rng.choice([0, 1, 4, 15, -1, -5, -30])
        price = rng.randrange(1_000, 80_000)
        trade_close = rng.random() < 0.05
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            frames = step(day, order, price, frames, Recorder().logger, init_cash=init_cash, trade_close=trade_close,
                          fees=fees, slippage=slippage)
        expected, lots = reference_step(lots, last, order, price, init_cash, trade_close, fees, slippage)
        last = frames[0].iloc[-1]
        assert {c: last[c] for c in expected} == pytest.approx(expected), k
        assert list(zip(frames[1]["QTY"], frames[1]["TRADE_PRICE"], frames[1]["HIST_VALUE"], frames[1]["FEE"])) == lots
        day += datetime.timedelta(days=1)


def test_a_trade_beyond_int64_refused_by_the_loan_test_books_the_day(ticks):
    with Recorder() as rec:
        df_result, _ = step(DAY1, 10**12, 10**8, empty(), rec.logger)
    assert rec.events[0] == ("warn", "OstrelNotAllowLoan", LOAN)
    assert (df_result["ORDER"].iloc[0], df_result["QTY"].iloc[0], df_result["CASH"].iloc[0]) == (10**12, 0, 1_000_000)


@pytest.mark.parametrize("order, price, cash", [(10**12, 10**8, None), (1, 100, -(2**63) + 10)])
def test_cash_beyond_int64_after_the_first_day_is_an_overflow(ticks, order, price, cash):
    # From the second day on, the cash before the trade is the int64 of the last row: a flow
    # beyond int64 cannot be added to it, and a sum beyond int64 is refused, never wrapped.
    with Recorder() as rec:
        frames = step(DAY1, 0, price, empty(), rec.logger)
        if cash is not None:
            frames[0]["CASH"] = np.array([cash], dtype="int64")
        given = [frame.copy() for frame in frames]
        with pytest.raises(OverflowError, match="too large to convert"):
            step(DAY2, order, price, frames, rec.logger)
    for frame, before in zip(frames, given):
        pd.testing.assert_frame_equal(frame, before)


def test_day_lines_reach_an_info_of_its_own_whatever_the_level(ticks):
    """A logger whose `info` is not the logging module's own gets every line, also when its level
    would silence them; the logging module's own `info` at WARNING writes nothing."""
    class Seeing(logging.Logger):
        def info(self, msg, *args, **kwargs):
            seen.append(msg)

    seen = []
    quiet = Seeing("ostrel-seeing", level=logging.WARNING)
    frames = step(DAY1, 1, 1_000, empty(), quiet)
    patched = logging.Logger("ostrel-patched", level=logging.WARNING)
    patched.info = lambda msg: seen.append(msg)
    step(DAY2, 0, 1_000, frames, patched)
    assert [line[:13] for line in seen] == ["[2023-01-02] ", "[2023-01-03] "]

    rec = Recorder()
    rec.logger.setLevel(logging.WARNING)
    with rec:
        step(DAY2, 0, 1_000, frames, rec.logger)
    assert rec.events == []


def test_returned_frames_share_no_column_index_with_the_given_ones(ticks):
    frames = step(DAY1, 1, 1_000, empty(), Recorder().logger)
    again = step(DAY2, 1, 1_000, frames, Recorder().logger)
    again[0].columns.name = "renamed"
    assert frames[0].columns.name is None
    # A named column index takes pandas' own way: the new row has none, so the name goes.
    frames[0].columns.name = "rows"
    assert step(DAY2, 1, 1_000, frames, Recorder().logger)[0].columns.name is None


MUTATIONS = {
    "nothing": lambda r, p: None,
    "iat on the lots": lambda r, p: p.iat.__setitem__((0, 2), 30),
    "loc on the cash": lambda r, p: r.loc.__setitem__((len(r) - 1, "CASH"), 5),
    "column values in place": lambda r, p: r["TOTAL_VALUE"].to_numpy().__setitem__(-1, 7),
    "a new column": lambda r, p: r.__setitem__("NOTE", "x"),
    "a column retyped": lambda r, p: p.__setitem__("FEE", p["FEE"].astype(float)),
    "a named column index": lambda r, p: setattr(r.columns, "name", "rows"),
    "a new index": lambda r, p: setattr(p, "index", [5]),
    "attrs": lambda r, p: r.attrs.__setitem__("k", 1),
    "a dropped lot": lambda r, p: p.drop(index=0, inplace=True),
}


@pytest.mark.parametrize("mutation", MUTATIONS)
def test_a_frame_handed_back_is_read_as_it_stands_now(ticks, mutation):
    """Whatever was done to the frames the engine returned, the next day books as it does on
    a frame of the same content that the engine never made."""
    frames = step(DAY2, 0, 1_000, step(DAY1, 1, 1_000, empty(), Recorder().logger), Recorder().logger)
    MUTATIONS[mutation](*frames)
    strangers = tuple(pd.DataFrame({c: f[c].copy() for c in f.columns}, index=f.index.copy()) for f in frames)
    for stranger, frame in zip(strangers, frames):
        stranger.columns.name = frame.columns.name
        stranger.attrs.update(frame.attrs)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ours = step(DAY3, -1, 1_100, frames, Recorder().logger)
        theirs = step(DAY3, -1, 1_100, strangers, Recorder().logger)
    pd.testing.assert_frame_equal(ours[0], theirs[0])
    pd.testing.assert_frame_equal(ours[1], theirs[1])
