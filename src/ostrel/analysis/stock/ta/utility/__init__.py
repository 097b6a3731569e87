"""Signal utilities: crossings and comparisons."""
