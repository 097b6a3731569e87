# moving averages
from ostrel.analysis.stock.ta.moving_average._gx17 import *
from ostrel.analysis.stock.ta.moving_average._gx26 import *
from ostrel.analysis.stock.ta.moving_average._gx28 import *
from ostrel.analysis.stock.ta.moving_average._gx30 import *
from ostrel.analysis.stock.ta.moving_average._gx31 import *
from ostrel.analysis.stock.ta.moving_average._gx32 import *
from ostrel.analysis.stock.ta.moving_average._gx49 import *
from ostrel.analysis.stock.ta.moving_average._gx50 import sma
from ostrel.analysis.stock.ta.moving_average._gx51 import *
from ostrel.analysis.stock.ta.moving_average._gx52 import *
from ostrel.analysis.stock.ta.moving_average._gx53 import *
from ostrel.analysis.stock.ta.moving_average._gx54 import *

# momentum
from ostrel.analysis.stock.ta.momentum._gx39 import *
