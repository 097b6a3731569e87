"""Stock and sector-index market data: daily history, same-day quotes and bars,
and the listed stock codes of both markets."""
