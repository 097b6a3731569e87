// Statistics of a finished single-stock backtest.
//
// The steps run in one order and store each item as soon as it is known, so a failure leaves
// the same items behind and raises the same error whatever the frame looks like. A frame as the
// backtest makes it (a plain DataFrame numbered 0 to N - 1 whose money columns are int64) has
// its column work done here in one pass; any other frame goes through the same pandas calls a
// Python version of this function would make, which is also what decides every error.
#include "solo.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

// The variance must round exactly as numpy's does: no fused multiply-add.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace ostrel::solo {

namespace {

using rt::Call;

const char *const backtest_stats_stock_daily_doc = R"(백테스트의 성능 평가를 위한 함수

    :param pd.DataFrame df_result: 백테스트 결과 데이터프레임
    :param int days_in_year: 1년의 거래일 수 (기본값 252)
    :return pd.Series: 성능 평가 지표. 통합(SYMBOL이 "TOTAL") 결과에는 거래 지표 7개가 없음

    평가 지표:
        - START_DATE: 시작일
        - END_DATE: 종료일
        - DAYS: 거래일 수
        - START_PRICE: 시작일 종가
        - END_PRICE: 종료일 종가
        - BENCHMARK_RETURN: 보유 전략(Buy & Hold) 수익률
        - INIT_CASH: 초기 현금
        - START_VALUE: 시작 총자산가치
        - END_VALUE: 종료 총자산가치
        - MAX_VALUE: 최고 총자산가치
        - MAX_VALUE_DATE: 최고 총자산가치 일자
        - MIN_VALUE: 최저 총자산가치
        - MIN_VALUE_DATE: 최저 총자산가치 일자
        - PROFIT: 손익
        - TOTAL_RETURN: 총수익률 (초기 현금이 0이면 최대 단일 현금유출 대비)
        - ANNUALIZED_RETURN: 연환산 수익률
        - VOLATILITY: 연환산 변동성 (총자산가치 일간 변화율의 표준편차)
        - SHARPE_RATIO: 샤프 비율 (무위험 수익률 0)
        - TOTAL_FEE: 수수료 합계
        - TOTAL_TRADE_TAX: 거래세 합계
        - TOTAL_SLIPPAGE: 슬리피지 합계
        - TOTAL_COST: 총비용 (수수료 + 거래세 + 슬리피지)
        - WINNING_TRADE_COUNT: 이익 매도 횟수
        - LOSING_TRADE_COUNT: 손실(0 포함) 매도 횟수
        - WIN_RATE: 승률 (매도가 없으면 0)
        - WINNING_PL_SUM: 이익 매도의 실현손익 합계
        - LOSING_PL_SUM: 손실 매도의 실현손익 합계
        - WINNING_PL_AVG: 이익 매도의 실현손익 평균
        - LOSING_PL_AVG: 손실 매도의 실현손익 평균
        - MAXDRAWDOWN: 최대 낙폭 (MDD, 음수)
        - MAXDRAWDOWN_DATE: 최대 낙폭 일자
    )";

enum { DF_RESULT, DAYS_IN_YEAR };

// --- Python-level steps -------------------------------------------------------------------------

nb::object check(PyObject *o) {
    if (!o) throw nb::python_error();
    return nb::steal(o);
}

nb::object item(nb::handle obj, nb::handle key) { return check(PyObject_GetItem(obj.ptr(), key.ptr())); }
nb::object item(nb::handle obj, Py_ssize_t i) { return item(obj, nb::int_(i)); }

nb::object column(nb::handle df, const char *name) { return item(df, rt::key(name)); }

// series.loc[label] and series.iloc[position]
nb::object at_label(nb::handle series, nb::handle label) { return item(series.attr("loc"), label); }
nb::object at_label(nb::handle series, Py_ssize_t label) { return at_label(series, nb::int_(label)); }
nb::object at_position(nb::handle series, Py_ssize_t pos) { return item(series.attr("iloc"), nb::int_(pos)); }

nb::object sub(nb::handle a, nb::handle b) { return check(PyNumber_Subtract(a.ptr(), b.ptr())); }
nb::object add(nb::handle a, nb::handle b) { return check(PyNumber_Add(a.ptr(), b.ptr())); }
nb::object mul(nb::handle a, nb::handle b) { return check(PyNumber_Multiply(a.ptr(), b.ptr())); }
nb::object div(nb::handle a, nb::handle b) { return check(PyNumber_TrueDivide(a.ptr(), b.ptr())); }
nb::object neg(nb::handle a) { return check(PyNumber_Negative(a.ptr())); }

