"""The function runtime: binding, entry tests, attributes, signature and call-time lookup.

Driven through the real functions of the client core, which cover the shapes that matter:
one required parameter (`call_api`), two required (`format_columns`), exact and optional tests.
"""
import datetime
import functools
import inspect
import pickle
import subprocess
import sys
import warnings
from collections import OrderedDict

import numpy as np
import pandas as pd
import pytest

import ostrel.data._core_ as core

DF = pd.DataFrame({"F1": [1]})


class Stop(Exception):
    """Raised by stand-ins to end a call once binding has succeeded."""


@pytest.fixture
def no_request(monkeypatch):
    """Bodies never reach the network here: the first thing `call_api` does is ask for credentials."""

    def get_api():
        raise Stop

    monkeypatch.setattr(core, "get_api", get_api)


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        # counting: "at least" the required count, "at most" the parameter count
        ((), {}, "format_columns() takes at least 2 positional arguments (0 given)"),
        ((DF,), {}, "format_columns() takes at least 2 positional arguments (1 given)"),
        ((DF, [], None, True, None, None, None), {}, "format_columns() takes at most 6 positional arguments (7 given)"),
        # a keyword for the first parameter does not count as a positional
        ((), {"df": DF}, "format_columns() takes at least 2 positional arguments (1 given)"),
        ((), {"column_info": []}, "format_columns() takes at least 2 positional arguments (0 given)"),
        # a missing required parameter is reported before any stray keyword
        ((DF,), {"zz": 1}, "format_columns() takes at least 2 positional arguments (1 given)"),
        ((DF,), {"df": DF}, "format_columns() takes at least 2 positional arguments (1 given)"),
        ((DF, []), {"zz": 1}, "format_columns() got an unexpected keyword argument 'zz'"),
        ((DF, []), {"df": DF}, "format_columns() got multiple values for keyword argument 'df'"),
        ((DF, []), {"column_info": []}, "format_columns() got multiple values for keyword argument 'column_info'"),
        # the first stray keyword in call order decides
        ((DF, []), {"zz": 1, "df": DF}, "format_columns() got an unexpected keyword argument 'zz'"),
        ((DF, []), {"df": DF, "zz": 1}, "format_columns() got multiple values for keyword argument 'df'"),
        ((), {}, "call_api() takes at least 1 positional argument (0 given)"),
        (("u", {}, None, None, True, None, None, None), {}, "call_api() takes at most 7 positional arguments (8 given)"),
        # binding errors come before type errors
        ((1, 2, 3), {"zz": 1}, "format_columns() got an unexpected keyword argument 'zz'"),
    ],
)
def test_binding_messages(args, kwargs, message):
    with pytest.raises(TypeError) as err:
        core.format_columns(*args, **kwargs) if message.startswith("format") else core.call_api(*args, **kwargs)
    assert str(err.value) == message


def wrong(name, expected, got):
    return f"Argument '{name}' has incorrect type (expected {expected}, got {got})"


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((1,), {}, wrong("url", "str", "int")),
        ((None,), {}, wrong("url", "str", "NoneType")),
        ((np.str_("u"),), {}, wrong("url", "str", "numpy.str_")),
        (("u", OrderedDict()), {}, wrong("payload", "dict", "collections.OrderedDict")),
        (("u",), {"payload": None}, wrong("payload", "dict", "NoneType")),
        (("u",), {"column_info": ()}, wrong("column_info", "list", "tuple")),
        # the first failing parameter in parameter order, whatever the call order
        (("u",), {"column_info": (), "payload": OrderedDict()}, wrong("payload", "dict", "collections.OrderedDict")),
        ((1, OrderedDict(), ()), {}, wrong("url", "str", "int")),
    ],
)
def test_entry_tests_refuse_before_anything_runs(no_request, args, kwargs, message):
    with pytest.raises(TypeError) as err:
        core.call_api(*args, **kwargs)
    assert str(err.value) == message


@pytest.mark.parametrize("column_info", [None, (), "x", OrderedDict()])
def test_exact_list_refuses_none_and_lookalikes(column_info):
    with pytest.raises(TypeError, match="Argument 'column_info' has incorrect type"):
        core.format_columns(DF, column_info)


def test_accepted_values_reach_the_body(no_request):
    # exact types and None for the optional table pass the entry tests; the body then runs
    for kwargs in ({}, {"payload": {"jcode": "005930"}}, {"column_info": None}, {"column_info": []}):
        with pytest.raises(Stop):
            core.call_api("/p", **kwargs)


