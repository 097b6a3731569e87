"""The signal utilities: the comparisons (a pandas_ta test stored as one boolean column) and the
crossing detectors (the package's own test, stored as two boolean columns).

The crossing test is computed natively for plain numpy columns; every case here is checked
against the pandas expression it must equal:

    up   = (a > b) & (a.shift(1) <= b.shift(1))
    down = (a < b) & (a.shift(1) >= b.shift(1))
"""
import inspect

import numpy as np
import pandas as pd
import pytest

import ostrel
from tests import indicator_table as check
from tests.indicator_table import MyStr, Table, wrong

# name: (module, the two inputs, the output parameters with their defaults, description line)
SIGNALS = {
    "above": ("_gx67", ("column_a", "column_b"), {"out_column": "ABOVE"},
              "A 시계열 값이 B 시계열 값 이상이면 True, 미만이면 False를 반환하는 함수"),
    "below": ("_gx68", ("column_a", "column_b"), {"out_column": "BELOW"},
              "A 시계열 값이 B 시계열 값 이하이면 True, 초과면 False를 반환하는 함수"),
    "above_value": ("_gx66", ("column", "value"), {"out_column": "ABOVE"},
                    "시계열 값이 기준 설정값 이상이면 True, 미만이면 False를 반환하는 함수"),
    "below_value": ("_gx65", ("column", "value"), {"out_column": "BELOW"},
                    "시계열 값이 기준 설정값 이하이면 True, 초과면 False를 반환하는 함수"),
    "cross": ("_gx55", ("column_a", "column_b"), {"out_column_up": "CROSS_UP", "out_column_down": "CROSS_DOWN"},
              "두 시그널이 교차하는 지점을 찾아내는 함수"),
    "cross_value": ("_gx36", ("column", "value"), {"out_column_up": "CROSS_UP", "out_column_down": "CROSS_DOWN"},
                    "시그널이 설정값을 교차하는 지점을 찾아내는 함수"),
}
TABLE = Table({name: entry[0] for name, entry in SIGNALS.items()}, prefix="ostrel.analysis.stock.ta.utility.")
NAMES = TABLE.names
COMPARISONS = ["above", "below", "above_value", "below_value"]
module_of, function = TABLE.module_of, TABLE.function
# the crossing detectors call no routine
recorder = TABLE.recorder_fixture(COMPARISONS)


def is_value_form(name):
    return SIGNALS[name][1][1] == "value"


@pytest.fixture
def doc_frame():
    """The docstring examples' data: A against a level of 1."""
    return pd.DataFrame({"A": [0, 1, 2, 3, 2, 1, 0], "B": [1] * 7})


# ---- module frame and function object ------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_module_and_function(name):
    module = module_of(name)
    # the crossing detectors import pandas alone
    check.module_frame(module, name, f"{name} 지표\n\n", imports=["pd"] if name.startswith("cross") else ["pd", "ta"])

    f = function(name)
    _, (first, second), outputs, _ = SIGNALS[name]
    assert (f.__name__, f.__qualname__, f.__module__) == (name, name, module.__name__)
    assert f.__defaults__ == (*outputs.values(), False) and f.__kwdefaults__ is None
    assert list(f.__annotations__.items()) == [
        ("df", "pd.DataFrame"),
        (first, "str"),
        (second, "float" if second == "value" else "str"),
        *[(p, "str") for p in outputs],
        ("inplace", "bool"),
        ("return", "pd.DataFrame"),
    ]
    sig = inspect.signature(f)
    assert [p.name for p in sig.parameters.values() if p.default is inspect.Parameter.empty] == ["df", first, second]


