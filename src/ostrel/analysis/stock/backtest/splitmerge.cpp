// Adjustment of the held lots for a stock split or a share consolidation, applied by the caller
// between two days of an incremental backtest. Both functions work on copies: the frame passed
// in is never changed.
//
// The module sets no __all__: a star import of it hands on the two functions together with
// every name taken over from the constants module.
#include "runtime.hpp"

#include <cstdint>
#include <vector>

namespace nb = nanobind;
namespace rt = ostrel::rt;
using rt::Call;
using rt::Check;

namespace {

const char *const handle_stock_split_doc = R"(
    주식 분할에 맞춰 잔고 데이터프레임을 조정합니다.

    각 매수분의 수량에 분할 비율을 곱하고, 매수가격을 분할 비율로 나눈 뒤 소수점 이하를
    버립니다. 장부가치(HIST_VALUE)와 수수료(FEE)는 그대로 둡니다.

    :param int ratio: 분할 비율. 1주가 ratio주가 됨
    :param pd.DataFrame df_position: 백테스트 잔고 데이터프레임
    :return pd.DataFrame: 조정된 잔고 데이터프레임 (입력은 변경되지 않음)
    )";

const char *const handle_stock_merge_doc = R"(
    주식 병합에 맞춰 잔고 데이터프레임을 조정합니다.

    매수분을 순서대로 모아 ratio주가 찰 때마다 새 매수분을 만듭니다. 새 매수분의 날짜와
    가격은 묶음을 채운 매수분의 것(가격은 ratio배)이며, 수수료는 직전 묶음 이후 거친
    매수분들의 수수료 합입니다. 마지막에 묶음을 채우지 못한 주식은 병합 후 주식 수로
    환산해 merge_remainder로 반환합니다.

    :param int ratio: 병합 비율. ratio주가 1주가 됨
    :param pd.DataFrame df_position: 백테스트 잔고 데이터프레임
    :return tuple[pd.DataFrame, float]: 조정된 잔고 데이터프레임과 merge_remainder
    )";

enum { RATIO, DF_POSITION };

[[noreturn]] void out_of_range() { rt::raise(PyExc_OverflowError, "수량 또는 금액이 int64 범위를 넘음"); }

// The columns of a frame-like object (a dict of Series, say) need not be of one length: a lot
// whose value is missing from a shorter column fails as reading it by position would.
int64_t lot_value(const std::vector<int64_t> &column, size_t k) {
    if (k >= column.size()) rt::raise(PyExc_IndexError, "single positional indexer is out-of-bounds");
    return column[k];
}

// Below 1 a ratio only yields a division by zero or negative quantities and prices. A ratio
// beyond int64 is refused as well, by sign: too small is not positive, too large overflows.
int64_t positive_ratio(const Call &c) {
    int beyond = 0;
    long long ratio = PyLong_AsLongLongAndOverflow(c.arg(RATIO).ptr(), &beyond);
    if (ratio == -1 && PyErr_Occurred()) throw nb::python_error();
    if (beyond < 0 || (beyond == 0 && ratio < 1)) rt::raise(PyExc_ValueError, "ratio: 양수가 아님");
    if (beyond > 0) out_of_range();
    return ratio;
}

int64_t add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) out_of_range();
    return r;
}

int64_t sub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) out_of_range();
    return r;
}

int64_t mul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) out_of_range();
    return r;
}

// Toward zero, as an integer cast of a float column does.
int64_t truncate(double x) {
    if (!(x >= -0x1p63 && x < 0x1p63)) out_of_range();
    return static_cast<int64_t>(x);
}

// A column's values as int64; a missing or non-finite value fails in the cast.
std::vector<int64_t> int64_values(nb::handle column, nb::handle np) {
    nb::object values = column.attr("astype")(np.attr("int64")).attr("tolist")();
    std::vector<int64_t> out;
    // Only a list's own length is worth reserving for: any other object may claim any length.
    if (PyList_CheckExact(values.ptr())) out.reserve(static_cast<size_t>(PyList_GET_SIZE(values.ptr())));
    for (nb::handle v : values) {
        long long x = PyLong_AsLongLong(v.ptr());
        if (x == -1 && PyErr_Occurred()) throw nb::python_error();
        out.push_back(x);
    }
    return out;
}

nb::object int64_array(const std::vector<int64_t> &values, nb::handle np) {
    nb::list items;
    for (int64_t v : values) items.append(nb::int_(v));
    return np.attr("array")(items, nb::arg("dtype") = np.attr("int64"));
}

// Numpy for the conversions only, not the module's `np`: the functions look up no module-level
// name but the empty frame and pandas.
nb::object numpy() { return nb::module_::import_("numpy"); }

