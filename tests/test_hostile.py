"""Hostile calls: every function of every extension module, called as a careless or malicious
caller would, in a child process.

The child walks the package, so a module is covered the day it lands. Each seeded call mixes
plausible arguments with wrong kinds, missing and extra arguments, odd frames, module globals
rebound for the call and reassigned function attributes. Ordinary Python exceptions are the
expected outcome; a crash, a SystemError or an exception made by the binding layer fails.

The requests never leave the process: the client core's `post` is a stand-in that serves the
local test service's sample market in-process (or an odd answer), and every socket connection
is refused.

A longer run, outside the suite:

    python tests/test_hostile.py --calls 100000 --seed 7
"""
import argparse
import datetime
import gc
import importlib
import importlib.machinery
import inspect
import json
import logging
import math
import os
import pickle
import random
import re
import socket
import subprocess
import sys
import time
import warnings
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
SEED = 16
CALLS = 3000
SECONDS = 45  # modules that land later may be slower; the suite's run stops here whatever the count
DELETE = object()  # in a table of new values: delete the name or attribute instead


def test_hostile_calls(tmp_path):
    report = tmp_path / "report.json"
    last = tmp_path / "last_call.txt"
    env = dict(os.environ)
    # Python's debug allocator catches writes past an object and reads of freed ones; a run
    # under ASan sets its own allocator.
    env.setdefault("PYTHONMALLOC", "debug")
    env["PYTHONPATH"] = os.pathsep.join([str(ROOT)] + [p for p in [env.get("PYTHONPATH")] if p])
    proc = subprocess.run(
        [sys.executable, str(Path(__file__).resolve()), "--calls", str(CALLS), "--seed", str(SEED),
         "--seconds", str(SECONDS), "--report", str(report), "--last", str(last)],
        cwd=tmp_path, env=env, capture_output=True, text=True, timeout=110,
    )
    where = last.read_text(encoding="utf-8") if last.exists() else "(before the first call)"
    assert proc.returncode == 0, f"child ended with {proc.returncode} during {where}\n{proc.stderr[-4000:]}"
    result = json.loads(report.read_text(encoding="utf-8"))
    assert result["failures"] == [], "\n\n".join(result["failures"][:20])
    assert result["calls"] >= min(CALLS, 500)
    # the walk found the modules as they stand today, and so every function of theirs
    found = set(result["functions"])
    for name in ("ostrel.data._core_.call_api", "ostrel.data.stock.daily.daily_stock",
                 "ostrel.data.stock.inday._inday_index", "ostrel.data.ficc.symbol.symbol_fx",
                 "ostrel.analysis.stock.backtest.splitmerge.handle_stock_merge",
                 "ostrel.analysis.stock.backtest.log.get_logger"):
        assert name in found


# ---- the child ---------------------------------------------------------------------------------

BINDING_TEXT = re.compile(
    r"nanobind|std::|bad_cast|incompatible function arguments|unknown C\+\+ exception|returned no object")


def binding_fault(e):
    """True for an exception that no Python code would have raised at this point."""
    if isinstance(e, SystemError):
        return True
    try:
        text = str(e)
    except Exception:
        text = ""
    if BINDING_TEXT.search(text):
        return True
    # The runtime turns a stray C++ exception into a RuntimeError raised straight from native
    # code: no Python frame below the call. No function of the package raises one itself.
    return type(e) is RuntimeError and e.__traceback__ is not None and e.__traceback__.tb_next is None


def describe(v, depth=0):
    """A short, safe description of an argument (hostile objects have hostile reprs)."""
    t = type(v)
    if v is None or t in (bool, int, float):
        text = repr(v)
        return text if len(text) < 40 else text[:37] + "..."
    if t is str:
        return repr(v[:30])
    if t in (list, tuple) and depth < 2:
        inner = ", ".join(describe(x, depth + 1) for x in list(v)[:4])
        return f"{t.__name__}[{len(v)}]({inner})"
    if t is dict and depth < 2:
        inner = ", ".join(f"{describe(k, 2)}: {describe(x, depth + 1)}" for k, x in list(v.items())[:4])
        return f"dict{{{inner}}}"
    if repr(t) == "<class 'ostrel.function'>":
        return f"<function {str.__str__(v.__qualname__)}>"
    module = t.__module__ if isinstance(t.__module__, str) else ""
    shape = getattr(v, "shape", None) if module.startswith(("pandas", "numpy")) else None
    return f"{module}.{t.__qualname__}{list(shape) if shape is not None else ''}"


