"""Analysis of stocks: the single-stock daily backtest and technical indicators."""
