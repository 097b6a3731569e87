"""The indicator wrapper patterns, on the moving-average indicators and macd.

One table describes the thirteen functions; a recording stand-in for `ta` shows exactly what
reaches a routine, and a few real pandas_ta calls show the result names.
"""
import numpy as np
import pandas as pd
import pandas_ta
import pytest

import ostrel
from tests import indicator_table as check
from tests.indicator_table import DF, MyList, MyStr, Table, prices, wrong  # noqa: F401 (prices is a fixture)

# name: (module, [(parameter, annotation, default)] between df and inplace, routine keywords)
INDICATORS = {
    "jma": ("moving_average._gx17", [("columns", "list[str]", ["CLOSE"]), ("length", "int", 7), ("offset", "int", 0)], ["length", "offset"]),
    "wcp": ("moving_average._gx26", [("columns", "list[str]", ["HIGH", "LOW", "CLOSE"]), ("offset", "int", 0)], ["offset"]),
    "rma": ("moving_average._gx28", [("columns", "list[str]", ["CLOSE"]), ("offset", "int", 0)], ["offset"]),
    "alma": ("moving_average._gx30", [("columns", "list[str]", ["CLOSE"]), ("offset", "int", 0)], ["offset"]),
    "trima": ("moving_average._gx31", [("columns", "list[str]", ["CLOSE"]), ("offset", "int", 0)], ["offset"]),
    "mcgd": ("moving_average._gx32", [("columns", "list[str]", ["CLOSE"]), ("offset", "int", 0)], ["offset"]),
    "hwma": ("moving_average._gx49", [("columns", "list[str]", ["CLOSE", "CLOSE"])], []),
    "sma": ("moving_average._gx50", [("length", "int", 10), ("column", "str", "CLOSE"), ("out_column", "Optional[str]", None)], ["length"]),
    "midpoint": ("moving_average._gx51", [("columns", "list[str]", [])], []),
    "hlc3": ("moving_average._gx52", [("columns", "list[str]", [])], []),
    "ohlc4": ("moving_average._gx53", [("columns", "list[str]", [])], []),
    "hl2": ("moving_average._gx54", [("columns", "list[str]", [])], []),
    "macd": ("momentum._gx39", [("column", "str", "CLOSE"), ("fast", "int", 12), ("slow", "int", 26), ("signal", "int", 9)], ["fast", "slow", "signal"]),
}
TABLE = Table(INDICATORS)
NAMES = TABLE.names
CONCATENATING = [n for n in NAMES if n != "sma"]
module_of, function, defaults = TABLE.module_of, TABLE.function, TABLE.defaults
recorder = TABLE.recorder_fixture()


# ---- module frame and function object ------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_module_frame(name):
    # sma has no __all__: a star import also yields Optional, pd and ta
    sma = name == "sma"
    check.module_frame(module_of(name), name, f"{name} 지표\n\n", typing_names=["Optional"] * sma, has_all=not sma)


@pytest.mark.parametrize("name", NAMES)
def test_function_object(name):
    check.function_object(TABLE, name)


@pytest.mark.parametrize("name", NAMES)
def test_docstring_layout(name):
    doc = function(name).__doc__
    check.docstring_frame(doc, [(a, p) for p, a, _ in INDICATORS[name][1]])
    if name == "sma":
        assert "예제 코드" not in doc
    else:
        assert "\n\n\n    ##### 예제 코드\n    >>> import ostrel as osl\n" in doc
        # the moving averages' examples never call the function; macd's prints its columns
        assert (f"osl.{name}(" in doc) == (name == "macd")


def test_exports():
    check.exports({name: function(name) for name in NAMES})


# ---- what reaches the routine ---------------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_default_call_reaches_the_routine(recorder, prices, name):
    check.default_call(recorder, prices, TABLE, name)


@pytest.mark.parametrize("name", [n for n in NAMES if INDICATORS[n][2]])
def test_int_keywords_pass_as_the_objects_received(recorder, prices, name):
    given = {k: 10**12 + i for i, k in enumerate(INDICATORS[name][2])}
    kwargs = check.passed_as_given(recorder, prices, function(name), given)
    assert kwargs.keys() == given.keys()


