"""The performance, momentum and channel indicators.

One table describes the thirteen functions; the recording stand-in for `ta` shows exactly what
reaches each routine, real pandas_ta calls show the result names, and the docstring examples
are run on the sample market.
"""
import contextlib
import io

import numpy as np
import pandas as pd
import pytest

import ostrel
from tests import indicator_table as check
from tests.indicator_table import DF, MyList, MyStr, Table, prices, wrong  # noqa: F401 (prices is a fixture)

HLC = ["HIGH", "LOW", "CLOSE"]

# name: (module, [(parameter, annotation, default)] between df and inplace,
#        routine keywords as (keyword, parameter), module docstring)
INDICATORS = {
    "percent_return": (
        "performance._gx45",
        [("column", "str", "CLOSE"), ("length", "int", 1), ("cumulative", "bool", False)],
        [("length", "length"), ("cumulative", "cumulative")],
        "percent_return 지표\n\n",
    ),
    "log_return": (
        "performance._gx46",
        [("column", "str", "CLOSE"), ("length", "int", 1), ("cumulative", "bool", False)],
        [("length", "length"), ("cumulative", "cumulative")],
        "log_return 지표\n\n",
    ),
    "drawdown": ("performance._gx69", [("column", "str", "CLOSE")], [], "Draw Down 지표\n\n"),
    "psl": (
        "momentum._gx07",
        [("columns", "list[str]", ["CLOSE"]), ("scalar", "float", 100.0), ("drift", "int", 1), ("offset", "int", 0)],
        [("scalar", "scalar"), ("drift", "drift"), ("offset", "offset")],
        "psl 지표\n\n",
    ),
    "stoch": (
        "momentum._gx10",
        [("columns", "list[str]", HLC), ("k", "int", 14), ("d", "int", 3), ("smooth_k", "int", 3)],
        [("k", "k"), ("d", "d"), ("smooth_k", "smooth_k")],
        "stoch 지표\n\n",
    ),
    "slope": ("momentum._gx29", [("columns", "list[str]", ["CLOSE"]), ("offset", "int", 0)], [("offset", "offset")], "slope 지표\n\n"),
    "thermo": (
        "volatility._gx01",
        [("columns", "list[str]", ["HIGH", "LOW"]), ("length", "int", 20), ("drift", "int", 1), ("long", "float", 2.0), ("short", "float", 0.5)],
        [("length", "length"), ("drift", "drift"), ("long", "long"), ("short", "short")],
        "thermo 지표\n\n",
    ),
    "accbands": (
        "volatility._gx06",
        [("columns", "list[str]", HLC), ("length", "int", 10), ("c", "int", 4), ("drift", "int", 1)],
        [("length", "length"), ("c", "c"), ("drift", "drift")],
        "accbands 지표\n\n",
    ),
    "donchian": (
        "volatility._gx12",
        [("columns", "list[str]", ["HIGH", "LOW"]), ("lower_length", "int", 20), ("upper_length", "int", 20), ("offset", "int", 0)],
        [("lower_length", "lower_length"), ("upper_length", "upper_length"), ("offset", "offset")],
        "donchian 지표\n\n",
    ),
    "kc": (
        "volatility._gx16",
        [("columns", "list[str]", HLC), ("length", "int", 20), ("scalar", "float", 2.0)],
        [("length", "length"), ("scalar", "scalar")],
        "kc 지표\n\n",
    ),
    "aberration": (
        "volatility._gx19",
        [("columns", "list[str]", HLC), ("length", "int", 5), ("atr_length", "int", 15)],
        [("length", "length"), ("atr_length", "atr_length")],
        "aberration 지표\n\n",
    ),
    "atr": (
        "volatility._gx20",
        [("columns", "list[str]", HLC), ("length", "int", 14), ("drift", "int", 1)],
        [("length", "length"), ("drift", "drift")],
        "atr 지표\n\n",
    ),
    "hwc": (
        "volatility._gx04",
        [("column", "str", "CLOSE")] + [(p, "Optional[float]", None) for p in ("na", "nb", "nc", "nd", "scaler")],
        [("na", "na"), ("nb", "nb"), ("nc", "nc"), ("nd", "nd"), ("scalar", "scaler")],
        "hwc 지표\n\n",
    ),
}
TABLE = Table(INDICATORS)
NAMES = TABLE.names
module_of, function, params_of = TABLE.module_of, TABLE.function, TABLE.params
recorder = TABLE.recorder_fixture()

