"""Rolling statistics of a column."""
