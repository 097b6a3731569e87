# backtest
from ostrel.analysis.stock.backtest.splitmerge import handle_stock_split, handle_stock_merge