@pytest.mark.parametrize("name", NAMES)
def test_docstring(name):
    _, (first, second), outputs, description = SIGNALS[name]
    doc = function(name).__doc__
    assert doc.startswith(f"\n    {description}\n\n    :param ")
    lines = [line.strip() for line in doc.splitlines()]
    params = [line.split(":")[1] for line in lines if line.startswith(":param")]
    annotated = [("pd.DataFrame", "df"), ("str", first), ("float" if second == "value" else "str", second)]
    annotated += [("str", p) for p in outputs] + [("bool", "inplace")]
    assert params == [f"param {a} {p}" for a, p in annotated]
    assert "inplace=True 이면 계산 결과를 입력 데이터프레임에 추가." in doc and "디폴트는 False." in doc
    example = [line.strip() for line in doc.split("##### 예제 코드\n")[1].splitlines() if line.strip()]
    assert example[:2] == [">>> import pandas as pd", ">>> import ostrel as osl"]
    second_arg = "1" if second == "value" else '"B"'
    assert example[-1] == f'>>> df = osl.{name}(df, "A", {second_arg})'
    if name.startswith("cross"):
        assert [line for line in lines if line.startswith("출력 컬럼")] == [
            '출력 컬럼의 이름 문자열. 디폴트는 "CROSS_UP"',
            '출력 컬럼의 이름 문자열. 디폴트는 "CROSS_DOWN"',
        ]
        dot = "." if name == "cross" else ""
        assert f":return pd.DataFrame: 교차지점 데이터 컬럼이 포함된 pandas 데이터프레임{dot}" in lines
        assert "교차지점인 행의 값은 True, 교차지점이 아닌 행의 값은 False" in lines
        assert "[0, 1, 2, 3, 2, 1, 0, 0]" in example[2]
    else:
        [out] = outputs.values()
        assert f':param str out_column: 출력 컬럼의 이름 문자열. 디폴트 "{out}".' in lines
        assert ":return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임" in lines
        assert doc.endswith("\n\n    ") and "\n\n\n    ##### 예제 코드\n\n    >>> " in doc
        assert "[0, 1, 2, 3, 2, 1, 0]" in example[2]


def test_exports():
    check.exports({name: function(name) for name in NAMES})


# ---- entry tests ----------------------------------------------------------------------------

DF = pd.DataFrame({"A": [1.0], "B": [1.0]})


@pytest.mark.parametrize(
    "name, args, kwargs, error, message",
    [
        ("above", (DF, "A"), {}, TypeError, "above() takes at least 3 positional arguments (2 given)"),
        ("cross", (), {}, TypeError, "cross() takes at least 3 positional arguments (0 given)"),
        ("below", (DF, "A", "B", "X", False, 1), {}, TypeError, "below() takes at most 5 positional arguments (6 given)"),
        ("cross", (DF, "A", "B", "U", "D", False, 1), {}, TypeError, "cross() takes at most 6 positional arguments (7 given)"),
        ("cross_value", (DF, "A", 1), {"column": "A"}, TypeError, "cross_value() got multiple values for keyword argument 'column'"),
        ("above_value", (DF, "A", 1), {"column_a": "A"}, TypeError, "above_value() got an unexpected keyword argument 'column_a'"),
        ("above", (DF, np.str_("A"), "B"), {}, TypeError, wrong("column_a", "str", "numpy.str_")),
        ("below", (DF, "A", MyStr("B")), {}, TypeError, wrong("column_b", "str", "MyStr")),
        ("below_value", (DF, "A", 1, None), {}, TypeError, wrong("out_column", "str", "NoneType")),
        ("cross", (DF, "A", "B"), {"out_column_down": None}, TypeError, wrong("out_column_down", "str", "NoneType")),
        ("cross_value", (DF, None, 1), {}, TypeError, wrong("column", "str", "NoneType")),
        ("cross_value", (DF, "A", 1, MyStr("U")), {}, TypeError, wrong("out_column_up", "str", "MyStr")),
        # the value is converted before any name is tested
        ("above_value", (DF, None, "1"), {}, TypeError, "must be real number, not str"),
        ("cross_value", (DF, None, None), {}, TypeError, "must be real number, not NoneType"),
        ("cross_value", (DF, "A", 10**400), {}, OverflowError, "int too large to convert to float"),
    ],
)
def test_entry_tests(recorder, name, args, kwargs, error, message):
    check.entry(recorder, function(name), args, kwargs, message, error)


