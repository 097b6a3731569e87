// The chart of a finished single-stock backtest.
#include "solo.hpp"

namespace ostrel::solo {

namespace {

nb::object backtest_plot_stock_daily(rt::Call &) {
    rt::raise(PyExc_NotImplementedError, "backtest_plot_stock_daily");
}

}  // namespace

rt::FuncSpec backtest_plot_stock_daily_spec() {
    return {"backtest_plot_stock_daily",
            "백테스트 결과를 챠트로 시각화하는 함수\n",
            {{"df_result", "pd.DataFrame"},
             {"title", "Optional[str]", rt::Check::opt_str, rt::d_none()},
             {"height", "Optional[int]", rt::Check::opt_int, rt::d_int(800)},
             {"width", "Optional[int]", rt::Check::opt_int, rt::d_none()}},
            "go.Figure",
            backtest_plot_stock_daily};
}

}  // namespace ostrel::solo
