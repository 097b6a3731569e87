import math
import warnings
from collections import OrderedDict

import numpy as np
import pandas as pd
import pytest

from ostrel.analysis.stock.backtest import solo
from ostrel.analysis.stock.backtest.const import DF_RESULT_INFO

stats_of = solo.backtest_stats_stock_daily

ITEMS = [
    "START_DATE", "END_DATE", "DAYS", "START_PRICE", "END_PRICE", "BENCHMARK_RETURN", "INIT_CASH",
    "START_VALUE", "END_VALUE", "MAX_VALUE", "MAX_VALUE_DATE", "MIN_VALUE", "MIN_VALUE_DATE", "PROFIT",
    "TOTAL_RETURN", "ANNUALIZED_RETURN", "VOLATILITY", "SHARPE_RATIO", "TOTAL_FEE", "TOTAL_TRADE_TAX",
    "TOTAL_SLIPPAGE", "TOTAL_COST", "WINNING_TRADE_COUNT", "LOSING_TRADE_COUNT", "WIN_RATE",
    "WINNING_PL_SUM", "LOSING_PL_SUM", "WINNING_PL_AVG", "LOSING_PL_AVG", "MAXDRAWDOWN", "MAXDRAWDOWN_DATE",
]
TRADE_ITEMS = ITEMS[22:29]


def result_frame(prices, qtys=None, init_cash=1_000_000, symbol="005930", fee=0.0, tax=0.0, slippage=0):
    """A result frame booked as the backtest books it, one trading day per price.

    Fills at the close moved by `slippage` won against the trader; the fee (a rate on every trade)
    and the tax (a rate on sells) rounded up; lots sold first in, first out; the high-water mark
    starting from the initial cash.
    """
    n = len(prices)
    qtys = qtys or [0] * n
    lots, cash, position, hwm = [], init_cash, 0, init_cash
    rows = []
    for day, (price, qty) in enumerate(zip(prices, qtys)):
        trade_price = 0 if qty == 0 else price + slippage if qty > 0 else price - slippage
        amount = abs(qty) * trade_price
        day_fee = math.ceil(amount * fee)
        day_tax = math.ceil(amount * tax) if qty < 0 else 0
        cashflow = -qty * trade_price - day_fee - day_tax
        if qty > 0:
            lots.append([qty, trade_price])
            real_profit = -day_fee
        elif qty < 0:
            cost, left = 0, -qty
            while left:
                take = min(left, lots[0][0])
                cost += take * lots[0][1]
                lots[0][0] -= take
                left -= take
                if lots[0][0] == 0:
                    lots.pop(0)
            real_profit = cashflow - cost
        else:
            real_profit = 0
        cash += cashflow
        position += qty
        hist_value = sum(q * p for q, p in lots)
        stock_value = position * price
        total_value = cash + stock_value
        hwm = init_cash if day == 0 else max(hwm, total_value)
        rows.append({
            "DATE": pd.Timestamp("2023-01-02") + pd.offsets.BDay(day), "SYMBOL": symbol, "PRICE": price,
            "ORDER": qty, "QTY": qty, "TRADE_PRICE": trade_price, "POSITION": position,
            "AVG_PRICE": hist_value / position if position else 0.0, "FEE": day_fee, "TRADE_TAX": day_tax,
            "SLIPPAGE": abs(trade_price - price) * abs(qty), "CASHFLOW": cashflow, "CASH": cash,
            "HIST_VALUE": hist_value, "STOCK_VALUE": stock_value, "TOTAL_VALUE": total_value,
            "REAL_PROFIT": real_profit, "UNREAL_PROFIT": stock_value - hist_value,
            "PROFIT": total_value - init_cash, "HIGHWATERMARK": hwm, "DRAWDOWN": total_value - hwm,
        })
    frame = pd.DataFrame(rows, columns=[name for name, _ in DF_RESULT_INFO])
    return frame.astype({name: "string" if dtype is str else dtype for name, dtype in DF_RESULT_INFO})


def day(k):
    return pd.Timestamp("2023-01-02") + pd.offsets.BDay(k)


def numbered(frame):
    """The same rows under an int64 index of the same labels: the statistics take pandas' own road."""
    frame = frame.copy()
    frame.index = pd.Index(list(range(len(frame))), dtype="int64")
    return frame


