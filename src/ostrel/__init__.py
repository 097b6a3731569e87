"""ostrel: quantitative research on the Korean stock market.

Market data from the market-data service, a single-stock daily backtest with
costs and limit-day rules, and technical indicators, as plain functions on
pandas frames::

    import ostrel as osl

    osl.set_api("my-customer-id", "my-auth-key")
    df = osl.daily_stock("005930", "20220101", "20221231")
"""

from ostrel.api import set_api

# The sections below make each module's public functions attributes of the package, one
# import line per module: ``from <module> import *`` exports what the module's ``__all__``
# lists; a module without ``__all__`` is imported by name. The blank line between sections
# keeps lines added to different sections apart.

# market data
from ostrel.data._core_ import *
from ostrel.data.stock.daily import *
from ostrel.data.stock.inday import *

# backtest
from ostrel.analysis.stock.backtest.log import *
from ostrel.analysis.stock.backtest.splitmerge import handle_stock_split, handle_stock_merge
from ostrel.analysis.stock.backtest.solo import *

# indicators
from ostrel.analysis.stock.ta import *

# symbols
from ostrel.data.ficc.symbol import *
