"""Moving averages and price averages."""