TITLES = {
    "percent_return": "퍼센트 수익률 (Percent Return)",
    "log_return": "로그 수익률 (Log Return)",
    "drawdown": "고점대비 하락 (Draw Down)",
    "psl": "Psychological Line (PSL)",
    "stoch": "스토케스틱 오실레이터 (Stochastic Oscillator)",
    "slope": "Slope",
    "thermo": "엘더 온도 지표 (Elders Thermometer). 변동성 측정 지표",
    "accbands": "ACCBANDS (Acceleration Bands)",
    "donchian": "Donchian 채널 (DC)",
    "kc": "켈트너 채널 (Keltner Channels). 볼린저 밴드와 유사한 변동성 지표.",
    "aberration": "Keltner Channels과 유사한 변동성 지표",
    "atr": "ATR (Average True Range)",
    "hwc": "홀트-윈터 채널 (Holt-Winter Channel)",
}


# ---- module frame and function object ------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_module_frame(name):
    module = module_of(name)
    check.module_frame(module, name, INDICATORS[name][3], typing_names=["Optional"] * (name == "hwc"))
    star = {}
    exec(f"from {module.__name__} import *", star)
    assert [k for k in star if k != "__builtins__"] == [name]


@pytest.mark.parametrize("name", NAMES)
def test_function_object(name):
    check.function_object(TABLE, name)


def test_constant_defaults_are_one_tuple():
    assert ostrel.hwc.__defaults__ is ostrel.hwc.__defaults__
    assert ostrel.hwc.__defaults__ == ("CLOSE", None, None, None, None, None, False)


@pytest.mark.parametrize("name", NAMES)
def test_docstring_layout(name):
    doc = function(name).__doc__
    assert doc.startswith("\n    " + TITLES[name] + "\n")
    # the entries name the parameters in order: hwc's coefficients as float, donchian's offset not
    entries = [(("float" if a == "Optional[float]" else a), p) for p, a, _ in params_of(name) if (name, p) != ("donchian", "offset")]
    check.docstring_frame(doc, entries)
    if name in ("psl", "slope"):
        # the example loads prices and stops there
        assert doc.endswith(
            "\n\n\n    ##### 예제 코드\n    >>> from ostrel.data import daily_stock\n"
            '    >>> from ostrel.analysis.stock.ta import *\n    >>> df = daily_stock("005930")\n    '
        )
    else:
        assert "\n\n\n    ##### 예제 코드\n    >>> import ostrel as osl\n" in doc
        assert f"    >>> df2 = osl.{name}(df)\n" in doc


def test_exports():
    check.exports({name: function(name) for name in NAMES})


# ---- what reaches the routine ---------------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_default_call_reaches_the_routine(recorder, prices, name):
    check.default_call(recorder, prices, TABLE, name)


@pytest.mark.parametrize("name", [n for n in NAMES if any(a == "int" for _, a, _ in params_of(n))])
def test_int_keywords_pass_as_the_objects_received(recorder, prices, name):
    given = {p: 10**12 + i for i, (p, a, _) in enumerate(params_of(name)) if a == "int"}
    check.passed_as_given(recorder, prices, function(name), given)


@pytest.mark.parametrize(
    "name, given, passed",
    [
        ("psl", 50, 50.0),
        ("psl", True, 1.0),
        ("psl", np.float32(0.5), 0.5),
        ("kc", 2, 2.0),
        ("kc", True, 1.0),
        ("thermo", 3, 3.0),
        ("thermo", np.float64(2.5), 2.5),
    ],
)
def test_float_parameters_pass_as_new_floats(recorder, prices, name, given, passed):
    param = "long" if name == "thermo" else "scalar"
    check.float_passed(recorder, prices, function(name), param, given, passed)


def test_thermo_short_and_psl_default_scalar(recorder, prices):
    ostrel.thermo(prices, short=True)
    ostrel.psl(prices)
    (_, _, t_kwargs), (_, _, p_kwargs) = recorder.calls
    assert t_kwargs == {"length": 20, "drift": 1, "long": 2.0, "short": 1.0}
    assert type(p_kwargs["scalar"]) is float and p_kwargs == {"scalar": 100.0, "drift": 1, "offset": 0}


def test_hwc_hands_scaler_on_as_scalar(recorder, prices):
    na, scaler = 0.3, 2.0
    ostrel.hwc(prices, na=na)
    ostrel.hwc(prices, "OPEN", scaler=scaler)
    (_, a_args, a_kwargs), (_, b_args, b_kwargs) = recorder.calls
    assert [a.name for a in a_args] == ["CLOSE"] and [a.name for a in b_args] == ["OPEN"]
    assert a_kwargs == {"na": 0.3, "nb": None, "nc": None, "nd": None, "scalar": None} and a_kwargs["na"] is na
    assert b_kwargs == {"na": None, "nb": None, "nc": None, "nd": None, "scalar": 2.0} and b_kwargs["scalar"] is scaler


