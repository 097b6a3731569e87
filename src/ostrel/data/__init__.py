"""Market data: the client core of the market-data service and the data modules
built on it (``data.stock`` for stocks and sector indices, ``data.ficc`` for
bond and FX symbol tables)."""

# Functions importable from this package by name, one line per module.

# daily market data
from ostrel.data.stock.daily import daily_stock