class Raiser:
    """Fails at every protocol a native body might try on it."""

    def __repr__(self):
        return "Raiser()"

    def __getattr__(self, name):
        raise ValueError(f"Raiser.{name}")

    def _fail(self, *args, **kwargs):
        raise ValueError("Raiser")

    __eq__ = __lt__ = __le__ = __gt__ = __ge__ = __ne__ = _fail
    __hash__ = __bool__ = __len__ = __iter__ = __getitem__ = __setitem__ = __contains__ = _fail
    __float__ = __index__ = __int__ = __str__ = __call__ = __add__ = __radd__ = __floordiv__ = _fail


class Liar:
    """Answers every protocol with something of the wrong kind."""

    def __repr__(self):
        return "Liar()"

    def __len__(self):
        return 3

    def __iter__(self):
        return iter([1, "x", None])

    def __getitem__(self, key):
        return self

    def __eq__(self, other):
        import numpy as np
        return np.array([True, False])  # a truth value that is ambiguous

    __hash__ = object.__hash__

    def __bool__(self):
        return 2  # not a bool

    def __float__(self):
        return "1.0"

    def __index__(self):
        return 2 ** 80

    def __call__(self, *args, **kwargs):
        return self


class Huge:
    """Claims the largest length there is and holds three items."""

    def __repr__(self):
        return "Huge()"

    def __len__(self):
        return sys.maxsize

    def __iter__(self):
        return iter([1, 2, 3])

    def __getitem__(self, key):
        return self

    def astype(self, dtype):
        return self

    def tolist(self):
        return self


class Str(str):
    def __eq__(self, other):
        raise ValueError("Str.__eq__")

    __hash__ = str.__hash__


class Int(int):
    pass


class Dict(dict):
    pass


class List(list):
    pass


class Tuple(tuple):
    pass


class Shrinker:
    """A column-table entry that empties the list holding it once it is unpacked."""

    def __init__(self, holder):
        self.holder = holder

    def __repr__(self):
        return "Shrinker()"

    def __iter__(self):
        self.holder.clear()
        gc.collect()
        return iter(("F1", "X", "string"))


def shrinking_table():
    table = []
    table.extend([Shrinker(table), ("F2", "Y", "string"), ("F3", "Z", "string")])
    return table


