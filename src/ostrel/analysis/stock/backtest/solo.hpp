// The pieces of the single-stock backtest module that live in their own source files.
#pragma once

#include "runtime.hpp"

namespace ostrel::solo {

namespace nb = nanobind;

// The declarations (parameters, annotations, defaults, docstring, body) of the two functions
// that read a finished backtest; the module body defines them in its own order.
rt::FuncSpec backtest_stats_stock_daily_spec();
rt::FuncSpec backtest_plot_stock_daily_spec();

}  // namespace ostrel::solo
