"""The machinery every indicator test file shares.

A `Table` describes a group of wrapper functions (module, parameters between df and inplace,
routine keywords); a `Recorder` stands in for `ta` and records exactly what reaches a routine;
the functions below hold the assertions that are the same for every group (a group file
calls them as `check.entry(...)`, `check.exports(...)`, ...), so a group file keeps only its
table, its special cases and its real-routine results.
"""
import doctest
import importlib
import inspect
import typing

import numpy as np
import pandas as pd
import pandas_ta
import pytest

import ostrel
import ostrel.analysis.stock.ta as ta_package

PREFIX = "ostrel.analysis.stock.ta."
RETURN_LINE = "    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임"

DF = pd.DataFrame({"CLOSE": [1.0]})


class MyList(list):
    pass


class MyStr(str):
    pass


def wrong(name, expected, got):
    return f"Argument '{name}' has incorrect type (expected {expected}, got {got})"


@pytest.fixture
def prices():
    """A small daily price frame: whole-number prices, as the service gives them."""
    close = np.array([100, 102, 101, 105, 107, 106, 110, 108, 111, 115] * 4, dtype="int64")
    return pd.DataFrame(
        {
            "DATE": pd.date_range("2023-01-02", periods=len(close), freq="B"),
            "OPEN": close - 1,
            "HIGH": close + 2,
            "LOW": close - 2,
            "CLOSE": close,
            "VOLUME": np.arange(len(close), dtype="int64") * 10 + 1000,
        }
    )


class Recorder:
    """Stands in for pandas_ta: records every routine call and answers with `result(args)`."""

    def __init__(self, result=None):
        self.calls = []
        self.result = result or (lambda args: pd.Series(1.0, index=args[0].index, name="OUT") if args else None)

    def __getattr__(self, routine):
        def call(*args, **kwargs):
            self.calls.append((routine, args, kwargs))
            return self.result(args)

        return call


class Table:
    """name: module below `prefix`, or (module, [(parameter, annotation, default)] between df and
    inplace, routine keywords in call order, ...); a keyword is its parameter's name or a
    (keyword, parameter) pair where the routine reads it under another name."""

    def __init__(self, entries, prefix=PREFIX):
        self.entries = entries
        self.prefix = prefix
        self.names = list(entries)

    def module_name(self, name):
        entry = self.entries[name]
        return self.prefix + (entry if isinstance(entry, str) else entry[0])

    def module_of(self, name):
        return importlib.import_module(self.module_name(name))

    def function(self, name):
        return getattr(self.module_of(name), name)

    def params(self, name):
        return self.entries[name][1]

    def defaults(self, name):
        return {p: d for p, _, d in self.params(name)}

    def keywords(self, name):
        """The routine keywords as (keyword, parameter) pairs."""
        return [(k, k) if isinstance(k, str) else tuple(k) for k in self.entries[name][2]]

    def inputs_of(self, name):
        """The input column names of a default call."""
        d = self.defaults(name)
        return d["columns"] if "columns" in d else [d["column"]]

    def recorder_fixture(self, names=None):
        """A `recorder` fixture installing one Recorder as `ta` of every module of the table
        (or of `names`)."""

        @pytest.fixture(name="recorder")
        def recorder(monkeypatch):
            rec = Recorder()
            for name in self.names if names is None else names:
                monkeypatch.setattr(self.module_of(name), "ta", rec)
            return rec

        return recorder


# ---- module frame and function object ------------------------------------------------------


def public_names(module):
    return [k for k in vars(module) if not k.startswith("__") or k == "__all__"]


def module_frame(module, name, doc, typing_names=(), imports=("pd", "ta"), has_all=True):
    """The module holds its docstring, `__all__` (where it has one), its imports (the typing
    names first) and the function, in that order."""
    assert module.__doc__ == doc
    assert public_names(module) == ["__all__"] * has_all + [*typing_names, *imports, name]
    if has_all:
        assert module.__all__ == [name]
    assert module.pd is pd
    if "ta" in imports:
        assert module.ta is pandas_ta
    for t in typing_names:
        assert getattr(module, t) is getattr(typing, t)


def function_object(table, name):
    f = table.function(name)
    params = table.params(name)
    assert (f.__name__, f.__qualname__, f.__module__) == (name, name, table.module_name(name))
    assert f.__kwdefaults__ is None
    expected = tuple(d for _, _, d in params) + (False,)
    # types too: a float default is no int, a bool no int
    assert f.__defaults__ == expected and list(map(type, f.__defaults__)) == list(map(type, expected))
    assert list(f.__annotations__.items()) == (
        [("df", "pd.DataFrame")] + [(p, a) for p, a, _ in params] + [("inplace", "bool"), ("return", "pd.DataFrame")]
    )
    sig = inspect.signature(f)
    assert list(sig.parameters) == ["df"] + [p for p, _, _ in params] + ["inplace"]
    assert {p.kind for p in sig.parameters.values()} == {inspect.Parameter.POSITIONAL_OR_KEYWORD}
    assert sig.parameters["df"].default is inspect.Parameter.empty
    assert sig.return_annotation == "pd.DataFrame"
    # the default list is one object, handed out by every read
    if "columns" in table.defaults(name):
        assert f.__defaults__[0] is f.__defaults__[0] is sig.parameters["columns"].default
    return f