@pytest.fixture(params=["backtest index", "int64 index"])
def stats(request):
    """The statistics of a frame, computed once on the frame as given and once on pandas' road."""
    def compute(frame, *args, **kwargs):
        if request.param == "int64 index":
            frame = numbered(frame)
        before = frame.copy(deep=True)
        result = stats_of(frame, *args, **kwargs)
        pd.testing.assert_frame_equal(frame, before)
        return result
    return compute


def assert_items(result, expected):
    for name, (value, kind) in expected.items():
        got = result[name]
        assert type(got) is kind, (name, type(got))
        if isinstance(value, float) and math.isnan(value):
            assert math.isnan(got), name
        elif isinstance(value, float) and value not in (0.0, math.inf, -math.inf):
            assert got == pytest.approx(value, rel=1e-12), name
        else:
            assert got == value, name


I64, F64, TS = np.int64, np.float64, pd.Timestamp
NAN = float("nan")


def test_winners_and_losers_item_by_item(stats):
    # Buy 10 at 1000, sell 4 at 1200 (a winner), 4 at 900 and 2 at 1000 (two losers after costs).
    frame = result_frame([1000, 1100, 1200, 900, 1000], [10, 0, -4, -4, -2], fee=0.001, tax=0.002)
    result = stats(frame)

    assert list(result.index) == ITEMS and result.dtype == object and result.name is None
    returns = [1_000_990 / 999_990 - 1, 1_001_975 / 1_000_990 - 1, 1_000_163 / 1_001_975 - 1,
               1_000_357 / 1_000_163 - 1]
    mean = sum(returns) / 4
    volatility = math.sqrt(sum((r - mean) ** 2 for r in returns) / 3) * math.sqrt(252)
    annualized = 357 / 1_000_000 * 252 / 5
    assert_items(result, {
        "START_DATE": (day(0), TS), "END_DATE": (day(4), TS), "DAYS": (5, int),
        "START_PRICE": (1000, I64), "END_PRICE": (1000, I64), "BENCHMARK_RETURN": (0.0, F64),
        "INIT_CASH": (1_000_000, I64), "START_VALUE": (1_000_000, I64), "END_VALUE": (1_000_357, I64),
        "MAX_VALUE": (1_001_975, I64), "MAX_VALUE_DATE": (day(2), TS),
        "MIN_VALUE": (999_990, I64), "MIN_VALUE_DATE": (day(0), TS), "PROFIT": (357, I64),
        "TOTAL_RETURN": (357 / 1_000_000, F64), "ANNUALIZED_RETURN": (annualized, F64),
        "VOLATILITY": (volatility, F64), "SHARPE_RATIO": (annualized / volatility, F64),
        "TOTAL_FEE": (10 + 5 + 4 + 2, I64), "TOTAL_TRADE_TAX": (10 + 8 + 4, I64), "TOTAL_SLIPPAGE": (0, I64),
        "TOTAL_COST": (43, I64), "WINNING_TRADE_COUNT": (1, int), "LOSING_TRADE_COUNT": (2, int),
        "WIN_RATE": (1 / 3, float), "WINNING_PL_SUM": (785, I64), "LOSING_PL_SUM": (-412 - 6, I64),
        "WINNING_PL_AVG": (785.0, F64), "LOSING_PL_AVG": (-209.0, F64),
        "MAXDRAWDOWN": (-1812, I64), "MAXDRAWDOWN_DATE": (day(3), TS),
    })