@pytest.mark.parametrize("name", NAMES)
def test_inplace_without_a_truth_value(recorder, name):
    frame = DF.copy()
    with pytest.raises(ValueError, match="ambiguous"):
        function(name)(frame, "A", 1.0 if is_value_form(name) else "B", inplace=frame["A"])
    assert recorder.calls == [] and list(frame.columns) == ["A", "B"]


# ---- comparisons ----------------------------------------------------------------------------


@pytest.mark.parametrize("name", COMPARISONS)
def test_what_reaches_the_routine(recorder, doc_frame, name):
    second = 1 if is_value_form(name) else "B"
    out = function(name)(doc_frame, "A", second)
    [(routine, (a, b), kwargs)] = recorder.calls
    assert routine == name and a.name == "A"
    if is_value_form(name):
        assert type(b) is float and b == 1.0
    else:
        pd.testing.assert_series_equal(b, doc_frame["B"])
    assert kwargs == {"asint": False} and kwargs["asint"] is False
    # stored under out_column, whatever the routine called it
    assert list(out.columns) == ["A", "B", SIGNALS[name][2]["out_column"]]


@pytest.mark.parametrize("value", [1, True, np.float32(1.0), np.int64(1)])
def test_value_arrives_as_a_plain_float(recorder, doc_frame, value):
    ostrel.below_value(doc_frame, "A", value)
    [(_, (_, b), _)] = recorder.calls
    assert type(b) is float and b == 1.0


@pytest.mark.parametrize(
    "name, second, expected",
    [
        ("above", "B", [False, True, True, True, True, True, False]),
        ("above_value", 1, [False, True, True, True, True, True, False]),
        ("below", "B", [True, True, False, False, False, True, True]),
        ("below_value", 1.0, [True, True, False, False, False, True, True]),
    ],
)
def test_real_comparisons(doc_frame, name, second, expected):
    before = doc_frame.copy()
    out = function(name)(doc_frame, "A", second)
    column = SIGNALS[name][2]["out_column"]
    assert list(out.columns) == ["A", "B", column]
    assert out[column].dtype == bool and out[column].tolist() == expected
    pd.testing.assert_frame_equal(doc_frame, before)


def test_comparison_inplace_and_replacing(doc_frame):
    assert ostrel.above(doc_frame, "A", "B", inplace=True) is doc_frame
    assert ostrel.above_value(doc_frame, "A", 2, inplace=1) is doc_frame
    # the second store replaced the first where it stands
    assert list(doc_frame.columns) == ["A", "B", "ABOVE"]
    assert doc_frame["ABOVE"].tolist() == [False, False, True, True, True, False, False]
    # an output named like an input replaces it after it was read
    ostrel.below(doc_frame, "A", "B", "A", inplace=True)
    assert list(doc_frame.columns) == ["A", "B", "ABOVE"]
    assert doc_frame["A"].tolist() == [True, True, False, False, False, True, True]


@pytest.mark.parametrize("name", COMPARISONS)
def test_comparison_missing_column(recorder, doc_frame, name):
    with pytest.raises(KeyError, match="Z"):
        function(name)(doc_frame, "Z", 1 if is_value_form(name) else "B", inplace=True)
    with pytest.raises(KeyError):
        ostrel.above(doc_frame, "A", "Z", inplace=True)
    assert recorder.calls == [] and list(doc_frame.columns) == ["A", "B"]


# ---- crossing detectors: the test -----------------------------------------------------------


def expression(a, b):
    return (a > b) & (a.shift(1) <= b.shift(1)), (a < b) & (a.shift(1) >= b.shift(1))


def run_cross(frame, b=None, value=None, **kwargs):
    """cross(frame, "A", "B") or cross_value(frame, "A", value), checked against the expression."""
    if value is None:
        out = ostrel.cross(frame, "A", "B", "U", "D", **kwargs)
        up, down = expression(frame["A"], frame["B"])
    else:
        out = ostrel.cross_value(frame, "A", value, "U", "D", **kwargs)
        up, down = expression(frame["A"], pd.Series(float(value), index=frame.index))
    pd.testing.assert_series_equal(out["U"], up, check_names=False)
    pd.testing.assert_series_equal(out["D"], down, check_names=False)
    return out