using rt::compare;

nb::object compared(nb::handle a, nb::handle b, int op) { return check(PyObject_RichCompare(a.ptr(), b.ptr(), op)); }

Py_ssize_t length(nb::handle o) { return static_cast<Py_ssize_t>(rt::length(o)); }

class Stats {
public:
    explicit Stats(nb::object mapping) : m_(std::move(mapping)) {}
    void set(const char *key, nb::handle value) {
        if (PyObject_SetItem(m_.ptr(), rt::key(key).ptr(), value.ptr()) < 0) throw nb::python_error();
    }
    nb::object get(const char *key) const { return item(m_, rt::key(key)); }
    nb::handle mapping() const { return m_; }

    // The item as `compute` gives it, or `fallback` when it raises an Exception. Anything that is
    // not an Exception (KeyboardInterrupt, SystemExit) stops the call.
    template <class F>
    void guarded(const char *key, F &&compute, nb::handle fallback) {
        nb::object value;
        try {
            value = compute();
        } catch (nb::python_error &e) {
            if (!e.matches(PyExc_Exception)) throw;
            value = nb::borrow(fallback);
        }
        set(key, value);
    }

private:
    nb::object m_;
};

// --- Native columns -----------------------------------------------------------------------------

// A read-only view of a one-dimensional int64 buffer.
class Int64View {
public:
    Int64View() = default;
    Int64View(const Int64View &) = delete;
    Int64View &operator=(const Int64View &) = delete;
    ~Int64View() {
        if (held_) PyBuffer_Release(&view_);
    }

    // False, with nothing raised, when `array` is no such buffer of `n` items.
    bool open(nb::handle array, Py_ssize_t n) {
        if (PyObject_GetBuffer(array.ptr(), &view_, PyBUF_STRIDES | PyBUF_FORMAT) < 0) {
            PyErr_Clear();
            return false;
        }
        held_ = true;
        const char *f = view_.format ? view_.format : "B";
        if (f[0] == '@' || f[0] == '=' || f[0] == (is_little_endian() ? '<' : '>')) ++f;
        const bool int64 = view_.itemsize == 8 && (std::strcmp(f, "l") == 0 || std::strcmp(f, "q") == 0);
        return int64 && view_.ndim == 1 && view_.shape && view_.shape[0] == n && view_.strides;
    }

    int64_t operator[](Py_ssize_t i) const {
        int64_t v;
        std::memcpy(&v, static_cast<const char *>(view_.buf) + i * view_.strides[0], sizeof v);
        return v;
    }

private:
    static bool is_little_endian() {
        const uint16_t one = 1;
        unsigned char first;
        std::memcpy(&first, &one, 1);
        return first == 1;
    }

    Py_buffer view_{};
    bool held_ = false;
};

// int64 arithmetic as numpy's arrays do it: wrapping, never undefined.
int64_t wrap_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrap_sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// numpy's pairwise summation of float64 (blocks of 8 accumulators below 128 items, halves above):
// the float sums below must round exactly as the reductions pandas makes.
double pairwise_sum(const double *a, size_t n) {
    if (n < 8) {
        double res = -0.0;
        for (size_t i = 0; i < n; ++i) res += a[i];
        return res;
    }
    if (n <= 128) {
        double r[8];
        for (size_t k = 0; k < 8; ++k) r[k] = a[k];
        size_t i = 8;
        for (; i < n - (n % 8); i += 8)
            for (size_t k = 0; k < 8; ++k) r[k] += a[i + k];
        double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) res += a[i];
        return res;
    }
    size_t n2 = n / 2;
    n2 -= n2 % 8;
    return pairwise_sum(a, n2) + pairwise_sum(a + n2, n - n2);
}

// `values.sum(dtype=float64)`: numpy starts from 0.0 and, when the values must first be cast
// (int64 to float64), sums them in buffers of 8192.
double numpy_sum(const std::vector<double> &v, bool cast) {
    double total = 0.0;
    if (!cast) return total + pairwise_sum(v.data(), v.size());
    constexpr size_t buffer = 8192;
    for (size_t i = 0; i < v.size(); i += buffer) total += pairwise_sum(v.data() + i, std::min(buffer, v.size() - i));
    return total;
}