@pytest.mark.parametrize(
    "frame, expected",
    [
        pytest.param(
            result_frame([1000, 1000, 1100], [5, 0, 0], init_cash=100_000),
            {"WINNING_TRADE_COUNT": (0, int), "LOSING_TRADE_COUNT": (0, int), "WIN_RATE": (0, int),
             "WINNING_PL_SUM": (0, I64), "LOSING_PL_SUM": (0, I64),
             # pandas averages no rows to a plain float NaN
             "WINNING_PL_AVG": (NAN, float), "LOSING_PL_AVG": (NAN, float)},
            id="no sells",
        ),
        pytest.param(
            result_frame([1000, 1000], [5, -5], init_cash=100_000),
            {"WINNING_TRADE_COUNT": (0, int), "LOSING_TRADE_COUNT": (1, int), "WIN_RATE": (0.0, float),
             "LOSING_PL_SUM": (0, I64), "LOSING_PL_AVG": (0.0, F64), "WINNING_PL_AVG": (NAN, float)},
            id="a sell at no profit loses",
        ),
        pytest.param(
            result_frame([1000]),
            {"START_DATE": (day(0), TS), "END_DATE": (day(0), TS), "DAYS": (1, int),
             "VOLATILITY": (NAN, F64), "SHARPE_RATIO": (NAN, F64), "ANNUALIZED_RETURN": (0.0, F64),
             "MAXDRAWDOWN": (0, I64), "MAXDRAWDOWN_DATE": (day(0), TS)},
            id="one row",
        ),
        pytest.param(
            result_frame([1000, 1200], [10, 0]),
            {"DAYS": (2, int), "VOLATILITY": (NAN, F64), "SHARPE_RATIO": (NAN, F64),
             "BENCHMARK_RETURN": (0.2, F64), "PROFIT": (2000, I64)},
            id="two rows leave one change",
        ),
        pytest.param(
            result_frame([1000, 900, 1100, 1000], init_cash=50_000),
            {"VOLATILITY": (0.0, F64), "ANNUALIZED_RETURN": (0.0, F64), "SHARPE_RATIO": (NAN, F64),
             "MAXDRAWDOWN": (0, I64), "MAXDRAWDOWN_DATE": (day(0), TS),
             "MAX_VALUE_DATE": (day(0), TS), "MIN_VALUE_DATE": (day(0), TS)},
            id="flat total value",
        ),
        pytest.param(
            # borrowed money: the largest single outflow (5000) is the base of the returns
            result_frame([1000, 1000, 1200], [3, 5, -8], init_cash=0),
            {"INIT_CASH": (0, I64), "PROFIT": (1600, I64), "TOTAL_RETURN": (1600 / 5000, F64),
             "ANNUALIZED_RETURN": (1600 / 5000 * 252 / 3, F64)},
            id="no initial cash, outflows",
        ),
        pytest.param(
            result_frame([1000, 1100, 1000], init_cash=0),
            {"INIT_CASH": (0, I64), "TOTAL_RETURN": (NAN, F64), "ANNUALIZED_RETURN": (NAN, F64),
             "VOLATILITY": (NAN, F64), "SHARPE_RATIO": (NAN, F64), "START_VALUE": (0, I64)},
            id="no initial cash, no outflow",
        ),
        pytest.param(
            # total values 0, 0, 1000, 2000, 1000: the change from 0 is dropped, not infinite
            result_frame([1000, 1000, 1100, 1200, 1100], [0, 10, 0, 0, 0], init_cash=0),
            {"VOLATILITY": (np.std([1.0, -0.5], ddof=1) * math.sqrt(252), F64), "MIN_VALUE": (0, I64),
             "MIN_VALUE_DATE": (day(0), TS), "MAX_VALUE_DATE": (day(3), TS)},
            id="previous total value 0",
        ),
        pytest.param(
            # total values 100000, 101000, 100000, 101000, 99000, 99000
            result_frame([1000, 1100, 1000, 1100, 900, 900], [10, 0, 0, 0, 0, 0], init_cash=100_000),
            {"MAX_VALUE": (101_000, I64), "MAX_VALUE_DATE": (day(1), TS), "MIN_VALUE": (99_000, I64),
             "MIN_VALUE_DATE": (day(4), TS), "MAXDRAWDOWN": (-2000, I64), "MAXDRAWDOWN_DATE": (day(4), TS)},
            id="ties go to the earliest row",
        ),
        pytest.param(
            result_frame([1000, 1010, 1020], [10, 0, -10], slippage=10),
            {"TOTAL_SLIPPAGE": (200, I64), "TOTAL_COST": (200, I64), "WINNING_PL_SUM": (0, I64),
             "LOSING_TRADE_COUNT": (1, int)},
            id="slippage",
        ),
        pytest.param(
            result_frame([0, 100]),
            {"BENCHMARK_RETURN": (math.inf, F64)},
            id="start price 0 divides as numpy does",
        ),
        pytest.param(
            result_frame([0, 0]),
            {"BENCHMARK_RETURN": (NAN, F64)},
            id="both prices 0",
        ),
    ],
)
def test_cases(stats, frame, expected):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        result = stats(frame)
    assert list(result.index) == ITEMS
    assert_items(result, expected)


