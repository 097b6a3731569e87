"""Single-stock daily backtest: constants, position adjustment for splits and
consolidations, the logger, the backtest itself and its helpers."""
