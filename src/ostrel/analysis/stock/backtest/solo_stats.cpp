// Statistics of a finished single-stock backtest.
#include "solo.hpp"

namespace ostrel::solo {

namespace {

nb::object backtest_stats_stock_daily(rt::Call &) {
    rt::raise(PyExc_NotImplementedError, "backtest_stats_stock_daily");
}

}  // namespace

rt::FuncSpec backtest_stats_stock_daily_spec() {
    return {"backtest_stats_stock_daily",
            "백테스트의 성능 평가를 위한 함수\n",
            {{"df_result", "pd.DataFrame"}, {"days_in_year", "int", rt::Check::int_, rt::d_int(252)}},
            "pd.Series",
            backtest_stats_stock_daily};
}

}  // namespace ostrel::solo
