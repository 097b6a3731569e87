"""The statistics indicators: the named-column wrapper that stores the routine's result under
the result's own name.

One table describes the eight functions; the shared recording stand-in for `ta`
(tests/indicator_table) shows what reaches a routine, and the real pandas_ta shows the names.
"""
import numpy as np
import pandas as pd
import pandas_ta
import pytest

import ostrel
from tests import indicator_table as check
from tests.indicator_table import DF, MyStr, Table, prices, wrong  # noqa: F401 (prices is a fixture)

# name: (module below statistics, default length, title line, description line, the routine's result name)
STATS = {
    "median": ("_gx57", 30, "이동 중앙값 (Rolling Median)", None, "MEDIAN_30"),
    "stdev": ("_gx58", 30, "이동 표준편차 (Rolling Standard Deviation)", None, "STDEV_30"),
    "variance": ("_gx59", 30, "이동 분산 (Rolling Variance)", None, "VAR_30"),
    "mad": ("_gx60", 30, "이동 평균절대편차 (Rolling Mean Absolute Deviation)", None, "MAD_30"),
    "zscore": ("_gx61", 30, "이동 Z-스코어 (Rolling Z Score)", "평균과 표준편차로 정규화한 값.", "ZS_30"),
    "kurtosis": ("_gx62", 30, "이동 첨도 (Rolling Kurtosis)", None, "KURT_30"),
    "entropy": (
        "_gx63",
        10,
        "이동 엔트로피(Entropy)",
        "확률변수의 분포에 대한 엔트로피(Entropy) 개념을 주가 분포에 적용한 값",
        "ENTP_10",
    ),
    "skew": ("_gx64", 30, "이동 왜도 (Rolling Skew)", None, "SKEW_30"),
}
TABLE = Table(
    {
        name: ("statistics." + module, [("column", "str", "CLOSE"), ("length", "int", length)], ["length"])
        for name, (module, length, *_) in STATS.items()
    }
)
NAMES = TABLE.names
module_of, function = TABLE.module_of, TABLE.function
recorder = TABLE.recorder_fixture()


# ---- module frame and function object ------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_module_and_function(name):
    check.module_frame(module_of(name), name, f"{name} 지표\n\n")
    check.function_object(TABLE, name)


@pytest.mark.parametrize("name", NAMES)
def test_docstring(name):
    _, length, title, description, _ = STATS[name]
    doc = function(name).__doc__
    assert doc.startswith(f"\n    {title}\n\n") and doc.endswith("\n    ")
    assert (f"\n    {description}\n" in doc) if description else doc.count("\n\n") == 2
    lines = [line.strip() for line in doc.splitlines()]
    column_line = ":param str column: 입력 컬럼의 이름 문자열." + ("" if name == "entropy" else ' 디폴트 "CLOSE".')
    length_line = (
        ":param int length: 데이터 분포를 구하기 위한 구간의 데이터수. 디폴트 10."
        if name == "entropy"
        else ":param int length: 구간 데이터수. 디폴트 30."
    )
    assert [line for line in lines if line.startswith(":param")] == [
        ":param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임",
        column_line,
        length_line,
        ":param bool inplace: inplace=True 이면 계산 결과를 입력 데이터프레임에 추가.",
    ]
    assert "디폴트는 False." in doc and ":return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임" in lines
    example = doc.split("##### 예제 코드\n")[1]
    assert [line.strip() for line in example.splitlines() if line.strip()] == [
        ">>> import ostrel as osl",
        '>>> df = osl.daily_stock("005930", "20220101", "20221231")',
        f">>> df2 = osl.{name}(df)",
    ]


def test_exports():
    check.exports({name: function(name) for name in NAMES})


# ---- what reaches the routine ---------------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_default_call(recorder, prices, name):
    out = check.default_call(recorder, prices, TABLE, name)
    assert list(out.columns) == list(prices.columns) + ["OUT"]


def test_arguments_pass_unchanged(recorder, prices):
    length = 10**12
    ostrel.skew(prices, "OPEN", length)
    ostrel.entropy(df=prices, length=length, column="HIGH", inplace=False)
    [(_, (a,), ka), (_, (b,), kb)] = recorder.calls
    assert a.name == "OPEN" and ka["length"] is length
    assert b.name == "HIGH" and list(kb) == ["length"] and kb["length"] is length


# ---- entry tests ----------------------------------------------------------------------------