class Harness:
    def __init__(self, rng, last_path):
        import numpy as np
        import pandas as pd

        self.rng = rng
        self.np, self.pd = np, pd
        self.last = open(last_path, "w", encoding="utf-8") if last_path else None
        self.failures = []
        self.calls = 0
        self.outcomes = {}  # (function, outcome) -> count, for --stats

    # ---- set-up ----------------------------------------------------------------------------

    def cut_network(self):
        def refused(*args, **kwargs):
            raise OSError("no network in the hostile-call run")

        socket.socket.connect = refused
        socket.socket.connect_ex = refused
        socket.create_connection = refused
        socket.getaddrinfo = refused

    def serve_in_process(self):
        """The client core's `post` answers from the sample market, with no socket."""
        from urllib.parse import urlsplit

        from tests.service import endpoints
        from tests.service.sample import get_sample
        from tests.service.server import RecordedRequest

        handlers, sample, rng = endpoints.load(), get_sample(), self.rng

        class Response:
            def __init__(self, body):
                self.body = body

            def json(self):
                if isinstance(self.body, BaseException):
                    raise self.body
                return self.body

        def post(url, data=None, **kwargs):
            roll = rng.random()
            if roll < 0.04:
                return Response(rng.choice([None, [], "x", {"success": True}, {"results": []},
                                            {"success": Raiser(), "results": []},
                                            {"success": True, "results": [{"F1": 1}, {"F2": "x"}]},
                                            {"success": True, "results": Liar()},
                                            ValueError("not JSON")]))
            path = urlsplit(str(url)).path
            handler = handlers.get(path)
            if handler is None:
                return Response({"success": False, "message": f"존재하지 않는 API: {path}"})
            fields = [(str(k), str(v)) for k, v in dict(data or {}).items()]
            request = RecordedRequest("POST", path, "", "application/x-www-form-urlencoded", {}, b"", fields)
            try:
                rows = handler(request, sample)
            except endpoints.ServiceError as exc:
                return Response({"success": False, "message": str(exc)})
            return Response(json.loads(json.dumps({"success": True, "message": "", "results": rows},
                                                  ensure_ascii=False)))

        import ostrel.data._core_ as core
        core.post = post

    def discover(self):
        """Every function object of every extension module, found by walking the package."""
        import pkgutil

        import ostrel

        found = []
        for info in pkgutil.walk_packages(ostrel.__path__, "ostrel.", onerror=self.import_failed):
            try:
                module = importlib.import_module(info.name)
            except Exception as e:
                self.import_failed(info.name, e)
                continue
            if not isinstance(getattr(module, "__loader__", None), importlib.machinery.ExtensionFileLoader):
                continue
            for value in list(vars(module).values()):
                for f in (value, getattr(value, "__wrapped__", None)):
                    if repr(type(f)) == "<class 'ostrel.function'>" and f.__module__ == info.name:
                        if all(f is not g for _, g, _ in found):
                            found.append((module, f, f"{info.name}.{f.__name__}"))
        return found

    def import_failed(self, name, e=None):
        self.failures.append(f"import {name}: {e!r}")

    def make_pools(self):
        np, pd = self.np, self.pd
        from ostrel.analysis.stock.backtest.const import EMPTY_DF_POSITION, EMPTY_DF_RESULT
        from ostrel.data.stock.daily import daily_stock

        prices = daily_stock("005930", "20230102", "20230331")
        days = pd.to_datetime(["2023-01-02", "2023-01-03", "2023-01-04"])
        lots = pd.DataFrame({"DATE": days, "SYMBOL": ["005930"] * 3, "QTY": [10, 20, 30],
                             "TRADE_PRICE": [100, 200, 300], "HIST_VALUE": [1000, 4000, 9000],
                             "FEE": [1, 2, 3], "NOT_DELETE": True})
        S = pd.Series
        self.frames = [
            lambda: prices.copy(), lambda: prices.head(1).copy(), lambda: prices.head(0).copy(),
            lambda: prices.iloc[::-1].copy(), lambda: prices.astype(object),
            lambda: prices.assign(CLOSE=np.nan), lambda: prices.assign(CLOSE="x"),
            lambda: prices.rename(columns={"HIGH": "CLOSE"}),  # two CLOSE columns
            lambda: prices.set_axis(pd.MultiIndex.from_product([["A"], prices.columns]), axis=1),
            lambda: lots.copy(), lambda: lots.iloc[[2, 0]].copy(), lambda: EMPTY_DF_POSITION.copy(),
            lambda: EMPTY_DF_RESULT.copy(), lambda: pd.DataFrame(),
            lambda: lots.assign(QTY=[2 ** 62, 2 ** 62, 1]), lambda: lots.assign(QTY=[1.5, np.nan, 3]),
            lambda: lots.assign(FEE=["a", None, 3]), lambda: lots.assign(QTY=-lots["QTY"]),
            lambda: {"QTY": S([1] * 4), "FEE": S([5]), "TRADE_PRICE": S([100] * 4), "DATE": S([0] * 4),
                     "SYMBOL": S(["A"] * 4)},
            lambda: {"QTY": S([9] * 5), "FEE": S([1] * 5), "TRADE_PRICE": S([7]), "DATE": S([0]),
                     "SYMBOL": S(["A"])},
            lambda: {"QTY": [1, 2], "FEE": Liar(), "TRADE_PRICE": Raiser()},
            lambda: prices["CLOSE"].copy(), lambda: prices.to_numpy(), lambda: prices.to_dict("records"),
        ]
        self.scalars = [
            None, True, False, 0, 1, -1, 7, 2 ** 31, 2 ** 63 - 1, 2 ** 63, -2 ** 63 - 1, 2 ** 100,
            0.0, -0.0, 1.5, math.nan, math.inf, -math.inf, 1e308, "", "x", "CLOSE", "005930", "유가증권",
            "코스닥", "10S", "1M", "last", "open", "20230102", "2023-13-45", "\udc80", "가" * 300, b"x",
            bytearray(b"x"), [], ["CLOSE"], ["HIGH", "LOW", "CLOSE"], [1], [None], [["CLOSE"]], {}, {"a": 1},
            {"jcode": "005930"}, (), (1, 2, 3), [("F1", "X", "string")], [("F1", "X", int), ("", "Y", float)],
            [("F1",)], [("DATE", "DATE", datetime.datetime)], [("F1", "TIME", datetime.time)],
            datetime.date(2023, 1, 2), datetime.datetime(2023, 1, 2, 9, 0), pd.Timestamp("2023-01-02"),
            pd.NaT, np.int64(5), np.float64("nan"), np.bool_(True), np.array([1, 2]), object(), int, float,
            str, datetime.datetime, np.int64, logging.getLogger("hostile"),
        ]
        self.makers = [
            Raiser, Liar, Huge, lambda: {"QTY": Huge(), "FEE": Huge(), "TRADE_PRICE": Huge()}, lambda: Str("CLOSE"), lambda: Int(5), lambda: Dict(a=1), lambda: List(["CLOSE"]),
            lambda: Tuple((1,)), shrinking_table, lambda: (x for x in range(3)),
            lambda: (lambda *a, **k: None), lambda: (lambda *a, **k: 1 / 0), lambda: (lambda df: df.iloc[0:0]),
            lambda: (lambda df: df.drop(columns=df.columns, inplace=True)),
            lambda: (lambda df: df.__setitem__("DATE", None)),
        ]
        name_pools = {
            "url": ["/stock/m001/hist_info", "/stock/m003/hist_info", "/stock/m001/code_info",
                    "/stock/m002/inday_info", "/stock/m001/hoga_info", "/bond/m026/code_info", "/nope", ""],
            "symbol": ["005930", "247540", "035420", "1", "999999"],
            "market": ["유가증권", "코스닥", "x"],
            "start_date": ["20230102", "2023-01-02", None, datetime.date(2023, 2, 1), "20240101"],
            "end_date": ["20230331", "2023-03-31", None, datetime.date(2023, 1, 2)],
            "date": [None, "20230102", datetime.date.today(), pd.Timestamp("2023-01-03")],
            "interval": ["10S", "1M", "5M"],
            "count": [1, 10, 0, -1],
            "loc": ["last", "open", "middle"],
            "order": ["ASC", "DESC", 10, 0, -10],
            "columns": [["CLOSE"], ["HIGH", "LOW", "CLOSE"], ["OPEN", "HIGH", "LOW", "CLOSE"], ["HIGH", "LOW"],
                        ["CLOSE", "CLOSE"], ["HIGH", "LOW", "CLOSE"], [], ["NOPE"]],
            "column": ["CLOSE", "HIGH", "NOPE"],
            "inplace": [False, True],
            "ratio": [1, 2, 5, 15, 0, -3],
            "payload": [{}, {"jcode": "005930", "sdate": "20230102", "edate": "20230131"}],
            "column_info": [None, [("F12506", "DATE", datetime.datetime), ("F15001", "CLOSE", np.int64)]],
            "logname": [None, "hostile"], "logpath": [None, "hostile.log"], "loglevel": [None, 10, 50],
            "out_column": [None, "X"],
        }
        self.by_name = name_pools
        self.by_annotation = {
            "int": [0, 1, 2, 3, 10, 26, -1], "Optional[int]": [None, 1, 10],
            "float": [0.0, 0.5, 2.0, -1.0, 3], "Optional[float]": [None, 0.5, 2.0],
            "str": ["CLOSE", "x", "005930"], "Optional[str]": [None, "X"], "bool": [True, False],
        }

    # ---- values ----------------------------------------------------------------------------

    def hostile(self):
        roll = self.rng.random()
        if roll < 0.3:
            return self.rng.choice(self.frames)()
        if roll < 0.8:
            return self.rng.choice(self.scalars)
        return self.rng.choice(self.makers)()

    def plausible(self, p):
        if p.name in self.by_name:
            return self.rng.choice(self.by_name[p.name])
        if p.name.startswith("df"):
            return self.rng.choice(self.frames[:12])()
        pool = self.by_annotation.get(p.annotation if isinstance(p.annotation, str) else "")
        return self.rng.choice(pool) if pool else self.hostile()

    def value(self, p):
        roll = self.rng.random()
        if roll < 0.2 and p.default is not inspect.Parameter.empty:
            return p.default
        if roll < 0.9:
            return self.plausible(p)
        return self.hostile()

    def arguments(self, params):
        """Positional and keyword arguments of one call, in one of several shapes."""
        rng = self.rng
        values = [self.value(p) for p in params]
        required = sum(p.default is inspect.Parameter.empty for p in params)
        shape = rng.random()
        if shape < 0.55:  # positionals, any number from the required count up
            n = rng.randint(required, len(params))
            return values[:n], {}
        if shape < 0.8:  # required positionally, a random choice of the others by keyword
            kwargs = {p.name: v for p, v in zip(params[required:], values[required:]) if rng.random() < 0.5}
            return values[:required], kwargs
        if shape < 0.88:  # all by keyword, in a shuffled order
            items = [(p.name, v) for p, v in zip(params, values)]
            rng.shuffle(items)
            return [], dict(items)
        if shape < 0.91:  # too few
            return values[:rng.randint(0, max(required - 1, 0))], {}
        if shape < 0.94:  # too many
            return values + [self.hostile() for _ in range(rng.randint(1, 3))], {}
        if shape < 0.97:  # an unknown keyword
            return values[:required], {rng.choice(["zz", "df_", "self", "__dict__", "가"]): self.hostile()}
        # a parameter given twice
        if not params:
            return [1], {"x": 1}
        k = rng.randrange(len(params))
        return values[:max(k + 1, required)], {params[k].name: values[k]}

    # ---- the operations --------------------------------------------------------------------

    def attempt(self, what, operation, key=None):
        if self.last:
            self.last.seek(0)
            self.last.write(what)
            self.last.truncate()
            self.last.flush()
        outcome = "returned"
        try:
            operation()
        except Exception as e:
            outcome = type(e).__name__
            if binding_fault(e):
                self.failures.append(f"{what}\n  -> {type(e).__module__}.{type(e).__qualname__}: {str(e)[:300]}")
        if key:
            self.outcomes[key, outcome] = self.outcomes.get((key, outcome), 0) + 1

    def call(self, module, f, name):
        rng = self.rng
        params = list(inspect.signature(f).parameters.values())
        args, kwargs = self.arguments(params)
        text = ", ".join([describe(a) for a in args] + [f"{k}={describe(v)}" for k, v in kwargs.items()])
        what = f"{name}({text})"

        rebound = None
        if rng.random() < 0.2:
            names = [n for n in vars(module) if not n.startswith("__") or n == "__builtins__"]
            # mostly a name the bodies call, rebound to a function of the package: a cycle of
            # native calls that no Python frame counts
            called = [n for n in names if callable(vars(module)[n]) and not isinstance(vars(module)[n], type)]
            if names:
                rebound = rng.choice(called if called and rng.random() < 0.6 else names)
                roll = rng.random()
                if roll < 0.25:
                    replacement = f
                elif roll < 0.45:
                    replacement = rng.choice([g for m, g, _ in self.found if m is module] or [f])
                else:
                    replacement = rng.choice([None, 1, "x", Raiser(), Liar(), {}, lambda *a, **k: None, DELETE,
                                              rng.choice(self.found)[1]])
                what = f"{what}  with {rebound} = {describe(replacement)}"
        saved = vars(module).get(rebound) if rebound else None
        try:
            if rebound:
                if replacement is DELETE:
                    vars(module).pop(rebound, None)
                else:
                    vars(module)[rebound] = replacement
            self.attempt(what, lambda: f(*args, **kwargs), key=name)
        finally:
            if rebound:
                vars(module)[rebound] = saved
        self.calls += 1

    def attributes(self, module, f, name):
        """Reassign, delete and read the function's attributes, then call it once, then restore."""
        rng = self.rng
        original = {a: getattr(f, a) for a in ("__name__", "__qualname__", "__doc__", "__module__",
                                                 "__defaults__", "__kwdefaults__", "__annotations__")}
        changes = {
            "__defaults__": [(), None, (1, 2, 3), Tuple((None,)), [1], 1, DELETE],
            "__kwdefaults__": [{}, None, {"x": 1}, Dict(), [], DELETE],
            "__annotations__": [{}, None, {"x": 1}, Dict(), 1, DELETE],
            "__name__": ["x", Str("y"), 1, None, DELETE],
            "__qualname__": ["x.y", Str("y"), b"x", DELETE],
            "__doc__": [None, "", 1, Raiser(), DELETE],
            "__module__": [None, "elsewhere", 1, DELETE],
            "__dict__": [{}, {"a": 1}, 1, None],
        }
        for _ in range(rng.randint(1, 3)):
            attr = rng.choice(sorted(changes))
            new = rng.choice(changes[attr])
            what = f"{name}.{attr} = {describe(new)}"

            def change(attr=attr, new=new):
                with warnings.catch_warnings():
                    warnings.simplefilter(rng.choice(["ignore", "error"]))
                    if new is DELETE:
                        delattr(f, attr)
                    else:
                        setattr(f, attr, new)

            self.attempt(what, change)

        def read():
            for attr in ("__name__", "__qualname__", "__doc__", "__module__", "__defaults__", "__kwdefaults__",
                         "__annotations__", "__globals__", "__dict__", "__signature__"):
                getattr(f, attr)
            repr(f)
            inspect.signature(f)
            pickle.dumps(f)

        self.attempt(f"reading the attributes of {name}", read)
        self.call(module, f, name)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            for attr, value in original.items():
                setattr(f, attr, value)
        vars(f).clear()

    def run(self, calls, seconds=None):
        found = self.found = self.discover()
        self.make_pools()
        rng = self.rng
        end = time.monotonic() + seconds if seconds else math.inf
        while self.calls < calls and time.monotonic() < end:
            module, f, name = rng.choice(found)
            if rng.random() < 0.08:
                self.attributes(module, f, name)
            else:
                self.call(module, f, name)
            if self.calls % 250 == 0:
                gc.collect()
        gc.collect()
        return found


