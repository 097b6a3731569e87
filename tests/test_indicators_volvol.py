"""The volatility and volume indicators: sixteen declarations of the column-list and
single-column wrappers.

One table describes the functions; the recording stand-in for `ta` shows exactly what reaches a
routine (kvo's keywords under the library's own names included), and real pandas_ta calls show
the result names and vp's label-aligned rows.
"""
import doctest

import numpy as np
import pandas as pd
import pandas_ta
import pytest

import ostrel
from tests import indicator_table as check
from tests.indicator_table import DF, MyList, MyStr, Table, prices, wrong  # noqa: F401 (prices is a fixture)

HLC = ["HIGH", "LOW", "CLOSE"]
HLCV = ["HIGH", "LOW", "CLOSE", "VOLUME"]
HLCVO = ["HIGH", "LOW", "CLOSE", "VOLUME", "OPEN"]
CV = ["CLOSE", "VOLUME"]

# name: (module, [(parameter, annotation, default)] between df and inplace,
#        [(routine keyword, parameter it carries)] in call order)
INDICATORS = {
    "natr": ("volatility._gx22", [("columns", "list[str]", HLC), ("length", "int", 20), ("drift", "int", 1)], [("length", "length"), ("drift", "drift")]),
    "massi": ("volatility._gx24", [("columns", "list[str]", ["HIGH", "LOW"]), ("fast", "int", 9), ("slow", "int", 25)], [("fast", "fast"), ("slow", "slow")]),
    "pdist": ("volatility._gx34", [("columns", "list[str]", ["OPEN", "HIGH", "LOW", "CLOSE"]), ("drift", "int", 1)], [("drift", "drift")]),
    "true_range": ("volatility._gx37", [("columns", "list[str]", HLC), ("drift", "int", 1)], [("drift", "drift")]),
    "bbands": ("volatility._gx42", [("column", "str", "CLOSE"), ("length", "int", 5), ("std", "float", 2.0)], [("length", "length"), ("std", "std")]),
    "ui": ("volatility._gx43", [("column", "str", "CLOSE"), ("length", "int", 14), ("scalar", "float", 100.0)], [("length", "length"), ("scalar", "scalar")]),
    "kvo": ("volume._gx02", [("columns", "list[str]", HLCV), ("fast", "int", 34), ("long", "int", 55), ("length_sig", "int", 13)], [("fast", "fast"), ("slow", "long"), ("signal", "length_sig")]),
    "mfi": ("volume._gx11", [("columns", "list[str]", HLCV), ("length", "int", 14), ("drift", "int", 1)], [("length", "length"), ("drift", "drift")]),
    "pvi": ("volume._gx14", [("columns", "list[str]", CV), ("length", "int", 13), ("initial", "int", 1000)], [("length", "length"), ("initial", "initial")]),
    "adosc": ("volume._gx15", [("columns", "list[str]", HLCVO), ("fast", "int", 12), ("slow", "int", 26)], [("fast", "fast"), ("slow", "slow")]),
    "eom": ("volume._gx18", [("columns", "list[str]", HLCV), ("length", "int", 14), ("divisor", "int", 100000000)], [("length", "length"), ("divisor", "divisor")]),
    "efi": ("volume._gx25", [("columns", "list[str]", CV), ("length", "int", 13), ("drift", "int", 1)], [("length", "length"), ("drift", "drift")]),
    "vp": ("volume._gx27", [("columns", "list[str]", CV), ("width", "int", 10)], [("width", "width")]),
    "cmf": ("volume._gx33", [("columns", "list[str]", HLCVO), ("length", "int", 20)], [("length", "length")]),
    "pvol": ("volume._gx47", [("columns", "list[str]", CV)], []),
    "pvt": ("volume._gx48", [("columns", "list[str]", CV)], []),
}
TABLE = Table(INDICATORS)
NAMES = TABLE.names
module_of, function, params_of, defaults = TABLE.module_of, TABLE.function, TABLE.params, TABLE.defaults
recorder = TABLE.recorder_fixture()
FLOATS = {"bbands": "std", "ui": "scalar"}
# the examples whose printed result the sample service reproduces
EXAMPLES = [n for n in NAMES if n not in ("pvol", "pvt")]