// Sample standard deviation as pandas computes it (two passes; NaN below two values).
std::optional<double> sample_std(const std::vector<double> &v) {
    if (v.size() <= 1) return std::nullopt;
    const double count = static_cast<double>(v.size());
    const double avg = numpy_sum(v, false) / count;
    std::vector<double> sqr(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const double d = avg - v[i];
        sqr[i] = d * d;
    }
    return std::sqrt(numpy_sum(sqr, false) / (count - 1.0));
}

// The int64 columns of a backtest result frame, when the frame is one; positions are labels.
struct Native {
    nb::object dates;  // the DATE column's values, boxed per item as the column boxes them
    nb::object price, cash, cashflow, total_value, profit;  // ndarrays, to box single items
    Int64View v_price, v_cash, v_cashflow, v_total_value, v_profit, v_fee, v_trade_tax, v_slippage, v_qty,
        v_real_profit, v_highwatermark;
    nb::object int64, float64;  // numpy's scalar types
};

// A column of the frame as an exact Series, or nothing (nothing raised) when the lookup fails
// with an Exception or gives anything else.
nb::object plain_series(nb::handle df, const char *name, nb::handle series_type) {
    PyObject *col = PyObject_GetItem(df.ptr(), rt::key(name).ptr());
    if (!col) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw nb::python_error();
        PyErr_Clear();
        return {};
    }
    nb::object s = nb::steal(col);
    if (Py_TYPE(col) != reinterpret_cast<PyTypeObject *>(series_type.ptr())) return {};
    return s;
}

bool open_int64(nb::handle df, const char *name, nb::handle series_type, Py_ssize_t n, Int64View &view,
                nb::object *array = nullptr) {
    nb::object s = plain_series(df, name, series_type);
    if (!s.is_valid()) return false;
    nb::object values = s.attr("_values");
    if (!view.open(values, n)) return false;
    if (array) *array = values;
    return true;
}