def test_function_attributes():
    f = core.call_api
    assert (f.__name__, f.__qualname__, f.__module__) == ("call_api", "call_api", "ostrel.data._core_")
    assert f.__kwdefaults__ is None
    payload, column_info, sort_key, ascending, pre1, pre2 = f.__defaults__
    assert payload == {} and type(payload) is dict and f.__defaults__[0] is payload
    assert (column_info, sort_key, ascending, pre1, pre2) == (None, None, True, None, None)
    assert list(f.__annotations__.items()) == [
        ("url", "str"),
        ("payload", "Dict[str, str]"),
        ("column_info", "Optional[List[Tuple[str, str, Any]]]"),
        ("sort_key", "Optional[Union[str, List[str]]]"),
        ("ascending", "bool"),
        ("preprocessing_1", "Optional[Callable]"),
        ("preprocessing_2", "Optional[Callable]"),
        ("return", "pd.DataFrame"),
    ]
    assert type(core.format_columns) is type(f)
    assert inspect.isroutine(f) and callable(f)
    assert "call_api" in repr(f)


def test_doc_is_exactly_the_docstring():
    doc = core.format_columns.__doc__
    assert doc.startswith("\n") and "format_columns(" not in doc
    assert inspect.getdoc(core.format_columns).startswith("API 결과 데이터프레임")


def test_signature():
    sig = inspect.signature(core.format_columns)
    assert str(sig) == (
        "(df: 'pd.DataFrame', column_info: 'List[Tuple[str, str, Any]]', "
        "sort_key: 'Optional[Union[str, List[str]]]' = None, ascending: 'bool' = True, "
        "preprocessing_1: 'Optional[Callable]' = None, preprocessing_2: 'Optional[Callable]' = None) -> 'pd.DataFrame'"
    )
    assert {p.kind for p in sig.parameters.values()} == {inspect.Parameter.POSITIONAL_OR_KEYWORD}
    bound = sig.bind(DF, [], ascending=False)
    assert bound.arguments["ascending"] is False


def test_wrappers_pickling_and_attributes():
    cached = functools.cache(core.format_columns)
    assert cached.__name__ == "format_columns" and cached.__doc__ == core.format_columns.__doc__
    assert cached.__annotations__ == core.format_columns.__annotations__
    assert str(inspect.signature(cached)) == str(inspect.signature(core.format_columns))
    assert pickle.loads(pickle.dumps(core.call_api)) is core.call_api
    # functions carry a __dict__ like Python functions do
    core.format_columns.note = 1
    try:
        assert core.format_columns.note == 1
    finally:
        del core.format_columns.note


def test_shared_default_is_never_changed(no_request):
    default = core.call_api.__defaults__[0]
    with pytest.raises(Stop):
        core.call_api("/p")
    assert default == {} and core.call_api.__defaults__[0] is default


@pytest.mark.parametrize("f", [core.call_api, core.format_columns])
def test_defaults_without_a_float_are_one_tuple(f):
    assert f.__defaults__ is f.__defaults__


def test_messages_keep_the_defined_name(monkeypatch):
    # __name__ may be reassigned, even to text without a UTF-8 form; the messages do not follow it
    monkeypatch.setattr(core.format_columns, "__name__", "\udc80")
    with pytest.raises(TypeError) as err:
        core.format_columns()
    assert str(err.value) == "format_columns() takes at least 2 positional arguments (0 given)"
    for attr in ("__name__", "__qualname__"):
        with pytest.raises(TypeError, match=f"{attr} must be set to a string object"):
            setattr(core.format_columns, attr, None)


def test_builtins_are_the_interpreters_whatever_the_caller_runs_with():
    # format_columns turns integer dates into text with the builtin str
    scope = {
        "__builtins__": {},
        "f": core.format_columns,
        "df": pd.DataFrame({"F1": [20230102]}),
        "table": [("F1", "DATE", datetime.datetime)],
    }
    exec("out = f(df, table)", scope)
    assert scope["out"]["DATE"].tolist() == [pd.Timestamp("2023-01-02")]


def test_module_globals_are_looked_up_at_call_time(monkeypatch):
    seen = []

    def fake_format(df, **kwargs):
        seen.append(kwargs)
        return "formatted"

    class Answer:
        def json(self):
            return {"success": True, "results": [{"F1": 1}]}

    monkeypatch.setattr(core, "get_api", lambda: ("id", "key"))
    monkeypatch.setattr(core, "post", lambda url, data: Answer())
    monkeypatch.setattr(core, "format_columns", fake_format)
    assert core.call_api("/p", column_info=[]) == "formatted"
    assert seen == [dict(column_info=[], sort_key=None, ascending=True, preprocessing_1=None, preprocessing_2=None)]

    # a name missing from the module falls back to builtins, then fails like Python does
    monkeypatch.delattr(core, "format_columns")
    with pytest.raises(NameError, match="name 'format_columns' is not defined"):
        core.call_api("/p", column_info=[])


