// Backtest constants: the default cost settings and the one schema of the result frame and of
// the position frame, each with the zero-row frame every backtest starts from.
//
// The module sets no __all__: its consumers star-import it, so every name bound here without a
// leading underscore is part of what they receive.
#include "runtime.hpp"

#include <span>

namespace nb = nanobind;
namespace rt = ostrel::rt;

namespace {

enum class Type { datetime, text, int64, float64, boolean };

struct Column {
    const char *name;
    Type type;
};

constexpr Column result_columns[] = {
    {"DATE", Type::datetime},      {"SYMBOL", Type::text},         {"PRICE", Type::int64},
    {"ORDER", Type::int64},        {"QTY", Type::int64},           {"TRADE_PRICE", Type::int64},
    {"POSITION", Type::int64},     {"AVG_PRICE", Type::float64},   {"FEE", Type::int64},
    {"TRADE_TAX", Type::int64},    {"SLIPPAGE", Type::int64},      {"CASHFLOW", Type::int64},
    {"CASH", Type::int64},         {"HIST_VALUE", Type::int64},    {"STOCK_VALUE", Type::int64},
    {"TOTAL_VALUE", Type::int64},  {"REAL_PROFIT", Type::int64},   {"UNREAL_PROFIT", Type::int64},
    {"PROFIT", Type::int64},       {"HIGHWATERMARK", Type::int64}, {"DRAWDOWN", Type::int64},
};

constexpr Column position_columns[] = {
    {"DATE", Type::datetime}, {"SYMBOL", Type::text},  {"QTY", Type::int64},          {"TRADE_PRICE", Type::int64},
    {"HIST_VALUE", Type::int64}, {"FEE", Type::int64}, {"NOT_DELETE", Type::boolean},
};

// The list of (column, type) pairs, with the type objects a numpy record type is built from:
// a width-less `str` becomes an object column once the record array is a DataFrame.
nb::list schema(std::span<const Column> columns, nb::handle np) {
    nb::list info;
    for (const Column &c : columns) {
        nb::object type;
        switch (c.type) {
            case Type::datetime: type = np.attr("dtype")("datetime64[ns]"); break;
            case Type::text: type = nb::borrow(reinterpret_cast<PyObject *>(&PyUnicode_Type)); break;
            case Type::int64: type = np.attr("int64"); break;
            case Type::float64: type = np.attr("float64"); break;
            case Type::boolean: type = nb::borrow(reinterpret_cast<PyObject *>(&PyBool_Type)); break;
        }
        info.append(nb::make_tuple(nb::str(c.name), type));
    }
    return info;
}

nb::object empty_frame(nb::handle info, nb::handle np, nb::handle pd) {
    return pd.attr("DataFrame")(np.attr("zeros")(0, np.attr("dtype")(info)));
}

}  // namespace

OSTREL_MODULE(const, m) {
    m.doc("백테스트 기본 비용 설정과 결과/잔고 데이터프레임 스키마");

    nb::object np = m.import_as("numpy", "np");
    nb::object pd = m.import_as("pandas", "pd");

    // The percentages are floats and the slippage an int: the backtest accepts only an exact
    // int for the slippage.
    m.set("BACKTEST_BROKER_FEE_PERCENT", nb::float_(0.0));
    m.set("BACKTEST_EXCHANGE_FEE_PERCENT", nb::float_(0.0));
    m.set("BACKTEST_TRADE_TAX_PERCENT", nb::float_(0.0));
    m.set("BACKTEST_SLIPPAGE_TICK", nb::int_(0));

    nb::list result_info = schema(result_columns, np);
    m.set("DF_RESULT_INFO", result_info);
    nb::list position_info = schema(position_columns, np);
    m.set("DF_POSITION_INFO", position_info);

    m.set("EMPTY_DF_RESULT", empty_frame(result_info, np, pd));
    m.set("EMPTY_DF_POSITION", empty_frame(position_info, np, pd));
}
