"""Speed of the native single-stock backtest against the plain pandas way, measured in one run.

    python bench/bench_backtest.py            # every scenario, best of a few repetitions
    python bench/bench_backtest.py --quick    # one repetition each
    python bench/bench_backtest.py --scenarios B,D --reps 5
    python bench/bench_backtest.py --fuzz 50 --hybrid --scenarios ""   # random comparisons only

Both sides read the same in-memory price source (`price_source.py`, about ten years of
synthetic trading days), bound as the module-level `daily_stock` of the native module and
of the baseline (`pandas_backtest.py`); the listed stock codes come from a stand-in too, so
nothing reaches the network. Costs: broker fee 0.015 %, exchange fee 0.0036396 %, tax
0.18 %, one tick of slippage; the logger is at WARNING.

    A  order frame over 10 years, about 100 orders (buys and sells)
    B  order function over 1 year, a 5/20 moving-average cross
    C  order function over 10 years, the same rule
    D  250 single-day incremental updates in a row (a live-trading loop)

Each scenario first checks that both sides give equal result and position frames, equal
warning-level log lines, equal warnings and the same price requests; B and D are also checked with every info line.
Then each side is timed (best of the repetitions; the baseline of A and C runs once, its
check run being its timed run) and the ratio is printed next to its target, and once more
with the price lookups left out of both sides. For A, B and C the native run's time is
split into price lookups, order-function calls, `ticksize`, the engine and what remains
(for B and C: the frames handed to the order function and each visit's glue).

`--fuzz N` first compares the two sides on N random cases of each kind: chains of
incremental updates (with split and consolidation adjustments, unlisted codes, refused
dates and orders), order frames and order functions (some of which edit or retype the
frames they are given), every frame, log line and warning, or the error raised; then a
short run through loggers of every kind (a child taking its parent's level, logging
disabled, an adapter, a subclass with its own `info`, a plain object).
"""

import argparse
import datetime
import logging
import os
import sys
import time
import warnings

import numpy as np
import pandas as pd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pandas_backtest as baseline  # noqa: E402
import price_source  # noqa: E402

import ostrel.types  # noqa: E402
import ostrel.utils  # noqa: E402
from ostrel.analysis.stock.backtest.splitmerge import handle_stock_merge, handle_stock_split  # noqa: E402
from ostrel.data.stock import symbol as symbol_module  # noqa: E402

try:
    from ostrel.analysis.stock.backtest import solo
except ImportError:  # pragma: no cover - a build without the backtest module
    solo = None

SYMBOL = price_source.SYMBOL
COSTS = dict(broker_fee_percent=0.015, exchange_fee_percent=0.0036396, trade_tax_percent=0.18, slippage_tick=1)
INIT_CASH = 100_000_000
TARGETS = {"A": 600, "B": 12, "C": 15, "D": 15}
OSTREL_WARNINGS = (
    ostrel.types.OstrelInvalidSymbol,
    ostrel.types.OstrelUpperLimit,
    ostrel.types.OstrelLowerLimit,
    ostrel.types.OstrelNotAllowShort,
    ostrel.types.OstrelNotAllowLoan,
)


# ---- collaborators shared by both sides -------------------------------------------------------


class Lines(logging.Handler):
    """Keeps the text of every record that reaches it."""

    def __init__(self):
        super().__init__(logging.DEBUG)
        self.lines = []

    def emit(self, record):
        self.lines.append(record.getMessage())


def make_logger(level):
    logger = logging.getLogger(f"ostrel.bench.{logging.getLevelName(level)}")
    logger.setLevel(level)
    logger.propagate = False
    logger.handlers[:] = [Lines()]
    return logger


class Timed:
    """A callable that forwards to `fn` and adds up the time spent in it."""

    def __init__(self, fn):
        self.fn = fn
        self.calls = 0
        self.seconds = 0.0

    def __call__(self, *args, **kwargs):
        began = time.perf_counter()
        try:
            return self.fn(*args, **kwargs)
        finally:
            self.seconds += time.perf_counter() - began
            self.calls += 1


LISTED = frozenset({SYMBOL})


def listed_symbols():
    return LISTED


def bind(source):
    """Point both modules at the in-memory source and the stand-in symbol table."""
    # The package's own lookup answers from its cache once that is filled, so even a
    # module that reached `ostrel._utils._get_stock_symbols` directly would not go out.
    symbol_module._markets = {SYMBOL: "유가증권"}
    symbol_module._symbols = LISTED
    for module in (baseline, solo):
        if module is None:
            continue
        module.daily_stock = source.daily_stock
        module._get_stock_symbols = listed_symbols