NAN = np.nan
D = pd.Timestamp


@pytest.mark.parametrize(
    "case, data, up, down",
    [
        ("rising", ([0, 2], [1, 1]), [0, 1], [0, 0]),
        ("falling", ([2, 0], [1, 1]), [0, 0], [0, 1]),
        ("touch from above", ([2, 1, 2], [1, 1, 1]), [0, 0, 1], [0, 0, 0]),
        ("touch from below", ([0, 1, 0], [1, 1, 1]), [0, 0, 0], [0, 0, 1]),
        ("equal", ([1, 1, 1], [1, 1, 1]), [0, 0, 0], [0, 0, 0]),
        ("row 0 is never marked", ([5, 5], [1, 9]), [0, 0], [0, 1]),
        ("NaN in A on the row before", ([0.0, NAN, 2.0, 0.0], [1, 1, 1, 1]), [0, 0, 0, 0], [0, 0, 0, 1]),
        ("NaN in B on the row", ([0.0, 2.0, 2.0, 0.0], [1.0, NAN, 1.0, 1.0]), [0, 0, 0, 0], [0, 0, 0, 1]),
        ("int64", (np.array([0, 2, 0], "int64"), np.array([1, 1, 1], "int64")), [0, 1, 0], [0, 0, 1]),
        ("float64", (np.array([0.5, 1.5, 0.5]), np.array([1.0, 1.0, 1.0])), [0, 1, 0], [0, 0, 1]),
        # a fall of an unsigned column, which negation would not find
        ("uint8", (np.array([2, 0, 2, 0], "uint8"), np.array([1, 1, 1, 1], "uint8")), [0, 0, 1, 0], [0, 1, 0, 1]),
        ("bool against bool", ([False, True, False, True], [True, False, True, False]), [0, 1, 0, 1], [0, 0, 1, 0]),
        ("bool against float", ([True, False, True, False], [0.5] * 4), [0, 0, 1, 0], [0, 1, 0, 1]),
        ("int64 against float", (np.array([0, 3, 1], "int64"), [1.5, 1.5, 1.5]), [0, 1, 0], [0, 0, 1]),
        ("dates", ([D("2023-01-01"), D("2023-01-03"), pd.NaT, D("2023-01-01"), D("2023-01-03"), D("2023-01-01")],
                   [D("2023-01-02")] * 6), [0, 1, 0, 0, 1, 0], [0, 0, 0, 0, 0, 1]),
    ],
    ids=lambda v: v if isinstance(v, str) else "",
)
def test_cross_table(case, data, up, down):
    a, b = data
    frame = pd.DataFrame({"A": a, "B": b})
    out = run_cross(frame)
    assert out["U"].dtype == bool and out["D"].dtype == bool
    assert out["U"].tolist() == [bool(x) for x in up] and out["D"].tolist() == [bool(x) for x in down]
    # never both on one row
    assert not (out["U"] & out["D"]).any()


@pytest.mark.parametrize(
    "a, value, up, down",
    [
        ([0, 1, 2, 3, 2, 1, 0, 0], 1, [0, 0, 1, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 1, 0]),
        (np.array([2, 0, 2, 0], "uint8"), 1, [0, 0, 1, 0], [0, 1, 0, 1]),
        # the package's own comparisons give boolean columns; a fall below 0.5 is found
        ([True, False, True, False], 0.5, [0, 0, 1, 0], [0, 1, 0, 1]),
        (np.array([0, 2, 0], "float32"), 1, [0, 1, 0], [0, 0, 1]),
        ([0.0, 2.0, 0.0], NAN, [0, 0, 0], [0, 0, 0]),
    ],
)
def test_cross_value_table(a, value, up, down):
    out = run_cross(pd.DataFrame({"A": a}), value=value)
    assert out["U"].tolist() == [bool(x) for x in up] and out["D"].tolist() == [bool(x) for x in down]
    assert out["U"].dtype == bool and out["D"].dtype == bool