def test_exceptions_from_callees_propagate_unchanged(monkeypatch):
    original = KeyError("inner")

    def get_api():
        try:
            raise ValueError("context")
        except ValueError:
            raise original

    monkeypatch.setattr(core, "get_api", get_api)
    with pytest.raises(KeyError) as err:
        core.call_api("/p")
    assert err.value is original
    assert isinstance(err.value.__context__, ValueError)
    assert any(frame.name == "get_api" for frame in err.traceback)


@pytest.mark.parametrize(
    "credentials, message",
    [
        (("a", "b", "c"), "too many values to unpack (expected 2)"),
        (("a",), "need more than 1 value to unpack"),
        ((), "need more than 0 values to unpack"),
        (iter(["a"]), "need more than 1 value to unpack"),
    ],
)
def test_unpacking_messages(monkeypatch, credentials, message):
    monkeypatch.setattr(core, "get_api", lambda: credentials)
    with pytest.raises(ValueError) as err:
        core.call_api("/p")
    assert str(err.value) == message


def test_import_failure_reaches_the_importer_as_itself():
    code = (
        "import sys\n"
        "sys.modules['requests'] = None\n"
        "try:\n"
        "    import ostrel.data._core_\n"
        "except BaseException as e:\n"
        "    print(type(e).__name__, e.__cause__ is None, 'requests' in str(e))\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.stdout.split() == ["ModuleNotFoundError", "True", "True"], out.stderr


@pytest.fixture
def restored():
    """`call_api` with its attributes put back after the test."""
    f = core.call_api
    saved = {a: getattr(f, a) for a in ("__defaults__", "__kwdefaults__", "__annotations__")}
    yield f
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for attr, value in saved.items():
            setattr(f, attr, value)


UNUSED = "changes to cyfunction.{} will not currently affect the values used in function calls"


@pytest.mark.parametrize(
    "attr, value, expected",
    [
        ("__defaults__", (1, 2), (1, 2)),
        ("__defaults__", None, None),
        ("__kwdefaults__", {"url": "/q"}, {"url": "/q"}),
        ("__kwdefaults__", None, None),
    ],
)
def test_defaults_take_new_values_that_calls_ignore(restored, monkeypatch, attr, value, expected):
    f = restored
    sent = []

    def post(url, data):
        sent.append(data)
        raise Stop

    monkeypatch.setattr(core, "get_api", lambda: ("id", "key"))
    monkeypatch.setattr(core, "post", post)
    signature = str(inspect.signature(f))
    with pytest.warns(RuntimeWarning) as caught:
        setattr(f, attr, value)
    assert [str(w.message) for w in caught] == [UNUSED.format(attr)]
    assert getattr(f, attr) == expected
    # calls, and the signature that describes them, keep the declared defaults
    assert str(inspect.signature(f)) == signature
    with pytest.raises(Stop):
        f("/p")
    assert sent == [{"cust_id": "id", "auth_key": "key"}]  # the declared empty payload


@pytest.mark.parametrize("attr", ["__defaults__", "__kwdefaults__"])
def test_deleting_defaults_leaves_none(restored, attr):
    with pytest.warns(RuntimeWarning):
        delattr(restored, attr)
    assert getattr(restored, attr) is None


def test_a_warning_made_an_error_refuses_the_change(restored):
    before = restored.__defaults__
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning):
            restored.__defaults__ = ()
    assert restored.__defaults__ is before


def test_annotations_take_a_dict(restored):
    f = restored
    f.__annotations__ = {"url": int}
    assert f.__annotations__ == {"url": int}
    for reset in (lambda: setattr(f, "__annotations__", None), lambda: delattr(f, "__annotations__")):
        reset()
        assert f.__annotations__ == {} and f.__annotations__ is f.__annotations__


@pytest.mark.parametrize(
    "attr, value, message",
    [
        ("__defaults__", [1], "__defaults__ must be set to a tuple object"),
        ("__defaults__", {}, "__defaults__ must be set to a tuple object"),
        ("__kwdefaults__", (), "__kwdefaults__ must be set to a dict object"),
        ("__kwdefaults__", 1, "__kwdefaults__ must be set to a dict object"),
        ("__annotations__", [], "__annotations__ must be set to a dict object"),
        ("__annotations__", "x", "__annotations__ must be set to a dict object"),
    ],
)
def test_attributes_of_the_wrong_type(restored, attr, value, message):
    before = getattr(restored, attr)
    with pytest.raises(TypeError) as err:
        setattr(restored, attr, value)
    assert str(err.value) == message
    assert getattr(restored, attr) == before


