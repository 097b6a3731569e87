"""The trend indicators: thirteen declarations on the column-list and single-column patterns.

The patterns themselves are tested on the moving averages (test_indicators_ma); here one table
describes the thirteen functions, a recording stand-in for `ta` shows exactly what reaches each
routine, and the real pandas_ta fixes the result names.
"""
import doctest

import numpy as np
import pandas as pd
import pandas_ta
import pytest

import ostrel
from tests import indicator_table as check
from tests.indicator_table import DF, MyList, Table, prices, wrong  # noqa: F401 (prices is a fixture)

HLC = ["HIGH", "LOW", "CLOSE"]
MA_NAMES = "Literal['sma', 'dema', 'ema', 'hma', 'rma']"

# name: (module, [(parameter, annotation, default)] between df and inplace, routine keywords in call order)
INDICATORS = {
    "adx": ("trend._gx03", [("columns", "list[str]", HLC), ("length", "int", 14), ("lensig", "int", 14), ("scalar", "float", 100.0), ("drift", "int", 1)], ["length", "lensig", "scalar", "drift"]),
    "psar": ("trend._gx05", [("columns", "list[str]", HLC), ("af0", "float", 0.0), ("af", "float", 0.0), ("max_af", "float", 0.0)], ["af0", "af", "max_af"]),
    "chop": ("trend._gx08", [("columns", "list[str]", HLC), ("atr_length", "int", 14), ("drift", "int", 1), ("scalar", "float", 100.0)], ["atr_length", "scalar", "drift"]),
    "cksp": ("trend._gx09", [("columns", "list[str]", HLC), ("p", "int", 10), ("x", "float", 1.0), ("q", "int", 9)], ["p", "x", "q"]),
    "qstick": ("trend._gx13", [("columns", "list[str]", ["OPEN", "CLOSE"]), ("length", "int", 10), ("ma", MA_NAMES, "sma")], ["length", "ma"]),
    "vortex": ("trend._gx21", [("columns", "list[str]", HLC), ("length", "int", 14), ("drift", "int", 1)], ["length", "drift"]),
    "aroon": ("trend._gx23", [("columns", "list[str]", ["HIGH", "LOW"]), ("length", "int", 10), ("scalar", "int", 100)], ["length", "scalar"]),
    "ttm_trend": ("trend._gx35", [("columns", "list[str]", HLC), ("length", "int", 6)], ["length"]),
    "amat": ("trend._gx38", [("column", "str", "CLOSE"), ("fast", "int", 8), ("slow", "int", 21), ("lookback", "int", 2)], ["fast", "slow", "lookback"]),
    "increasing": ("trend._gx40", [("column", "str", "CLOSE"), ("length", "int", 1), ("strict", "bool", False), ("asint", "bool", True)], ["length", "strict", "asint"]),
    "decreasing": ("trend._gx41", [("column", "str", "CLOSE"), ("length", "int", 1), ("strict", "bool", False), ("asint", "bool", True)], ["length", "strict", "asint"]),
    "dpo": ("trend._gx44", [("column", "str", "CLOSE"), ("length", "int", 20), ("centered", "bool", True)], ["length", "centered"]),
    "vhf": ("trend._gx56", [("column", "str", "CLOSE"), ("length", "int", 28)], ["length"]),
}
TABLE = Table(INDICATORS)
NAMES = TABLE.names
module_of, function, params = TABLE.module_of, TABLE.function, TABLE.params
recorder = TABLE.recorder_fixture()

TITLES = {
    "adx": "ADX (Average Directional Movement)",
    "psar": "Parabolic SAR (Stop and Reverse)",
    "chop": "Choppiness Index.",
    "cksp": "Chande Kroll Stop",
    "qstick": "Q Stick 지표",
    "vortex": "Vortex 추세 지표",
    "aroon": "Aroon 오실레이터 (Aroon Oscillator)",
    "ttm_trend": "TTM 추세",
    "amat": "AMAT (Archer Moving Averages Trends)",
    "increasing": "증가 확인",
    "decreasing": "감소 확인",
    "dpo": "추세제거 가격 오실레이터 (Detrend Price Oscillator)",
    "vhf": "Vertical Horizontal 필터",
}


# ---- module frame and function object ------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_module_frame(name):
    check.module_frame(module_of(name), name, f"{name} 지표\n\n", typing_names=["Literal"] * (name == "qstick"))


@pytest.mark.parametrize("name", NAMES)
def test_function_object(name):
    # types too: aroon's scalar is the int 100, psar's zeros are floats, a bool is no int
    check.function_object(TABLE, name)