def child(argv):
    parser = argparse.ArgumentParser(description="Hostile calls of every ostrel function.")
    parser.add_argument("--calls", type=int, default=CALLS)
    parser.add_argument("--seed", type=int, default=SEED)
    parser.add_argument("--seconds", type=float, help="stop after this long, whatever the count")
    parser.add_argument("--report", help="JSON file for the result; without it, print failures")
    parser.add_argument("--last", help="file that holds the call under way (for a crash)")
    parser.add_argument("--stats", action="store_true", help="print the outcomes of the calls by function")
    options = parser.parse_args(argv)

    os.environ.setdefault("OSTREL_CUST_ID", "hostile")
    os.environ.setdefault("OSTREL_AUTH_KEY", "hostile")
    sys.path.insert(0, str(ROOT))
    harness = Harness(random.Random(options.seed), options.last)
    harness.cut_network()
    harness.serve_in_process()
    found = harness.run(options.calls, options.seconds)
    # The package's data modules ignore every warning; loggers the calls made may print.
    logging.disable(logging.CRITICAL)
    result = {"calls": harness.calls, "failures": harness.failures,
              "functions": [name for _, _, name in found]}
    if options.report:
        Path(options.report).write_text(json.dumps(result, ensure_ascii=False), encoding="utf-8")
    else:
        print(f"{harness.calls} calls of {len(found)} functions, {len(harness.failures)} failures")
        for failure in harness.failures:
            print(failure, end="\n\n")
    if options.stats:
        for (name, outcome), count in sorted(harness.outcomes.items()):
            print(f"{count:6d}  {outcome:20s} {name}")
    return 1 if harness.failures else 0


if __name__ == "__main__":
    sys.exit(child(sys.argv[1:]))