@pytest.mark.parametrize(
    "name, args, kwargs, message",
    [
        ("median", (), {}, "median() takes at least 1 positional argument (0 given)"),
        ("skew", (), {"column": "CLOSE"}, "skew() takes at least 1 positional argument (0 given)"),
        ("stdev", (DF, "CLOSE", 30, False, 1), {}, "stdev() takes at most 4 positional arguments (5 given)"),
        ("mad", (DF,), {"columns": ["CLOSE"]}, "mad() got an unexpected keyword argument 'columns'"),
        ("zscore", (DF, "CLOSE"), {"column": "CLOSE"}, "zscore() got multiple values for keyword argument 'column'"),
        ("kurtosis", (DF,), {"length": 30.0}, wrong("length", "int", "float")),
        ("kurtosis", (DF,), {"length": True}, wrong("length", "int", "bool")),
        ("entropy", (DF,), {"length": None}, wrong("length", "int", "NoneType")),
        ("variance", (DF,), {"length": np.int64(30)}, wrong("length", "int", "numpy.int64")),
        ("median", (DF, None), {}, wrong("column", "str", "NoneType")),
        ("median", (DF, ["CLOSE"]), {}, wrong("column", "str", "list")),
        ("median", (DF, MyStr("CLOSE")), {}, wrong("column", "str", "MyStr")),
        # both wrong: the first parameter is named
        ("skew", (DF,), {"length": 30.0, "column": None}, wrong("column", "str", "NoneType")),
    ],
)
def test_entry_tests(recorder, name, args, kwargs, message):
    check.entry(recorder, function(name), args, kwargs, message)


def test_inplace_without_a_truth_value(recorder, prices):
    with pytest.raises(ValueError, match="ambiguous"):
        ostrel.median(prices, inplace=prices["CLOSE"])
    assert recorder.calls == []


# ---- inplace and the stored column ----------------------------------------------------------


@pytest.mark.parametrize("inplace, same", [(False, False), (None, False), (0, False), (True, True), (1, True), ("x", True)])
def test_inplace(recorder, prices, inplace, same):
    columns = list(prices.columns)
    out = ostrel.zscore(prices, inplace=inplace)
    assert (out is prices) is same
    assert list(out.columns) == columns + ["OUT"]
    assert list(prices.columns) == (columns + ["OUT"] if same else columns)
    # without inplace the routine read a copy
    [(_, (series,), _)] = recorder.calls
    assert np.shares_memory(series.to_numpy(), prices["CLOSE"].to_numpy()) is same


def test_a_second_call_replaces_the_column_where_it_stands(recorder, prices):
    out = ostrel.mad(prices)
    recorder.result = lambda args: pd.Series(2.0, index=args[0].index, name="OUT")
    again = ostrel.mad(out, inplace=True)
    assert again is out and list(out.columns) == list(prices.columns) + ["OUT"]
    assert (out["OUT"] == 2.0).all()
    # a result named like the input column replaces it where it stands
    recorder.result = lambda args: (args[0] * 0).rename("CLOSE")
    ostrel.mad(out, inplace=True)
    assert list(out.columns) == list(prices.columns) + ["OUT"] and (out["CLOSE"] == 0).all()


def test_result_aligned_on_the_frames_index(recorder, prices):
    recorder.result = lambda args: pd.Series([7.0], index=[3], name="X")
    out = ostrel.stdev(prices)
    assert out["X"].iloc[3] == 7.0 and out["X"].isna().sum() == len(prices) - 1


@pytest.mark.parametrize("inplace", [False, True])
def test_failures_store_nothing(recorder, prices, inplace):
    before = prices.copy()
    with pytest.raises(KeyError, match="OPEN_X"):
        ostrel.median(prices, "OPEN_X", inplace=inplace)
    assert recorder.calls == []
    # a result without a name, None included, fails on reading the name
    for result in (None, np.zeros(len(prices))):
        recorder.result = lambda args, result=result: result
        with pytest.raises(AttributeError, match="name"):
            ostrel.median(prices, inplace=inplace)
    pd.testing.assert_frame_equal(prices, before)


def test_a_result_named_none_is_stored_under_none(recorder, prices):
    recorder.result = lambda args: pd.Series(1.0, index=args[0].index)
    out = ostrel.kurtosis(prices)
    assert list(out.columns)[-1] is None


def test_routine_is_looked_up_before_the_column(monkeypatch, prices):
    monkeypatch.setattr(module_of("skew"), "ta", object())
    with pytest.raises(AttributeError, match="skew"):
        ostrel.skew(prices, "nope")
    monkeypatch.delattr(module_of("skew"), "ta")
    with pytest.raises(NameError, match="name 'ta' is not defined"):
        ostrel.skew(prices)


# ---- the real pandas_ta ---------------------------------------------------------------------


@pytest.mark.parametrize("name", NAMES)
def test_real_routines(prices, name):
    label = STATS[name][4]
    out = check.real_routine(prices, function(name), [label])
    expected = getattr(pandas_ta, name)(prices["CLOSE"], length=STATS[name][1])
    pd.testing.assert_series_equal(out[label], expected, check_names=False)
    assert out[label].notna().any()


@pytest.mark.parametrize("name", NAMES)
def test_real_routines_on_a_frame_shorter_than_length(prices, name):
    # the routine answers None, which has no name
    short = prices.head(5)
    with pytest.raises(AttributeError):
        function(name)(short, inplace=True)
    assert list(short.columns) == list(prices.columns)


def test_real_routine_length_fallback(prices):
    # the routine's own fall-back: a length of 0 means its default
    out = ostrel.median(prices, length=0)
    assert list(out.columns)[-1] == "MEDIAN_30"


@pytest.mark.parametrize("name", NAMES)
def test_docstring_example_runs_on_the_sample_service(market, name):
    examples = check.run_examples(function(name), name, clear_globs=False)
    assert STATS[name][4] in examples.globs["df2"].columns