@pytest.fixture
def long_prices():
    """Eighty days of uneven prices: long enough for kvo's 55-day average, labelled from 0."""
    step = np.array([3, -2, 5, -4, 1, 6, -3, -5, 2, 4, -1, -6, 7, 2, -3, 1])
    close = 10_000 + np.cumsum(np.resize(step, 80)) * 10
    return pd.DataFrame(
        {
            "DATE": pd.date_range("2023-01-02", periods=80, freq="B"),
            "OPEN": close - 20,
            "HIGH": close + 50 + np.resize([0, 30, 10], 80),
            "LOW": close - 40 - np.resize([20, 0], 80),
            "CLOSE": close,
            "VOLUME": 1_000_000 + np.resize([0, 250_000, -120_000, 400_000, 90_000], 80),
        }
    )


# ---- module frame and function object ------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_module_frame(name):
    check.module_frame(module_of(name), name, "볼린저 밴드 지표\n\n" if name == "bbands" else f"{name} 지표\n\n")


@pytest.mark.parametrize("name", NAMES)
def test_function_object(name):
    check.function_object(TABLE, name)


@pytest.mark.parametrize("name", NAMES)
def test_docstring_layout(name):
    doc = function(name).__doc__
    check.docstring_frame(doc, [(a, p) for p, a, _ in params_of(name)])
    # every indicator parameter states its default
    for (p, _, d), line in zip(params_of(name), check.param_lines(doc)[1:]):
        if p != "columns":
            shown = {"std": "2.0", "scalar": "100"}.get(p, f'"{d}"' if isinstance(d, str) else str(d))
            assert line.endswith(f"디폴트 {shown}."), line
    heading = "\n\n\n    ##### 예제 코드\n" + ("\n" if name in ("kvo", "mfi", "eom") else "")
    if name == "pvt":
        assert heading + "    >>> from ostrel.data import daily_stock\n" in doc
        assert 'daily_stock("005930")' in doc
    else:
        assert heading + "    >>> import ostrel as osl\n" in doc
        assert f"osl.{name}(df)" in doc


def test_bbands_docstring_explains_its_five_columns():
    doc = ostrel.bbands.__doc__
    for tag in ("BBL", "BBM", "BBU", "BBB", "BBP"):
        assert f"\n      - {tag}: " in doc.split(":return")[1]


def test_exports():
    check.exports({name: function(name) for name in NAMES})


# ---- what reaches the routine ---------------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_default_call_reaches_the_routine(recorder, prices, name):
    check.default_call(recorder, prices, TABLE, name)


@pytest.mark.parametrize("name", [n for n in NAMES if INDICATORS[n][2]])
def test_indicator_parameters_reach_their_keywords(recorder, prices, name):
    given = {p: 10**12 + i for i, (_, p) in enumerate(INDICATORS[name][2])}
    function(name)(prices, **given)
    [(_, _, kwargs)] = recorder.calls
    for k, p in INDICATORS[name][2]:
        if p == FLOATS.get(name):
            assert type(kwargs[k]) is float and kwargs[k] == given[p]
        else:
            assert kwargs[k] is given[p]


def test_kvo_hands_its_lengths_to_the_library_keywords(recorder, prices):
    # the library reads `slow` and `signal`; under `long` and `length_sig` it ignored them
    ostrel.kvo(prices, long=60, length_sig=5)
    ostrel.kvo(prices, ["HIGH", "LOW", "CLOSE", "VOLUME"], 3, 4, 5)
    [(_, _, first), (_, _, second)] = recorder.calls
    assert first == {"fast": 34, "slow": 60, "signal": 5}
    assert second == {"fast": 3, "slow": 4, "signal": 5}


@pytest.mark.parametrize("name, value", [("bbands", 2), ("bbands", True), ("bbands", np.int64(3)), ("ui", 100), ("ui", np.float32(1.5))])
def test_float_parameters_arrive_as_new_floats(recorder, prices, name, value):
    check.float_passed(recorder, prices, function(name), FLOATS[name], value)