# ---- scenarios --------------------------------------------------------------------------------


def orders_a(source):
    """About 100 orders over the ten years: buys and sells, a few on limit days, one
    sell larger than the holding and one buy larger than the cash."""
    rng = np.random.default_rng(7)
    days = source.days()
    limits = source.limit_days()
    picked = sorted(int(k) for k in rng.choice(np.arange(1, len(days) - 1), size=92, replace=False))
    rows = {}
    held = 0
    for n, k in enumerate(picked):
        if held == 0 or n % 2 == 0:
            qty = int(rng.integers(20, 300))
        else:
            qty = -int(rng.integers(10, held + 1))
        if n == 40:
            qty = -(held + 50)  # refused: more than held
        if n == 61:
            qty = 40_000  # refused: more than the cash
        rows[days[k]] = qty
        if (held + qty) >= 0 and n != 61:
            held += qty
    for day, code in limits.items():
        rows[day] = 100 if code in (price_source.CHG_UPPER, price_source.CHG_UPPER_QUOTE) else -10
    frame = pd.DataFrame({"DATE": list(rows), "ORDER": list(rows.values())}).sort_values("DATE")
    frame["ORDER"] = frame["ORDER"].astype(np.int64)
    return frame.reset_index(drop=True)


def ma_cross(symbol, date, df_result, df_position, logger):
    """Buy with 95 % of the cash when the 5-day average of the closes booked so far crosses
    above the 20-day average; sell everything when it crosses below."""
    prices = df_result["PRICE"]
    if len(prices) < 21:
        return 0
    fast_now, slow_now = prices.iloc[-5:].mean(), prices.iloc[-20:].mean()
    fast_prev, slow_prev = prices.iloc[-6:-1].mean(), prices.iloc[-21:-1].mean()
    position = int(df_result["POSITION"].iloc[-1])
    if fast_prev <= slow_prev and fast_now > slow_now and position == 0:
        return int(df_result["CASH"].iloc[-1] * 0.95 // prices.iloc[-1])
    if fast_prev >= slow_prev and fast_now < slow_now and position > 0:
        return -position
    return 0


def run_a(module, source, logger):
    return module.backtest_stock_daily(
        SYMBOL, source.orders_a, "20150101", "20241231", INIT_CASH, close_on_end=True,
        return_position=True, logger=logger, **COSTS,
    )


def run_function(module, logger, start, end, rule=ma_cross):
    return module.backtest_stock_daily(
        SYMBOL, rule, start, end, INIT_CASH, close_on_end=True, return_position=True, logger=logger, **COSTS,
    )


def run_b(module, source, logger, rule=ma_cross):
    return run_function(module, logger, "20240101", "20241231", rule)


def run_c(module, source, logger, rule=ma_cross):
    return run_function(module, logger, "20150101", "20241231", rule)


def run_d(module, source, logger):
    df_result = df_position = None
    for day, qty in source.orders_d:
        df_result, df_position = module.backtest_update_stock_daily(
            SYMBOL, qty, day, df_result, df_position, INIT_CASH, logger=logger, **COSTS
        )
    return df_result, df_position


def orders_d(source):
    """The last 250 trading days as calendar dates, each with its order: buy every 7th day,
    sell every 11th, now and then more than is held."""
    days = [ts.date() for ts in source.days()[-250:]]
    orders = []
    for k, day in enumerate(days):
        qty = 0
        if k % 7 == 3:
            qty = 15
        elif k % 11 == 5:
            qty = -20
        orders.append((day, qty))
    return orders


SCENARIOS = {"A": run_a, "B": run_b, "C": run_c, "D": run_d}
DESCRIPTIONS = {
    "A": "order frame, 10 years, ~100 orders",
    "B": "order function, 1 year, 5/20 MA cross",
    "C": "order function, 10 years, 5/20 MA cross",
    "D": "250 single-day updates",
}


# ---- running and checking ---------------------------------------------------------------------


def run(module, scenario, source, level=logging.WARNING, **kwargs):
    """One run: (frames, log lines, warnings, seconds)."""
    logger = make_logger(level)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        began = time.perf_counter()
        frames = SCENARIOS[scenario](module, source, logger, **kwargs)
        seconds = time.perf_counter() - began
    issued = [(w.category.__name__, str(w.message)) for w in caught if issubclass(w.category, OSTREL_WARNINGS)]
    return frames, logger.handlers[0].lines, issued, seconds


def first_difference(left, right):
    for k, (a, b) in enumerate(zip(left, right)):
        if a != b:
            return f"item {k}: baseline {a!r} / ostrel {b!r}"
    return f"lengths {len(left)} / {len(right)}"


def compare(scenario, base, native, what):
    """Report every disagreement between the two runs; True when they agree."""
    ok = True
    for name, b, n in zip(("result", "position"), base[0], native[0]):
        try:
            pd.testing.assert_frame_equal(b, n, check_exact=True)
        except AssertionError as error:
            ok = False
            print(f"  !! {scenario} {name} frames differ:\n{error}")
    if base[1] != native[1]:
        ok = False
        print(f"  !! {scenario} {what} log lines differ: {first_difference(base[1], native[1])}")
    if base[2] != native[2]:
        ok = False
        print(f"  !! {scenario} warnings differ: {first_difference(base[2], native[2])}")
    return ok


def best(module, scenario, source, reps):
    """Best time of `reps` runs, with the price lookups of that run (seconds, requests)."""
    times = []
    for _ in range(reps):
        source.reset_counters()
        seconds = run(module, scenario, source)[3]
        times.append((seconds, source.seconds, source.requests))
    return min(times)


def timed_rule(rule):
    """`rule` with the same five parameter names, adding up its calls and its time."""
    spent = {"calls": 0, "seconds": 0.0}

    def timed(symbol, date, df_result, df_position, logger):
        began = time.perf_counter()
        try:
            return rule(symbol, date, df_result, df_position, logger)
        finally:
            spent["seconds"] += time.perf_counter() - began
            spent["calls"] += 1

    return timed, spent


def order_frame_seconds(source, orders, start, end, reps):
    """Best native time of an order-frame run, less its price lookups."""
    times = []
    for _ in range(reps):
        source.reset_counters()
        logger = make_logger(logging.WARNING)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            began = time.perf_counter()
            solo.backtest_stock_daily(SYMBOL, orders, start, end, INIT_CASH, close_on_end=True, logger=logger, **COSTS)
            times.append(time.perf_counter() - began - source.seconds)
    return min(times)


def breakdown(scenario, source, reps):
    """Where the native order-function run's time goes."""
    original_ticksize = solo.ticksize
    tick = Timed(original_ticksize)
    solo.ticksize = tick
    runs = []
    try:
        for _ in range(reps):
            source.reset_counters()
            rule, spent = timed_rule(ma_cross)
            tick.seconds, tick.calls = 0.0, 0
            frames, _, _, seconds = run(solo, scenario, source, rule=rule)
            runs.append((seconds, source.seconds, source.requests, spent["seconds"], spent["calls"], tick.seconds, tick.calls))
    finally:
        solo.ticksize = original_ticksize
    total, lookups, requests, rule_s, rule_calls, tick_s, tick_calls = min(runs)

    # The engine alone: the same fills given as an order frame, so that the driver books
    # every day without handing frames to a function and with a handful of requests; that
    # mode's fixed frame checks are measured on a one-day run of the same frame and removed.
    df_result = frames[0]
    orders = pd.DataFrame({"DATE": df_result["DATE"], "ORDER": df_result["ORDER"].astype(np.int64)})
    orders = orders[orders["ORDER"] != 0].reset_index(drop=True)
    first, last = df_result["DATE"].iloc[0].strftime("%Y%m%d"), df_result["DATE"].iloc[-1].strftime("%Y%m%d")
    whole = order_frame_seconds(source, orders, first, last, reps)
    fixed = order_frame_seconds(source, orders, first, first, reps)
    engine_s = max(whole - fixed, 0.0)
    rest = total - lookups - rule_s - tick_s - engine_s

    def line(label, seconds, note=""):
        print(f"      {label:<46}{seconds * 1e3:9.2f} ms {seconds / total * 100:5.1f} %  {note}")

    print(f"    where ostrel's {total * 1e3:.1f} ms go ({len(df_result)} trading days):")
    line("price lookups (in-memory source)", lookups, f"{requests} requests")
    line("order-function calls (the rule's own pandas)", rule_s, f"{rule_calls} calls")
    line("ticksize", tick_s, f"{tick_calls} calls")
    line("engine: booking every day", engine_s, "same fills as an order frame")
    line("frames for the function, per-visit glue", rest, "the rest")


# ---- random runs: the two sides compared beyond the four scenarios ----------------------------


def outcome(fn, logger):
    """(returned frames or the raised error, log lines, warnings) of one call."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            value = fn(logger)
        except Exception as error:  # both sides must fail alike
            value = (type(error).__name__, str(error))
    issued = [(w.category.__name__, str(w.message)) for w in caught if issubclass(w.category, OSTREL_WARNINGS)]
    return value, logger.handlers[0].lines, issued


def same(case, base, native):
    value_b, value_n = base[0], native[0]
    ok = True
    if isinstance(value_b, tuple) and value_b and isinstance(value_b[0], pd.DataFrame):
        if not (isinstance(value_n, tuple) and len(value_n) == len(value_b)):
            print(f"  !! {case}: baseline returned frames, ostrel {value_n!r:.300}")
            return False
        for name, b, n in zip(("result", "position"), value_b, value_n):
            if b is None or n is None:  # a position frame given as None stays None
                if b is not n:
                    print(f"  !! {case}: {name} frame: baseline {type(b).__name__}, ostrel {type(n).__name__}")
                    ok = False
                continue
            try:
                pd.testing.assert_frame_equal(b, n, check_exact=True)
            except AssertionError as error:
                print(f"  !! {case}: {name} frames differ:\n{error}")
                ok = False
    elif value_b != value_n:
        print(f"  !! {case}: baseline {value_b!r:.300} / ostrel {value_n!r:.300}")
        ok = False
    if base[1] != native[1]:
        print(f"  !! {case}: log lines differ: {first_difference(base[1], native[1])}")
        ok = False
    if base[2] != native[2]:
        print(f"  !! {case}: warnings differ: {first_difference(base[2], native[2])}")
        ok = False
    if base[3:] != native[3:]:
        for what, b, n in zip(("price requests", "ticksize calls"), base[3:], native[3:]):
            if b != n:
                print(f"  !! {case}: {what} differ: {first_difference(b, n)}")
        ok = False
    return ok


def variants(hybrid):
    """(label, module, names rebound in it) of the runs compared with the plain baseline.

    The hybrids put one side's function under the other's caller: the native update and
    driver then take their per-day and per-visit paths, and the native engine step books
    the baseline's frames directly.
    """
    out = [("ostrel", solo, {})]
    if hybrid:
        out += [
            ("ostrel, baseline engine step", solo, {"_backtest_update_stock_daily": baseline._backtest_update_stock_daily}),
            ("ostrel, baseline update", solo, {"backtest_update_stock_daily": baseline.backtest_update_stock_daily}),
            ("baseline, ostrel engine step", baseline, {"_backtest_update_stock_daily": solo._backtest_update_stock_daily}),
            ("baseline, ostrel update", baseline, {"backtest_update_stock_daily": solo.backtest_update_stock_daily}),
        ]
    return out


def typed(value):
    return f"{type(value).__name__}({value})"


def run_variant(source, module, names, fn):
    """The outcome of `fn(module, logger)` with `names` rebound in `module`, followed by the
    price requests and the `ticksize` calls it made, each argument with its type."""
    ticks = []

    def ticksize(*args, **kwargs):
        ticks.append(tuple(typed(a) for a in args) + tuple(f"{k}={typed(v)}" for k, v in kwargs.items()))
        return ostrel.utils.ticksize(*args, **kwargs)

    names = {**names, "ticksize": ticksize}
    saved = [(m, name, getattr(m, name)) for m in {module, baseline, solo} for name in names if hasattr(m, name)]
    for m in {module, baseline, solo}:
        setattr(m, "ticksize", ticksize)
    for name, value in names.items():
        setattr(module, name, value)
    source.calls = []
    try:
        result = outcome(lambda lg: fn(module, lg), make_logger(logging.INFO))
        return result + ([tuple(typed(a) for a in call) for call in source.calls], ticks)
    finally:
        source.calls = None
        for m, name, value in saved:
            setattr(m, name, value)


def relayout(frame, how):
    """Same columns, dtypes and values, other memory: the frame's blocks laid out anew."""
    if how == 11:  # one column in a block of its own
        frame["QTY"] = frame["QTY"].copy()
    elif how == 12:  # every column in a block of its own, set in reverse order
        for name in reversed(list(frame.columns)):
            frame[name] = frame[name].copy()
    elif how == 13:  # an integer column that is a strided view into a wider array
        for name in ("QTY", "CASH"):
            if name in frame.columns:
                wide = np.stack([frame[name].to_numpy(), frame[name].to_numpy() * 0 - 7], axis=1)
                frame[name] = wide[:, 0]


def strided_copy(frame):
    """An equal frame whose int64 columns share one block made from a row-major array, so
    that each of them is read with a stride of the whole row."""
    ints = [name for name in frame.columns if frame[name].dtype == np.int64]
    if not ints:
        return frame.copy()
    rows = np.ascontiguousarray(frame[ints].to_numpy(dtype=np.int64))
    out = pd.DataFrame(rows, columns=ints)
    for k, name in enumerate(frame.columns):
        if name not in ints:
            out.insert(k, name, frame[name].to_numpy(copy=True) if frame[name].dtype != "string" else frame[name].array.copy())
    out = out[list(frame.columns)] if list(out.columns) != list(frame.columns) else out
    return out


def fuzz(source, count, seed=1, hybrid=False):
    """`count` random cases of each kind; True when every case agrees."""
    rng = np.random.default_rng(seed)
    days = source.days()
    agreed = True
    others = variants(hybrid)

    def check(case, fn):
        base = run_variant(source, baseline, {}, fn)
        ok = True
        for label, module, names in others:
            ok &= same(f"[{label}] {case}", base, run_variant(source, module, names, fn))
        return ok

    def costs():
        picked = dict(
            broker_fee_percent=float(rng.choice([0.0, 0.015, 0.07, 0.35])),
            exchange_fee_percent=float(rng.choice([0.0, 0.0036396, 0.01])),
            trade_tax_percent=float(rng.choice([0.0, 0.18, 0.2, 0.23])),
            slippage_tick=int(rng.choice([0, 1, 2, -1])),
        )
        if rng.random() < 0.05:  # the interpreter's own errors of a ceiling
            picked[str(rng.choice(["broker_fee_percent", "trade_tax_percent"]))] = float(rng.choice([np.nan, np.inf]))
        return picked

    def order():
        kind = rng.random()
        if kind < 0.3:
            return 0
        if kind < 0.95:
            return int(rng.integers(-300, 300))
        return int(rng.choice([50_000, -50_000]))

    for case in range(count):
        # A chain of incremental updates; calls land on trading days, holidays and weekends.
        start = int(rng.integers(0, len(days) - 200))
        calls, k = [], start
        for _ in range(int(rng.integers(3, 15))):
            k += int(rng.integers(1, 6))
            day = days[k].date() - datetime.timedelta(days=int(rng.choice([0, 0, 0, 1, 2])))
            if calls and day <= calls[-1][0]:
                continue
            calls.append((day, order(), bool(rng.random() < 0.15)))
            if rng.random() < 0.04:  # the same date again: refused
                calls.append(calls[-1])
        forms = (lambda d: d, lambda d: d.strftime("%Y%m%d"), lambda d: d.strftime("%Y-%m-%d"), pd.Timestamp)
        calls = [(forms[int(rng.integers(0, 4))](day), qty, close,
                  "000000" if rng.random() < 0.04 else SYMBOL) for day, qty, close in calls]
        if rng.random() < 0.1:
            day, _, close, code = calls[-1]
            calls[-1] = (day, np.int64(5), close, code)  # refused on entry
        adjust = {k: str(rng.choice(["split", "merge", "drop", "relayout11", "relayout12", "relayout13", "strided", "named"]))
                  for k in range(1, len(calls)) if rng.random() < 0.1}
        args = dict(init_cash=int(rng.choice([0, 1_000_000, 50_000_000])), allow_loan=bool(rng.random() < 0.3),
                    use_notadj=bool(rng.random() < 0.3), **costs())

        def chain(logger, module):
            res = pos = None
            for k, (day, qty, close, code) in enumerate(calls):
                given = pos
                if pos is not None and adjust.get(k) == "split":
                    given = handle_stock_split(2, pos)
                elif pos is not None and adjust.get(k) == "merge":
                    given = handle_stock_merge(3, pos)[0]  # its frames carry an object SYMBOL
                elif adjust.get(k) == "drop":
                    given = None  # the caller forgot its lots
                elif pos is not None and adjust.get(k) == "named":
                    res, given = res.copy(), pos.copy()
                    res.columns.name, given.columns.name = "result", "lots"
                elif pos is not None and adjust.get(k) == "strided":
                    res, given = strided_copy(res), strided_copy(pos)
                elif pos is not None and str(adjust.get(k)).startswith("relayout"):
                    res, given = res.copy(), pos.copy()
                    relayout(res, int(adjust[k][8:]))
                    relayout(given, int(adjust[k][8:]))
                try:
                    res, pos = module.backtest_update_stock_daily(code, qty, day, res, given, trade_close=close,
                                                                  logger=logger, **args)
                except Exception as error:  # a live loop goes on with the frames it has
                    logger.handlers[0].lines.append(f"raised {type(error).__name__}: {error}")
            return res, pos

        agreed &= check(f"update chain {case} {calls[:3]}... adjust={adjust} {args}",
                        lambda module, lg: chain(lg, module))

        # An order frame over a short period.
        lo = int(rng.integers(0, len(days) - 120))
        picked = sorted(set(int(x) for x in rng.integers(lo, lo + 100, int(rng.integers(1, 12)))))
        frame = pd.DataFrame({"DATE": [days[x] for x in picked], "ORDER": [order() for _ in picked]})
        frame["ORDER"] = frame["ORDER"].astype(str(rng.choice(["int64", "int64", "int32", "Int64"])))
        if rng.random() < 0.3:
            frame["DATE"] = frame["DATE"].dt.strftime("%Y%m%d")
        if rng.random() < 0.1:  # a weekday that is no trading day, or a weekend
            extra = days[lo + 50] - pd.Timedelta(days=int(rng.integers(1, 4)))
            if extra not in set(frame["DATE"]):
                frame.loc[len(frame)] = [extra, 7] if frame["DATE"].dtype != object else [extra.strftime("%Y%m%d"), 7]
        x = rng.random()
        if x < 0.15:
            frame["MEMO"] = [f"m{k % 3}" for k in range(len(frame))]  # carried through the merge, never read
        elif x < 0.25:
            frame["SYMBOL"] = SYMBOL
        elif x < 0.3 and frame["DATE"].dtype != object:
            frame.loc[0, "DATE"] = frame.loc[0, "DATE"] + pd.Timedelta(hours=9)  # no trading day at 09:00
        if str(frame["ORDER"].dtype) == "Int64" and rng.random() < 0.3:
            frame.loc[0, "ORDER"] = pd.NA
        code = "000000" if rng.random() < 0.04 else SYMBOL
        fargs = dict(init_cash=int(rng.choice([0, 1_000_000, 50_000_000])), close_on_end=bool(rng.random() < 0.5),
                     allow_loan=bool(rng.random() < 0.3), use_notadj=bool(rng.random() < 0.3),
                     return_position=True, **costs())
        span = (days[lo].strftime("%Y%m%d"), days[lo + 100].strftime("%Y%m%d")) if rng.random() < 0.5 else (None, None)
        agreed &= check(f"order frame {case} {span} {fargs}",
                        lambda module, lg: module.backtest_stock_daily(code, frame, *span, logger=lg, **fargs))

        # An order function: random orders, and now and then one that writes into its frames.
        fseed = int(rng.integers(1 << 30))
        meddle = int(rng.integers(0, 19))

        def make_rule():
            own = np.random.default_rng(fseed)
            kept = []

            def rule(symbol, date, df_result, df_position, logger):
                if meddle == 16 and len(df_result):
                    # Frames of earlier days are the caller's to keep: what is done to today's
                    # must not show in them.
                    df_result.loc[0, "CASH"] += 1
                    kept.append(df_result)
                    if len(kept) > 3:
                        return int(kept[-3].loc[0, "CASH"] % 3) - 1
                if meddle == 1 and len(df_result):
                    df_result["NOTE"] = 1.5  # a column of the caller's own
                if meddle == 2 and len(df_position):
                    df_position.loc[0, "FEE"] = 0  # the lot's fee forgiven
                if meddle == 3 and len(df_result) > 2:
                    df_result.loc[len(df_result) - 1, "CASH"] += 1_000
                if meddle == 4 and len(df_result):
                    df_result["PRICE"] = df_result["PRICE"].astype("float64")
                if meddle == 5:
                    df_position["SYMBOL"] = df_position["SYMBOL"].astype(object)
                if meddle == 7 and len(df_position):
                    df_position.loc[0, "QTY"] += 1  # a share found
                if meddle == 9 and len(df_result) == 2:
                    df_result["SYMBOL"] = df_result["SYMBOL"].astype(object)
                    df_result.loc[0, "SYMBOL"] = 5930  # not a text: the next day's frame makes it "5930"
                if meddle == 10 and len(df_position):
                    df_position.loc[0, "SYMBOL"] = pd.NA
                if meddle >= 11 and len(df_result):
                    relayout(df_result, meddle)
                    relayout(df_position, meddle)
                if meddle == 14:
                    df_result.columns.name = "result"  # the name of an index is the one thing it lets change
                if meddle == 15 and len(df_result) == 3:
                    df_position.columns.name = "lots"
                if meddle == 17 and len(df_result):
                    df_result.index = pd.RangeIndex(1, len(df_result) + 1)  # rows numbered from 1
                if meddle == 18 and len(df_result) == 4:
                    df_result.rename(columns={"PRICE": "CLOSE"}, inplace=True)
                if meddle == 8 and len(df_result) % 5 == 4:
                    df_result.drop(index=len(df_result) - 1, inplace=True)  # yesterday forgotten: booked again
                x = own.random()
                if meddle == 6 and len(df_result) == 3:
                    return np.int64(1)  # refused: not exactly an int
                return 0 if x < 0.5 else int(own.integers(-200, 200))

            return rule

        lo = int(rng.integers(0, len(days) - 60))
        gargs = dict(init_cash=int(rng.choice([1_000_000, 50_000_000])), close_on_end=bool(rng.random() < 0.5),
                     allow_loan=bool(rng.random() < 0.3), use_notadj=bool(rng.random() < 0.3),
                     return_position=True, **costs())
        start, end = days[lo].date(), days[lo + int(rng.integers(0, 40))].date() + datetime.timedelta(days=1)
        agreed &= check(f"order function {case} meddle={meddle} {gargs}",
                        lambda module, lg: module.backtest_stock_daily(SYMBOL, make_rule(), start, end, logger=lg,
                                                                       **gargs))
    for empty in (baseline.EMPTY_DF_RESULT, baseline.EMPTY_DF_POSITION):
        if len(empty) or empty.columns.name is not None or empty.index.name is not None:
            print(f"  !! an empty starting frame was changed: {len(empty)} rows, columns {empty.columns.name!r}")
            agreed = False
    return agreed & loggers(source)


class Notebook:
    """Not a logger at all: anything with `info` and `warning` will do."""

    def __init__(self):
        self.lines = []

    def info(self, line):
        self.lines.append(line)

    def warning(self, line):
        self.lines.append("W " + line)


class Quiet(logging.Logger):
    """A logger whose own `info` writes at warning level."""

    def info(self, msg, *args, **kwargs):
        self.warning("(info) " + msg, *args, **kwargs)


def loggers(source):
    """A short run through loggers of every kind: each must see what the baseline's sees."""
    days = [ts.date() for ts in source.days()[-40:]]
    agreed = True

    def kinds():
        parent = logging.getLogger("ostrel.bench.parent")
        parent.propagate = False
        parent.handlers[:] = [Lines()]
        child = logging.getLogger("ostrel.bench.parent.child")
        child.setLevel(logging.NOTSET)  # its level comes from the parent
        quiet = Quiet("ostrel.bench.quiet")
        quiet.handlers[:] = [Lines()]
        quiet.propagate = False
        return [
            ("child of an INFO parent", lambda: (parent.setLevel(logging.INFO), child)[1],
             lambda: parent.handlers[0].lines),
            ("child of a WARNING parent", lambda: (parent.setLevel(logging.WARNING), child)[1],
             lambda: parent.handlers[0].lines),
            ("logging disabled up to INFO", lambda: (logging.disable(logging.INFO), parent.setLevel(logging.DEBUG), child)[2],
             lambda: parent.handlers[0].lines),
            ("adapter", lambda: (parent.setLevel(logging.INFO), logging.LoggerAdapter(child, {}))[1],
             lambda: parent.handlers[0].lines),
            ("subclass with its own info", lambda: (quiet.setLevel(logging.WARNING), quiet)[1],
             lambda: quiet.handlers[0].lines),
            ("an object with info and warning", Notebook, None),
        ]

    for k in range(len(kinds())):
        seen = []
        for module in (baseline, solo):
            label, make, lines = kinds()[k]
            logger = make()
            if lines is not None:
                lines().clear()
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    res = pos = None
                    for n, day in enumerate(days):
                        res, pos = module.backtest_update_stock_daily(
                            SYMBOL, (20, 0, -30, 0, 0)[n % 5], day, res, pos, 1_000_000, logger=logger, **COSTS)
                    module.backtest_stock_daily(SYMBOL, ma_cross, days[0], days[-1], 10_000_000, close_on_end=True,
                                                logger=logger, **COSTS)
            finally:
                logging.disable(logging.NOTSET)
            seen.append(list(lines() if lines is not None else logger.lines))
        if seen[0] != seen[1]:
            print(f"  !! logger {label}: {first_difference(seen[0], seen[1])}")
            agreed = False
    return agreed


def breakdown_a(source, total, lookups, requests, reps):
    """Where the native order-frame run's time goes."""
    orders = source.orders_a
    fixed = order_frame_seconds(source, orders, "20150101", "20150102", reps)

    def line(label, seconds, note=""):
        print(f"      {label:<46}{seconds * 1e3:9.2f} ms {seconds / total * 100:5.1f} %  {note}")

    print(f"    where ostrel's {total * 1e3:.1f} ms go:")
    line("price lookups (in-memory source)", lookups, f"{requests} requests")
    line("order-frame checks, merge, one visit", fixed, "a one-day run of the same frame")
    line("engine and the two frames", total - lookups - fixed, "the rest")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reps", type=int, default=5, help="repetitions of each native run (best is kept)")
    parser.add_argument("--base-reps", type=int, default=3, help="repetitions of the baseline of B and D")
    parser.add_argument("--quick", action="store_true", help="one repetition of everything, no info-line check")
    parser.add_argument("--scenarios", default="ABCD", help="which scenarios, e.g. B,D")
    parser.add_argument("--baseline-only", action="store_true", help="time the baseline alone")
    parser.add_argument("--fuzz", type=int, default=0, metavar="N",
                        help="before timing, compare both sides on N random cases of each kind")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random cases")
    parser.add_argument("--hybrid", action="store_true",
                        help="random cases also with one side's update or engine step under the other's caller")
    args = parser.parse_args(argv)
    if args.quick:
        args.reps = args.base_reps = 1
    scenarios = [s for s in args.scenarios.upper() if s in SCENARIOS]

    native = solo if solo is not None and hasattr(solo, "backtest_stock_daily") else None
    if native is None and not args.baseline_only:
        print("ostrel.analysis.stock.backtest.solo has no backtest yet: timing the baseline alone")
    if args.baseline_only:
        native = None

    source = price_source.PriceSource()
    source.orders_a = orders_a(source)
    source.orders_d = orders_d(source)
    bind(source)
    print(f"price source: {len(source.frame)} trading days {source.frame['DATE'].iloc[0]:%Y-%m-%d} .. "
          f"{source.frame['DATE'].iloc[-1]:%Y-%m-%d}, {len(source.limit_days())} limit days; "
          f"A has {int((source.orders_a['ORDER'] != 0).sum())} orders")

    agreed = True
    if args.fuzz and native is not None:
        began = time.perf_counter()
        fuzzed = fuzz(source, args.fuzz, args.seed, args.hybrid)
        print(f"random cases: {args.fuzz} of each kind, {'all equal' if fuzzed else 'DIFFERENCES above'} "
              f"({time.perf_counter() - began:.1f} s)")
        agreed &= fuzzed
    summary = []
    for scenario in scenarios:
        print(f"{scenario}: {DESCRIPTIONS[scenario]}")
        source.reset_counters()
        source.calls = []
        base = run(baseline, scenario, source)
        base_calls, source.calls = source.calls, None
        base_best = (base[3], source.seconds, source.requests)
        if scenario in "BD" and args.base_reps > 1:
            base_best = min(base_best, best(baseline, scenario, source, args.base_reps - 1))
        base_s, base_lookups, _ = base_best
        print(f"    baseline   {base_s * 1e3:10.1f} ms   ({len(base[0][0])} rows); "
              f"of which price lookups {base_lookups * 1e3:.2f} ms")
        if native is None:
            continue
        source.calls = []
        mine = run(native, scenario, source)
        native_calls, source.calls = source.calls, None
        ok = compare(scenario, base, mine, "warning-level")
        typed_calls = [[tuple(typed(a) for a in call) for call in calls] for calls in (base_calls, native_calls)]
        if typed_calls[0] != typed_calls[1]:
            print(f"  !! {scenario} price requests differ: {first_difference(*typed_calls)}")
            ok = False
        if ok and scenario in "BD" and not args.quick:
            ok = compare(scenario, run(baseline, scenario, source, logging.INFO),
                         run(native, scenario, source, logging.INFO), "info-level")
        agreed &= ok
        native_s, lookups, requests = best(native, scenario, source, args.reps)
        ratio = base_s / native_s
        mark = "ok" if ratio >= TARGETS[scenario] else "BELOW TARGET"
        print(f"    ostrel     {native_s * 1e3:10.2f} ms   frames {'equal' if ok else 'DIFFER'}; "
              f"of which price lookups {lookups * 1e3:.2f} ms ({requests} requests)")
        print(f"    ratio      {ratio:10.1f}x   target >= {TARGETS[scenario]}x  {mark}   "
              f"(price lookups left out of both: {(base_s - base_lookups) / (native_s - lookups):.1f}x)")
        summary.append((scenario, ratio, TARGETS[scenario], ok))
        if scenario in "BC":
            breakdown(scenario, source, max(1, min(args.reps, 3)))
        if scenario == "A":
            breakdown_a(source, native_s, lookups, requests, max(1, min(args.reps, 3)))

    if summary:
        print("summary: " + ", ".join(f"{s} {r:.1f}x (>= {t}x){'' if ok else ' DIFFER'}" for s, r, t, ok in summary))
    return 0 if agreed else 1


if __name__ == "__main__":
    sys.exit(main())
