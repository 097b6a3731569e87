"""The listed stock codes and their markets, fetched from the service."""

import pytest

from ostrel._utils import _get_stock_symbols
from ostrel.data.stock.symbol import get_stock_market

KOSPI_TABLE, KOSDAQ_TABLE = "/stock/m001/code_info", "/stock/m003/code_info"
TEST_CREDENTIALS = [("cust_id", "test-cust"), ("auth_key", "test-key")]


@pytest.mark.parametrize("symbol, expected", [
    ("005930", "유가증권"),
    ("035420", "유가증권"),
    ("247540", "코스닥"),
    ("091990", "코스닥"),
    ("999999", None),
    ("5930", None),
])
def test_get_stock_market(market, symbol, expected):
    assert get_stock_market(symbol) == expected


def test_tables_are_fetched_once(market):
    assert get_stock_market("005930") == "유가증권"
    assert get_stock_market("247540") == "코스닥"
    assert _get_stock_symbols() == {"005930", "000660", "035420", "247540", "091990"}

    assert [request.path for request in market.requests] == [KOSPI_TABLE, KOSDAQ_TABLE]
    assert all(request.fields == TEST_CREDENTIALS for request in market.requests)


def test_a_code_that_is_no_text_is_not_listed(market):
    assert get_stock_market(5930) is None
    assert market.requests == []


@pytest.mark.parametrize("path, answer, error, sent_before", [
    (KOSPI_TABLE, {"success": False, "message": "점검 중"}, "점검 중", [KOSPI_TABLE]),
    (KOSDAQ_TABLE, {"success": True, "message": "", "results": []}, "데이터 없음", [KOSPI_TABLE, KOSDAQ_TABLE]),
])
def test_a_failed_fetch_is_not_kept(market, path, answer, error, sent_before):
    market.answer(path, answer, once=True)

    with pytest.raises(Exception, match=error):
        get_stock_market("005930")
    assert get_stock_market("091990") == "코스닥"
    assert get_stock_market("000660") == "유가증권"

    # Both tables were fetched anew after the failure, and then kept.
    assert [request.path for request in market.requests] == sent_before + [KOSPI_TABLE, KOSDAQ_TABLE]