nb::object handle_stock_split(Call &c) {
    int64_t ratio = positive_ratio(c);
    nb::object np = numpy();
    nb::handle df_position = c.arg(DF_POSITION);

    nb::object df = df_position.attr("copy")();
    std::vector<int64_t> qty = int64_values(df_position["QTY"], np);
    for (int64_t &q : qty) q = mul(q, ratio);
    df["QTY"] = int64_array(qty, np);

    std::vector<int64_t> price = int64_values(df_position["TRADE_PRICE"], np);
    for (int64_t &p : price) p = truncate(static_cast<double>(p) / static_cast<double>(ratio));
    df["TRADE_PRICE"] = int64_array(price, np);
    return df;
}

nb::object handle_stock_merge(Call &c) {
    int64_t ratio = positive_ratio(c);
    nb::object np = numpy();
    nb::handle df_position = c.arg(DF_POSITION);
    nb::object empty = c.global("EMPTY_DF_POSITION");

    std::vector<int64_t> qty = int64_values(df_position["QTY"], np);
    std::vector<int64_t> fee;
    if (!qty.empty()) fee = int64_values(df_position["FEE"], np);

    // Old shares are collected into blocks of `ratio`; the lot that completes a block gives the
    // new lot its date and price and takes every fee collected since the previous block, its
    // own whole fee included. Shares carried into the next block take no fee with them.
    std::vector<size_t> rows;
    std::vector<int64_t> new_qtys, new_fees;
    int64_t new_qty = 0, new_fee = 0;
    for (size_t k = 0; k < qty.size(); ++k) {
        new_qty = add(new_qty, qty[k]);
        new_fee = add(new_fee, lot_value(fee, k));
        if (new_qty >= ratio) {
            rows.push_back(k);
            new_qtys.push_back(new_qty / ratio);
            new_fees.push_back(new_fee);
            new_qty %= ratio;
            new_fee = 0;
        }
    }

    nb::object df_new;
    if (rows.empty()) {
        df_new = empty.attr("copy")();
    } else {
        // Prices, dates and symbols are read only of the lots that complete a block.
        std::vector<int64_t> price = int64_values(df_position["TRADE_PRICE"], np);
        std::vector<int64_t> new_prices, new_hist_values;
        nb::list at;
        for (size_t i = 0; i < rows.size(); ++i) {
            int64_t p = mul(lot_value(price, rows[i]), ratio);
            new_prices.push_back(p);
            new_hist_values.push_back(mul(new_qtys[i], p));
            at.append(nb::int_(rows[i]));
        }
        nb::dict data;
        data["DATE"] = df_position["DATE"].attr("iloc")[at].attr("to_numpy")();
        data["SYMBOL"] = df_position["SYMBOL"].attr("iloc")[at].attr("to_numpy")();
        data["QTY"] = int64_array(new_qtys, np);
        data["TRADE_PRICE"] = int64_array(new_prices, np);
        data["HIST_VALUE"] = int64_array(new_hist_values, np);
        data["FEE"] = int64_array(new_fees, np);
        nb::handle bool_type = reinterpret_cast<PyObject *>(&PyBool_Type);
        data["NOT_DELETE"] = np.attr("ones")(rows.size(), nb::arg("dtype") = bool_type);
        df_new = c.global("pd").attr("DataFrame")(data, nb::arg("columns") = empty.attr("columns"));
        df_new = df_new.attr("astype")(empty.attr("dtypes"));
    }

    // The shares of the last, incomplete block, in new shares; their fees are dropped.
    int64_t total = 0, merged = 0;
    for (int64_t q : qty) total = add(total, q);
    for (int64_t q : new_qtys) merged = add(merged, q);
    int64_t left = sub(total, mul(merged, ratio));
    nb::object merge_remainder = np.attr("float64")(static_cast<double>(left) / static_cast<double>(ratio));

    return nb::make_tuple(df_new.attr("reset_index")(nb::arg("drop") = true), merge_remainder);
}

}  // namespace

OSTREL_MODULE(splitmerge, m) {
    m.doc("주식 분할/병합에 따른 백테스트 잔고 조정");

    m.import_as("pandas", "pd");
    m.star_import("ostrel.analysis.stock.backtest.const");

    m.def({"handle_stock_split", handle_stock_split_doc,
           {{"ratio", "int", Check::int_}, {"df_position", "pd.DataFrame"}},
           "pd.DataFrame", handle_stock_split});

    m.def({"handle_stock_merge", handle_stock_merge_doc,
           {{"ratio", "int", Check::int_}, {"df_position", "pd.DataFrame"}},
           "tuple[pd.DataFrame, float]", handle_stock_merge});
}