def param_lines(doc):
    return [line.strip() for line in doc.splitlines() if line.strip().startswith(":param")]


def docstring_frame(doc, entries):
    """The docstring's frame: its indentation, one `:param` entry per (annotation, parameter) of
    `entries` between df and inplace, the inplace default and the return line."""
    assert doc.startswith("\n    ") and doc.endswith("\n    ")
    lines = doc.splitlines()
    expected = [("pd.DataFrame", "df"), *entries, ("bool", "inplace")]
    found = param_lines(doc)
    assert [line.split(":")[1] for line in found] == [f"param {a} {p}" for a, p in expected]
    assert found[-1].startswith(":param bool inplace:") and "디폴트는 False." in doc
    assert RETURN_LINE in lines
    return lines


def exports(functions):
    """Each function is exported under its name by the package, by `ostrel.analysis.stock.ta`
    and by its star import; answers the star import's names."""
    star = {}
    exec("from ostrel.analysis.stock.ta import *", star)
    for name, f in functions.items():
        assert getattr(ostrel, name) is f
        assert star[name] is f is getattr(ta_package, name)
    return star


# ---- what reaches the routine ---------------------------------------------------------------


def default_call(recorder, prices, table, name):
    """A default call hands the routine the input series and, under their keywords, the very
    default objects stored (a float default as an equal float); answers the call's result."""
    f = table.function(name)
    out = f(prices)
    [(routine, args, kwargs)] = recorder.calls
    assert routine == name
    assert [a.name for a in args] == table.inputs_of(name)
    for a in args:
        pd.testing.assert_series_equal(a, prices[a.name])
    keywords = table.keywords(name)
    assert list(kwargs) == [k for k, _ in keywords]
    position = list(inspect.signature(f).parameters)
    for k, p in keywords:
        d = table.defaults(name)[p]
        stored = f.__defaults__[position.index(p) - 1]
        assert kwargs[k] == d == stored and type(kwargs[k]) is type(d)
        if type(d) is not float:  # a float default is held as a number, not an object
            assert kwargs[k] is stored
    return out


def passed_as_given(recorder, prices, f, given):
    """Each keyword of `given` reaches the routine as the very object given; answers what
    reached it."""
    f(prices, **given)
    [(_, _, kwargs)] = recorder.calls
    assert all(kwargs[k] is v for k, v in given.items())
    return kwargs


def float_passed(recorder, prices, f, param, given, passed=None):
    """A float parameter reaches the routine as a new float."""
    f(prices, **{param: given})
    [(_, _, kwargs)] = recorder.calls
    assert type(kwargs[param]) is float and kwargs[param] == (float(given) if passed is None else passed)


def columns_pass(recorder, prices, f, columns):
    f(prices, columns)
    [(_, args, _)] = recorder.calls
    assert [a.name for a in args] == columns


# ---- entry tests, inplace and the result ----------------------------------------------------


def entry(recorder, f, args, kwargs, message, error=TypeError):
    """The call fails with exactly this error and message, before the routine."""
    with pytest.raises(error) as err:
        f(*args, **kwargs)
    assert type(err.value) is error and str(err.value) == message
    assert recorder.calls == []


def callers_frame_never_changes(recorder, prices, f, inplace, copied):
    """Answers the routine's input series."""
    before = prices.copy()
    out = f(prices, inplace=inplace)
    assert out is not prices
    assert list(out.columns) == list(prices.columns) + ["OUT"]
    pd.testing.assert_frame_equal(prices, before)
    # a true inplace only spares the copy: the routine then reads the caller's own columns
    [(_, args, _)] = recorder.calls
    for series in args:
        assert np.shares_memory(series.to_numpy(), prices[series.name].to_numpy()) is not copied
    return args


def missing_column(recorder, prices, call, label):
    before = prices.copy()
    with pytest.raises(KeyError, match=label):
        call()
    assert recorder.calls == []
    pd.testing.assert_frame_equal(prices, before)


def none_result(recorder, prices, f):
    recorder.result = lambda args: None
    out = f(prices)
    assert out is not prices
    pd.testing.assert_frame_equal(out, prices)


def real_routine(frame, call, added):
    """The real routine's result columns follow the frame's own; the frame stays as it was.
    Answers the result."""
    before = frame.copy()
    out = call(frame)
    assert list(out.columns) == list(frame.columns) + added
    assert out.index.equals(frame.index)
    pd.testing.assert_frame_equal(frame, before)
    return out


def run_examples(f, name, checker=None, optionflags=0, clear_globs=True):
    """Runs the docstring's examples; answers them (their globals kept with `clear_globs=False`)."""
    examples = doctest.DocTestParser().get_doctest(f.__doc__, {}, name, None, 0)
    runner = doctest.DocTestRunner(checker=checker, optionflags=optionflags)
    runner.run(examples, clear_globs=clear_globs)
    assert runner.summarize(verbose=False).failed == 0
    return examples
