"""Volatility indicators and channels."""