@pytest.mark.parametrize(
    "name, columns",
    [
        ("adosc", ["OPEN", "HIGH", "LOW", "CLOSE", "VOLUME"]),  # the frame's own order puts OPEN first
        ("cmf", ["HIGH", "LOW", "CLOSE", "VOLUME"]),
        ("massi", ["LOW", "HIGH"]),
        ("kvo", ["HIGH", "LOW", "CLOSE"]),
        ("pvi", ["OPEN", "VOLUME", "OPEN"]),
        ("natr", []),
    ],
)
def test_columns_pass_as_listed(recorder, prices, name, columns):
    check.columns_pass(recorder, prices, function(name), columns)


def test_column_labels_need_not_be_strings(recorder, prices):
    frame = prices.rename(columns={"CLOSE": 0, "VOLUME": 1})
    ostrel.pvt(frame, [0, 1])
    [(_, args, _)] = recorder.calls
    assert [a.name for a in args] == [0, 1]


def test_default_columns_list_is_never_changed(recorder, prices):
    for name in ("adosc", "cmf", "kvo"):
        f = function(name)
        before = f.__defaults__[0]
        f(prices)
        f(prices, inplace=True)
        assert f.__defaults__[0] is before and before == defaults(name)["columns"]


# ---- entry tests ----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name, args, kwargs, message",
    [
        ("kvo", (), {}, "kvo() takes at least 1 positional argument (0 given)"),
        ("kvo", (DF, [], 1, 2, 3, False, 1), {}, "kvo() takes at most 6 positional arguments (7 given)"),
        ("mfi", (DF, [], 1, 2, False, 1), {}, "mfi() takes at most 5 positional arguments (6 given)"),
        ("eom", (DF, [], 1, 2, False, 1), {}, "eom() takes at most 5 positional arguments (6 given)"),
        ("natr", (DF, [], 1, 2, False, 1), {}, "natr() takes at most 5 positional arguments (6 given)"),
        ("true_range", (DF, [], 1, False, 1), {}, "true_range() takes at most 4 positional arguments (5 given)"),
        ("massi", (DF, [], 1, 2, False, 1), {}, "massi() takes at most 5 positional arguments (6 given)"),
        ("pdist", (DF, [], 1, False, 1), {}, "pdist() takes at most 4 positional arguments (5 given)"),
        ("adosc", (DF, [], 1, 2, False, 1), {}, "adosc() takes at most 5 positional arguments (6 given)"),
        ("cmf", (DF, [], 1, False, 1), {}, "cmf() takes at most 4 positional arguments (5 given)"),
        ("vp", (DF, [], 1, False, 1), {}, "vp() takes at most 4 positional arguments (5 given)"),
        ("pvt", (DF, [], False, 1), {}, "pvt() takes at most 3 positional arguments (4 given)"),
        ("bbands", (DF, "CLOSE", 5, 2.0, False, 1), {}, "bbands() takes at most 5 positional arguments (6 given)"),
        ("true_range", (DF,), {"length": 14}, "true_range() got an unexpected keyword argument 'length'"),
        ("pvol", (DF,), {"length": 14}, "pvol() got an unexpected keyword argument 'length'"),
        ("ui", (DF,), {"std": 2.0}, "ui() got an unexpected keyword argument 'std'"),
        ("bbands", (DF,), {"scalar": 100.0}, "bbands() got an unexpected keyword argument 'scalar'"),
        ("bbands", (DF,), {"everget": True}, "bbands() got an unexpected keyword argument 'everget'"),
        ("ui", (DF,), {"everget": True}, "ui() got an unexpected keyword argument 'everget'"),
        ("kvo", (DF,), {"slow": 60}, "kvo() got an unexpected keyword argument 'slow'"),
        ("kvo", (DF,), {"signal": 5}, "kvo() got an unexpected keyword argument 'signal'"),
        ("vp", (DF, []), {"columns": []}, "vp() got multiple values for keyword argument 'columns'"),
        ("natr", (DF,), {"length": 14.0}, wrong("length", "int", "float")),
        ("natr", (DF,), {"length": True}, wrong("length", "int", "bool")),
        ("natr", (DF,), {"drift": 1.0}, wrong("drift", "int", "float")),
        ("natr", (DF, ("HIGH", "LOW", "CLOSE")), {}, wrong("columns", "list", "tuple")),
        ("natr", (DF, None), {"length": None}, wrong("columns", "list", "NoneType")),
        ("massi", (DF,), {"fast": np.int64(9)}, wrong("fast", "int", "numpy.int64")),
        ("pdist", (DF, MyList(["OPEN"])), {}, wrong("columns", "list", "MyList")),
        ("kvo", (DF,), {"fast": 34.0}, wrong("fast", "int", "float")),
        ("kvo", (DF,), {"length_sig": None, "long": 55.0}, wrong("long", "int", "float")),
        ("mfi", (DF,), {"length": True}, wrong("length", "int", "bool")),
        ("eom", (DF,), {"divisor": 100000000.0}, wrong("divisor", "int", "float")),
        ("pvi", (DF,), {"initial": 1000.0}, wrong("initial", "int", "float")),
        ("adosc", (DF,), {"slow": 26.0, "columns": ("HIGH",)}, wrong("columns", "list", "tuple")),
        ("cmf", (DF,), {"length": 20.0}, wrong("length", "int", "float")),
        ("efi", (DF,), {"drift": None}, wrong("drift", "int", "NoneType")),
        ("vp", (DF,), {"width": "10"}, wrong("width", "int", "str")),
        ("bbands", (DF,), {"column": None}, wrong("column", "str", "NoneType")),
        ("bbands", (DF,), {"column": MyStr("CLOSE")}, wrong("column", "str", "MyStr")),
        ("bbands", (DF,), {"length": 5.0, "column": 1}, wrong("column", "str", "int")),
        ("ui", (DF,), {"length": True}, wrong("length", "int", "bool")),
        # the float conversion comes before every exact type test
        ("bbands", (DF,), {"std": "2", "column": None, "length": 5.0}, "must be real number, not str"),
        ("bbands", (DF,), {"std": None}, "must be real number, not NoneType"),
        ("ui", (DF, 1, 1.0, []), {}, "must be real number, not list"),
    ],
)
def test_entry_tests(recorder, name, args, kwargs, message):
    check.entry(recorder, function(name), args, kwargs, message)