def test_docstring_example_gives_the_same_for_both(doc_frame):
    frame = pd.concat([doc_frame, pd.DataFrame({"A": [0], "B": [1]})], ignore_index=True)
    a = ostrel.cross(frame, "A", "B")
    b = ostrel.cross_value(frame.drop(columns="B"), "A", 1)
    assert list(a.columns) == ["A", "B", "CROSS_UP", "CROSS_DOWN"]
    assert list(b.columns) == ["A", "CROSS_UP", "CROSS_DOWN"]
    for out in (a, b):
        assert out.index[out["CROSS_UP"]].tolist() == [2] and out.index[out["CROSS_DOWN"]].tolist() == [6]
    assert ostrel.cross_value(frame, "A", 1.0).equals(ostrel.cross_value(frame, "A", 1))


NUMERIC = ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64", "float32", "float64", "bool"]


def sample(dtype, n=60, seed=0):
    """A series of the dtype with values 0 to 3 (False and True for booleans), floats with gaps."""
    values = pd.Series(np.random.default_rng(seed).integers(0, 4, n))
    if dtype in ("bool", "boolean"):
        values = values % 2 == 1
    elif dtype.lower().startswith("float"):
        values = values.astype("float64")
        values[::7] = np.nan
    return values.astype(dtype)


@pytest.mark.filterwarnings("ignore:invalid value encountered:RuntimeWarning")  # the expression's NaN
@pytest.mark.parametrize(
    "a_dtype, b_dtype",
    [(t, t) for t in NUMERIC]
    + [(t, "float64") for t in NUMERIC] + [("float64", t) for t in NUMERIC]
    # other pairs go through pandas
    + [("int64", "int32"), ("int64", "uint64"), ("float32", "int64"), ("bool", "int64"), ("float16", "float16"),
       ("Int64", "Int64"), ("Float64", "float64"), ("boolean", "boolean"), ("object", "int64")],
)
def test_every_numeric_pairing_equals_the_expression(a_dtype, b_dtype):
    frame = pd.DataFrame({"A": sample(a_dtype, seed=1), "B": sample(b_dtype, seed=2)})
    assert [str(t) for t in frame.dtypes] == [a_dtype, b_dtype]
    out = run_cross(frame)
    assert out["U"].any() and out["D"].any()


@pytest.mark.parametrize("dtype", NUMERIC + ["Int64", "object"])
@pytest.mark.parametrize("value", [1, 1.5, -1, NAN])
def test_cross_value_equals_the_expression(dtype, value):
    run_cross(pd.DataFrame({"A": sample(dtype)}), value=value)


@pytest.mark.parametrize(
    "a, b",
    [
        # beyond 2**53 the previous row compares as float64, since shift makes int64 float64
        (np.array([2**53 + 1, 2**53 + 3, 2**53, 2**53 + 2], "int64"), np.array([2**53, 2**53 + 2, 2**53 + 1, 2**53 + 1], "int64")),
        (np.array([2**64 - 1, 5, 2**64 - 2, 3], "uint64"), np.array([2**64 - 2, 4, 2**64 - 1, 4], "uint64")),
        (np.array([2**63 - 1, 0, -(2**63), 1], "int64"), np.array([2**63 - 2, 1, -(2**63) + 1, 0], "int64")),
        (np.array([np.inf, -np.inf, np.inf, 0.0]), np.array([np.inf, 0.0, np.inf, -np.inf])),
        (np.array([2**53 + 1, 0, 2**53 + 1], "int64"), np.array([2.0**53, 1.0, 2.0**53])),
    ],
)
def test_extreme_values_equal_the_expression(a, b):
    run_cross(pd.DataFrame({"A": a, "B": b}))


def test_plain_numbers_never_reach_pandas_operations(monkeypatch):
    shifted = []
    shift = pd.Series.shift
    monkeypatch.setattr(pd.Series, "shift", lambda self, *args: shifted.append(self.dtype) or shift(self, *args))
    frame = pd.DataFrame({"A": [0, 2, 0], "B": [1.0, 1.0, 1.0], "C": [True, False, True]})
    ostrel.cross(frame, "A", "B")
    ostrel.cross_value(frame, "C", 0.5)
    assert shifted == []
    out = ostrel.cross(frame.astype({"A": "Int64"}), "A", "B")
    # nullable columns keep pandas' own answer, <NA> on row 0 included
    assert shifted and out["CROSS_DOWN"].dtype == "boolean"
    assert out["CROSS_DOWN"].isna().tolist() == [True, False, False] and out["CROSS_DOWN"].iloc[2]


