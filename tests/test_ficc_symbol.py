"""Bond and FX symbol tables: one request per table per process, shaped and cleaned."""

import functools

import pandas as pd
import pytest

import ostrel
from ostrel.data.ficc import symbol
from ostrel.data.ficc.symbol import symbol_bond, symbol_bond_ktb, symbol_fx, symbol_fx_swap
from tests.service.endpoints import ficc_code_info

# Cleaning a kept table is a plain column store: pandas must not take it for a chained one.
pytestmark = pytest.mark.filterwarnings("error::FutureWarning")

TEST_CREDENTIALS = [("cust_id", "test-cust"), ("auth_key", "test-key")]

BOND, KTB, FX, FX_SWAP = "/bond/m038/code_info", "/bond/m161/code_info", "/bond/m023/code_info", "/bond/m026/code_info"

# function, its path, its columns, its sort key
TABLES = [
    (symbol_bond, BOND, ["ISIN", "SYMBOL", "NAME", "NAME_EN"], "ISIN"),
    (symbol_bond_ktb, KTB, ["ISIN", "SYMBOL", "ZTC", "NAME", "NAME_EN"], "ISIN"),
    (symbol_fx, FX, ["SYMBOL", "NAME"], "SYMBOL"),
    (symbol_fx_swap, FX_SWAP, ["SYMBOL", "NAME"], "SYMBOL"),
]
FUNCTIONS = [table[0] for table in TABLES]
table_ids = pytest.mark.parametrize("function, path, columns, sort_key", TABLES,
                                    ids=[f.__name__ for f in FUNCTIONS])


@pytest.fixture(autouse=True)
def empty_memos():
    """The tables are kept for the process: every test starts and ends without them."""
    for function in FUNCTIONS:
        function.cache_clear()
    yield
    for function in FUNCTIONS:
        function.cache_clear()


def text_frame(columns: dict) -> pd.DataFrame:
    return pd.DataFrame(columns, dtype="string")


@table_ids
def test_fetched_once_and_kept(market, function, path, columns, sort_key):
    first = function()
    first["MARK"] = 1  # callers share the kept frame itself
    second = function()

    assert second is first
    assert "MARK" in second.columns
    (request,) = market.requests
    assert (request.method, request.path) == ("POST", path)
    assert request.fields == TEST_CREDENTIALS

    rows = ficc_code_info.TABLES[path]
    assert list(first.columns[:-1]) == columns
    assert all(first[column].dtype == "string" for column in columns)
    assert list(first[sort_key]) == sorted(row["F16013" if sort_key == "SYMBOL" else "F16012"] for row in rows)
    assert list(first.index) == list(range(len(rows)))
    assert not first["NAME"].str.contains(" ").any()


def test_each_table_has_its_own_path_and_memo(market):
    fx = symbol_fx()
    fx_swap = symbol_fx_swap()
    assert fx is not fx_swap
    assert list(fx["SYMBOL"]) == ["CNHKRW", "EURKRW", "JPYKRW", "USDKRW"]
    assert list(fx_swap["SYMBOL"]) == ["USDKRW1M", "USDKRW1W", "USDKRW3M", "USDKRWON"]

    kept = [function() for function in FUNCTIONS]
    assert kept[2] is fx and kept[3] is fx_swap
    assert all(function() is table for function, table in zip(FUNCTIONS, kept))
    assert [request.path for request in market.requests] == [FX, FX_SWAP, BOND, KTB]

    symbol_fx.cache_clear()
    assert symbol_fx() is not fx
    assert symbol_fx_swap() is fx_swap
    assert [request.path for request in market.requests][4:] == [FX]


@pytest.mark.parametrize("answer, error, args", [
    ({"success": False, "message": "점검 중"}, Exception, ("점검 중",)),
    ({"success": True, "message": "", "results": []}, ValueError, ("데이터 없음",)),
])
@table_ids
def test_a_failed_fetch_is_not_kept(market, function, path, columns, sort_key, answer, error, args):
    market.answer(path, answer, once=True)

    with pytest.raises(Exception) as raised:
        function()
    assert type(raised.value) is error and raised.value.args == args
    assert function.cache_info().currsize == 0

    kept = function()
    assert function() is kept
    assert len(kept) == len(ficc_code_info.TABLES[path])
    assert [request.path for request in market.requests] == [path, path]