def test_donchian_hands_its_offset_on(recorder, prices):
    offset = 10**12
    ostrel.donchian(prices, ["LOW", "HIGH"], 5, 7, offset)
    [(_, args, kwargs)] = recorder.calls
    assert [a.name for a in args] == ["LOW", "HIGH"]
    assert kwargs == {"lower_length": 5, "upper_length": 7, "offset": offset} and kwargs["offset"] is offset


def test_slope_passes_its_offset_alone(recorder, prices):
    ostrel.slope(prices, ["CLOSE", "OPEN"], 3)
    [(_, args, kwargs)] = recorder.calls
    assert [a.name for a in args] == ["CLOSE", "OPEN"] and kwargs == {"offset": 3}


@pytest.mark.parametrize("cumulative", [1, "yes", None, True, [1]])
@pytest.mark.parametrize("name", ["percent_return", "log_return"])
def test_cumulative_passes_unconverted(recorder, prices, name, cumulative):
    function(name)(prices, length=5, cumulative=cumulative)
    [(_, _, kwargs)] = recorder.calls
    assert list(kwargs) == ["length", "cumulative"] and kwargs["length"] == 5 and kwargs["cumulative"] is cumulative


@pytest.mark.parametrize(
    "name, columns",
    [("psl", ["CLOSE", "OPEN"]), ("stoch", ["HIGH", "LOW"]), ("accbands", ["CLOSE"] * 3), ("atr", []), ("kc", ["CLOSE", "LOW", "HIGH"])],
)
def test_column_lists_pass_unchanged(recorder, prices, name, columns):
    check.columns_pass(recorder, prices, function(name), columns)


# ---- entry tests ----------------------------------------------------------------------------


def arity(name, most, given):
    return f"{name}() takes at most {most} positional arguments ({given} given)"