def test_column_layouts_equal_the_expression():
    rng = np.random.default_rng(3)
    # columns of one 2-D block: each column strided
    block = pd.DataFrame(rng.integers(0, 3, (40, 2)), columns=["A", "B"])
    assert block["A"].to_numpy().strides[0] != 8
    run_cross(block)
    # a reversed array kept as it is: negative stride
    reversed_ = pd.DataFrame({"A": rng.integers(0, 3, 40)[::-1], "B": np.ones(40, "int64")}, copy=False)
    assert reversed_["A"].to_numpy().strides[0] < 0
    run_cross(reversed_)
    # an unaligned float column
    raw = np.zeros(40 * 8 + 1, "uint8")
    values = np.frombuffer(raw.data, dtype="float64", count=40, offset=1)
    unaligned = pd.DataFrame({"A": values}, copy=False)
    unaligned.iloc[::3, 0] = 2.0
    assert not unaligned["A"].to_numpy().flags.aligned
    run_cross(unaligned, value=1)
    # bytes in the other order go through pandas
    swapped = pd.DataFrame({"A": np.array([0, 2, 0, 2], ">i8"), "B": np.ones(4, ">i8")})
    assert run_cross(swapped)["U"].tolist() == [False, True, False, True]


def test_the_frame_need_not_be_a_data_frame():
    # df is not type-tested: any object with copy, item access and item assignment
    index = pd.Index([10, 11, 12])
    a, b = pd.Series([0, 2, 0], index=index, name="X"), pd.Series([1, 1, 1], index=index, name="X")
    out = ostrel.cross({"A": a, "B": b}, "A", "B")
    up, down = expression(a, b)
    pd.testing.assert_series_equal(out["CROSS_UP"], up)
    pd.testing.assert_series_equal(out["CROSS_DOWN"], down)
    out = ostrel.cross({"A": a, "B": b.rename("Y")}, "A", "B")
    assert out["CROSS_UP"].name is None
    # series of different lengths or labels fail in pandas, not in a buffer
    for other in (pd.Series([1, 1]), pd.Series([1, 1, 1])):
        with pytest.raises(ValueError, match="identically-labeled"):
            ostrel.cross({"A": a, "B": other}, "A", "B")
    # not a series at all
    with pytest.raises(AttributeError):
        ostrel.cross({"A": a.to_numpy(), "B": b.to_numpy()}, "A", "B")


# ---- crossing detectors: the frame ----------------------------------------------------------


@pytest.mark.parametrize("inplace, same", [(False, False), (None, False), (0, False), ("", False), (True, True), (1, True), ("x", True)])
@pytest.mark.parametrize("name", ["cross", "cross_value"])
def test_cross_inplace(doc_frame, name, inplace, same):
    out = function(name)(doc_frame, "A", 1 if name == "cross_value" else "B", inplace=inplace)
    assert (out is doc_frame) is same
    assert list(out.columns) == ["A", "B", "CROSS_UP", "CROSS_DOWN"]
    assert list(doc_frame.columns) == (["A", "B", "CROSS_UP", "CROSS_DOWN"] if same else ["A", "B"])


@pytest.mark.parametrize(
    "call",
    [
        lambda df: ostrel.cross_value(df, "DATE", 1, inplace=True),  # dates against a float
        lambda df: ostrel.cross(df, "TEXT", "A", inplace=True),  # text against numbers
        lambda df: ostrel.cross(df, "A", "Z", inplace=True),
        lambda df: ostrel.cross(df, "Z", "nope", inplace=True),
    ],
)
def test_a_failure_leaves_the_frame_as_it_was(call):
    frame = pd.DataFrame({"A": [0, 2, 0], "DATE": pd.date_range("2023-01-02", periods=3), "TEXT": ["a", "b", "c"]})
    before = frame.copy()
    with pytest.raises((TypeError, KeyError)) as err:
        call(frame)
    if err.type is KeyError:
        assert err.value.args[0] in ("Z",)
    pd.testing.assert_frame_equal(frame, before)


