"""Technical indicators and signals on price frames.

Each indicator takes a price frame (normally ``daily_stock``'s) and the names
of its input columns; a star import of this package gives every indicator
function and nothing else.
"""

import types as _types

# One section per subpackage, one line per indicator module: ``from .trend._gx03 import *``
# when the module lists its functions in ``__all__``, ``from .moving_average._gx50 import sma``
# when it does not.

# moving_average
from .moving_average._gx17 import *
from .moving_average._gx26 import *
from .moving_average._gx28 import *
from .moving_average._gx30 import *
from .moving_average._gx31 import *
from .moving_average._gx32 import *
from .moving_average._gx49 import *
from .moving_average._gx50 import sma
from .moving_average._gx51 import *
from .moving_average._gx52 import *
from .moving_average._gx53 import *
from .moving_average._gx54 import *

# trend
from .trend._gx03 import *
from .trend._gx05 import *
from .trend._gx08 import *
from .trend._gx09 import *
from .trend._gx13 import *
from .trend._gx21 import *
from .trend._gx23 import *
from .trend._gx35 import *
from .trend._gx38 import *
from .trend._gx40 import *
from .trend._gx41 import *
from .trend._gx44 import *
from .trend._gx56 import *

# momentum
from .momentum._gx07 import *
from .momentum._gx10 import *
from .momentum._gx29 import *
from .momentum._gx39 import *

# performance
from .performance._gx45 import *
from .performance._gx46 import *
from .performance._gx69 import *

# volatility
from .volatility._gx01 import *
from .volatility._gx04 import *
from .volatility._gx06 import *
from .volatility._gx12 import *
from .volatility._gx16 import *
from .volatility._gx19 import *
from .volatility._gx20 import *
from .volatility._gx22 import *
from .volatility._gx24 import *
from .volatility._gx34 import *
from .volatility._gx37 import *
from .volatility._gx42 import *
from .volatility._gx43 import *

# volume
from .volume._gx02 import *
from .volume._gx11 import *
from .volume._gx14 import *
from .volume._gx15 import *
from .volume._gx18 import *
from .volume._gx25 import *
from .volume._gx27 import *
from .volume._gx33 import *
from .volume._gx47 import *
from .volume._gx48 import *

# statistics
from .statistics._gx57 import *
from .statistics._gx58 import *
from .statistics._gx59 import *
from .statistics._gx60 import *
from .statistics._gx61 import *
from .statistics._gx62 import *
from .statistics._gx63 import *
from .statistics._gx64 import *

# utility
from .utility._gx36 import *
from .utility._gx55 import *
from .utility._gx65 import *
from .utility._gx66 import *
from .utility._gx67 import *
from .utility._gx68 import *

# The indicator functions imported above; the subpackages, bound here as a side effect of
# those imports, stay out.
__all__ = sorted(
    name
    for name, value in globals().items()
    if not name.startswith("_") and not isinstance(value, _types.ModuleType)
)