def test_aggregate_frame_has_no_trade_items(stats):
    frame = result_frame([1000, 1100, 1200, 900, 1000], [10, 0, -4, -4, -2], symbol="TOTAL")
    result = stats(frame)
    assert list(result.index) == [name for name in ITEMS if name not in TRADE_ITEMS]
    assert len(result) == 24
    assert list(result.index[21:23]) == ["TOTAL_COST", "MAXDRAWDOWN"]
    # "total" is no aggregate: the test is exact
    assert len(stats(result_frame([1000], symbol="total"))) == 31


def test_days_in_year_scales_the_yearly_items(stats):
    frame = result_frame([1000, 1100, 1200, 900, 1000], [10, 0, -4, -4, -2], fee=0.001, tax=0.002)
    base, year = stats(frame), stats(frame, days_in_year=365)
    assert year["ANNUALIZED_RETURN"] == pytest.approx(base["ANNUALIZED_RETURN"] * 365 / 252)
    assert year["VOLATILITY"] == pytest.approx(base["VOLATILITY"] * math.sqrt(365 / 252))
    assert year["SHARPE_RATIO"] == pytest.approx(base["SHARPE_RATIO"] * math.sqrt(365 / 252))
    assert stats(frame, 365).equals(year)


def random_frame(seed, n):
    rng = np.random.default_rng(seed)
    prices = np.maximum(100, 10_000 * np.exp(np.cumsum(rng.normal(0, 0.03, n)))).astype(int).tolist()
    qtys, held = [], 0
    for _ in range(n):
        q = int(rng.integers(-20, 21)) if rng.random() < 0.4 else 0
        q = max(q, -held)
        held += q
        qtys.append(q)
    return result_frame(prices, qtys, init_cash=int(rng.choice([0, 5_000_000])), fee=0.00015, tax=0.0018,
                        slippage=int(rng.integers(0, 3)) * 10)


def same_series(a, b):
    assert list(a.index) == list(b.index)
    for name in a.index:
        x, y = a[name], b[name]
        assert type(x) is type(y), name
        assert x == y or (x != x and y != y), (name, x, y)


@pytest.mark.parametrize("seed, n", [(1, 3), (2, 40), (3, 300), (4, 2500), (5, 9000)])
def test_frames_of_the_backtest_score_as_pandas_scores_them(seed, n):
    # The backtest's own frames take the native road; the same rows under another index take
    # pandas' road. Every item, type and float bit must agree.
    frame = random_frame(seed, n)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        same_series(stats_of(frame), stats_of(numbered(frame)))


def test_long_run_of_sells_averages_as_pandas_does():
    # More than 8192 sells: the float mean is summed the way numpy sums a cast int64 column.
    n = 20_000
    rng = np.random.default_rng(9)
    prices = rng.integers(900, 1100, n).tolist()
    frame = result_frame(prices, [10 * n] + [-1] * (n - 1), init_cash=10 ** 12)
    same_series(stats_of(frame), stats_of(numbered(frame)))


def with_missing_total_value(values, dtype, missing, symbol):
    """Five rows booked without trades whose total values are `values`, None marking the gap."""
    frame = result_frame([1000] * 5, symbol=symbol)
    frame["TOTAL_VALUE"] = pd.Series([missing if v is None else v for v in values], dtype=dtype)
    frame["PROFIT"] = np.array([0, 100_000, 100_000, 210_000, values[-1] - 1_000_000], dtype="int64")
    return frame


@pytest.mark.parametrize("symbol", ["TOTAL", "005930"])
@pytest.mark.parametrize("dtype, missing", [("float64", np.nan), ("Int64", pd.NA), (object, None)],
                         ids=["float64", "Int64", "object"])
@pytest.mark.parametrize(
    "values, changes, warned",
    [
        # two +10 % changes remain; the flat volatility makes the Sharpe ratio numpy's x / 0.0
        ([1_000_000, 1_100_000, None, 1_210_000, 1_331_000], [0.1, 0.1], [RuntimeWarning]),
        ([1_000_000, 1_100_000, None, 1_210_000, 1_089_000], [0.1, -0.1], []),
    ],
    ids=["two equal changes", "a rise and a fall"],
)
def test_no_change_reaches_across_a_missing_total_value(values, changes, warned, dtype, missing, symbol):
    # A gap is not filled from the day before it: neither the day after it nor the gap itself
    # has a change, so no flat day and no change over two days enters the volatility.
    frame = with_missing_total_value(values, dtype, missing, symbol)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = stats_of(frame)
    assert [w.category for w in caught] == warned, [str(w.message) for w in caught]
    changes = [values[1] / values[0] - 1, values[4] / values[3] - 1]
    volatility = np.std(changes, ddof=1) * math.sqrt(252)
    annualized = (values[-1] - 1_000_000) / 1_000_000 * 252 / 5
    assert type(result["VOLATILITY"]) is F64
    assert result["VOLATILITY"] == pytest.approx(volatility, abs=1e-12)
    with np.errstate(divide="ignore"):
        assert result["SHARPE_RATIO"] == pytest.approx(np.float64(annualized) / np.float64(volatility))
    assert len(result) == (24 if symbol == "TOTAL" else 31)