@pytest.mark.parametrize("name", NAMES)
def test_docstring_layout(name):
    doc = function(name).__doc__
    # the docstring writes qstick's Literal with double quotes
    shown = {MA_NAMES: 'Literal["sma", "dema", "ema", "hma", "rma"]'}
    lines = check.docstring_frame(doc, [(shown.get(a, a), p) for p, a, _ in params(name)])
    assert lines[1] == "    " + TITLES[name]
    assert "\n\n\n    ##### 예제 코드\n    >>> import ostrel as osl\n" in doc
    assert '    >>> df = osl.daily_stock("005930", "20220101", "20221231")\n' in doc
    assert f"osl.{name}(df" in doc


def test_exports():
    star = check.exports({name: function(name) for name in NAMES})
    assert "Literal" not in star


# ---- what reaches the routine ---------------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_default_call_reaches_the_routine(recorder, prices, name):
    check.default_call(recorder, prices, TABLE, name)


def test_adx_hands_on_length_and_lensig(recorder, prices):
    ostrel.adx(prices, length=7, lensig=9, scalar=50, drift=2)
    [(_, _, kwargs)] = recorder.calls
    assert list(kwargs.items()) == [("length", 7), ("lensig", 9), ("scalar", 50.0), ("drift", 2)]


@pytest.mark.parametrize("name", NAMES)
def test_keywords_pass_as_the_objects_received(recorder, prices, name):
    # every int, bool or Literal parameter reaches the routine as the very object given
    given = {p: 10**12 + i for i, (p, a, _) in enumerate(params(name)) if a == "int"}
    given.update({p: object() for p, a, _ in params(name) if a in ("bool", MA_NAMES)})
    check.passed_as_given(recorder, prices, function(name), given)


@pytest.mark.parametrize(
    "name, param, given",
    [
        ("adx", "scalar", 100),
        ("chop", "scalar", 100),
        ("psar", "af0", 1),
        ("psar", "max_af", np.float32(0.5)),
        ("cksp", "x", True),
        ("cksp", "x", 2),
    ],
)
def test_float_parameters_reach_the_routine_as_floats(recorder, prices, name, param, given):
    check.float_passed(recorder, prices, function(name), param, given)


@pytest.mark.parametrize("name", ["adx", "qstick", "aroon", "ttm_trend"])
@pytest.mark.parametrize("columns", [["CLOSE", "OPEN", "CLOSE", "HIGH"], ["LOW"], []])
def test_column_list_passes_every_listed_series(recorder, prices, name, columns):
    check.columns_pass(recorder, prices, function(name), columns)


@pytest.mark.parametrize("name", ["amat", "increasing", "dpo", "vhf"])
def test_single_column_passes_the_named_series(recorder, prices, name):
    function(name)(prices, "OPEN")
    [(_, [series], _)] = recorder.calls
    assert series.name == "OPEN"


