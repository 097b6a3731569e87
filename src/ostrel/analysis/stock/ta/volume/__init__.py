"""Volume indicators."""