class Subclassed(pd.DataFrame):
    """The same frame, holding the same arrays, scored on pandas' road."""


def laid_out(frame, layout):
    """The same rows, the int64 columns held in arrays of another layout or item type."""
    def array(values):
        if layout == "every other item":
            return np.repeat(values, 2)[::2]
        if layout == "reversed":
            return values[::-1].copy()[::-1]
        return values.astype(layout)

    columns = {name: pd.Series(array(frame[name].to_numpy()), copy=False) if frame[name].dtype == np.int64
               else frame[name] for name in frame.columns}
    out = pd.DataFrame(columns, copy=False)
    assert isinstance(out.index, pd.RangeIndex)
    return out


@pytest.mark.parametrize("layout", ["every other item", "reversed", "int32", ">i8", "uint64"])
def test_columns_of_any_layout_score_as_pandas_scores_them(layout):
    # Strided and reversed int64 columns are read where each item lies; narrower, byte-swapped
    # or unsigned ones are left to pandas. Either way every item is the pandas one.
    frame = random_frame(2, 40)
    shaped = laid_out(frame, layout)
    if layout in ("every other item", "reversed"):
        assert shaped["TOTAL_VALUE"]._values.strides == ((16,) if layout == "every other item" else (-8,))
    def outcome(frame):
        try:
            return stats_of(frame)
        except Exception as error:  # pandas cannot select the rows of a byte-swapped column
            return type(error), str(error)

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        got, expected = outcome(shaped), outcome(Subclassed(shaped))
    if isinstance(expected, tuple):
        assert got == expected
    else:
        same_series(got, expected)
    if layout in ("every other item", "reversed"):
        same_series(expected, stats_of(numbered(frame)))


class Claiming(pd.DataFrame):
    """A frame whose len() answers a number of rows it does not have."""
    claimed = 0

    def __len__(self):
        return self.claimed


def claiming(frame, claimed):
    frame = Claiming(frame)
    frame.claimed = claimed
    return frame


def test_rows_are_counted_by_the_frame_and_labels_read_by_pandas():
    # The count the frame gives is the N of the label lookups, whatever its columns hold.
    with pytest.raises(KeyError) as raised:
        stats_of(claiming(FRAME, 10))
    assert raised.value.args == (9,)
    result = stats_of(claiming(FRAME, 2))
    assert result["END_DATE"] == day(1) and result["END_PRICE"] == 1100 and result["DAYS"] == 3
    assert result["PROFIT"] == FRAME["PROFIT"][1] and result["END_VALUE"] == FRAME["TOTAL_VALUE"].iloc[-1]


def test_a_frame_without_rows_fails_at_its_first_label():
    # A SYMBOL found outside the columns lets a frame of no rows past the first row's symbol;
    # then the label 0 is missing.
    frame = FRAME.iloc[:0].copy()
    object.__setattr__(frame, "SYMBOL", pd.Series(["005930"]))
    with pytest.raises(KeyError) as raised:
        stats_of(frame)
    assert raised.value.args == (0,)


# --- what the statistics refuse and what propagates -----------------------------------------------

@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "backtest_stats_stock_daily() takes at least 1 positional argument (0 given)"),
        ((None, 252, 3), {}, "backtest_stats_stock_daily() takes at most 2 positional arguments (3 given)"),
        ((None,), {"days": 1}, "backtest_stats_stock_daily() got an unexpected keyword argument 'days'"),
        ((None,), {"df_result": None}, "backtest_stats_stock_daily() got multiple values for keyword argument 'df_result'"),
        ((None, True), {}, "Argument 'days_in_year' has incorrect type (expected int, got bool)"),
        ((None, 252.0), {}, "Argument 'days_in_year' has incorrect type (expected int, got float)"),
        ((None, np.int64(252)), {}, "Argument 'days_in_year' has incorrect type (expected int, got numpy.int64)"),
        ((None,), {"days_in_year": None}, "Argument 'days_in_year' has incorrect type (expected int, got NoneType)"),
    ],
)
def test_refused_arguments(args, kwargs, message):
    with pytest.raises(TypeError) as error:
        stats_of(*args, **kwargs)
    assert str(error.value) == message


