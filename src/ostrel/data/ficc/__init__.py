"""Fixed income, currency and commodity data: bond and FX symbol tables."""