@pytest.mark.parametrize(
    "name, args, kwargs, error, message",
    [
        # arity: every function needs df; the upper bound counts inplace
        *[(n, (), {}, TypeError, f"{n}() takes at least 1 positional argument (0 given)") for n in NAMES],
        *[
            (n, (DF,) + tuple(d for _, _, d in params_of(n)) + (False, 1), {}, TypeError, arity(n, len(params_of(n)) + 2, len(params_of(n)) + 3))
            for n in NAMES
        ],
        # keywords
        ("drawdown", (DF,), {"length": 1}, TypeError, "drawdown() got an unexpected keyword argument 'length'"),
        ("slope", (DF,), {"length": 1}, TypeError, "slope() got an unexpected keyword argument 'length'"),
        ("hwc", (DF,), {"scalar": 1.0}, TypeError, "hwc() got an unexpected keyword argument 'scalar'"),
        ("atr", (DF, HLC), {"columns": HLC}, TypeError, "atr() got multiple values for keyword argument 'columns'"),
        ("kc", (), {"columns": HLC}, TypeError, "kc() takes at least 1 positional argument (0 given)"),
        # binding errors come before conversions
        ("psl", (DF,), {"scalar": "x", "zz": 1}, TypeError, "psl() got an unexpected keyword argument 'zz'"),
        # float conversion comes before every exact type test, whatever the positions
        ("psl", (DF, ("CLOSE",), "x"), {}, TypeError, "must be real number, not str"),
        ("psl", (DF,), {"scalar": None, "drift": 1.0}, TypeError, "must be real number, not NoneType"),
        ("psl", (DF,), {"scalar": 10**400}, OverflowError, "int too large to convert to float"),
        ("kc", (DF, None, 20.0, "2"), {}, TypeError, "must be real number, not str"),
        ("thermo", (DF, ("HIGH",)), {"short": "0.5"}, TypeError, "must be real number, not str"),
        ("thermo", (DF,), {"long": "2"}, TypeError, "must be real number, not str"),
        # exact type tests in parameter order
        ("psl", (DF,), {"drift": 1.0}, TypeError, wrong("drift", "int", "float")),
        ("psl", (DF,), {"offset": True}, TypeError, wrong("offset", "int", "bool")),
        ("stoch", (DF, ("HIGH", "LOW", "CLOSE"), 14.0), {}, TypeError, wrong("columns", "list", "tuple")),
        ("stoch", (DF,), {"k": 14.0}, TypeError, wrong("k", "int", "float")),
        ("stoch", (DF, MyList(HLC)), {}, TypeError, wrong("columns", "list", "MyList")),
        ("slope", (DF, None), {}, TypeError, wrong("columns", "list", "NoneType")),
        ("percent_return", (DF,), {"length": 1.0}, TypeError, wrong("length", "int", "float")),
        ("log_return", (DF,), {"length": True}, TypeError, wrong("length", "int", "bool")),
        ("percent_return", (DF, MyStr("CLOSE"), 1.0), {}, TypeError, wrong("column", "str", "MyStr")),
        ("drawdown", (DF, None), {}, TypeError, wrong("column", "str", "NoneType")),
        ("thermo", (DF,), {"length": 20.0}, TypeError, wrong("length", "int", "float")),
        ("thermo", (DF,), {"drift": True}, TypeError, wrong("drift", "int", "bool")),
        ("accbands", (DF,), {"c": 4.0}, TypeError, wrong("c", "int", "float")),
        ("accbands", (DF,), {"drift": np.int64(1)}, TypeError, wrong("drift", "int", "numpy.int64")),
        ("donchian", (DF,), {"offset": 5.0}, TypeError, wrong("offset", "int", "float")),
        ("donchian", (DF,), {"offset": 5.0, "upper_length": None}, TypeError, wrong("upper_length", "int", "NoneType")),
        ("kc", (DF,), {"length": True}, TypeError, wrong("length", "int", "bool")),
        ("kc", (DF, ("HIGH",)), {"scalar": 2}, TypeError, wrong("columns", "list", "tuple")),
        ("aberration", (DF,), {"atr_length": 15.0}, TypeError, wrong("atr_length", "int", "float")),
        ("aberration", (DF,), {"atr_length": 15.0, "length": 5.0}, TypeError, wrong("length", "int", "float")),
        ("atr", (DF,), {"length": None}, TypeError, wrong("length", "int", "NoneType")),
        ("atr", (DF,), {"drift": 1.0}, TypeError, wrong("drift", "int", "float")),
        ("hwc", (DF,), {"na": 1}, TypeError, wrong("na", "float", "int")),
        ("hwc", (DF,), {"scaler": True}, TypeError, wrong("scaler", "float", "bool")),
        ("hwc", (DF,), {"nb": np.float64(0.1)}, TypeError, wrong("nb", "float", "numpy.float64")),
        ("hwc", (DF,), {"nd": "0.1", "nb": 1}, TypeError, wrong("nb", "float", "int")),
        ("hwc", (DF, None, 1), {}, TypeError, wrong("column", "str", "NoneType")),
    ],
)
def test_entry_tests(recorder, name, args, kwargs, error, message):
    check.entry(recorder, function(name), args, kwargs, message, error)


def test_all_positional_arguments_are_accepted(recorder):
    for name in NAMES:
        function(name)(DF.assign(HIGH=1.0, LOW=1.0), *(d for _, _, d in params_of(name)), False)
    assert [routine for routine, _, _ in recorder.calls] == NAMES


# ---- inplace and the result -----------------------------------------------------------------


@pytest.mark.parametrize("inplace, copied", [(False, True), (None, True), (0, True), (True, False), ("x", False)])
@pytest.mark.parametrize("name", NAMES)
def test_the_callers_frame_never_changes(recorder, prices, name, inplace, copied):
    check.callers_frame_never_changes(recorder, prices, function(name), inplace, copied)


@pytest.mark.parametrize(
    "call, label",
    [
        (lambda df, inplace: ostrel.stoch(df.drop(columns="HIGH"), inplace=inplace), "HIGH"),
        (lambda df, inplace: ostrel.thermo(df, ["high", "LOW"], inplace=inplace), "high"),
        (lambda df, inplace: ostrel.hwc(df, "close", inplace=inplace), "close"),
        (lambda df, inplace: ostrel.drawdown(df, "CLOSE_NOTADJ", inplace=inplace), "CLOSE_NOTADJ"),
    ],
)
@pytest.mark.parametrize("inplace", [False, True])
def test_missing_column_fails_before_the_routine(recorder, prices, call, label, inplace):
    check.missing_column(recorder, prices, lambda: call(prices, inplace), label)


def test_none_result_leaves_the_input_columns(recorder, prices):
    for name in NAMES:
        check.none_result(recorder, prices, function(name))


