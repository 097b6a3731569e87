"""Analysis of market data: backtests and technical indicators."""