@pytest.mark.parametrize(
    "columns, expected",
    [
        (["CLOSE", "OPEN", "CLOSE"], ["CLOSE", "OPEN", "CLOSE"]),  # order kept, repeats passed twice
        (["HIGH", "LOW", "CLOSE"], ["HIGH", "LOW", "CLOSE"]),
        ([], []),
    ],
)
def test_column_list_passes_every_listed_series(recorder, prices, columns, expected):
    for name in ("jma", "hwma", "hlc3"):
        function(name)(prices, columns)
    assert [[a.name for a in args] for _, args, _ in recorder.calls] == [expected] * 3


def test_single_and_named_inputs(recorder, prices):
    ostrel.macd(prices, "OPEN", fast=5, slow=35, signal=5)
    ostrel.sma(prices, 20, "HIGH")
    (_, m_args, m_kwargs), (_, s_args, s_kwargs) = recorder.calls
    assert [a.name for a in m_args] == ["OPEN"] and m_kwargs == {"fast": 5, "slow": 35, "signal": 5}
    assert [a.name for a in s_args] == ["HIGH"] and s_kwargs == {"length": 20}


# ---- entry tests ----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name, args, kwargs, message",
    [
        ("jma", (), {}, "jma() takes at least 1 positional argument (0 given)"),
        ("jma", (), {"columns": ["CLOSE"], "zz": 1}, "jma() takes at least 1 positional argument (0 given)"),
        ("macd", (), {"columns": ["CLOSE"]}, "macd() takes at least 1 positional argument (0 given)"),
        ("jma", (DF, ["CLOSE"], 7, 0, False, 1), {}, "jma() takes at most 5 positional arguments (6 given)"),
        ("wcp", (DF, [], 0, False, 1), {}, "wcp() takes at most 4 positional arguments (5 given)"),
        ("rma", (DF, [], 0, False, 1), {}, "rma() takes at most 4 positional arguments (5 given)"),
        ("hwma", (DF, [], False, 1), {}, "hwma() takes at most 3 positional arguments (4 given)"),
        ("hl2", (DF, [], False, 1), {}, "hl2() takes at most 3 positional arguments (4 given)"),
        ("sma", (DF, 10, "CLOSE", None, False, 1), {}, "sma() takes at most 5 positional arguments (6 given)"),
        ("macd", (DF, "CLOSE", 12, 26, 9, False, 1), {}, "macd() takes at most 6 positional arguments (7 given)"),
        ("jma", (DF, ["CLOSE"]), {"columns": ["CLOSE"]}, "jma() got multiple values for keyword argument 'columns'"),
        ("macd", (DF,), {"df": DF}, "macd() got multiple values for keyword argument 'df'"),
        ("jma", (DF,), {"column": "CLOSE"}, "jma() got an unexpected keyword argument 'column'"),
        ("macd", (DF,), {"columns": ["CLOSE"]}, "macd() got an unexpected keyword argument 'columns'"),
        ("rma", (DF,), {"length": 5}, "rma() got an unexpected keyword argument 'length'"),
        # the first stray keyword in call order decides
        ("jma", (DF, []), {"zz": 1, "columns": []}, "jma() got an unexpected keyword argument 'zz'"),
        ("jma", (DF, []), {"columns": [], "zz": 1}, "jma() got multiple values for keyword argument 'columns'"),
        # any number of keywords is examined safely
        ("jma", (DF,), {f"k{i}": i for i in range(100)}, "jma() got an unexpected keyword argument 'k0'"),
        # binding errors before type errors
        ("jma", (DF, "CLOSE", 7.0), {"zz": 1}, "jma() got an unexpected keyword argument 'zz'"),
        ("jma", (DF,), {"columns": "CLOSE"}, wrong("columns", "list", "str")),
        ("jma", (DF, ("CLOSE",)), {}, wrong("columns", "list", "tuple")),
        ("jma", (DF, MyList(["CLOSE"])), {}, wrong("columns", "list", "MyList")),
        ("jma", (DF, None), {}, wrong("columns", "list", "NoneType")),
        ("jma", (DF,), {"length": 7.0}, wrong("length", "int", "float")),
        ("jma", (DF,), {"length": True}, wrong("length", "int", "bool")),
        ("jma", (DF,), {"offset": np.int64(0)}, wrong("offset", "int", "numpy.int64")),
        # parameter order decides, not call order
        ("jma", (DF,), {"length": 7.0, "columns": "CLOSE"}, wrong("columns", "list", "str")),
        ("macd", (DF,), {"fast": 12.0, "column": None}, wrong("column", "str", "NoneType")),
        ("macd", (DF,), {"fast": True}, wrong("fast", "int", "bool")),
        ("macd", (DF, 1), {}, wrong("column", "str", "int")),
        ("sma", (DF,), {"column": None}, wrong("column", "str", "NoneType")),
        ("sma", (DF,), {"column": MyStr("CLOSE")}, wrong("column", "str", "MyStr")),
        ("sma", (DF,), {"out_column": 1}, wrong("out_column", "str", "int")),
        ("sma", (DF, "CLOSE"), {}, wrong("length", "int", "str")),
    ],
)
def test_entry_tests(recorder, name, args, kwargs, message):
    check.entry(recorder, function(name), args, kwargs, message)