def test_attributes_after_the_garbage_collector_cleared_the_function():
    # A function reachable only from garbage can be read or called after its clear slot ran;
    # the slot is called directly here, in a child process.
    code = (
        "import ctypes, inspect\n"
        "import ostrel.data._core_ as core\n"
        "f = core.call_api\n"
        "get_slot = ctypes.pythonapi.PyType_GetSlot\n"
        "get_slot.restype, get_slot.argtypes = ctypes.c_void_p, [ctypes.py_object, ctypes.c_int]\n"
        "clear = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(get_slot(type(f), 51))\n"
        "assert clear(f) == 0\n"
        "print(f.__defaults__, f.__kwdefaults__, f.__annotations__, f.__globals__, f.__module__, f.__doc__)\n"
        "print(f.__name__, inspect.signature(f))\n"
        "f.__doc__ = 'd'; f.__module__ = 'm'\n"
        "print(f.__doc__, f.__module__)\n"
        "try:\n"
        "    f('/p')\n"
        "except RuntimeError as e:\n"
        "    print(e)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [
        "None None {} None None None",
        "call_api (url: 'str', payload: 'Dict[str, str]', column_info: 'Optional[List[Tuple[str, str, Any]]]', "
        "sort_key: 'Optional[Union[str, List[str]]]', ascending: 'bool', preprocessing_1: 'Optional[Callable]', "
        "preprocessing_2: 'Optional[Callable]') -> 'pd.DataFrame'",
        "d m",
        "call_api() was cleared by the garbage collector",
    ]


def test_a_cycle_through_rebound_globals_ends_at_the_recursion_limit(monkeypatch):
    # quote_stock looks up get_stock_market and calls it with the symbol: rebound to quote_stock
    # itself, the calls never pass through a Python frame.
    from ostrel.data.stock import inday

    monkeypatch.setattr(inday, "get_stock_market", inday.quote_stock)
    with pytest.raises(RecursionError, match="maximum recursion depth exceeded while calling a Python object"):
        inday.quote_stock("005930")


# Cycles of package functions that never pass through a Python frame: a global rebound to the
# function that looks it up, and an indicator whose routine is the indicator itself, fed a "frame"
# whose input column is the frame again.
NATIVE_CYCLES = {
    "rebound global": (
        "from ostrel.data.stock import inday\n"
        "inday.get_stock_market = inday.quote_stock\n"
        "def cycle():\n"
        "    inday.quote_stock('005930')\n"
    ),
    "indicator routine": (
        "sys.modules[osl.sma.__module__].ta = types.SimpleNamespace(sma=osl.sma)\n"
        "frame = {}\n"
        "frame['CLOSE'] = frame\n"
        "def cycle():\n"
        "    osl.sma(frame)\n"
    ),
}


@pytest.mark.parametrize("stack_size", [0, 256 << 10, 64 << 20], ids=["default stack", "256 KiB", "64 MiB"])
@pytest.mark.parametrize("cycle", NATIVE_CYCLES.values(), ids=NATIVE_CYCLES.keys())
def test_a_native_cycle_in_a_thread_ends_in_recursion_error(cycle, stack_size):
    # However the interpreter counts C recursion and however small the thread's stack, the cycle
    # ends in the interpreter's RecursionError, as often as it is entered, and an ordinary call on
    # the same thread still runs. In a child process: an overflow would end the interpreter.
    code = (
        "import sys, threading, types\n"
        "import pandas as pd\n"
        "import ostrel as osl\n"
        + cycle
        + "def run():\n"
        "    df = pd.DataFrame({'A': [1.0, 3.0], 'B': [2.0, 2.0]})\n"
        "    print(osl.cross(df, 'A', 'B')['CROSS_UP'].tolist())\n"
        "    for _ in range(2):\n"
        "        try:\n"
        "            cycle()\n"
        "        except RecursionError as e:\n"
        "            print(type(e).__name__, e)\n"
        "    print(osl.cross(df, 'A', 'B')['CROSS_UP'].tolist())\n"
        f"threading.stack_size({stack_size})\n"
        "thread = threading.Thread(target=run)\n"
        "thread.start()\n"
        "thread.join()\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr[-2000:]
    assert out.stdout.splitlines() == [
        "[False, True]",
        "RecursionError maximum recursion depth exceeded while calling a Python object",
        "RecursionError maximum recursion depth exceeded while calling a Python object",
        "[False, True]",
    ]
