// The single-stock daily backtest module.
#include "solo.hpp"

namespace rt = ostrel::rt;

OSTREL_MODULE(solo, m) {
    // Only the names the statistics and the chart look up, in the module body's order.
    m.from_import("collections", {"OrderedDict"});
    m.import_as("numpy", "np");
    m.import_as("pandas", "pd");
    m.import_as("plotly.graph_objects", "go");
    m.from_import("ostrel._utils", {"_modify_fig_config"});
    m.from_import("plotly.subplots", {"make_subplots"});

    m.def(ostrel::solo::backtest_plot_stock_daily_spec());
    m.def(ostrel::solo::backtest_stats_stock_daily_spec());
}