# ---- inplace and the result -----------------------------------------------------------------


@pytest.mark.parametrize("inplace, copied", [(False, True), (None, True), (0, True), (True, False), (1, False), ("x", False)])
@pytest.mark.parametrize("name", ["jma", "macd"])
def test_concatenating_patterns_never_change_the_callers_frame(recorder, prices, name, inplace, copied):
    args = check.callers_frame_never_changes(recorder, prices, function(name), inplace, copied)
    assert [a.name for a in args] == ["CLOSE"]


@pytest.mark.parametrize("inplace", [False, None, 0])
def test_sma_without_inplace_changes_a_copy(recorder, prices, inplace):
    out = ostrel.sma(prices, inplace=inplace)
    assert out is not prices and list(out.columns) == list(prices.columns) + ["SMA_10"]
    assert "SMA_10" not in prices


def test_sma_inplace_writes_into_the_callers_frame(recorder, prices):
    width = prices.shape[1]
    assert ostrel.sma(prices, 5, inplace=True) is prices
    assert list(prices.columns)[-1] == "SMA_5" and prices.shape[1] == width + 1
    # a second store replaces the column where it stands
    recorder.result = lambda args: pd.Series(2.0, index=args[0].index)
    ostrel.sma(prices, 5, inplace=1)
    assert prices.shape[1] == width + 1 and (prices["SMA_5"] == 2.0).all()
    ostrel.sma(prices, -3, out_column="", inplace=True)
    assert list(prices.columns)[-1] == ""
    ostrel.sma(prices, -3, inplace=True)
    assert list(prices.columns)[-1] == "SMA_-3"


@pytest.mark.parametrize("inplace", [False, True])
def test_missing_column_fails_before_the_routine(recorder, prices, inplace):
    for call, label in [
        (lambda: ostrel.wcp(prices.drop(columns="HIGH"), inplace=inplace), "HIGH"),
        (lambda: ostrel.macd(prices, "close", inplace=inplace), "close"),
        (lambda: ostrel.sma(prices, column="close", inplace=inplace), "close"),
    ]:
        check.missing_column(recorder, prices, call, label)


def test_inplace_without_a_truth_value(recorder, prices):
    for name in ("jma", "macd", "sma"):
        with pytest.raises(ValueError, match="ambiguous"):
            function(name)(prices, inplace=prices["CLOSE"])
    assert recorder.calls == []


