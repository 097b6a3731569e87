"""Listed stocks of the two markets, "유가증권" (KOSPI) and "코스닥" (KOSDAQ).

Both code tables are fetched from the market-data service on first use and kept
for the life of the process; a failed fetch keeps nothing, so the next call
tries again.
"""

from types import MappingProxyType
from typing import Mapping, Optional

__all__ = ["get_stock_market", "get_stock_symbols"]

# Market name -> endpoint of its stock code table. On a code listed in both, the first wins.
_CODE_TABLES = (
    ("유가증권", "/stock/m001/code_info"),
    ("코스닥", "/stock/m003/code_info"),
)

# Filled together by _load once both tables have arrived.
_markets: Optional[Mapping[str, str]] = None
_symbols: Optional[frozenset] = None


def _load() -> Mapping[str, str]:
    global _markets, _symbols
    if _markets is None:
        # Looked up at call time: the client core is imported by the data modules that import
        # this one, and its API_URL may be re-pointed between calls.
        from ostrel.data import _core_

        markets = {}
        for market, path in _CODE_TABLES:
            column_info = [("F16013", "SYMBOL", "string"), ("F16002", "NAME", "string")]
            table = _core_.call_api(path, column_info=column_info, sort_key="SYMBOL")
            for symbol in table["SYMBOL"]:
                if isinstance(symbol, str):  # skips missing codes (pd.NA)
                    markets.setdefault(symbol, market)
        _symbols = frozenset(markets)
        _markets = MappingProxyType(markets)
    return _markets


def _clear_cache() -> None:
    """Forget the fetched tables, so that the next call fetches them again."""
    global _markets, _symbols
    _markets = None
    _symbols = None


def get_stock_market(symbol: str) -> Optional[str]:
    """Market of a listed stock.

    :param symbol: the stock's short code, such as "005930"
    :return: "유가증권" or "코스닥", or None when no market lists the code
    """
    if not isinstance(symbol, str):
        return None
    return _load().get(symbol)


def get_stock_symbols() -> frozenset:
    """Short codes of every listed stock of both markets."""
    _load()
    return _symbols