# ---- entry tests ----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name, args, kwargs, message",
    [
        ("psar", (), {}, "psar() takes at least 1 positional argument (0 given)"),
        ("aroon", (), {"columns": ["HIGH", "LOW"], "length": 5}, "aroon() takes at least 1 positional argument (0 given)"),
        ("adx", (DF, [], 14, 14, 100.0, 1, False, 1), {}, "adx() takes at most 7 positional arguments (8 given)"),
        ("psar", (DF, [], 0.0, 0.0, 0.0, False, 1), {}, "psar() takes at most 6 positional arguments (7 given)"),
        ("chop", (DF, [], 14, 1, 100.0, False, 1), {}, "chop() takes at most 6 positional arguments (7 given)"),
        ("cksp", (DF, [], 10, 1.0, 9, False, 1), {}, "cksp() takes at most 6 positional arguments (7 given)"),
        ("qstick", (DF, [], 10, "sma", False, 1), {}, "qstick() takes at most 5 positional arguments (6 given)"),
        ("ttm_trend", (DF, [], 6, False, 1), {}, "ttm_trend() takes at most 4 positional arguments (5 given)"),
        ("amat", (DF, "CLOSE", 8, 21, 2, False, 1), {}, "amat() takes at most 6 positional arguments (7 given)"),
        ("dpo", (DF, "CLOSE", 20, True, False, 1), {}, "dpo() takes at most 5 positional arguments (6 given)"),
        ("vhf", (DF, "CLOSE", 28, False, 1), {}, "vhf() takes at most 4 positional arguments (5 given)"),
        ("increasing", (DF, "CLOSE", 1, False, True, False, 1), {}, "increasing() takes at most 6 positional arguments (7 given)"),
        ("cksp", (DF,), {"length": 10}, "cksp() got an unexpected keyword argument 'length'"),
        ("aroon", (DF,), {"drift": 1}, "aroon() got an unexpected keyword argument 'drift'"),
        ("vortex", (DF,), {"scalar": 100}, "vortex() got an unexpected keyword argument 'scalar'"),
        ("vhf", (DF,), {"offset": 0}, "vhf() got an unexpected keyword argument 'offset'"),
        ("decreasing", (DF,), {"offset": 0}, "decreasing() got an unexpected keyword argument 'offset'"),
        ("amat", (DF, "CLOSE"), {"column": "OPEN"}, "amat() got multiple values for keyword argument 'column'"),
        # binding errors before conversion errors
        ("psar", (DF,), {"af": "0.02", "zz": 1}, "psar() got an unexpected keyword argument 'zz'"),
        ("adx", (DF,), {"length": 14.0}, wrong("length", "int", "float")),
        ("adx", (DF,), {"lensig": 14.0}, wrong("lensig", "int", "float")),
        ("adx", (DF,), {"lensig": True}, wrong("lensig", "int", "bool")),
        ("adx", (DF,), {"drift": 1.0, "lensig": None}, wrong("lensig", "int", "NoneType")),
        ("psar", (DF, ("HIGH", "LOW")), {}, wrong("columns", "list", "tuple")),
        ("chop", (DF,), {"atr_length": 14.0}, wrong("atr_length", "int", "float")),
        ("chop", (DF,), {"drift": np.int64(1)}, wrong("drift", "int", "numpy.int64")),
        ("cksp", (DF,), {"q": None}, wrong("q", "int", "NoneType")),
        ("cksp", (DF,), {"p": 10.0}, wrong("p", "int", "float")),
        ("qstick", (DF,), {"length": 10.0}, wrong("length", "int", "float")),
        ("qstick", (DF, MyList(["OPEN", "CLOSE"])), {}, wrong("columns", "list", "MyList")),
        ("vortex", (DF,), {"drift": True}, wrong("drift", "int", "bool")),
        ("aroon", (DF,), {"scalar": 100.0}, wrong("scalar", "int", "float")),
        ("aroon", (DF, ("HIGH", "LOW"), 10.0), {}, wrong("columns", "list", "tuple")),
        ("ttm_trend", (DF,), {"length": "6"}, wrong("length", "int", "str")),
        ("amat", (DF,), {"fast": 8.0}, wrong("fast", "int", "float")),
        ("amat", (DF,), {"fast": True}, wrong("fast", "int", "bool")),
        ("amat", (DF,), {"fast": np.int64(8)}, wrong("fast", "int", "numpy.int64")),
        ("amat", (DF,), {"lookback": None}, wrong("lookback", "int", "NoneType")),
        ("amat", (DF, 1), {"fast": "8"}, wrong("column", "str", "int")),
        ("dpo", (DF,), {"length": 20.0}, wrong("length", "int", "float")),
        ("vhf", (DF, 28), {}, wrong("column", "str", "int")),
        ("increasing", (DF, 1), {}, wrong("column", "str", "int")),
        ("increasing", (DF,), {"length": 2.0}, wrong("length", "int", "float")),
        ("decreasing", (DF,), {"length": True}, wrong("length", "int", "bool")),
        ("decreasing", (DF,), {"length": np.int64(2)}, wrong("length", "int", "numpy.int64")),
    ],
)
def test_entry_tests(recorder, name, args, kwargs, message):
    check.entry(recorder, function(name), args, kwargs, message)


@pytest.mark.parametrize(
    "name, kwargs",
    [
        ("psar", {"af": "0.02"}),
        ("psar", {"columns": ("HIGH",), "max_af": None}),  # the conversion is reported before the list test
        ("adx", {"columns": "HIGH", "scalar": "100"}),
        ("chop", {"atr_length": 14.0, "scalar": [100]}),
        ("cksp", {"p": None, "x": "1"}),
    ],
)
def test_float_conversion_fails_before_the_type_tests(recorder, name, kwargs):
    with pytest.raises(TypeError, match="must be real number"):
        function(name)(DF, **kwargs)
    assert recorder.calls == []


@pytest.mark.parametrize(
    "name, param, given",
    [
        ("qstick", "ma", "wma"),
        ("qstick", "ma", 3),
        ("qstick", "ma", None),
        ("dpo", "centered", 0),
        ("dpo", "centered", "no"),
        ("increasing", "asint", None),
        ("decreasing", "strict", "yes"),
    ],
)
def test_untested_parameters_pass_unchanged(recorder, prices, name, param, given):
    function(name)(prices, **{param: given})
    [(_, _, kwargs)] = recorder.calls
    assert kwargs[param] is given


# ---- inplace and the result -----------------------------------------------------------------


@pytest.mark.parametrize("inplace, copied", [(False, True), (None, True), (True, False), ("x", False)])
@pytest.mark.parametrize("name", NAMES)
def test_the_callers_frame_never_changes(recorder, prices, name, inplace, copied):
    check.callers_frame_never_changes(recorder, prices, function(name), inplace, copied)


