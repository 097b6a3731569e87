import numpy as np
import pandas as pd
import pytest

from ostrel.analysis.stock.backtest import const

RESULT_COLUMNS = [
    "DATE", "SYMBOL", "PRICE", "ORDER", "QTY", "TRADE_PRICE", "POSITION", "AVG_PRICE", "FEE",
    "TRADE_TAX", "SLIPPAGE", "CASHFLOW", "CASH", "HIST_VALUE", "STOCK_VALUE", "TOTAL_VALUE",
    "REAL_PROFIT", "UNREAL_PROFIT", "PROFIT", "HIGHWATERMARK", "DRAWDOWN",
]
POSITION_COLUMNS = ["DATE", "SYMBOL", "QTY", "TRADE_PRICE", "HIST_VALUE", "FEE", "NOT_DELETE"]

# What each column holds in the schema list and the dtype it gets in the empty frame.
KINDS = {
    "DATE": (np.dtype("datetime64[ns]"), "datetime64[ns]"),
    "SYMBOL": (str, "object"),
    "AVG_PRICE": (np.float64, "float64"),
    "NOT_DELETE": (bool, "bool"),
}
INT64 = (np.int64, "int64")

CONSTANTS = [
    "BACKTEST_BROKER_FEE_PERCENT", "BACKTEST_EXCHANGE_FEE_PERCENT", "BACKTEST_TRADE_TAX_PERCENT",
    "BACKTEST_SLIPPAGE_TICK", "DF_RESULT_INFO", "DF_POSITION_INFO", "EMPTY_DF_RESULT", "EMPTY_DF_POSITION",
]


@pytest.mark.parametrize(
    "info, frame, columns",
    [
        ("DF_RESULT_INFO", "EMPTY_DF_RESULT", RESULT_COLUMNS),
        ("DF_POSITION_INFO", "EMPTY_DF_POSITION", POSITION_COLUMNS),
    ],
)
def test_schema_lists_and_empty_frames(info, frame, columns):
    info, frame = getattr(const, info), getattr(const, frame)
    assert type(info) is list
    assert [name for name, _ in info] == columns
    for name, kind in info:
        expected, _ = KINDS.get(name, INT64)
        if isinstance(expected, np.dtype):
            assert isinstance(kind, np.dtype) and kind == expected
        else:
            assert kind is expected, name

    assert list(frame.columns) == columns
    assert len(frame) == 0
    assert isinstance(frame.index, pd.RangeIndex)
    assert {c: str(t) for c, t in frame.dtypes.items()} == {c: KINDS.get(c, INT64)[1] for c in columns}


def test_cost_defaults_are_exact_types():
    for name in ["BACKTEST_BROKER_FEE_PERCENT", "BACKTEST_EXCHANGE_FEE_PERCENT", "BACKTEST_TRADE_TAX_PERCENT"]:
        value = getattr(const, name)
        assert type(value) is float and value == 0.0
    assert type(const.BACKTEST_SLIPPAGE_TICK) is int and const.BACKTEST_SLIPPAGE_TICK == 0


@pytest.mark.parametrize(
    "module, extra",
    [
        ("ostrel.analysis.stock.backtest.const", []),
        ("ostrel.analysis.stock.backtest.splitmerge", ["handle_stock_split", "handle_stock_merge"]),
    ],
)
def test_star_import_binds_exactly_the_public_names(module, extra):
    namespace = {}
    exec(f"from {module} import *", namespace)
    namespace.pop("__builtins__")
    assert sorted(namespace) == sorted(["np", "pd", *CONSTANTS, *extra])
    assert namespace["np"] is np and namespace["pd"] is pd
    assert namespace["EMPTY_DF_POSITION"] is const.EMPTY_DF_POSITION


def test_consumers_copy_so_the_empty_frames_stay_empty():
    for frame in (const.EMPTY_DF_RESULT, const.EMPTY_DF_POSITION):
        work = frame.copy()
        work.loc[0] = work.dtypes.map(lambda t: np.zeros(1, dtype=t)[0]).to_list()
        assert len(work) == 1 and len(frame) == 0