def test_declaration():
    f = stats_of
    assert f.__defaults__ == (252,)
    assert f.__annotations__ == {"df_result": "pd.DataFrame", "days_in_year": "int", "return": "pd.Series"}
    assert f.__doc__.strip().splitlines()[0] == "백테스트의 성능 평가를 위한 함수"
    lines = [line.strip() for line in f.__doc__.splitlines()]
    listed = [line[2:].split(":")[0] for line in lines if line.startswith("- ")]
    assert listed == ITEMS


def without(frame, column):
    return frame.drop(columns=[column])


FRAME = result_frame([1000, 1100, 1200], [10, 0, -10])


@pytest.mark.parametrize(
    "frame, error, text",
    [
        pytest.param(FRAME.iloc[:0], IndexError, None, id="no rows"),
        pytest.param(without(FRAME, "SYMBOL"), AttributeError, "SYMBOL", id="no SYMBOL"),
        pytest.param(without(FRAME, "DATE"), KeyError, "DATE", id="no DATE"),
        pytest.param(without(FRAME, "TOTAL_VALUE"), KeyError, "TOTAL_VALUE", id="no TOTAL_VALUE"),
        pytest.param(without(FRAME, "QTY"), KeyError, "QTY", id="no QTY"),
        pytest.param(without(FRAME.assign(SYMBOL="TOTAL"), "REAL_PROFIT"), KeyError, "REAL_PROFIT",
                     id="an aggregate frame still selects its sells"),
        pytest.param(without(FRAME, "HIGHWATERMARK"), KeyError, "HIGHWATERMARK", id="no HIGHWATERMARK"),
        pytest.param(FRAME.iloc[1:], KeyError, "0", id="a slice not renumbered"),
        pytest.param(FRAME.set_axis([0, 1, 5]), KeyError, "2", id="no label N - 1"),
        pytest.param(FRAME.assign(QTY=FRAME["QTY"].astype(str)), TypeError, None, id="text quantities"),
    ],
)
def test_failures_propagate(frame, error, text):
    with pytest.raises(error) as raised:
        stats_of(frame)
    if text is not None:
        assert text in str(raised.value)


class Price(int):
    """A price whose subtraction raises what it is told to."""
    raises = ValueError

    def __sub__(self, other):
        raise self.raises("price")


@pytest.mark.parametrize("raised", [KeyboardInterrupt, SystemExit])
def test_guards_catch_exceptions_only(raised):
    class Stop(Price):
        raises = raised

    frame = FRAME.assign(PRICE=pd.Series([Stop(1000), Stop(1100), Stop(1200)], dtype=object))
    with pytest.raises(raised):
        stats_of(frame)


def test_guards_answer_their_fallbacks():
    # A price that cannot be subtracted and a total value without a maximum: each guarded item
    # takes its fallback, and the items around it are kept.
    frame = FRAME.assign(PRICE=pd.Series([Price(1000), Price(1100), Price(1200)], dtype=object),
                         TOTAL_VALUE=np.nan)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        result = stats_of(frame)
    assert type(result["BENCHMARK_RETURN"]) is float and result["BENCHMARK_RETURN"] == 0.0
    assert result["MAX_VALUE_DATE"] == "" and result["MIN_VALUE_DATE"] == ""
    assert result["MAXDRAWDOWN_DATE"] == ""
    assert list(result.index) == ITEMS and result["START_PRICE"] == 1000


def test_module_names_are_looked_up_at_call_time(monkeypatch):
    volatility = stats_of(FRAME)["VOLATILITY"]
    made = []

    class Recording(OrderedDict):
        def __init__(self):
            super().__init__()
            made.append(self)

    class Pandas:
        @staticmethod
        def Series(data):
            return ("series", data)

    class Numpy:
        inf, nan = np.inf, np.nan

        @staticmethod
        def sqrt(x):
            made.append(("sqrt", x))
            return np.float64(2.0)

    monkeypatch.setattr(solo, "OrderedDict", Recording)
    monkeypatch.setattr(solo, "pd", Pandas)
    monkeypatch.setattr(solo, "np", Numpy)
    kind, data = stats_of(FRAME, 9)
    assert kind == "series" and data is made[0] and list(data) == ITEMS
    assert made[1] == ("sqrt", 9)
    assert data["VOLATILITY"] == pytest.approx(volatility / math.sqrt(252) * 2.0)


