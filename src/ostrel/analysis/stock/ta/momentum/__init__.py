"""Momentum indicators."""
