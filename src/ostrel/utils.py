"""Public helpers: the price tick of the exchange."""

import math
import numbers

__all__ = ["ticksize"]

# The exchange's stock tick table, one for both markets: (band's upper bound, tick).
# A price belongs to the first band whose bound is above it.
_TICK_TABLE = (
    (2_000, 1),
    (5_000, 5),
    (20_000, 10),
    (50_000, 50),
    (200_000, 100),
    (500_000, 500),
)
_TOP_TICK = 1_000


def ticksize(price, up: bool = True) -> int:
    """Return the price tick at ``price``.

    With ``up`` true, the step to the next higher price; with ``up`` false, the
    step to the next lower one, which differs only on a band's lower edge:
    ``ticksize(5000)`` is 10 but ``ticksize(5000, up=False)`` is 5, since the
    price below 5,000 is 4,995.

    :param price: a price of zero or more
    :param up: direction of the move
    :return int: the tick in won
    """
    if isinstance(price, bool) or not isinstance(price, numbers.Real):
        raise TypeError(f"price: 숫자가 아님 ({type(price).__name__})")
    if math.isnan(price) or price < 0:
        raise ValueError(f"price: 0 이상의 가격이 아님 ({price})")
    for bound, tick in _TICK_TABLE:
        if price < bound or (not up and price == bound):
            return tick
    return _TOP_TICK