# --- frames of the real backtest on the sample service ---------------------------------------------

TYPES = {
    "START_DATE": TS, "END_DATE": TS, "DAYS": int, "START_PRICE": I64, "END_PRICE": I64, "BENCHMARK_RETURN": F64,
    "INIT_CASH": I64, "START_VALUE": I64, "END_VALUE": I64, "MAX_VALUE": I64, "MAX_VALUE_DATE": TS,
    "MIN_VALUE": I64, "MIN_VALUE_DATE": TS, "PROFIT": I64, "TOTAL_RETURN": F64, "ANNUALIZED_RETURN": F64,
    "VOLATILITY": F64, "SHARPE_RATIO": F64, "TOTAL_FEE": I64, "TOTAL_TRADE_TAX": I64, "TOTAL_SLIPPAGE": I64,
    "TOTAL_COST": I64, "WINNING_TRADE_COUNT": int, "LOSING_TRADE_COUNT": int, "WIN_RATE": float,
    "WINNING_PL_SUM": I64, "LOSING_PL_SUM": I64, "WINNING_PL_AVG": F64, "LOSING_PL_AVG": F64, "MAXDRAWDOWN": I64,
    "MAXDRAWDOWN_DATE": TS,
}


def backtest(orders, init_cash, **kwargs):
    order = pd.DataFrame({"DATE": list(orders), "ORDER": list(orders.values())})
    return solo.backtest_stock_daily("005930", order, "20230102", "20230331", init_cash=init_cash, loglevel=40,
                                     **kwargs)


@pytest.mark.parametrize(
    "orders, init_cash, kwargs, sells",
    [
        ({"2023-01-02": 100, "2023-01-20": -30, "2023-02-15": -30, "2023-03-10": -40}, 10_000_000,
         {"broker_fee_percent": 0.015, "trade_tax_percent": 0.2, "slippage_tick": 1}, 3),
        ({"2023-01-05": 10, "2023-02-01": 10}, 5_000_000, {}, 0),
        ({"2023-01-05": 10, "2023-02-01": 5}, 0, {"allow_loan": True, "close_on_end": True}, 1),
    ],
    ids=["costs, three sells", "no sells", "borrowed, closed out"],
)
def test_backtest_results(market, orders, init_cash, kwargs, sells):
    frame = backtest(orders, init_cash, **kwargs)
    result = stats_of(frame)
    assert list(result.index) == ITEMS
    kinds = dict(TYPES)
    if sells == 0:
        kinds["WIN_RATE"] = int
    # an average of no rows is pandas' plain float NaN
    if result["WINNING_TRADE_COUNT"] == 0:
        kinds["WINNING_PL_AVG"] = float
    if result["LOSING_TRADE_COUNT"] == 0:
        kinds["LOSING_PL_AVG"] = float
    assert {name: type(result[name]) for name in ITEMS} == kinds
    assert result["DAYS"] == len(frame) and result["START_DATE"] == pd.Timestamp("2023-01-02")
    assert result["INIT_CASH"] == init_cash and result["START_VALUE"] == init_cash
    assert result["WINNING_TRADE_COUNT"] + result["LOSING_TRADE_COUNT"] == sells
    if sells == 0:
        assert result["WIN_RATE"] == 0 and type(result["WIN_RATE"]) is int
    if init_cash == 0:
        # the base of the returns is the larger of the two buys' outflows
        assert result["TOTAL_RETURN"] == result["PROFIT"] / -frame["CASHFLOW"].min()
    same_series(result, stats_of(numbered(frame)))


@pytest.mark.parametrize(
    "missing, first",
    [(["CASH", "CASHFLOW"], "CASH"), (["TOTAL_VALUE", "PROFIT"], "TOTAL_VALUE"), (["FEE", "TRADE_TAX"], "FEE")],
)
def test_the_first_missing_column_is_the_one_reported(missing, first):
    with pytest.raises(KeyError) as raised:
        stats_of(FRAME.drop(columns=missing))
    assert raised.value.args == (first,)