class RisesOnly:
    """Compares with > and <= only: the rising test works, the falling test raises."""

    def __init__(self, v):
        self.v = v

    def __gt__(self, other):
        return self.v > other

    def __le__(self, other):
        return self.v <= other


def test_a_failing_falling_test_stores_no_rising_column():
    frame = pd.DataFrame({"A": [RisesOnly(0), RisesOnly(2)], "B": [1.0, 1.0]})
    with pytest.raises(TypeError, match="'<' not supported"):
        ostrel.cross(frame, "A", "B", inplace=True)
    assert list(frame.columns) == ["A", "B"]


def test_dates_cross_both_ways():
    frame = pd.DataFrame({"A": pd.to_datetime(["2023-01-01", "2023-01-03", "2023-01-01"]),
                          "B": pd.to_datetime(["2023-01-02"] * 3)})
    out = run_cross(frame, inplace=True)
    assert out["U"].tolist() == [False, True, False] and out["D"].tolist() == [False, False, True]


def test_output_names(doc_frame):
    frame = doc_frame.copy()
    # one name for both: one column, holding the falls
    out = ostrel.cross(frame, "A", "B", "X", "X")
    assert list(out.columns) == ["A", "B", "X"] and out["X"].tolist() == [False] * 6 + [True]
    # an output named like an input replaces it; the fall still reads the series read before
    out = ostrel.cross(frame, "A", "B", "A", "DOWN")
    assert list(out.columns) == ["A", "B", "DOWN"]
    assert out["A"].tolist() == [False, False, True, False, False, False, False]
    assert out["DOWN"].tolist() == [False] * 6 + [True]
    # existing output columns are replaced where they stand
    frame["CROSS_DOWN"] = 0
    frame["CROSS_UP"] = 0
    out = ostrel.cross(frame, "A", "B")
    assert list(out.columns) == ["A", "B", "CROSS_DOWN", "CROSS_UP"] and out["CROSS_UP"].dtype == bool


def test_same_column_twice_and_empty_frame():
    frame = pd.DataFrame({"A": [0, 2, 0, 2]})
    out = ostrel.cross(frame, "A", "A")
    assert not out["CROSS_UP"].any() and not out["CROSS_DOWN"].any()
    for empty in (pd.DataFrame({"A": pd.Series([], dtype="int64"), "B": pd.Series([], dtype="float64")}),
                  pd.DataFrame({"A": pd.Series([], dtype="object"), "B": pd.Series([], dtype="object")})):
        out = run_cross(empty)
        assert len(out) == 0 and out["U"].dtype == bool and out["D"].dtype == bool
        run_cross(empty, value=1)


def test_unsorted_index_keeps_the_frames_order():
    frame = pd.DataFrame({"A": [0, 2, 0, 2], "B": [1, 1, 1, 1]}, index=[3, 1, 2, 0])
    out = run_cross(frame)
    assert out["U"].tolist() == [False, True, False, True] and list(out.index) == [3, 1, 2, 0]


def test_cross_value_builds_b_with_the_modules_pd(monkeypatch, doc_frame):
    made = []

    class FakePandas:
        @staticmethod
        def Series(*args, **kwargs):
            made.append((args, kwargs))
            return pd.Series(*args, **kwargs)

    monkeypatch.setattr(module_of("cross_value"), "pd", FakePandas)
    ostrel.cross_value(doc_frame, "A", 1)
    [((value,), kwargs)] = made
    assert type(value) is float and value == 1.0
    assert list(kwargs) == ["index"] and kwargs["index"].equals(doc_frame.index)


@pytest.mark.parametrize("name", NAMES)
def test_docstring_example_runs(name):
    examples = check.run_examples(function(name), name, clear_globs=False)
    assert set(SIGNALS[name][2].values()) <= set(examples.globs["df"].columns)
