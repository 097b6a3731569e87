import sys

import numpy as np
import pandas as pd
import pytest

import ostrel
from ostrel.analysis.stock.backtest import splitmerge
from ostrel.analysis.stock.backtest.const import EMPTY_DF_POSITION
from ostrel.analysis.stock.backtest.splitmerge import handle_stock_merge, handle_stock_split

DAYS = ["2023-01-02", "2023-01-03", "2023-01-04"]


def lots(*rows, index=None):
    """A position frame as the engine step returns it: (qty, price, fee) per lot, one day each."""
    frame = pd.DataFrame(
        {
            "DATE": pd.to_datetime(DAYS[: len(rows)]),
            "SYMBOL": pd.array(["005930"] * len(rows), dtype="string"),
            "QTY": [q for q, _, _ in rows],
            "TRADE_PRICE": [p for _, p, _ in rows],
            "HIST_VALUE": [q * p for q, p, _ in rows],
            "FEE": [f for _, _, f in rows],
            "NOT_DELETE": True,
        },
        index=index,
    )
    return frame.astype({"QTY": "int64", "TRADE_PRICE": "int64", "HIST_VALUE": "int64", "FEE": "int64"})


@pytest.fixture
def unchanged():
    """Calls the function and checks that the frame passed in is left as it was."""
    def call(function, ratio, frame):
        before = frame.copy(deep=True)
        result = function(ratio, frame)
        pd.testing.assert_frame_equal(frame, before)
        return result
    return call


def test_exported_from_the_package():
    assert ostrel.handle_stock_split is splitmerge.handle_stock_split
    assert ostrel.handle_stock_merge is splitmerge.handle_stock_merge


@pytest.mark.parametrize(
    "ratio, given, qty, price",
    [
        (5, [(3, 50_001, 7)], [15], [10_000]),  # the price fraction is dropped
        (5, [(10, 100, 1), (4, 99, 2)], [50, 20], [20, 19]),
        (1, [(10, 100, 1), (4, 99, 2)], [10, 4], [100, 99]),
    ],
)
def test_split(ratio, given, qty, price, unchanged):
    frame = lots(*given, index=[7, 3][: len(given)])
    result = unchanged(handle_stock_split, ratio, frame)
    assert result is not frame
    assert list(result.index) == list(frame.index)
    assert result["QTY"].tolist() == qty and result["TRADE_PRICE"].tolist() == price
    assert (result.dtypes == frame.dtypes).all()
    untouched = ["DATE", "SYMBOL", "HIST_VALUE", "FEE", "NOT_DELETE"]
    pd.testing.assert_frame_equal(result[untouched], frame[untouched])


def test_split_of_no_lots(unchanged):
    result = unchanged(handle_stock_split, 5, EMPTY_DF_POSITION)
    pd.testing.assert_frame_equal(result, EMPTY_DF_POSITION)
    assert result is not EMPTY_DF_POSITION


MERGES = {
    # given lots (qty, price, fee), ratio -> emitted lots (day, qty, price, fee), remainder
    "one lot, whole blocks": ([(30, 1_000, 9)], 15, [(0, 2, 15_000, 9)], 0.0),
    "blocks across lots": ([(10, 100, 1), (10, 200, 2), (10, 300, 4)], 15,
                           [(1, 1, 3_000, 3), (2, 1, 4_500, 4)], 0.0),
    "remainder": ([(35, 100, 5)], 10, [(0, 3, 1_000, 5)], 0.5),
    "too few shares": ([(7, 100, 5)], 15, [], 7 / 15),
    "ratio one": ([(10, 100, 1), (4, 99, 2)], 1, [(0, 10, 100, 1), (1, 4, 99, 2)], 0.0),
    "no lots": ([], 15, [], 0.0),
}


@pytest.mark.parametrize("given, ratio, emitted, remainder", MERGES.values(), ids=MERGES)
def test_merge(given, ratio, emitted, remainder, unchanged):
    frame = lots(*given, index=[9, 4, 6][: len(given)]) if given else EMPTY_DF_POSITION
    result, merge_remainder = unchanged(handle_stock_merge, ratio, frame)

    assert type(merge_remainder) is np.float64
    assert merge_remainder == pytest.approx(remainder)
    expected = pd.DataFrame(
        {
            "DATE": pd.to_datetime([DAYS[d] for d, *_ in emitted]),
            "SYMBOL": np.array(["005930"] * len(emitted), dtype=object),
            "QTY": [q for _, q, _, _ in emitted],
            "TRADE_PRICE": [p for _, _, p, _ in emitted],
            "HIST_VALUE": [q * p for _, q, p, _ in emitted],
            "FEE": [f for *_, f in emitted],
            "NOT_DELETE": True,
        }
    ).astype(EMPTY_DF_POSITION.dtypes)
    pd.testing.assert_frame_equal(result, expected)
    assert isinstance(result.index, pd.RangeIndex)