def test_treasury_table_shaping(market):
    tabbed = {"F16012": "KR103502GD94", "F16013": "S2", "F16002": "국고\t채권\u00a0지표\u3000종목", "F16004": "KTB"}
    market.answer_results(KTB, [
        {"F16012": "KR103503GE22", "F16013": "S3", "F16002": "국고 03125-5403(24-2)",
         "F16004": "KTB 03125-5403(24-2)", "F99999": "dropped"},
        {"F16012": "KR103501GE37", "F16013": "S1", "F16002": "  국고채권 03250  ", "F16004": "  KTB  03250 "},
        tabbed,
        {"F16012": "KR103504GE00", "F16013": "S4", "F16002": None, "F16004": "KTB"},
        tabbed,
        {"F16012": "KR103500GE00", "F16013": "S0", "F16004": "no name"},
    ])

    pd.testing.assert_frame_equal(symbol_bond_ktb(), text_frame({
        "ISIN": ["KR103500GE00", "KR103501GE37", "KR103502GD94", "KR103502GD94", "KR103503GE22", "KR103504GE00"],
        "SYMBOL": ["S0", "S1", "S2", "S2", "S3", "S4"],
        "ZTC": [pd.NA] * 6,
        "NAME": [pd.NA, "국고채권03250", "국고\t채권\u00a0지표\u3000종목", "국고\t채권\u00a0지표\u3000종목",
                 "국고03125-5403(24-2)", pd.NA],
        "NAME_EN": ["no name", "  KTB  03250 ", "KTB", "KTB", "KTB 03125-5403(24-2)", "KTB"],
    }))


def test_fx_table_sorted_by_symbol(market):
    market.answer_results(FX_SWAP, [
        {"F16013": "USDKRW3M", "F16002": "미국 달러 스왑 3개월", "F16004": "USD swap 3M"},
        {"F16013": "EURKRW1M", "F16002": "유로 스왑 1개월"},
        {"F16013": "USDKRW1M", "F16002": "미국 달러 스왑 1개월"},
    ])

    pd.testing.assert_frame_equal(symbol_fx_swap(), text_frame({
        "SYMBOL": ["EURKRW1M", "USDKRW1M", "USDKRW3M"],
        "NAME": ["유로스왑1개월", "미국달러스왑1개월", "미국달러스왑3개월"],
    }))


@pytest.mark.parametrize("args, kwargs, message", [
    ((1,), {}, "{}() takes no arguments (1 given)"),
    ((None, None), {}, "{}() takes no arguments (2 given)"),
    ((), {"refresh": True}, "{}() takes no keyword arguments"),
    ((1,), {"refresh": True}, "{}() takes no keyword arguments"),
])
@pytest.mark.parametrize("function", FUNCTIONS, ids=[f.__name__ for f in FUNCTIONS])
def test_arguments_are_refused_before_anything_is_sent(market, function, args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        function(*args, **kwargs)
    assert str(raised.value) == message.format(function.__name__)
    assert market.requests == []

    kept = function()
    with pytest.raises(TypeError):
        function(*args, **kwargs)
    assert function() is kept
    assert len(market.requests) == 1


def test_module_namespace():
    names = [name for name in vars(symbol) if not name.startswith("__") or name in ("__module_order__", "__all__")]

    assert symbol.__doc__ == "ostrel.data.ficc.symbol 모듈은 채권, 외환 등의 심볼(코드) 정보를 제공합니다.\n\n"
    assert names == ["__module_order__", "__all__", "cache", "pd", "call_api", *symbol.__all__]
    assert symbol.cache is functools.cache and symbol.pd is pd


# Field code -> column, the same in every table; the tables list the codes in output order.
CODES = {"F16012": "ISIN", "F16013": "SYMBOL", "F18192": "ZTC", "F16002": "NAME", "F16004": "NAME_EN"}
CALLS = [
    (symbol_bond, BOND, ["F16012", "F16013", "F16002", "F16004"], "ISIN"),
    (symbol_bond_ktb, KTB, ["F16012", "F16013", "F18192", "F16002", "F16004"], "ISIN"),
    (symbol_fx, FX, ["F16013", "F16002"], "SYMBOL"),
    (symbol_fx_swap, FX_SWAP, ["F16013", "F16002"], "SYMBOL"),
]


@pytest.mark.parametrize("function, path, codes, sort_key", CALLS, ids=[f.__name__ for f in FUNCTIONS])
def test_client_called_by_its_module_name(monkeypatch, function, path, codes, sort_key):
    # A stand-in shows what the service cannot: the exact call, and a new column table per call.
    calls = []

    def call_api(*args, **kwargs):
        calls.append((args, kwargs))
        return text_frame({"NAME": [" a b "]})

    monkeypatch.setattr(symbol, "call_api", call_api)
    function()
    function.cache_clear()
    function()

    (args, kwargs), (_, again) = calls
    assert args == (path,)
    assert list(kwargs) == ["column_info", "sort_key"] and kwargs["sort_key"] == sort_key
    assert kwargs["column_info"] == [(code, CODES[code], "string") for code in codes]
    assert again["column_info"] is not kwargs["column_info"]


@table_ids
def test_wrapper_shows_the_function(function, path, columns, sort_key):
    assert function.__wrapped__.__name__ == function.__name__
    assert function.__annotations__ == {"return": "pd.DataFrame"}
    assert f"`{path}`" in function.__doc__
    assert getattr(ostrel, function.__name__) is function
    assert symbol.__all__ == ["symbol_bond", "symbol_bond_ktb", "symbol_fx", "symbol_fx_swap"]
    assert symbol.__module_order__ == 1