# ---- the real pandas_ta ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "call, added",
    [
        (lambda df: ostrel.percent_return(df), ["PCTRET_1"]),
        (lambda df: ostrel.percent_return(df, length=5, cumulative=True), ["CUMPCTRET_5"]),
        (lambda df: ostrel.log_return(df), ["LOGRET_1"]),
        (lambda df: ostrel.drawdown(df), ["DD", "DD_PCT", "DD_LOG"]),
        (lambda df: ostrel.drawdown(df, "OPEN"), ["DD", "DD_PCT", "DD_LOG"]),
        (lambda df: ostrel.psl(df), ["PSL_12"]),
        (lambda df: ostrel.stoch(df), ["STOCHk_14_3_3", "STOCHd_14_3_3"]),
        (lambda df: ostrel.slope(df), ["SLOPE_1"]),
        (lambda df: ostrel.thermo(df), ["THERMO_20_2.0_0.5", "THERMOma_20_2.0_0.5", "THERMOl_20_2.0_0.5", "THERMOs_20_2.0_0.5"]),
        (lambda df: ostrel.thermo(df, long=3), ["THERMO_20_3.0_0.5", "THERMOma_20_3.0_0.5", "THERMOl_20_3.0_0.5", "THERMOs_20_3.0_0.5"]),
        (lambda df: ostrel.accbands(df), ["ACCBL_10", "ACCBM_10", "ACCBU_10"]),
        (lambda df: ostrel.donchian(df), ["DCL_20_20", "DCM_20_20", "DCU_20_20"]),
        (lambda df: ostrel.kc(df), ["KCLe_20_2.0", "KCBe_20_2.0", "KCUe_20_2.0"]),
        (lambda df: ostrel.kc(df, scalar=2), ["KCLe_20_2.0", "KCBe_20_2.0", "KCUe_20_2.0"]),
        (lambda df: ostrel.aberration(df), ["ABER_ZG_5_15", "ABER_SG_5_15", "ABER_XG_5_15", "ABER_ATR_5_15"]),
        (lambda df: ostrel.atr(df), ["ATRr_14"]),
        (lambda df: ostrel.atr(ostrel.atr(df)), ["ATRr_14", "ATRr_14"]),
        (lambda df: ostrel.hwc(df), ["HWM", "HWU", "HWL"]),
        (lambda df: ostrel.hwc(df, na=0.3, scaler=2.0), ["HWM", "HWU", "HWL"]),
    ],
)
def test_real_routines(prices, call, added):
    out = check.real_routine(prices, call, added)
    assert out.iloc[:, -1].notna().any()


def test_donchian_offset_shifts_the_channel(prices):
    plain = ostrel.donchian(prices)
    shifted = ostrel.donchian(prices, offset=2)
    channel = ["DCL_20_20", "DCM_20_20", "DCU_20_20"]
    pd.testing.assert_frame_equal(shifted[channel], plain[channel].shift(2))


def test_hwc_scaler_widens_the_channel(prices):
    narrow = ostrel.hwc(prices.astype({"CLOSE": "float64"}))
    wide = ostrel.hwc(prices.astype({"CLOSE": "float64"}), scaler=3.0)
    pd.testing.assert_series_equal(wide["HWM"], narrow["HWM"])
    width = (narrow["HWU"] - narrow["HWM"]).iloc[5:]
    assert (width > 0).all()
    np.testing.assert_allclose((wide["HWU"] - wide["HWM"]).iloc[5:], 3 * width)


def test_hwc_routine_fails_on_rows_not_labelled_from_0(prices):
    # the routine reads rows by label; its KeyError reaches the caller unchanged
    with pytest.raises(KeyError):
        ostrel.hwc(prices.iloc[5:])


# ---- docstring examples ---------------------------------------------------------------------


def examples(doc):
    """The example transcript as (statement, expected output) pairs; output runs to the next
    statement and keeps its empty lines."""
    lines = doc[doc.index("##### 예제 코드") :].splitlines()[1:]
    pairs = []
    for line in lines:
        text = line[4:]
        if text.startswith(">>> "):
            pairs.append((text[4:], []))
        else:
            pairs[-1][1].append(text)
    return [(source, "\n".join(out).strip()) for source, out in pairs]


@pytest.mark.parametrize("name", [n for n in NAMES if n not in ("psl", "slope")])
def test_docstring_example_reproduces_on_the_sample_service(market, name):
    namespace = {}
    for source, expected in examples(function(name).__doc__):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            try:
                code = compile(source, "<example>", "eval")
            except SyntaxError:
                exec(source, namespace)
            else:
                value = eval(code, namespace)
                if value is not None:
                    print(repr(value))
        assert out.getvalue().split() == expected.split(), source