# ---- inplace and the result -----------------------------------------------------------------


@pytest.mark.parametrize("inplace, copied", [(False, True), (None, True), (0, True), (True, False), (1, False), ("x", False)])
@pytest.mark.parametrize("name", ["natr", "bbands", "kvo", "vp"])
def test_the_callers_frame_never_changes(recorder, prices, name, inplace, copied):
    check.callers_frame_never_changes(recorder, prices, function(name), inplace, copied)


@pytest.mark.parametrize("inplace", [False, True])
def test_missing_column_fails_before_the_routine(recorder, prices, inplace):
    for call, label in [
        (lambda: ostrel.adosc(prices.drop(columns="OPEN"), inplace=inplace), "OPEN"),
        (lambda: ostrel.massi(prices, ["high", "LOW"], inplace=inplace), "high"),
        (lambda: ostrel.ui(prices, "close", inplace=inplace), "close"),
    ]:
        check.missing_column(recorder, prices, call, label)


@pytest.mark.parametrize("name", NAMES)
def test_none_result_leaves_the_input_columns(recorder, prices, name):
    check.none_result(recorder, prices, function(name))


# ---- the real pandas_ta ---------------------------------------------------------------------

BB = ["BBL_5_2.0", "BBM_5_2.0", "BBU_5_2.0", "BBB_5_2.0", "BBP_5_2.0"]
VP = ["low_CLOSE", "mean_CLOSE", "high_CLOSE", "pos_VOLUME", "neg_VOLUME", "total_VOLUME"]