bool is_int(nb::handle o, long value) {
    if (!PyLong_CheckExact(o.ptr())) return false;
    int overflow = 0;
    long v = PyLong_AsLongAndOverflow(o.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    return overflow == 0 && v == value;
}

// Fills `nat` and says yes when the frame is a plain DataFrame on a 0..N-1 RangeIndex with the
// result columns in int64: there a label is a position, and each column step below gives what
// the pandas call would. Every column read below is opened for exactly `n` items, so the loops
// over 0..n-1 stay inside each of them whatever the frame claims. A frame without rows has no
// label 0 to read: it can only get this far with a first SYMBOL from somewhere else (an instance
// attribute), and pandas' label lookups then decide the error.
bool native_columns(nb::handle df, Py_ssize_t n, Native &nat) {
    if (n < 1) return false;
    nb::object pandas = nb::module_::import_("pandas");
    if (Py_TYPE(df.ptr()) != reinterpret_cast<PyTypeObject *>(pandas.attr("DataFrame").ptr())) return false;
    nb::object index = df.attr("index");
    if (Py_TYPE(index.ptr()) != reinterpret_cast<PyTypeObject *>(pandas.attr("RangeIndex").ptr())) return false;
    if (!is_int(index.attr("start"), 0) || !is_int(index.attr("step"), 1)) return false;

    nb::object series = pandas.attr("Series");
    nb::object dates = plain_series(df, "DATE", series);
    if (!dates.is_valid()) return false;
    nat.dates = dates.attr("_values");
    if (length(nat.dates) != n) return false;

    if (!open_int64(df, "PRICE", series, n, nat.v_price, &nat.price) ||
        !open_int64(df, "CASH", series, n, nat.v_cash, &nat.cash) ||
        !open_int64(df, "CASHFLOW", series, n, nat.v_cashflow, &nat.cashflow) ||
        !open_int64(df, "TOTAL_VALUE", series, n, nat.v_total_value, &nat.total_value) ||
        !open_int64(df, "PROFIT", series, n, nat.v_profit, &nat.profit) ||
        !open_int64(df, "FEE", series, n, nat.v_fee) || !open_int64(df, "TRADE_TAX", series, n, nat.v_trade_tax) ||
        !open_int64(df, "SLIPPAGE", series, n, nat.v_slippage) || !open_int64(df, "QTY", series, n, nat.v_qty) ||
        !open_int64(df, "REAL_PROFIT", series, n, nat.v_real_profit) ||
        !open_int64(df, "HIGHWATERMARK", series, n, nat.v_highwatermark))
        return false;

    nb::object numpy = nb::module_::import_("numpy");
    nat.int64 = numpy.attr("int64");
    nat.float64 = numpy.attr("float64");
    return true;
}

nb::object box_int64(const Native &nat, int64_t v) { return nat.int64(nb::int_(v)); }

// Position of the first maximum (or minimum) of a column.
template <class Better>
Py_ssize_t first_extreme(Py_ssize_t n, Better better) {
    Py_ssize_t at = 0;
    for (Py_ssize_t i = 1; i < n; ++i)
        if (better(i, at)) at = i;
    return at;
}

// Sum and float mean of the REAL_PROFIT of the chosen sell rows.
struct Trades {
    Py_ssize_t count = 0;
    int64_t sum = 0;
    std::vector<double> values;
};

// --- The function ---------------------------------------------------------------------------------

nb::object backtest_stats_stock_daily(Call &c) {
    nb::handle df = c.arg(DF_RESULT);
    nb::handle days_in_year = c.arg(DAYS_IN_YEAR);

    const Py_ssize_t N = length(df);
    nb::object symbol = check(PyObject_Str(at_position(df.attr("SYMBOL"), 0).ptr()));
    const bool flag_total = compare(symbol, nb::str("TOTAL"), Py_EQ);
    Stats stats(c.global("OrderedDict")());

    Native nat;
    const bool fast = native_columns(df, N, nat);

    // Items 1 to 5: read by label.
    auto label_read = [&](const char *name, nb::handle values, Py_ssize_t label) {
        if (fast) return item(values, label);
        return at_label(column(df, name), label);
    };
    stats.set("START_DATE", label_read("DATE", nat.dates, 0));
    stats.set("END_DATE", label_read("DATE", nat.dates, N - 1));
    stats.set("DAYS", nb::int_(fast ? N : length(column(df, "DATE"))));
    stats.set("START_PRICE", label_read("PRICE", nat.price, 0));
    stats.set("END_PRICE", label_read("PRICE", nat.price, N - 1));
    stats.guarded(
        "BENCHMARK_RETURN",
        [&] {
            nb::object change = sub(stats.get("END_PRICE"), stats.get("START_PRICE"));
            return div(change, stats.get("START_PRICE"));
        },
        nb::float_(0.0));

    // Operands are read one statement at a time: the left one's error comes first.
    nb::object cash = label_read("CASH", nat.cash, 0);
    nb::object cashflow = label_read("CASHFLOW", nat.cashflow, 0);
    stats.set("INIT_CASH", sub(cash, cashflow));
    nb::object first_total = fast ? item(nat.total_value, 0) : at_position(column(df, "TOTAL_VALUE"), 0);
    nb::object first_profit = fast ? item(nat.profit, 0) : at_position(column(df, "PROFIT"), 0);
    stats.set("START_VALUE", sub(first_total, first_profit));
    stats.set("END_VALUE", fast ? item(nat.total_value, N - 1) : at_position(column(df, "TOTAL_VALUE"), -1));

    // Extremes of the total value; ties go to the earliest row.
    const Int64View &tv = nat.v_total_value;
    Py_ssize_t max_at = 0, min_at = 0;
    if (fast) {
        max_at = first_extreme(N, [&](Py_ssize_t i, Py_ssize_t at) { return tv[i] > tv[at]; });
        min_at = first_extreme(N, [&](Py_ssize_t i, Py_ssize_t at) { return tv[i] < tv[at]; });
        stats.set("MAX_VALUE", item(nat.total_value, max_at));
    } else {
        stats.set("MAX_VALUE", column(df, "TOTAL_VALUE").attr("max")());
    }
    nb::str empty("");
    stats.guarded(
        "MAX_VALUE_DATE",
        [&] {
            if (fast) return item(nat.dates, max_at);
            nb::object dates = column(df, "DATE");
            return at_label(dates, column(df, "TOTAL_VALUE").attr("idxmax")());
        },
        empty);
    stats.set("MIN_VALUE", fast ? item(nat.total_value, min_at) : column(df, "TOTAL_VALUE").attr("min")());
    stats.guarded(
        "MIN_VALUE_DATE",
        [&] {
            if (fast) return item(nat.dates, min_at);
            nb::object dates = column(df, "DATE");
            return at_label(dates, column(df, "TOTAL_VALUE").attr("idxmin")());
        },
        empty);

    // The base of the returns: without initial cash, the largest single outflow.
    nb::object implied_init_cash;
    if (compare(stats.get("INIT_CASH"), nb::int_(0), Py_EQ)) {
        nb::object smallest;
        if (fast) {
            bool any = false;
            int64_t low = 0;
            for (Py_ssize_t i = 0; i < N; ++i) {
                const int64_t v = nat.v_cashflow[i];
                if (v < 0 && (!any || v < low)) low = v, any = true;
            }
            // An empty selection's minimum is pandas' float NaN.
            smallest = any ? box_int64(nat, low) : nb::float_(NAN);
        } else {
            nb::object outflows = column(df, "CASHFLOW");
            smallest = item(outflows, compared(column(df, "CASHFLOW"), nb::int_(0), Py_LT)).attr("min")();
        }
        implied_init_cash = neg(smallest);
    } else {
        implied_init_cash = stats.get("INIT_CASH");
    }

    nb::object profit = label_read("PROFIT", nat.profit, N - 1);
    stats.set("PROFIT", profit);
    stats.set("TOTAL_RETURN", div(profit, implied_init_cash));
    stats.set("ANNUALIZED_RETURN", div(mul(stats.get("TOTAL_RETURN"), days_in_year), stats.get("DAYS")));

    // Day-to-day changes of the total value; a change from a total value of 0 is dropped. A day
    // next to a missing total value has no change: nothing is carried forward over the gap,
    // which would invent a flat day and a change over two days.
    {
        // The changes of an object column are objects too, and pandas turns numbers held as objects
        // into float64 at the replacement below, with a FutureWarning that it will stop doing so.
        // The same conversion made first gives the same numbers and leaves nothing to warn about.
        auto changes_of_total_value = [&] {
            nb::object changes = column(df, "TOTAL_VALUE").attr("pct_change")(nb::arg("fill_method") = nb::none());
            nb::object is_object_dtype = nb::module_::import_("pandas.api.types").attr("is_object_dtype");
            if (rt::truth(is_object_dtype(changes))) changes = changes.attr("infer_objects")();
            return changes;
        };
        nb::object daily_return;
        if (!fast) daily_return = changes_of_total_value();
        nb::object np = c.global("np");
        nb::object inf = np.attr("inf");
        nb::object minus_inf = neg(inf);
        nb::object nan = np.attr("nan");
        const bool plain_marks = PyFloat_CheckExact(inf.ptr()) && PyFloat_CheckExact(minus_inf.ptr()) &&
                                 PyFloat_CheckExact(nan.ptr()) && PyFloat_AS_DOUBLE(inf.ptr()) == INFINITY &&
                                 PyFloat_AS_DOUBLE(minus_inf.ptr()) == -INFINITY &&
                                 std::isnan(PyFloat_AS_DOUBLE(nan.ptr()));
        nb::object std_dev;
        if (fast && plain_marks) {
            std::vector<double> changes;
            changes.reserve(N);
            for (Py_ssize_t i = 1; i < N; ++i) {
                const double r = static_cast<double>(tv[i]) / static_cast<double>(tv[i - 1]) - 1.0;
                if (std::isfinite(r)) changes.push_back(r);
            }
            // pandas answers a float NaN when nothing is left and float64 otherwise.
            std::optional<double> s = sample_std(changes);
            std_dev = s ? nat.float64(*s) : nb::float_(NAN);
        } else {
            if (!daily_return.is_valid()) daily_return = changes_of_total_value();
            nb::list marks;
            marks.append(inf);
            marks.append(minus_inf);
            daily_return.attr("replace")(marks, nan, nb::arg("inplace") = true);
            daily_return.attr("dropna")(nb::arg("inplace") = true);
            std_dev = daily_return.attr("std")();
        }
        stats.set("VOLATILITY", mul(std_dev, c.global("np").attr("sqrt")(days_in_year)));
    }
    stats.set("SHARPE_RATIO", div(stats.get("ANNUALIZED_RETURN"), stats.get("VOLATILITY")));

    // Costs.
    auto column_sum = [&](const char *name, const Int64View &v) {
        if (!fast) return column(df, name).attr("sum")();
        int64_t s = 0;
        for (Py_ssize_t i = 0; i < N; ++i) s = wrap_add(s, v[i]);
        return box_int64(nat, s);
    };
    stats.set("TOTAL_FEE", column_sum("FEE", nat.v_fee));
    stats.set("TOTAL_TRADE_TAX", column_sum("TRADE_TAX", nat.v_trade_tax));
    stats.set("TOTAL_SLIPPAGE", column_sum("SLIPPAGE", nat.v_slippage));
    stats.set("TOTAL_COST",
              add(add(stats.get("TOTAL_FEE"), stats.get("TOTAL_TRADE_TAX")), stats.get("TOTAL_SLIPPAGE")));

    // Sell rows, split into winning and losing (a zero profit loses).
    nb::object sell_profit, sell_loss;
    Trades wins, losses;
    if (fast) {
        if (!flag_total) {
            for (Py_ssize_t i = 0; i < N; ++i) {
                if (nat.v_qty[i] >= 0) continue;
                const int64_t p = nat.v_real_profit[i];
                Trades &t = p > 0 ? wins : losses;
                ++t.count;
                t.sum = wrap_add(t.sum, p);
                t.values.push_back(static_cast<double>(p));
            }
        }
    } else {
        nb::object sell = item(df, compared(column(df, "QTY"), nb::int_(0), Py_LT));
        sell_profit = item(sell, compared(column(sell, "REAL_PROFIT"), nb::int_(0), Py_GT));
        sell_loss = item(sell, compared(column(sell, "REAL_PROFIT"), nb::int_(0), Py_LE));
    }
    if (!flag_total) {
        stats.set("WINNING_TRADE_COUNT", nb::int_(fast ? wins.count : length(sell_profit)));
        stats.set("LOSING_TRADE_COUNT", nb::int_(fast ? losses.count : length(sell_loss)));
        nb::object count = add(stats.get("WINNING_TRADE_COUNT"), stats.get("LOSING_TRADE_COUNT"));
        if (compare(count, nb::int_(0), Py_GT))
            stats.set("WIN_RATE", div(stats.get("WINNING_TRADE_COUNT"), count));
        else
            stats.set("WIN_RATE", nb::int_(0));
        auto trades_sum = [&](const Trades &t, nb::handle rows) {
            if (!fast) return column(rows, "REAL_PROFIT").attr("sum")();
            return box_int64(nat, t.sum);
        };
        // pandas averages int64 as float64 and answers a float NaN for no rows.
        auto trades_mean = [&](const Trades &t, nb::handle rows) {
            if (!fast) return column(rows, "REAL_PROFIT").attr("mean")();
            if (t.count == 0) return nb::object(nb::float_(NAN));
            return nat.float64(numpy_sum(t.values, true) / static_cast<double>(t.count));
        };
        stats.set("WINNING_PL_SUM", trades_sum(wins, sell_profit));
        stats.set("LOSING_PL_SUM", trades_sum(losses, sell_loss));
        stats.set("WINNING_PL_AVG", trades_mean(wins, sell_profit));
        stats.set("LOSING_PL_AVG", trades_mean(losses, sell_loss));
    }

    // Maximum drawdown, recomputed from the high-water mark; ties go to the earliest row.
    if (fast) {
        const Int64View &hwm = nat.v_highwatermark;
        Py_ssize_t at = 0;
        int64_t deepest = wrap_sub(hwm[0], tv[0]);
        for (Py_ssize_t i = 1; i < N; ++i) {
            const int64_t d = wrap_sub(hwm[i], tv[i]);
            if (d > deepest) deepest = d, at = i;
        }
        stats.set("MAXDRAWDOWN", neg(box_int64(nat, deepest)));
        stats.guarded("MAXDRAWDOWN_DATE", [&] { return item(nat.dates, at); }, empty);
    } else {
        nb::object highwatermark = column(df, "HIGHWATERMARK");
        nb::object drawdown = sub(highwatermark, column(df, "TOTAL_VALUE"));
        stats.set("MAXDRAWDOWN", neg(drawdown.attr("max")()));
        stats.guarded(
            "MAXDRAWDOWN_DATE",
            [&] {
                nb::object dates = column(df, "DATE");
                return at_label(dates, drawdown.attr("idxmax")());
            },
            empty);
    }

    return c.global("pd").attr("Series")(stats.mapping());
}

}  // namespace

rt::FuncSpec backtest_stats_stock_daily_spec() {
    return {"backtest_stats_stock_daily",
            backtest_stats_stock_daily_doc,
            {{"df_result", "pd.DataFrame"}, {"days_in_year", "int", rt::Check::int_, rt::d_int(252)}},
            "pd.Series",
            backtest_stats_stock_daily};
}

}  // namespace ostrel::solo
