"""Performance indicators: returns and drawdown."""