def test_column_list_reads_columns_before_the_routine_single_column_after(monkeypatch, prices):
    # with neither the column nor the routine there, the one looked up first fails
    for name in ("jma", "macd"):
        monkeypatch.setattr(module_of(name), "ta", object())
    with pytest.raises(KeyError):
        ostrel.jma(prices, ["nope"])
    with pytest.raises(AttributeError):
        ostrel.macd(prices, "nope")


@pytest.mark.parametrize("name", CONCATENATING)
def test_none_result_leaves_the_input_columns(recorder, prices, name):
    check.none_result(recorder, prices, function(name))


def test_sma_stores_a_none_result(recorder, prices):
    recorder.result = lambda args: None
    out = ostrel.sma(prices)
    assert out["SMA_10"].isna().all() and list(out["SMA_10"]) == [None] * len(prices)


def test_result_named_like_an_input_column_stands_beside_it(recorder, prices):
    recorder.result = lambda args: args[0].rename("CLOSE") * 2
    out = ostrel.jma(prices)
    assert list(out.columns) == list(prices.columns) + ["CLOSE"]


def test_pd_and_ta_are_looked_up_at_each_call(monkeypatch, recorder, prices):
    module = module_of("jma")
    joined = []

    class FakePandas:
        @staticmethod
        def concat(*args, **kwargs):
            joined.append((args, kwargs))
            return "joined"

    monkeypatch.setattr(module, "pd", FakePandas)
    assert ostrel.jma(prices, inplace=True) == "joined"
    [((frames,), kwargs)] = joined
    assert kwargs == {"axis": 1} and type(kwargs["axis"]) is int
    assert frames[0] is prices and frames[1].name == "OUT"
    monkeypatch.delattr(module, "ta")
    with pytest.raises(NameError, match="name 'ta' is not defined"):
        ostrel.jma(prices)


# ---- the real pandas_ta ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "call, added",
    [
        (lambda df: ostrel.macd(df), ["MACD_12_26_9", "MACDh_12_26_9", "MACDs_12_26_9"]),
        (lambda df: ostrel.macd(df, fast=5, slow=35, signal=5), ["MACD_5_35_5", "MACDh_5_35_5", "MACDs_5_35_5"]),
        (lambda df: ostrel.sma(df), ["SMA_10"]),
        (lambda df: ostrel.sma(df, 20), ["SMA_20"]),
        (lambda df: ostrel.sma(df, out_column="MA"), ["MA"]),
        (lambda df: ostrel.wcp(df), ["WCP"]),
        (lambda df: ostrel.hlc3(df, ["HIGH", "LOW", "CLOSE"]), ["HLC3"]),
        (lambda df: ostrel.ohlc4(df, ["OPEN", "HIGH", "LOW", "CLOSE"]), ["OHLC4"]),
        (lambda df: ostrel.hwma(df, ["CLOSE"]), ["HWMA_0.2_0.1_0.1"]),
        (lambda df: ostrel.jma(df.astype({"CLOSE": "float64"})), ["JMA_7_0"]),
        (lambda df: ostrel.macd(ostrel.macd(df)), ["MACD_12_26_9", "MACDh_12_26_9", "MACDs_12_26_9"] * 2),
    ],
)
def test_real_routines(prices, call, added):
    check.real_routine(prices, call, added)


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda df: ostrel.hwma(df), ValueError),  # the second CLOSE lands on a scalar parameter
        (lambda df: ostrel.jma(df), ValueError),  # the library cannot take an int64 close
        (lambda df: ostrel.midpoint(df), TypeError),  # no columns: the routine gets no argument
        (lambda df: ostrel.hl2(df), TypeError),
    ],
)
def test_routine_failures_propagate(prices, call, error):
    with pytest.raises(error):
        call(prices)


def test_library_macd_takes_an_int64_close(prices):
    assert prices["CLOSE"].dtype == "int64"
    out = pandas_ta.macd(prices["CLOSE"])
    assert list(out.columns) == ["MACD_12_26_9", "MACDh_12_26_9", "MACDs_12_26_9"]
    assert out["MACD_12_26_9"].notna().sum() > 0