def test_merge_reads_the_book_values_of_no_lot():
    frame = lots((20, 100, 1))
    frame["HIST_VALUE"] = 1
    frame["NOT_DELETE"] = False
    result, _ = handle_stock_merge(10, frame)
    assert result[["HIST_VALUE", "NOT_DELETE"]].values.tolist() == [[2_000, True]]


@pytest.mark.parametrize("function", [handle_stock_split, handle_stock_merge])
@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        ((True, None), {}, TypeError, "Argument 'ratio' has incorrect type (expected int, got bool)"),
        ((5.0, None), {}, TypeError, "Argument 'ratio' has incorrect type (expected int, got float)"),
        ((np.int64(5), None), {}, TypeError, "Argument 'ratio' has incorrect type (expected int, got numpy.int64)"),
        ((5,), {}, TypeError, "{}() takes exactly 2 positional arguments (1 given)"),
        ((5, None, None), {}, TypeError, "{}() takes exactly 2 positional arguments (3 given)"),
        ((5, None), {"ratio": 5}, TypeError, "{}() got multiple values for keyword argument 'ratio'"),
        ((0, None), {}, ValueError, "ratio: 양수가 아님"),
        ((-5, None), {}, ValueError, "ratio: 양수가 아님"),
        ((-2**70, None), {}, ValueError, "ratio: 양수가 아님"),
    ],
)
def test_entry_errors(function, args, kwargs, error, message):
    with pytest.raises(error) as e:
        function(*args, **kwargs)
    assert str(e.value) == message.format(function.__name__)


def test_keywords_and_missing_columns():
    frame = lots((30, 100, 1))
    result, _ = handle_stock_merge(df_position=frame, ratio=15)
    assert result["QTY"].tolist() == [2]
    with pytest.raises(KeyError):
        handle_stock_split(5, frame.drop(columns="TRADE_PRICE"))
    with pytest.raises(KeyError):
        handle_stock_merge(5, frame.drop(columns="FEE"))


def test_merge_reads_only_what_it_uses(monkeypatch):
    # Prices and dates matter only for a lot that completes a block, and numpy is no module
    # name the functions look up.
    monkeypatch.setattr(splitmerge, "np", None)
    result, merge_remainder = handle_stock_merge(15, lots((7, 100, 5)).drop(columns=["TRADE_PRICE", "DATE"]))
    assert len(result) == 0 and merge_remainder == pytest.approx(7 / 15)
    assert handle_stock_split(5, lots((3, 50_001, 7)))["QTY"].tolist() == [15]


@pytest.mark.parametrize(
    "function, ratio, given",
    [
        (handle_stock_split, 10, (2**62, 1, 0)),
        (handle_stock_merge, 2**40, (2**40, 2**40, 0)),
    ],
)
def test_int64_overflow_is_an_error_not_a_wrapped_value(function, ratio, given):
    with pytest.raises(OverflowError):
        function(ratio, lots(given))


@pytest.mark.parametrize(
    "short",
    [
        {"FEE": [5]},  # the fee of the second lot is missing
        {"TRADE_PRICE": [100]},  # the price of a lot that completes a block is missing
        {"FEE": []},
    ],
)
def test_merge_of_columns_of_different_lengths(short):
    # A frame-like object passes no type test; its columns are read by position, never past
    # their end. With 30 million lots this once read far enough to crash the process.
    columns = {"QTY": [1] * 4, "FEE": [5] * 4, "TRADE_PRICE": [100] * 4, "DATE": [0] * 4, "SYMBOL": ["A"] * 4}
    columns.update(short)
    with pytest.raises(IndexError, match="single positional indexer is out-of-bounds"):
        handle_stock_merge(1, {name: pd.Series(values) for name, values in columns.items()})


def test_merge_reads_longer_columns_only_as_far_as_the_lots_go():
    columns = {"QTY": [10], "FEE": [5, 6, 7], "TRADE_PRICE": [100, 1, 1], "DATE": pd.to_datetime(DAYS),
               "SYMBOL": ["005930"] * 3}
    result, merge_remainder = handle_stock_merge(5, {name: pd.Series(v) for name, v in columns.items()})
    assert result[["QTY", "TRADE_PRICE", "FEE"]].values.tolist() == [[2, 500, 5]]
    assert merge_remainder == 0.0


def test_a_column_is_read_for_the_items_it_has_not_the_length_it_claims():
    class Claims:
        """A column whose values claim the largest length there is and hold three."""

        def astype(self, dtype):
            return self

        def tolist(self):
            return self

        def __len__(self):
            return sys.maxsize

        def __iter__(self):
            return iter([5, 5, 5])

    # every lot is read, then the missing price column fails the lookup as it would in pandas
    with pytest.raises(KeyError):
        handle_stock_merge(5, {"QTY": Claims(), "FEE": Claims()})