@pytest.mark.parametrize(
    "call, label",
    [
        (lambda df: ostrel.qstick(df.drop(columns="OPEN")), "OPEN"),
        (lambda df: ostrel.aroon(df, ["HIGH", "low"]), "low"),
        (lambda df: ostrel.amat(df, "close"), "close"),
        (lambda df: ostrel.increasing(df.drop(columns="CLOSE"), inplace=True), "CLOSE"),
    ],
)
def test_missing_column_fails_before_the_routine(recorder, prices, call, label):
    check.missing_column(recorder, prices, lambda: call(prices), label)


@pytest.mark.parametrize("name", ["adx", "vhf"])
def test_none_result_leaves_the_input_columns(recorder, prices, name):
    check.none_result(recorder, prices, function(name))


# ---- the real pandas_ta ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "call, added",
    [
        (lambda df: ostrel.adx(df), ["ADX_14", "DMP_14", "DMN_14"]),
        # the length reaches the routine; the signal length stays at its own default
        (lambda df: ostrel.adx(df, length=7), ["ADX_14", "DMP_7", "DMN_7"]),
        (lambda df: ostrel.adx(df, length=7, lensig=7), ["ADX_7", "DMP_7", "DMN_7"]),
        (lambda df: ostrel.psar(df), ["PSARl_0.02_0.2", "PSARs_0.02_0.2", "PSARaf_0.02_0.2", "PSARr_0.02_0.2"]),
        (lambda df: ostrel.psar(df, af0=0.01, max_af=0.3), ["PSARl_0.01_0.3", "PSARs_0.01_0.3", "PSARaf_0.01_0.3", "PSARr_0.01_0.3"]),
        (lambda df: ostrel.chop(df), ["CHOP_14_14_100.0"]),
        (lambda df: ostrel.cksp(df), ["CKSPl_10_1.0_9", "CKSPs_10_1.0_9"]),
        (lambda df: ostrel.cksp(df, x=2), ["CKSPl_10_2.0_9", "CKSPs_10_2.0_9"]),
        (lambda df: ostrel.qstick(df), ["QS_10"]),
        (lambda df: ostrel.vortex(df), ["VTXP_14", "VTXM_14"]),
        (lambda df: ostrel.aroon(df), ["AROOND_10", "AROONU_10", "AROONOSC_10"]),
        (lambda df: ostrel.ttm_trend(df), ["TTM_TRND_6"]),
        (lambda df: ostrel.amat(df), ["AMATe_LR_8_21_2", "AMATe_SR_8_21_2"]),
        (lambda df: ostrel.increasing(df), ["INC_1"]),
        (lambda df: ostrel.decreasing(df), ["DEC_1"]),
        (lambda df: ostrel.dpo(df, length=5), ["DPO_5"]),
        (lambda df: ostrel.vhf(df), ["VHF_28"]),
        (lambda df: ostrel.amat(ostrel.amat(df)), ["AMATe_LR_8_21_2", "AMATe_SR_8_21_2"] * 2),
        (lambda df: ostrel.increasing(ostrel.increasing(df, inplace=True)), ["INC_1", "INC_1"]),
    ],
)
def test_real_routines(prices, call, added):
    check.real_routine(prices, call, added)


def test_real_result_types(prices):
    assert ostrel.ttm_trend(prices)["TTM_TRND_6"].dtype == "int64"
    assert set(ostrel.increasing(prices)["INC_1"]) <= {0, 1} and ostrel.increasing(prices)["INC_1"].dtype == "int64"
    assert ostrel.qstick(prices)["QS_10"].dtype == "float64"


def test_adx_length_changes_the_result(prices):
    default = ostrel.adx(prices)
    short = ostrel.adx(prices, length=7, lensig=7)
    assert short["DMP_7"].notna().sum() > default["DMP_14"].notna().sum()
    assert not np.allclose(short["ADX_7"].dropna().tail(5), default["ADX_14"].dropna().tail(5))


def test_psar_zero_defaults_give_the_routines_own(prices):
    out = ostrel.psar(prices)
    own = pandas_ta.psar(prices["HIGH"], prices["LOW"], prices["CLOSE"])
    pd.testing.assert_frame_equal(out[list(own.columns)], own)


# ---- docstring examples ---------------------------------------------------------------------


class _RunsWhereNothingIsShown(doctest.OutputChecker):
    """An example line without shown output (adx's print, vhf's column) need only run."""

    def check_output(self, want, got, optionflags):
        return not want or super().check_output(want, got, optionflags)


@pytest.mark.parametrize("name", NAMES)
def test_docstring_example_reproduces_on_the_sample_service(market, name):
    check.run_examples(function(name), name, checker=_RunsWhereNothingIsShown(), optionflags=doctest.NORMALIZE_WHITESPACE)
