// The single-stock daily backtest module.
#include "solo.hpp"

namespace rt = ostrel::rt;

OSTREL_MODULE(solo, m) {
    m.def(ostrel::solo::backtest_plot_stock_daily_spec());
    m.def(ostrel::solo::backtest_stats_stock_daily_spec());
}