@pytest.mark.filterwarnings("ignore::FutureWarning")
@pytest.mark.parametrize(
    "call, added",
    [
        (lambda df: ostrel.natr(df), ["NATR_20"]),
        (lambda df: ostrel.true_range(df), ["TRUERANGE_1"]),
        (lambda df: ostrel.massi(df), ["MASSI_9_25"]),
        (lambda df: ostrel.pdist(df), ["PDIST"]),
        (lambda df: ostrel.bbands(df), BB),
        (lambda df: ostrel.bbands(df, std=2), BB),  # an int std arrives as 2.0
        (lambda df: ostrel.bbands(df, "HIGH", 10, 1.5), ["BBL_10_1.5", "BBM_10_1.5", "BBU_10_1.5", "BBB_10_1.5", "BBP_10_1.5"]),
        (lambda df: ostrel.ui(df), ["UI_14"]),
        (lambda df: ostrel.ui(df, scalar=100), ["UI_14"]),
        (lambda df: ostrel.kvo(df), ["KVO_34_55_13", "KVOs_34_55_13"]),
        (lambda df: ostrel.kvo(df, long=60, length_sig=5), ["KVO_34_60_5", "KVOs_34_60_5"]),
        (lambda df: ostrel.kvo(df, fast=10, long=20, length_sig=7), ["KVO_10_20_7", "KVOs_10_20_7"]),
        (lambda df: ostrel.mfi(df), ["MFI_14"]),
        (lambda df: ostrel.eom(df), ["EOM_14_100000000"]),
        (lambda df: ostrel.adosc(df), ["ADOSC_12_26"]),
        (lambda df: ostrel.cmf(df), ["CMF_20"]),
        (lambda df: ostrel.pvi(df), ["PVI_13"]),
        (lambda df: ostrel.efi(df), ["EFI_13"]),
        (lambda df: ostrel.pvol(df), ["PVOL"]),
        (lambda df: ostrel.pvt(df), ["PVT"]),
        (lambda df: ostrel.cmf(ostrel.cmf(df)), ["CMF_20", "CMF_20"]),
    ],
)
def test_real_routines(long_prices, call, added):
    out = check.real_routine(long_prices, call, added)
    assert out[added].notna().any().all()


def test_bbands_inplace_gives_the_same_frame(long_prices):
    pd.testing.assert_frame_equal(ostrel.bbands(long_prices, inplace=True), ostrel.bbands(long_prices))
    assert list(long_prices.columns) == ["DATE", "OPEN", "HIGH", "LOW", "CLOSE", "VOLUME"]


def test_adosc_and_cmf_read_open_fifth(long_prices):
    # the library uses its fifth input as the open: moving the open changes the result
    moved = long_prices.assign(OPEN=long_prices["OPEN"] - 30)
    for f, label in [(ostrel.adosc, "ADOSC_12_26"), (ostrel.cmf, "CMF_20")]:
        assert not f(long_prices)[label].equals(f(moved)[label])
        pd.testing.assert_series_equal(f(long_prices, HLCV)[label], f(moved, HLCV)[label])


@pytest.mark.filterwarnings("ignore::FutureWarning")
def test_vp_rows_land_by_label(long_prices):
    out = ostrel.vp(long_prices)
    assert list(out.columns) == list(long_prices.columns) + VP
    assert out.index.equals(long_prices.index)
    assert out[VP].iloc[:10].notna().all().all() and out[VP].iloc[10:].isna().all().all()
    pd.testing.assert_frame_equal(out[VP].iloc[:10], pandas_ta.vp(long_prices["CLOSE"], long_prices["VOLUME"]), check_dtype=False)
    # a frame not labelled from 0 gains the result's own rows, with NaN in the price columns
    shifted = long_prices.set_axis(range(100, 180))
    out = ostrel.vp(shifted, width=4)
    assert len(out) == 84 and sorted(out.index) == list(range(4)) + list(range(100, 180))
    gained = [0, 1, 2, 3]
    assert out.loc[gained, VP].notna().all().all() and out.loc[gained, "CLOSE"].isna().all()
    assert out.loc[range(100, 180), VP].isna().all().all()


def test_routine_warnings_and_failures_propagate(long_prices):
    with pytest.warns(FutureWarning):
        ostrel.vp(long_prices)
    with pytest.raises(TypeError):
        ostrel.pvt(long_prices, [])  # no series: the routine lacks its arguments


@pytest.mark.filterwarnings("ignore::FutureWarning")
@pytest.mark.parametrize("name", EXAMPLES)
def test_docstring_example_reproduces_on_the_sample_service(market, name):
    check.run_examples(function(name), name, optionflags=doctest.NORMALIZE_WHITESPACE)
