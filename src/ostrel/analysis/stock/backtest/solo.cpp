// The single-stock daily backtest: the engine step that books one day, the incremental update
// that books one order on one date, and the driver that runs a whole period from an order frame
// or an order function. The statistics and the chart of a result live in their own sources.
//
// The frames are the backtest's state: every function reads its state from the frames it is
// given and hands back new frames. Where nothing but this module could see the frames in between
// (the days of one update call; the visits of one driver run while the update, the engine step
// and the initial-cash function are the package's own), the days are booked on native state and
// each frame is built once.
//
// A frame in the engine's own shape (the schema's columns and dtypes, rows labelled 0 to n-1) is
// read and made through pandas' blocks, column data copied whole; a frame of any other
// shape is booked on the same arithmetic but concatenated and cast as pandas does it.
#include "solo.hpp"

#include "engine.hpp"

#include <datetime.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rt = ostrel::rt;
namespace eng = ostrel::engine;
namespace nb = nanobind;
using rt::Call;
using rt::Check;

namespace {

// ---- docstrings ----------------------------------------------------------------------------------

const char *const engine_step_doc = R"(단일 주식의 일간기준 백테스트 결과를 업데이트하는 내부 함수

    하루치 종가로 주문을 체결하고 결과 데이터프레임에 한 행을 추가합니다. 잔고 데이터프레임의
    매수분(FIFO)을 갱신하며, 매도 시에는 주어진 잔고 데이터프레임에 직접 기록합니다.

    :return tuple[pd.DataFrame, pd.DataFrame]: (결과 데이터프레임, 잔고 데이터프레임)
    )";

const char *const update_doc = R"(단일 주식의 일간기준 백테스트 결과를 하루 단위로 업데이트하는 함수

    마지막 결과일 다음 거래일부터 date까지의 거래일을 모두 기록합니다. date의 행에는 order를,
    그 사이의 거래일에는 주문수량 0을 기록합니다. 상한가 날의 매수와 하한가 날의 매도는
    취소됩니다. 주어진 데이터프레임은 변경되지 않으며 새 데이터프레임을 반환합니다.

    :param str symbol: 종목 단축코드. 예) "005930"
    :param int order: 주문수량. 양수는 매수, 음수는 매도, 0은 주문 없음
    :param DATE_IN date: 주문일. None이면 호출한 날
    :param pd.DataFrame df_result: 이전 호출의 결과 데이터프레임. None이면 새 백테스트
    :param pd.DataFrame df_position: 이전 호출의 잔고 데이터프레임. None이면 잔고 없음
    :param int init_cash: 초기 현금. df_result에 행이 있으면 그로부터 다시 계산
    :param bool trade_close: 이번 호출의 마지막 거래일에 주문수량을 무시하고 잔고 전량 매도
    :param bool allow_loan: 현금이 음수가 되는 매매 허용
    :param float broker_fee_percent: 증권사 수수료율(%)
    :param float exchange_fee_percent: 유관기관 수수료율(%)
    :param float trade_tax_percent: 매도 시 증권거래세율(%)
    :param int slippage_tick: 체결가를 불리하게 움직이는 호가단위 수
    :param bool use_notadj: 수정주가(CLOSE) 대신 실제 종가(CLOSE_NOTADJ) 사용
    :param logging.Logger logger: 사용할 로거. None이면 get_logger로 생성
    :param str logname: 로거 이름 (logger가 None일 때)
    :param str logpath: 로그 파일 경로 (logger가 None일 때)
    :param int loglevel: 로그 레벨 (logger가 None일 때)
    :param bool return_logger: 로거도 함께 반환
    :return: (결과 데이터프레임, 잔고 데이터프레임), return_logger가 참이면 로거를 세번째로 추가

    사용 예::

        import ostrel as osl

        df_result, df_position = osl.backtest_update_stock_daily("005930", 1, "20230102", init_cash=1_000_000)
        df_result, df_position = osl.backtest_update_stock_daily(
            "005930", -1, "20230111", df_result, df_position)

        # 주식 분할(1:5) 다음 날 이어서 기록
        df_position = osl.handle_stock_split(5, df_position)
        df_result, df_position = osl.backtest_update_stock_daily(
            "005930", 0, "20230112", df_result, df_position)
    )";

const char *const driver_doc = R"(단일 주식의 일간기준 백테스트 수행

    주문 데이터프레임(DATE, ORDER 열) 또는 주문 함수로 기간 전체를 백테스트합니다. 하루에 한 번
    종가로 체결하며, 매수분은 선입선출로 관리하고 수수료, 거래세, 슬리피지를 반영합니다.

    주문 함수는 앞의 다섯 인수 이름이 symbol, date, df_result, df_position, logger여야 하며,
    거래일마다 전일까지의 결과와 잔고를 받아 그날의 주문수량(int)을 반환합니다.

    :param str symbol: 종목 단축코드. 예) "005930"
    :param order: 주문 데이터프레임 또는 주문 함수
    :param DATE_IN start_date: 시작일. 주문 데이터프레임이면 None일 때 가장 이른 주문일
    :param DATE_IN end_date: 종료일. 주문 데이터프레임이면 None일 때 가장 늦은 주문일
    :param int init_cash: 초기 현금
    :param bool close_on_end: 마지막 거래일에 주문을 무시하고 잔고 전량 매도
    :param bool allow_loan: 현금이 음수가 되는 매매 허용
    :param float broker_fee_percent: 증권사 수수료율(%)
    :param float exchange_fee_percent: 유관기관 수수료율(%)
    :param float trade_tax_percent: 매도 시 증권거래세율(%)
    :param int slippage_tick: 체결가를 불리하게 움직이는 호가단위 수
    :param bool return_position: 잔고 데이터프레임도 반환
    :param bool use_notadj: 수정주가 대신 실제 종가 사용
    :param logging.Logger logger: 사용할 로거. None이면 get_logger로 생성
    :param str logname: 로거 이름 (logger가 None일 때)
    :param str logpath: 로그 파일 경로 (logger가 None일 때)
    :param int loglevel: 로그 레벨 (logger가 None일 때)
    :param bool return_logger: 로거도 반환
    :return: 결과 데이터프레임; return_position, return_logger에 따라 잔고 데이터프레임과 로거를 더한 튜플

    사용 예::

        import pandas as pd
        import ostrel as osl

        df_order = pd.DataFrame({"DATE": ["20230102", "20230111"], "ORDER": [10, -10]})
        df_result = osl.backtest_stock_daily("005930", df_order, init_cash=10_000_000)

        def order_func(symbol, date, df_result, df_position, logger):
            return 1 if len(df_result) % 5 == 0 else 0

        df_result, df_position = osl.backtest_stock_daily(
            "005930", order_func, "20230102", "20231228", init_cash=10_000_000, return_position=True)
    )";

// ---- schemas -------------------------------------------------------------------------------------

enum class Kind : uint8_t { datetime, text, int64, float64, boolean };

struct Column {
    const char *name;
    Kind kind;
};

constexpr Column result_columns[] = {
    {"DATE", Kind::datetime},      {"SYMBOL", Kind::text},         {"PRICE", Kind::int64},
    {"ORDER", Kind::int64},        {"QTY", Kind::int64},           {"TRADE_PRICE", Kind::int64},
    {"POSITION", Kind::int64},     {"AVG_PRICE", Kind::float64},   {"FEE", Kind::int64},
    {"TRADE_TAX", Kind::int64},    {"SLIPPAGE", Kind::int64},      {"CASHFLOW", Kind::int64},
    {"CASH", Kind::int64},         {"HIST_VALUE", Kind::int64},    {"STOCK_VALUE", Kind::int64},
    {"TOTAL_VALUE", Kind::int64},  {"REAL_PROFIT", Kind::int64},   {"UNREAL_PROFIT", Kind::int64},
    {"PROFIT", Kind::int64},       {"HIGHWATERMARK", Kind::int64}, {"DRAWDOWN", Kind::int64},
};
constexpr size_t n_result = std::size(result_columns);

constexpr Column position_columns[] = {
    {"DATE", Kind::datetime},    {"SYMBOL", Kind::text}, {"QTY", Kind::int64},          {"TRADE_PRICE", Kind::int64},
    {"HIST_VALUE", Kind::int64}, {"FEE", Kind::int64},   {"NOT_DELETE", Kind::boolean},
};
constexpr size_t n_position = std::size(position_columns);

// The integer fields of a result row, in column order from PRICE on (AVG_PRICE apart).
int64_t row_field(const eng::Row &r, size_t column) {
    switch (column) {
        case 2: return r.price;
        case 3: return r.order;
        case 4: return r.qty;
        case 5: return r.trade_price;
        case 6: return r.position;
        case 8: return r.fee;
        case 9: return r.trade_tax;
        case 10: return r.slippage;
        case 11: return r.cashflow;
        case 12: return r.cash;
        case 13: return r.hist_value;
        case 14: return r.stock_value;
        case 15: return r.total_value;
        case 16: return r.real_profit;
        case 17: return r.unreal_profit;
        case 18: return r.profit;
        case 19: return r.highwatermark;
        case 20: return r.drawdown;
        default: return 0;
    }
}

// ---- small Python helpers ------------------------------------------------------------------------

nb::handle key(const char *name) { return rt::key(name); }

// An exact int argument as int64; beyond it the error a conversion to an int64 column raises.
int64_t to_int64(nb::handle o) {
    long long v = PyLong_AsLongLong(o.ptr());
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    return v;
}

// int() of a value read from a frame, as int64.
int64_t int_of(nb::handle o) {
    if (PyLong_Check(o.ptr())) return to_int64(o);
    nb::object i = nb::steal(PyNumber_Long(o.ptr()));
    if (!i.is_valid()) throw nb::python_error();
    return to_int64(i);
}

// An exact int of any size as the engine's whole number.
eng::Whole whole_of(nb::handle o) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    if (!overflow) return eng::Whole(v);
    eng::Whole w;
    w.negative = overflow < 0;
    nb::object rest = nb::steal(PyNumber_Absolute(o.ptr()));
    if (!rest.is_valid()) throw nb::python_error();
    const size_t bits = nb::cast<size_t>(rest.attr("bit_length")());
    if (bits > 32 * eng::Whole::limbs) {
        w.beyond = true;
        return w;
    }
    nb::object width = nb::int_(32);
    for (uint32_t &limb : w.magnitude) {
        limb = static_cast<uint32_t>(PyLong_AsUnsignedLongLongMask(rest.ptr()));
        if (PyErr_Occurred()) throw nb::python_error();
        rest = nb::steal(PyNumber_Rshift(rest.ptr(), width.ptr()));
        if (!rest.is_valid()) throw nb::python_error();
    }
    return w;
}

bool same(nb::handle a, nb::handle b) { return a.ptr() == b.ptr(); }

nb::handle type_of(nb::handle o) { return nb::handle(reinterpret_cast<PyObject *>(Py_TYPE(o.ptr()))); }

// The text of a str, as UTF-8.
std::string utf8(nb::handle o) {
    Py_ssize_t n = 0;
    const char *p = PyUnicode_AsUTF8AndSize(o.ptr(), &n);
    if (!p) throw nb::python_error();
    return std::string(p, static_cast<size_t>(n));
}

using rt::compare;
using rt::equal;
using rt::is_instance;
using rt::length;

// A list of the items of any iterable, read with bounds checked: what came from Python is
// never indexed blindly.
class List {
public:
    explicit List(nb::handle items) {
        list_ = PyList_CheckExact(items.ptr()) ? nb::borrow(items) : nb::steal(PySequence_List(items.ptr()));
        if (!list_.is_valid()) throw nb::python_error();
    }
    size_t size() const { return static_cast<size_t>(PyList_GET_SIZE(list_.ptr())); }
    nb::handle at(size_t i) const {
        if (i >= size()) rt::raise(PyExc_IndexError, "list index out of range");
        return PyList_GET_ITEM(list_.ptr(), static_cast<Py_ssize_t>(i));
    }

private:
    nb::object list_;
};

[[noreturn]] void raise_fault(const eng::Fault &f) {
    rt::raise(f.kind == eng::Fault::nan_to_int ? PyExc_ValueError : PyExc_OverflowError, f.what());
}

// The values of a one-dimensional numpy array of 8-byte integers (datetime64 viewed as int64).
std::vector<int64_t> read_int64(nb::handle array) {
    Py_buffer view;
    if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_RECORDS_RO) < 0) throw nb::python_error();
    std::vector<int64_t> out;
    const char *fmt = view.format ? view.format : "B";
    if (*fmt == '<' || *fmt == '=' || *fmt == '@') ++fmt;
    const bool ok = view.ndim == 1 && view.itemsize == 8 && (std::strcmp(fmt, "l") == 0 || std::strcmp(fmt, "q") == 0);
    if (ok) {
        const Py_ssize_t n = view.shape[0];
        out.resize(static_cast<size_t>(n));
        const char *p = static_cast<const char *>(view.buf);
        for (Py_ssize_t i = 0; i < n; ++i) std::memcpy(&out[static_cast<size_t>(i)], p + i * view.strides[0], 8);
    }
    PyBuffer_Release(&view);
    if (!ok) rt::raise(PyExc_TypeError, "expected a one-dimensional int64 array");
    return out;
}

nb::object bytes_of(const void *data, size_t size) {
    nb::object b = nb::steal(PyBytes_FromStringAndSize(static_cast<const char *>(data), static_cast<Py_ssize_t>(size)));
    if (!b.is_valid()) throw nb::python_error();
    return b;
}

// ---- per-call environment ------------------------------------------------------------------------

// pandas' own block construction, when this pandas has it: a frame is then made from its blocks
// without a copy or a check per column.
struct Internals {
    nb::object numpy_block, datetime_block, extension_block, placement, block_manager, from_mgr, datetime_array;
    // The placements of the frames' blocks, made once per layout.
    std::vector<std::pair<std::vector<size_t>, nb::object>> placements;
};

// The types and dtypes a call uses of its `pd` and `np`, found once for each pair of module
// objects the module's names bind, and kept for the process (never released).
struct Library {
    PyObject *pd = nullptr, *np = nullptr;
    nb::object dtype_int64, dtype_float64, dtype_bool, dtype_datetime, dtype_object;
    nb::object ndarray, frame_type, index_type, range_index, string_dtype_type, string_array_type;
    std::optional<Internals> internals;
    // pandas' table of option values, read directly: `get_option` matches its key against every
    // option's name first, which costs more than the rest of a small update.
    nb::object options;
    // The dtype a "string" array of Python storage carries, for arrays made without a check.
    nb::object python_string_dtype;
};

Library *library_of(nb::handle pd, nb::handle np) {
    static std::vector<Library *> known;
    for (Library *lib : known)
        if (lib->pd == pd.ptr() && lib->np == np.ptr()) return lib;
    auto lib = std::make_unique<Library>();
    nb::object dtype = np.attr("dtype");
    lib->dtype_int64 = dtype("int64");
    lib->dtype_float64 = dtype("float64");
    lib->dtype_bool = dtype("bool");
    lib->dtype_datetime = dtype("datetime64[ns]");
    lib->dtype_object = dtype("O");
    lib->ndarray = np.attr("ndarray");
    lib->frame_type = pd.attr("DataFrame");
    lib->index_type = pd.attr("Index");
    lib->range_index = pd.attr("RangeIndex");
    lib->string_dtype_type = pd.attr("StringDtype");
    lib->string_array_type = pd.attr("arrays").attr("StringArray");
    try {
        Internals in;
        nb::object blocks = nb::module_::import_("pandas.core.internals.blocks");
        in.numpy_block = blocks.attr("NumpyBlock");
        in.datetime_block = blocks.attr("DatetimeLikeBlock");
        in.extension_block = blocks.attr("ExtensionBlock");
        in.placement = nb::module_::import_("pandas._libs.internals").attr("BlockPlacement");
        in.block_manager = nb::module_::import_("pandas.core.internals").attr("BlockManager");
        in.from_mgr = lib->frame_type.attr("_from_mgr");
        in.datetime_array = pd.attr("arrays").attr("DatetimeArray").attr("_simple_new");
        lib->internals = std::move(in);
    } catch (nb::python_error &e) {
        if (!e.matches(PyExc_ImportError) && !e.matches(PyExc_AttributeError)) throw;
    }
    try {
        nb::object options = nb::module_::import_("pandas._config.config").attr("_global_config");
        if (PyDict_CheckExact(options.ptr())) lib->options = options;
        lib->python_string_dtype = lib->string_dtype_type(nb::arg("storage") = "python");
    } catch (nb::python_error &e) {
        if (!e.matches(PyExc_ImportError) && !e.matches(PyExc_AttributeError) && !e.matches(PyExc_TypeError) &&
            !e.matches(PyExc_ValueError))
            throw;
    }
    lib->pd = Py_NewRef(pd.ptr());
    lib->np = Py_NewRef(np.ptr());
    known.push_back(lib.release());
    return known.back();
}

// The module-level names a body uses, looked up once at the start of the call.
struct Env {
    explicit Env(Call &c) : call(c), pd(c.global("pd")), np(c.global("np")) {}
    Call &call;
    nb::object pd, np;
    Library *lib = nullptr;

    // Types and dtypes of the `np` and `pd` of this call.
    nb::object dtype_int64, dtype_float64, dtype_bool, dtype_datetime, dtype_object;
    nb::object ndarray, frame_type, index_type, range_index, string_dtype_type;
    void dtypes() {
        if (lib) return;
        lib = library_of(pd, np);
        dtype_int64 = lib->dtype_int64;
        dtype_float64 = lib->dtype_float64;
        dtype_bool = lib->dtype_bool;
        dtype_datetime = lib->dtype_datetime;
        dtype_object = lib->dtype_object;
        ndarray = lib->ndarray;
        frame_type = lib->frame_type;
        index_type = lib->index_type;
        range_index = lib->range_index;
        string_dtype_type = lib->string_dtype_type;
    }

    // A new numpy array of the values.
    nb::object int64_array(const std::vector<int64_t> &v) {
        return np.attr("frombuffer")(bytes_of(v.data(), v.size() * 8), key("int64")).attr("copy")();
    }
    nb::object datetime_array(const std::vector<int64_t> &v) { return int64_array(v).attr("view")("M8[ns]"); }
    nb::object float64_array(const std::vector<double> &v) {
        return np.attr("frombuffer")(bytes_of(v.data(), v.size() * 8), key("float64")).attr("copy")();
    }
    // Whether the "string" dtype is stored as Python objects: pandas' option, read once a call.
    int python_storage = -1;
    bool python_strings() {
        if (python_storage < 0) {
            dtypes();
            nb::object storage = option("mode", "string_storage");
            if (!storage.is_valid()) storage = pd.attr("get_option")("mode.string_storage");
            python_storage = equal(storage, nb::str("python")) ? 1 : 0;
        }
        return python_storage == 1;
    }
    // An option's value straight from pandas' table, when the table holds it as a plain value.
    nb::object option(const char *section, const char *name) {
        if (!lib->options.is_valid()) return {};
        PyObject *group = PyDict_GetItemString(lib->options.ptr(), section);
        if (!group || !PyDict_CheckExact(group)) return {};
        PyObject *value = PyDict_GetItemString(group, name);
        if (!value || !PyUnicode_CheckExact(value)) return {};
        return nb::borrow(value);
    }
    // The "string" array of an object array that holds exact texts only.
    nb::object string_array_of_texts(nb::handle values) {
        if (python_strings() && lib->python_string_dtype.is_valid() && lib->internals)
            return lib->string_array_type.attr("_simple_new")(values, lib->python_string_dtype);
        return string_array(values);
    }
    // The "string" array of an object array of texts and missing values. With Python storage
    // its own constructor checks the values without converting them.
    nb::object string_array(nb::handle values) {
        if (python_strings()) return lib->string_array_type(values);
        return pd.attr("array")(values, nb::arg("dtype") = "string");
    }
};

// ---- dates ---------------------------------------------------------------------------------------

// Days within the range of a datetime64[ns] value, where a date and its timestamp are one.
bool date_in_range(int year) { return year >= 1678 && year <= 2261; }

// A calendar date object booked natively: its day, its midnight in ns and its "%Y-%m-%d".
struct NativeDate {
    int64_t day;
    int64_t ns;
    std::string text;
};

std::optional<NativeDate> native_date(nb::handle o) {
    if (!PyDate_CheckExact(o.ptr())) return std::nullopt;
    const int y = PyDateTime_GET_YEAR(o.ptr());
    if (!date_in_range(y)) return std::nullopt;
    const unsigned m = PyDateTime_GET_MONTH(o.ptr()), d = PyDateTime_GET_DAY(o.ptr());
    const int64_t day = eng::days_from_civil(y, m, d);
    return NativeDate{day, day * eng::ns_per_day, eng::iso_day(day)};
}

// The calendar date of a day (counted from 1970-01-01).
nb::object date_object(int64_t day) {
    eng::CivilDay c = eng::civil_from_days(day);
    PyObject *d = PyDate_FromDate(static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day));
    if (!d) throw nb::python_error();
    return nb::steal(d);
}

// ---- frames in the engine's own shape ------------------------------------------------------------

// A column of a frame: a one-dimensional array, or row `row` of a block's two-dimensional one.
struct ColumnRef {
    nb::object array;
    Py_ssize_t row = -1;

    // The column as a one-dimensional array of its own.
    nb::object one_d() const { return row < 0 ? array : nb::object(array[nb::int_(row)]); }
};

// A column of 8-byte numbers (datetime64 viewed as int64), read in place.
class Column8 {
public:
    Column8(nb::handle array, char kind) : Column8(ColumnRef{nb::borrow(array), -1}, kind) {}
    Column8(const ColumnRef &column, char kind) {
        if (PyObject_GetBuffer(column.array.ptr(), &view_, PyBUF_RECORDS_RO) < 0) throw nb::python_error();
        const char *fmt = view_.format ? view_.format : "B";
        if (*fmt == '<' || *fmt == '=' || *fmt == '@') ++fmt;
        bool ok = view_.itemsize == 8 &&
                  (kind == 'd' ? std::strcmp(fmt, "d") == 0 : (std::strcmp(fmt, "l") == 0 || std::strcmp(fmt, "q") == 0));
        if (column.row < 0) {
            ok = ok && view_.ndim == 1;
            if (ok) {
                base_ = static_cast<const char *>(view_.buf);
                size_ = static_cast<size_t>(view_.shape[0]);
                stride_ = view_.strides[0];
            }
        } else {
            ok = ok && view_.ndim == 2 && column.row < view_.shape[0];
            if (ok) {
                base_ = static_cast<const char *>(view_.buf) + column.row * view_.strides[0];
                size_ = static_cast<size_t>(view_.shape[1]);
                stride_ = view_.strides[1];
            }
        }
        if (!ok) {
            PyBuffer_Release(&view_);
            rt::raise(PyExc_TypeError, "expected a column of 8-byte numbers");
        }
    }
    ~Column8() { PyBuffer_Release(&view_); }
    Column8(const Column8 &) = delete;
    Column8 &operator=(const Column8 &) = delete;

    size_t size() const { return size_; }
    template <class T>
    T at(size_t i) const {
        if (i >= size_) rt::raise(PyExc_IndexError, "index out of range");
        T v;
        std::memcpy(&v, base_ + static_cast<Py_ssize_t>(i) * stride_, sizeof v);
        return v;
    }
    // The first n values into `out`, in one copy when they lie side by side.
    void copy_to(void *out, size_t n) const {
        if (n > size_) rt::raise(PyExc_IndexError, "index out of range");
        if (stride_ == 8) {
            if (n > 0) std::memcpy(out, base_, n * 8);
            return;
        }
        for (size_t i = 0; i < n; ++i)
            std::memcpy(static_cast<char *>(out) + i * 8, base_ + static_cast<Py_ssize_t>(i) * stride_, 8);
    }

private:
    Py_buffer view_;
    const char *base_ = nullptr;
    size_t size_ = 0;
    Py_ssize_t stride_ = 8;
};

// A new C-ordered numpy array of `rows` × `n` 8-byte numbers, written in place.
class Block8 {
public:
    Block8(Env &env, size_t rows, size_t n, const char *dtype) {
        array = env.np.attr("empty")(nb::make_tuple(rows, n), nb::arg("dtype") = dtype);
        if (PyObject_GetBuffer(array.ptr(), &view_, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) throw nb::python_error();
        n_ = n;
    }
    ~Block8() { PyBuffer_Release(&view_); }
    Block8(const Block8 &) = delete;
    Block8 &operator=(const Block8 &) = delete;

    template <class T>
    void put(size_t row, size_t i, T v) {
        std::memcpy(at(row, i), &v, 8);
    }
    void *at(size_t row, size_t i) { return static_cast<char *>(view_.buf) + (row * n_ + i) * 8; }
    nb::object array;

private:
    Py_buffer view_;
    size_t n_ = 0;
};

Internals *internals(Env &env) {
    env.dtypes();
    return env.lib->internals ? &*env.lib->internals : nullptr;
}

// The placement of a block over these columns, made once per layout.
nb::object placement_of(Internals &in, const std::vector<size_t> &at) {
    for (const auto &[columns, made] : in.placements)
        if (columns == at) return made;
    nb::list listed;
    for (size_t i : at) listed.append(nb::int_(i));
    in.placements.emplace_back(at, in.placement(listed));
    return in.placements.back().second;
}

// RangeIndex(n), made as its constructor makes it from a range, without reading its arguments.
nb::object range_index(Env &env, size_t n) {
    nb::object stop = nb::int_(n);
    nb::object r = nb::steal(PyObject_CallOneArg(reinterpret_cast<PyObject *>(&PyRange_Type), stop.ptr()));
    if (!r.is_valid()) throw nb::python_error();
    return env.range_index.attr("_simple_new")(r);
}

template <size_t N>
nb::object column_index(Env &env, const Column (&schema)[N]) {
    nb::list names;
    for (const Column &c : schema) names.append(nb::str(c.name));
    env.dtypes();
    return env.index_type(names, nb::arg("dtype") = env.dtype_object);
}

// A frame of the schema's columns from (values, column positions) pairs: two-dimensional arrays
// of one row per column, or a one-dimensional extension array for one column.
template <size_t N>
nb::object make_frame(Env &env, const Column (&schema)[N], nb::object columns, size_t n,
                      const std::vector<std::pair<nb::object, std::vector<size_t>>> &blocks) {
    // The given frame's column index, as a view of its own: a name later set on one frame's
    // columns stays with that frame.
    columns = columns.is_valid() ? nb::object(columns.attr("view")()) : column_index(env, schema);
    if (Internals *in = internals(env)) {
        // The block of each array as pandas makes it for that dtype: a datetime block holds its
        // array wrapped (without a check per value), a text column an extension block.
        nb::list made;
        for (const auto &[given, at] : blocks) {
            nb::object klass = in->extension_block, values = given;
            if (is_instance(values, env.ndarray)) {
                klass = in->numpy_block;
                if (equal(values.attr("dtype"), env.dtype_datetime)) {
                    values = in->datetime_array(values, nb::arg("dtype") = env.dtype_datetime);
                    klass = in->datetime_block;
                }
            }
            made.append(klass(values, nb::arg("ndim") = 2, nb::arg("placement") = placement_of(*in, at)));
        }
        nb::list axes;
        axes.append(columns);
        axes.append(range_index(env, n));
        nb::object mgr = in->block_manager(made, axes, nb::arg("verify_integrity") = false);
        return in->from_mgr(mgr, nb::arg("axes") = mgr.attr("axes"));
    }
    std::vector<nb::object> by_column(N);
    for (const auto &[values, at] : blocks) {
        if (at.size() == 1 && !is_instance(values, env.ndarray)) {
            by_column[at[0]] = values;
            continue;
        }
        for (size_t j = 0; j < at.size(); ++j) by_column[at[j]] = values[nb::int_(j)];
    }
    nb::dict data;
    for (size_t i = 0; i < N; ++i) data[schema[i].name] = by_column[i];
    return env.frame_type(data, nb::arg("columns") = columns);
}

bool dtype_fits(Env &env, nb::handle dt, Kind kind) {
    switch (kind) {
        case Kind::datetime: return equal(dt, env.dtype_datetime);
        case Kind::int64: return equal(dt, env.dtype_int64);
        case Kind::float64: return equal(dt, env.dtype_float64);
        case Kind::boolean: return equal(dt, env.dtype_bool);
        case Kind::text: return is_instance(dt, env.string_dtype_type) || equal(dt, env.dtype_object);
    }
    return false;
}

// The columns of `df` in schema order when it is a frame as the engine step returns it (or an
// empty schema frame): exactly a DataFrame, the schema's columns in order with their dtypes,
// rows labelled 0 to n-1 by a RangeIndex, no attrs or flags, no name on the columns, and a
// SYMBOL column of texts. Any other
// frame takes the literal path. DATE comes as int64, SYMBOL as its array, the rest as numpy
// arrays.
// An exact frame's columns and its column index (immutable, shared by the frames built from it).
struct Frame {
    std::vector<ColumnRef> cols;
    nb::object columns;
};

// The last result frame and the last position frame this module made, with the columns they
// were made from: a frame handed back with its manager, blocks and axes untouched is read
// through those columns again (their values as they are now) without examining its shape. A
// write through `loc` or `iloc`, a new column or any other change of the frame's structure
// gives it a new manager, block tuple or axis, and the frame is examined afresh. Kept for the
// process (never released).
//
// Every call into Python may switch threads, and another thread's backtest remembers its own
// frames meanwhile: a slot is replaced whole, only when the new record is complete, and a
// reader works on the record it took before its first call into Python, so a frame is only
// ever read through the columns it was made from.
struct Built {
    nb::object ref;  // a weak reference to the frame
    nb::object mgr, blocks, columns, index;
    Frame frame;
};

std::shared_ptr<const Built> &built(size_t columns) {
    static auto *slots = new std::shared_ptr<const Built>[2];
    return slots[columns == n_result ? 0 : 1];
}

// Notes a frame just made from these columns (pandas' blocks hold the very arrays).
void remember(size_t n_columns, nb::handle df, std::vector<ColumnRef> cols) {
    auto b = std::make_shared<Built>();
    b->ref = nb::steal(PyWeakref_NewRef(df.ptr(), nullptr));
    if (!b->ref.is_valid()) throw nb::python_error();
    b->mgr = df.attr("_mgr");
    b->blocks = b->mgr.attr("blocks");
    b->columns = df.attr("columns");
    b->index = df.attr("index");
    b->frame = Frame{std::move(cols), b->columns};
    // The record it replaces is released after the swap: its references may run Python code
    // as they go.
    std::shared_ptr<const Built> done = std::move(b);
    built(n_columns).swap(done);
}

std::optional<Frame> remembered(size_t n_columns, nb::handle df) {
    const std::shared_ptr<const Built> b = built(n_columns);
    if (!b || PyWeakref_GetObject(b->ref.ptr()) != df.ptr()) return std::nullopt;
    nb::object mgr = df.attr("_mgr");
    if (!same(mgr, b->mgr) || !same(mgr.attr("blocks"), b->blocks)) return std::nullopt;
    nb::object columns = df.attr("columns");
    if (!same(columns, b->columns) || !same(df.attr("index"), b->index)) return std::nullopt;
    if (!columns.attr("name").is_none() || length(df.attr("attrs")) != 0) return std::nullopt;
    if (!rt::truth(df.attr("flags").attr("allows_duplicate_labels"))) return std::nullopt;
    return b->frame;
}

template <size_t N>
std::optional<Frame> exact_columns(Env &env, nb::handle df, const Column (&schema)[N]) {
    if (auto known = remembered(N, df)) return known;
    auto type_is = [](nb::handle o, nb::handle cls) {
        return same(nb::handle(reinterpret_cast<PyObject *>(Py_TYPE(o.ptr()))), cls);
    };
    env.dtypes();
    if (!type_is(df, env.frame_type)) return std::nullopt;
    if (length(df.attr("attrs")) != 0) return std::nullopt;
    if (!rt::truth(df.attr("flags").attr("allows_duplicate_labels"))) return std::nullopt;
    nb::object columns = df.attr("columns");
    if (!type_is(columns, env.index_type) || length(columns) != N) return std::nullopt;
    if (!columns.attr("name").is_none()) return std::nullopt;
    nb::object index = df.attr("index");
    if (!type_is(index, env.range_index)) return std::nullopt;
    if (!equal(index.attr("start"), nb::int_(0)) || !equal(index.attr("step"), nb::int_(1))) return std::nullopt;
    List names(columns.attr("tolist")());
    for (size_t i = 0; i < N; ++i) {
        nb::handle name = names.at(i);
        if (!PyUnicode_CheckExact(name.ptr()) || PyUnicode_CompareWithASCIIString(name.ptr(), schema[i].name) != 0)
            return std::nullopt;
    }
    env.dtypes();

    std::vector<ColumnRef> out(N);
    std::vector<nb::object> dtypes(N);
    bool read = false;
    if (internals(env)) {
        // Through the frame's blocks: one read per block instead of a Series per column. A
        // column of a two-dimensional block is read as its row; datetimes as int64.
        nb::object blocks = df.attr("_mgr").attr("blocks");
        for (nb::handle blk : blocks) {
            List at(blk.attr("mgr_locs").attr("as_array").attr("tolist")());
            nb::object values = blk.attr("values");
            nb::object dt = blk.attr("dtype");
            bool two_d = is_instance(values, env.ndarray);
            if (!two_d && equal(values.attr("ndim"), nb::int_(2))) {
                values = env.np.attr("asarray")(values);
                two_d = true;
            }
            if (two_d && equal(dt, env.dtype_datetime)) values = values.attr("view")(key("int64"));
            for (size_t j = 0; j < at.size(); ++j) {
                const int64_t col = to_int64(at.at(j));
                if (col < 0 || static_cast<size_t>(col) >= N) return std::nullopt;
                dtypes[static_cast<size_t>(col)] = dt;
                out[static_cast<size_t>(col)] = ColumnRef{values, two_d ? static_cast<Py_ssize_t>(j) : -1};
            }
        }
        read = true;
        for (size_t i = 0; i < N; ++i) read = read && out[i].array.is_valid();
    }
    if (!read) {
        List listed(df.attr("dtypes").attr("tolist")());
        for (size_t i = 0; i < N; ++i) {
            dtypes[i] = nb::borrow(listed.at(i));
            nb::object column = df[schema[i].name];
            out[i] = ColumnRef{schema[i].kind == Kind::text ? column.attr("array") : column.attr("to_numpy")(), -1};
            if (schema[i].kind == Kind::datetime && equal(dtypes[i], env.dtype_datetime))
                out[i].array = out[i].array.attr("view")(key("int64"));
        }
    }
    for (size_t i = 0; i < N; ++i) {
        if (!dtype_fits(env, dtypes[i], schema[i].kind)) return std::nullopt;
        // An object column converts to texts as the engine's own would only when it holds
        // texts (or nothing).
        if (schema[i].kind == Kind::text && equal(dtypes[i], env.dtype_object)) {
            out[i] = ColumnRef{out[i].one_d(), -1};
            if (length(out[i].array) > 0) {
                nb::object kind =
                    env.pd.attr("api").attr("types").attr("infer_dtype")(out[i].array, nb::arg("skipna") = true);
                if (!equal(kind, nb::str("string")) && !equal(kind, nb::str("empty"))) return std::nullopt;
            }
        }
    }
    // Every column is read as long as the frame says it is: blocks swapped under a frame's
    // manager can disagree with its index, and such a frame is left to pandas.
    const size_t rows = length(index);
    for (size_t i = 0; i < N; ++i) {
        if (length(out[i].one_d()) != rows) return std::nullopt;
    }
    return Frame{std::move(out), columns};
}

// The blocks of a result frame being made: the given rows copied in, room for the new ones.
struct ResultBlocks {
    std::vector<size_t> int_columns;
    std::unique_ptr<Block8> ints, floats, dates;
    nb::object symbols;  // the given rows' texts, then the new rows' symbol
    size_t old = 0, added = 0;
};

// The native state of a backtest held in two frames: the given result frame's rows (copied
// when the frame is built, or up front into `taken`), the new rows, and the lots.
struct Book {
    std::vector<ColumnRef> base;  // the given result frame's columns
    size_t base_rows = 0;
    std::unique_ptr<ResultBlocks> taken;  // the result's blocks, made when the given rows were taken
    eng::Ledger ledger;
    std::vector<eng::Row> rows;
    bool has_last = false;
    int64_t last_day = 0;  // the day of the latest booked DATE
    std::vector<nb::object> symbols;  // SYMBOL of each lot, by the lot's key
    nb::object symbol;  // SYMBOL of the new rows
    nb::object result_columns, position_columns;  // the given frames' column indexes

    int64_t symbol_key(nb::handle s) {
        for (size_t i = 0; i < symbols.size(); ++i)
            if (same(symbols[i], s)) return static_cast<int64_t>(i);
        symbols.push_back(nb::borrow(s));
        return static_cast<int64_t>(symbols.size() - 1);
    }
    size_t row_count() const { return base_rows + rows.size(); }
};

size_t column_of(const char *name) {
    for (size_t i = 0; i < n_result; ++i)
        if (std::strcmp(result_columns[i].name, name) == 0) return i;
    return 0;
}

// Reads the state of a result frame from its columns.
void read_result(Book &book, Frame &&frame) {
    book.base = std::move(frame.cols);
    book.result_columns = frame.columns;
    book.base_rows = Column8(book.base[0], 'q').size();
    if (book.base_rows == 0) return;
    auto last = [&](const char *col) {
        Column8 c(book.base[column_of(col)], 'q');
        return c.at<int64_t>(c.size() - 1);
    };
    book.ledger.has_rows = true;
    book.ledger.cash = last("CASH");
    book.ledger.total_value = last("TOTAL_VALUE");
    book.ledger.profit = last("PROFIT");
    book.ledger.highwatermark = last("HIGHWATERMARK");
    Column8 dates(book.base[0], 'q');
    for (size_t i = 0; i < dates.size(); ++i) {
        const int64_t d = dates.at<int64_t>(i);
        if (d == eng::nat) continue;
        const int64_t day = eng::day_of(d);
        if (!book.has_last || day > book.last_day) book.last_day = day;
        book.has_last = true;
    }
}

// Reads the lots of a position frame from its columns.
void read_position(Env &env, Book &book, const Frame &frame) {
    book.position_columns = frame.columns;
    const std::vector<ColumnRef> &columns = frame.cols;
    const size_t n = Column8(columns[0], 'q').size();
    book.ledger.lots.clear();
    if (n == 0) return;
    Column8 dates(columns[0], 'q'), qty(columns[2], 'q'), price(columns[3], 'q'), hist(columns[4], 'q'),
        fee(columns[5], 'q');
    // A "string" array of Python storage lists its texts as they are held.
    nb::object texts = columns[1].one_d();
    List symbols(env.lib && same(type_of(texts), env.lib->string_array_type) ? texts.attr("_ndarray").attr("tolist")()
                                                                    : texts.attr("tolist")());
    book.ledger.lots.resize(n);
    for (size_t i = 0; i < n; ++i) {
        eng::Lot &l = book.ledger.lots[i];
        l.date = dates.at<int64_t>(i);
        l.symbol = book.symbol_key(symbols.at(i));
        l.qty = qty.at<int64_t>(i);
        l.trade_price = price.at<int64_t>(i);
        l.hist_value = hist.at<int64_t>(i);
        l.fee = fee.at<int64_t>(i);
    }
}

// The texts of a SYMBOL column followed by `m` times `symbol`, as the "string" dtype.
nb::object symbol_column(Env &env, nb::handle old, size_t m, nb::handle symbol) {
    nb::object tail = env.np.attr("empty")(m, nb::arg("dtype") = env.dtype_object);
    tail.attr("fill")(symbol);
    if (!old.is_valid() || length(old) == 0) return env.string_array(tail);
    // The texts of a "string" array of Python storage are checked already, and the new rows'
    // text is a str: joined without checking them again.
    if (env.python_strings() && same(type_of(old), env.lib->string_array_type) && internals(env)) {
        nb::object joined = env.np.attr("concatenate")(nb::make_tuple(old.attr("_ndarray"), tail));
        return env.lib->string_array_type.attr("_simple_new")(joined, old.attr("dtype"));
    }
    nb::object fresh = env.string_array(tail);
    if (equal(old.attr("dtype"), fresh.attr("dtype"))) {
        nb::list parts;
        parts.append(old);
        parts.append(fresh);
        return fresh.attr("_concat_same_type")(parts);
    }
    nb::object values = is_instance(old, env.ndarray) ? nb::borrow(old)
                                                      : old.attr("to_numpy")(nb::arg("dtype") = env.dtype_object);
    return env.string_array(env.np.attr("concatenate")(nb::make_tuple(values, tail)));
}

// The blocks of a result frame of the given rows and `m` new ones, the given rows copied in.
std::unique_ptr<ResultBlocks> result_blocks(Env &env, const Book &book, size_t m) {
    env.dtypes();
    auto b = std::make_unique<ResultBlocks>();
    const size_t old = book.base_rows, n = old + m;
    b->old = old;
    b->added = m;
    for (size_t col = 0; col < n_result; ++col)
        if (result_columns[col].kind == Kind::int64) b->int_columns.push_back(col);
    b->ints = std::make_unique<Block8>(env, b->int_columns.size(), n, "int64");
    b->floats = std::make_unique<Block8>(env, 1, n, "float64");
    b->dates = std::make_unique<Block8>(env, 1, n, "int64");
    if (old > 0) {
        for (size_t r = 0; r < b->int_columns.size(); ++r)
            Column8(book.base[b->int_columns[r]], 'q').copy_to(b->ints->at(r, 0), old);
        Column8(book.base[7], 'd').copy_to(b->floats->at(0, 0), old);
        Column8(book.base[0], 'q').copy_to(b->dates->at(0, 0), old);
    }
    nb::object given = old > 0 ? book.base[1].one_d() : nb::object();
    if (given.is_valid() && length(given) != old) given = given[nb::slice(nb::int_(0), nb::int_(old), nb::none())];
    b->symbols = symbol_column(env, given, m, book.symbol);
    return b;
}

// Takes the given rows now: the result's blocks are made with them, and the book reads them
// from there on, whatever caller code later does to the given frame.
void take_rows(Env &env, Book &book, size_t m) {
    book.taken = result_blocks(env, book, m);
    ResultBlocks &b = *book.taken;
    std::vector<ColumnRef> cols(n_result);
    cols[0] = {b.dates->array, 0};
    cols[1] = {b.symbols, -1};  // the new rows' texts follow the given ones: read up to `base_rows`
    for (size_t r = 0; r < b.int_columns.size(); ++r) cols[b.int_columns[r]] = {b.ints->array, static_cast<Py_ssize_t>(r)};
    cols[7] = {b.floats->array, 0};
    book.base = std::move(cols);
}

// The result frame: the given frame's rows followed by the new ones, built in one construction.
nb::object build_result(Env &env, Book &book) {
    const size_t m = book.rows.size(), n = book.base_rows + m;
    std::unique_ptr<ResultBlocks> b = std::move(book.taken);
    if (!b || b->added != m) b = result_blocks(env, book, m);
    const size_t old = b->old;
    for (size_t r = 0; r < b->int_columns.size(); ++r)
        for (size_t i = 0; i < m; ++i) b->ints->put(r, old + i, row_field(book.rows[i], b->int_columns[r]));
    for (size_t i = 0; i < m; ++i) {
        b->floats->put(0, old + i, book.rows[i].avg_price);
        b->dates->put(0, old + i, book.rows[i].date);
    }
    nb::object df = make_frame(env, result_columns, book.result_columns, n,
                               {{b->dates->array.attr("view")("M8[ns]"), {0}}, {b->symbols, {1}},
                                {b->ints->array, b->int_columns}, {b->floats->array, {7}}});
    if (internals(env)) {
        std::vector<ColumnRef> cols(n_result);
        cols[0] = {b->dates->array, 0};
        cols[1] = {b->symbols, -1};
        for (size_t r = 0; r < b->int_columns.size(); ++r)
            cols[b->int_columns[r]] = {b->ints->array, static_cast<Py_ssize_t>(r)};
        cols[7] = {b->floats->array, 0};
        remember(n_result, df, std::move(cols));
    }
    return df;
}

// The position frame of the book's lots, in date order and labelled from 0.
nb::object build_position(Env &env, const Book &book) {
    env.dtypes();
    const auto &lots = book.ledger.lots;
    const size_t n = lots.size();
    Block8 ints(env, 4, n, "int64"), dates(env, 1, n, "int64");
    nb::object symbols = nb::steal(PyList_New(static_cast<Py_ssize_t>(n)));
    if (!symbols.is_valid()) throw nb::python_error();
    for (size_t i = 0; i < n; ++i) {
        dates.put(0, i, lots[i].date);
        ints.put(0, i, lots[i].qty);
        ints.put(1, i, lots[i].trade_price);
        ints.put(2, i, lots[i].hist_value);
        ints.put(3, i, lots[i].fee);
        PyList_SET_ITEM(symbols.ptr(), i, Py_NewRef(book.symbols[static_cast<size_t>(lots[i].symbol)].ptr()));
    }
    nb::object keep = env.np.attr("empty")(nb::make_tuple(1, n), nb::arg("dtype") = env.dtype_bool);
    {
        Py_buffer view;
        if (PyObject_GetBuffer(keep.ptr(), &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) throw nb::python_error();
        if (view.len > 0) std::memset(view.buf, 1, static_cast<size_t>(view.len));  // numpy's True is the byte 1
        PyBuffer_Release(&view);
    }
    // The lots' texts came from a "string" column or are the call's symbol; checked by the
    // array's own constructor unless every one is a str.
    bool all_texts = true;
    for (size_t i = 0; i < n && all_texts; ++i) all_texts = PyUnicode_CheckExact(PyList_GET_ITEM(symbols.ptr(), i));
    nb::object objects = env.np.attr("array")(symbols, nb::arg("dtype") = env.dtype_object);
    nb::object texts = all_texts ? env.string_array_of_texts(objects) : env.string_array(objects);
    nb::object df = make_frame(env, position_columns, book.position_columns, n,
                               {{dates.array.attr("view")("M8[ns]"), {0}}, {texts, {1}}, {ints.array, {2, 3, 4, 5}},
                                {keep, {6}}});
    if (internals(env))
        remember(n_position, df,
                 {{dates.array, 0}, {texts, -1}, {ints.array, 0}, {ints.array, 1}, {ints.array, 2}, {ints.array, 3}, {keep, 0}});
    return df;
}

// ---- the engine's messages -----------------------------------------------------------------------

const char *const close_out_notice = "정리 매매: 주문수량 무시하고 잔고 매도";
const char *const short_message = "공매도 금지 오류: 매도 수량이 현재 보유수량보다 큼";
const char *const loan_message = "융자 금지 오류: 매매가능 현금 미보유";

// warnings.warn(message, category), both by position, the module-level names looked up now.
void warn(Call &c, nb::handle message, const char *category) {
    c.global("warnings").attr("warn")(message, c.global(category));
}

// What the engine reports, passed on as the module's warnings, the logger's lines and the
// price tick of the module's `ticksize`.
class PySink final : public eng::Sink {
public:
    PySink(Call &c, nb::handle logger, const std::string &date_text, nb::handle allow_loan)
        : c_(c), logger_(logger), date_(date_text), allow_loan_(allow_loan) {}

    // On a direct engine-step sell the walk writes into the given position frame.
    void write_into(nb::handle df_position) { target_ = df_position; }

    void close_out() override { logger_.attr("info")(nb::str(close_out_notice)); }
    void refuse_short() override { refuse("OstrelNotAllowShort", short_message); }
    void refuse_loan() override { refuse("OstrelNotAllowLoan", loan_message); }
    bool loans_allowed() override { return rt::truth(allow_loan_); }

    int64_t tick(int64_t price, bool up) override {
        nb::object ticksize = c_.global("ticksize");
        nb::object t = up ? ticksize(price) : ticksize(price, nb::arg("up") = false);
        nb::object i = nb::steal(PyNumber_Index(t.ptr()));
        if (!i.is_valid()) throw nb::python_error();
        return to_int64(i);
    }

    void sold_from(size_t k, const eng::Lot &lot, bool used_up) override {
        if (!target_.is_valid()) return;
        nb::object loc = target_.attr("loc");
        nb::object label = nb::int_(k);
        if (used_up) {
            rt::set_item(loc, nb::make_tuple(label, "NOT_DELETE"), nb::bool_(false));
            return;
        }
        rt::set_item(loc, nb::make_tuple(label, "QTY"), nb::int_(lot.qty));
        rt::set_item(loc, nb::make_tuple(label, "HIST_VALUE"), nb::int_(lot.hist_value));
        rt::set_item(loc, nb::make_tuple(label, "FEE"), nb::int_(lot.fee));
    }

private:
    void refuse(const char *category, const char *message) {
        warn(c_, nb::str(message), category);
        std::string line = "[" + date_ + "] <" + category + "> " + message;
        logger_.attr("warning")(nb::str(line.c_str(), line.size()));
    }

    Call &c_;
    nb::handle logger_;
    const std::string &date_;
    nb::handle allow_loan_;
    nb::handle target_;
};

// Books one day on the book; the refusals and notices go out as the engine reports them.
eng::Row book_day(Call &c, Book &book, const eng::Day &day, const eng::Costs &costs, nb::handle logger,
                  const std::string &date_text, nb::handle allow_loan, nb::handle write_into = {}) {
    PySink sink(c, logger, date_text, allow_loan);
    if (write_into.is_valid()) sink.write_into(write_into);
    eng::Row row;
    try {
        row = eng::step(book.ledger, day, costs, sink);
    } catch (const eng::Fault &f) {
        raise_fault(f);
    }
    return row;
}

// `Logger.info` of the logging module as it was when the module was imported.
PyObject *plain_info = nullptr;

// Whether the day's line would reach nothing: the logger's `info` is the logging module's own,
// which asks `isEnabledFor` and does nothing else when it says no. The same question is asked
// here, once, and the line is then not made.
bool info_is_off(nb::handle logger) {
    if (!plain_info) return false;
    nb::object info = nb::steal(PyObject_GetAttrString(logger.ptr(), "info"));
    if (!info.is_valid()) throw nb::python_error();
    if (!PyMethod_Check(info.ptr()) || PyMethod_GET_FUNCTION(info.ptr()) != plain_info ||
        PyMethod_GET_SELF(info.ptr()) != logger.ptr())
        return false;
    PyObject *level = PyDict_GetItemWithError(PyFunction_GET_GLOBALS(plain_info), key("INFO").ptr());
    if (!level) {
        if (PyErr_Occurred()) throw nb::python_error();
        return false;
    }
    return !rt::truth(logger.attr("isEnabledFor")(nb::handle(level)));
}

void log_day(nb::handle logger, const std::string &date_text, nb::handle symbol, const eng::Row &row) {
    if (info_is_off(logger)) return;
    std::string head = eng::day_line_head(date_text), tail = eng::day_line_tail(row);
    nb::object line = nb::str(head.c_str(), head.size()) + nb::borrow<nb::str>(nb::str(symbol)) +
                      nb::str(tail.c_str(), tail.size());
    logger.attr("info")(line);
}

// ---- _backtest_update_stock_daily ----------------------------------------------------------------

enum {
    S_DATE_DT, S_SYMBOL, S_ORDER, S_PRICE, S_DF_RESULT, S_DF_POSITION, S_INIT_CASH, S_TRADE_CLOSE, S_ALLOW_LOAN,
    S_BROKER, S_EXCHANGE, S_TAX, S_SLIPPAGE, S_LOGGER,
};

// Reads an int64 cell of a frame's last row as int() would take it.
int64_t last_value(nb::handle df, const char *col) { return int_of(df[col].attr("iloc")[nb::int_(-1)]); }

// The literal step: the native arithmetic on values read from any frame, the frames then made
// by concatenation and dtype restoration, whatever they give for a frame of another shape.
nb::object literal_step(Call &c, Env &env, const eng::Day &day_in, const eng::Costs &costs) {
    nb::handle df_result = c.arg(S_DF_RESULT), df_position = c.arg(S_DF_POSITION);
    nb::handle logger = c.arg(S_LOGGER), symbol = c.arg(S_SYMBOL), date_dt = c.arg(S_DATE_DT);
    nb::object result_dtypes = df_result.attr("dtypes");
    nb::object position_dtypes = df_position.attr("dtypes");

    Book book;
    const size_t n_lots = length(df_position);
    if (n_lots > 0) {
        auto values = [&](const char *col) {
            return read_int64(env.np.attr("asarray")(df_position[col], nb::arg("dtype") = key("int64")));
        };
        std::vector<int64_t> qty = values("QTY"), hist = values("HIST_VALUE");
        std::vector<int64_t> price = values("TRADE_PRICE"), fee = values("FEE");
        // The frame's length and its columns' are separate answers of caller objects: a lot past
        // the end of a column fails as its positional lookup would.
        for (const auto *column : {&qty, &hist, &price, &fee})
            if (column->size() < n_lots) rt::raise(PyExc_IndexError, "single positional indexer is out-of-bounds");
        book.ledger.lots.resize(n_lots);
        for (size_t i = 0; i < n_lots; ++i) {
            eng::Lot &l = book.ledger.lots[i];
            l.qty = qty[i];
            l.hist_value = hist[i];
            l.trade_price = price[i];
            l.fee = fee[i];
        }
    }
    if (length(df_result) > 0) {
        book.ledger.has_rows = true;
        book.ledger.cash = last_value(df_result, "CASH");
        book.ledger.total_value = last_value(df_result, "TOTAL_VALUE");
        book.ledger.profit = last_value(df_result, "PROFIT");
        book.ledger.highwatermark = last_value(df_result, "HIGHWATERMARK");
    }

    // The date's text only if a line needs it.
    std::string date_text;
    struct LazyDate final : public eng::Sink {
        PySink &inner;
        std::string &text;
        nb::handle date_dt;
        LazyDate(PySink &s, std::string &t, nb::handle d) : inner(s), text(t), date_dt(d) {}
        void need() {
            if (text.empty()) text = utf8(date_dt.attr("strftime")("%Y-%m-%d"));
        }
        void close_out() override { inner.close_out(); }
        void refuse_short() override { need(); inner.refuse_short(); }
        void refuse_loan() override { need(); inner.refuse_loan(); }
        bool loans_allowed() override { return inner.loans_allowed(); }
        int64_t tick(int64_t p, bool up) override { return inner.tick(p, up); }
        void sold_from(size_t k, const eng::Lot &l, bool u) override { inner.sold_from(k, l, u); }
    };
    PySink sink(c, logger, date_text, c.arg(S_ALLOW_LOAN));
    sink.write_into(df_position);
    LazyDate lazy(sink, date_text, date_dt);
    eng::Day day = day_in;
    day.symbol = 0;
    day.trade_close = c.truth(S_TRADE_CLOSE);
    eng::Row row;
    try {
        row = eng::step(book.ledger, day, costs, lazy);
    } catch (const eng::Fault &f) {
        raise_fault(f);
    }

    nb::object pd = env.pd;
    nb::object timestamp = pd.attr("Timestamp")(date_dt);
    nb::object new_position = nb::borrow(df_position);
    if (row.qty > 0) {
        nb::list lot;
        lot.append(timestamp);
        lot.append(symbol);
        lot.append(nb::int_(row.qty));
        lot.append(nb::int_(row.trade_price));
        lot.append(nb::int_(eng::mul(row.qty, row.trade_price)));
        lot.append(nb::int_(row.fee));
        lot.append(nb::bool_(true));
        nb::list rows;
        rows.append(lot);
        nb::object df_new = pd.attr("DataFrame")(rows, nb::arg("columns") = df_position.attr("columns"));
        nb::list parts;
        parts.append(df_new);
        parts.append(df_position);
        new_position = pd.attr("concat")(parts);
    } else if (row.qty < 0) {
        new_position = df_position[df_position["NOT_DELETE"]];
    }

    nb::dict values;
    values["DATE"] = timestamp;
    values["SYMBOL"] = symbol;
    for (size_t col = 2; col < n_result; ++col) {
        if (col == 7) values["AVG_PRICE"] = nb::float_(row.avg_price);
        else values[result_columns[col].name] = nb::int_(row_field(row, col));
    }
    nb::list one;
    one.append(pd.attr("Series")(values));
    nb::list parts;
    parts.append(df_result);
    parts.append(pd.attr("DataFrame")(one));
    nb::object new_result = pd.attr("concat")(parts, nb::arg("ignore_index") = true);

    new_result = new_result.attr("astype")(result_dtypes);
    new_position = new_position.attr("astype")(position_dtypes);
    rt::set_item(new_result, key("SYMBOL"), new_result["SYMBOL"].attr("astype")("string"));
    rt::set_item(new_position, key("SYMBOL"), new_position["SYMBOL"].attr("astype")("string"));
    new_position = new_position.attr("sort_values")("DATE").attr("reset_index")(nb::arg("drop") = true);

    if (date_text.empty()) lazy.need();
    log_day(logger, date_text, symbol, row);
    return nb::make_tuple(new_result, new_position);
}

nb::object engine_step(Call &c) {
    Env env(c);
    eng::Costs costs;
    costs.broker_fee_percent = c.dbl(S_BROKER);
    costs.exchange_fee_percent = c.dbl(S_EXCHANGE);
    costs.trade_tax_percent = c.dbl(S_TAX);
    costs.slippage_tick = whole_of(c.arg(S_SLIPPAGE));
    eng::Day day;
    day.order = to_int64(c.arg(S_ORDER));
    day.price = to_int64(c.arg(S_PRICE));
    day.init_cash = to_int64(c.arg(S_INIT_CASH));

    std::optional<NativeDate> date = native_date(c.arg(S_DATE_DT));
    std::optional<Frame> result, position;
    if (date) result = exact_columns(env, c.arg(S_DF_RESULT), result_columns);
    if (result) position = exact_columns(env, c.arg(S_DF_POSITION), position_columns);
    if (!position) return literal_step(c, env, day, costs);

    Book book;
    book.symbol = nb::borrow(c.arg(S_SYMBOL));
    read_result(book, std::move(*result));
    read_position(env, book, *position);
    day.date = date->ns;
    day.symbol = book.symbol_key(c.arg(S_SYMBOL));
    day.trade_close = c.truth(S_TRADE_CLOSE);
    eng::Row row = book_day(c, book, day, costs, c.arg(S_LOGGER), date->text, c.arg(S_ALLOW_LOAN), c.arg(S_DF_POSITION));
    book.rows.push_back(row);
    nb::object df_result = build_result(env, book);
    nb::object df_position = build_position(env, book);
    log_day(c.arg(S_LOGGER), date->text, c.arg(S_SYMBOL), row);
    return nb::make_tuple(df_result, df_position);
}

// ---- backtest_update_stock_daily ----------------------------------------------------------------

enum {
    U_SYMBOL, U_ORDER, U_DATE, U_DF_RESULT, U_DF_POSITION, U_INIT_CASH, U_TRADE_CLOSE, U_ALLOW_LOAN, U_BROKER,
    U_EXCHANGE, U_TAX, U_SLIPPAGE, U_USE_NOTADJ, U_LOGGER, U_LOGNAME, U_LOGPATH, U_LOGLEVEL, U_RETURN_LOGGER,
};

// The package's own functions, by identity: the fast paths run only while the module's names
// still bind them.
PyObject *own_step = nullptr;
PyObject *own_update = nullptr;
PyObject *own_init_cash = nullptr;

// The state an update works on: a native book, or the two frames once caller code (a rebound
// engine step) has to see them.
struct Run {
    bool native = true;
    bool copy_frames = false;  // the update's working copies, made once the prices are in
    bool take = false;  // the frames are read into the book once the prices are in
    Book book;
    nb::object df_result, df_position;

    void to_frames(Env &env) {
        if (!native) return;
        native = false;
        // A driver run whose every visit stopped early keeps the frames it started from.
        if (book.rows.empty() && df_result.is_valid() && df_position.is_valid()) return;
        df_result = build_result(env, book);
        df_position = build_position(env, book);
        book = Book();
    }
};

// What one update call books with: its arguments, as the engine step receives them.
struct Update {
    Call &c;
    Env &env;
    nb::handle symbol, order, date, trade_close, allow_loan, use_notadj, slippage, logger;
    nb::object init_cash;  // replaced by the initial cash a result frame implies
    nb::object broker, exchange, tax;  // as floats
    eng::Costs costs;
};

// "%Y-%m-%d" of the call's date, made when a limit line needs it.
std::string date_text_of(nb::handle date_dt) {
    if (auto d = native_date(date_dt)) return d->text;
    return utf8(date_dt.attr("strftime")("%Y-%m-%d"));
}

bool chg_type_is(nb::handle value, long a, long b) {
    return equal(value, nb::int_(a)) || equal(value, nb::int_(b));
}

// Each row's DATE as int64 ns, from a datetime64[ns] column or whatever pandas converts.
std::vector<int64_t> day_values(Env &env, nb::handle column) {
    env.dtypes();
    nb::object values = env.np.attr("asarray")(column);
    if (!equal(values.attr("dtype"), env.dtype_datetime))
        values = env.pd.attr("to_datetime")(column).attr("to_numpy")().attr("astype")("M8[ns]");
    return read_int64(values.attr("view")(key("int64")));
}

// Named columns of a price frame, each as an array: read through the blocks of a plain
// DataFrame whose names are unique, else by the frame's own item lookup.
class PriceColumns {
public:
    PriceColumns(Env &env, nb::handle df) : df_(df) {
        env.dtypes();
        if (!internals(env) || !same(nb::handle(reinterpret_cast<PyObject *>(Py_TYPE(df.ptr()))), env.frame_type))
            return;
        nb::object columns = df.attr("columns");
        if (!rt::truth(columns.attr("is_unique"))) return;
        List names(columns.attr("tolist")());
        std::vector<nb::object> by_position(names.size());
        nb::object blocks = df.attr("_mgr").attr("blocks");
        for (nb::handle blk : blocks) {
            List at(blk.attr("mgr_locs").attr("as_array").attr("tolist")());
            nb::object values = blk.attr("values");
            nb::object rows;
            if (is_instance(values, env.ndarray)) rows = values;
            else if (equal(values.attr("ndim"), nb::int_(2))) rows = env.np.attr("asarray")(values);
            for (size_t j = 0; j < at.size(); ++j) {
                const int64_t col = to_int64(at.at(j));
                if (col < 0 || static_cast<size_t>(col) >= by_position.size()) return;
                by_position[static_cast<size_t>(col)] = rows.is_valid() ? rows[nb::int_(j)] : values;
            }
        }
        for (size_t i = 0; i < names.size(); ++i) {
            if (!by_position[i].is_valid()) return;
            by_name_[names.at(i)] = by_position[i];
        }
        read_ = true;
    }

    nb::object operator[](const char *name) {
        if (read_) {
            PyObject *v = PyDict_GetItemWithError(by_name_.ptr(), key(name).ptr());
            if (v) return nb::borrow(v);
            if (PyErr_Occurred()) throw nb::python_error();
        }
        return df_[name];  // a missing column fails as the frame's lookup does
    }

private:
    nb::handle df_;
    nb::dict by_name_;
    bool read_ = false;
};

// The update's working copies, taken once the prices are in (caller code may have changed the
// given frames meanwhile): frames in the engine's own shape while the engine step is the
// module's own are read into the book, their rows copied into the result's blocks for the
// `days` to book; any other frames are copied as frames.
void take_frames(Update &u, Run &run, size_t days) {
    run.take = false;
    std::optional<Frame> result, position;
    if (same(u.c.global("_backtest_update_stock_daily"), own_step)) {
        result = exact_columns(u.env, run.df_result, result_columns);
        if (result) position = exact_columns(u.env, run.df_position, position_columns);
    }
    run.native = position.has_value();
    if (!run.native) {
        run.copy_frames = true;
        return;
    }
    run.book.symbol = nb::borrow(u.symbol);
    read_result(run.book, std::move(*result));
    read_position(u.env, run.book, *position);
    take_rows(u.env, run.book, days);
    // The given frames are not the working frames: a switch to the per-day engine step starts
    // from the book's.
    run.df_result = nb::object();
    run.df_position = nb::object();
}

// Steps 7 to 10 of an update: one price request, then each day booked in order.
void book_span(Update &u, Run &run, nb::handle date_dt, nb::handle dt_last) {
    Call &c = u.c;
    Env &env = u.env;
    nb::object daily_stock = c.global("daily_stock");
    nb::object df_close = dt_last.is_valid() ? daily_stock(u.symbol, dt_last, date_dt) : daily_stock(u.symbol, date_dt, date_dt);

    PriceColumns columns(env, df_close);
    std::vector<int64_t> days = day_values(env, columns["DATE"]);
    std::vector<size_t> keep;
    std::optional<NativeDate> last = dt_last.is_valid() ? native_date(dt_last) : std::nullopt;
    for (size_t i = 0; i < days.size(); ++i) {
        // A missing date compares false with the last booked day, and fails where its day
        // would be formatted.
        if (days[i] == eng::nat) {
            if (dt_last.is_valid()) continue;
            rt::raise(PyExc_ValueError, "NaTType does not support strftime");
        }
        days[i] = eng::day_of(days[i]);
        if (!dt_last.is_valid()) keep.push_back(i);
        else if (last ? days[i] > last->day : compare(date_object(days[i]), dt_last, Py_GT)) keep.push_back(i);
    }
    if (keep.empty()) rt::raise(PyExc_ValueError, "해당 날짜의 주식 가격이 존재하지 않음");
    const size_t n = keep.size();
    if (run.take) take_frames(u, run, n);
    if (run.copy_frames) {
        run.df_result = run.df_result.attr("copy")();
        run.df_position = run.df_position.attr("copy")();
        run.copy_frames = false;
    }

    List chg_types(columns["CHG_TYPE"].attr("tolist")());
    std::optional<List> closes, closes_notadj;
    std::optional<NativeDate> call_date = native_date(date_dt);
    std::string call_date_text;
    const int64_t order = to_int64(u.order);

    for (size_t k = 0; k < n; ++k) {
        const size_t i = keep[k];
        const int64_t day_i = days[i];
        nb::object date_i_dt;
        auto date_i = [&]() -> nb::handle {
            if (!date_i_dt.is_valid()) date_i_dt = date_object(day_i);
            return date_i_dt;
        };
        int64_t price;
        if (rt::truth(u.use_notadj)) {
            if (!closes_notadj) closes_notadj.emplace(columns["CLOSE_NOTADJ"].attr("tolist")());
            price = int_of(closes_notadj->at(i));
        } else {
            if (!closes) closes.emplace(columns["CLOSE"].attr("tolist")());
            price = int_of(closes->at(i));
        }
        const bool on_call_date = call_date ? day_i == call_date->day : equal(date_i(), date_dt);
        int64_t order_i = on_call_date ? order : 0;

        // Only the row of the call's own date carries an order, so the call's date is the
        // cancelled row's date.
        nb::handle chg_type = chg_types.at(i);
        const char *limit = nullptr;
        if (order_i > 0 && chg_type_is(chg_type, 1, 6)) limit = "Upper";
        else if (order_i < 0 && chg_type_is(chg_type, 4, 8)) limit = "Lower";
        if (limit) {
            const bool upper = limit[0] == 'U';
            nb::str text(upper ? "상한가 주식 종목 단축코드: " : "하한가 주식 종목 단축코드: ");
            warn(c, text + nb::borrow<nb::str>(u.symbol), upper ? "OstrelUpperLimit" : "OstrelLowerLimit");
            if (call_date_text.empty()) call_date_text = date_text_of(date_dt);
            std::string head = "[" + call_date_text + "] <Ostrel" + limit + "Limit> ";
            u.logger.attr("warning")(nb::str(head.c_str(), head.size()) + text + nb::borrow<nb::str>(u.symbol));
            order_i = 0;
        }
        const bool trade_close_i = rt::truth(u.trade_close) && k == n - 1;

        nb::object step = c.global("_backtest_update_stock_daily");
        // A day whose midnight is no datetime64[ns] value fails where the engine step's frame
        // takes its timestamp: booked as the step books it.
        if (run.native && (!same(step, own_step) || !eng::midnight_fits(day_i))) run.to_frames(env);
        if (run.native) {
            const int64_t day_ns = day_i * eng::ns_per_day;
            if (!PyLong_CheckExact(u.init_cash.ptr())) rt::set_incorrect_type("init_cash", "int", u.init_cash.ptr());
            if (PyErr_Occurred()) throw nb::python_error();
            eng::Day day;
            day.date = day_ns;
            day.symbol = run.book.symbol_key(u.symbol);
            day.price = price;
            day.order = order_i;
            day.trade_close = trade_close_i;
            day.init_cash = to_int64(u.init_cash);
            std::string text = eng::iso_day(day_i);
            eng::Row row = book_day(c, run.book, day, u.costs, u.logger, text, u.allow_loan);
            run.book.rows.push_back(row);
            if (!run.book.has_last || day_i > run.book.last_day) run.book.last_day = day_i;
            run.book.has_last = true;
            log_day(u.logger, text, u.symbol, row);
        } else {
            nb::object pair = step(nb::arg("symbol") = u.symbol, nb::arg("order") = nb::int_(order_i),
                                   nb::arg("date_dt") = date_i(), nb::arg("price") = nb::int_(price),
                                   nb::arg("df_result") = run.df_result, nb::arg("df_position") = run.df_position,
                                   nb::arg("init_cash") = u.init_cash, nb::arg("trade_close") = nb::bool_(trade_close_i),
                                   nb::arg("allow_loan") = u.allow_loan, nb::arg("broker_fee_percent") = u.broker,
                                   nb::arg("exchange_fee_percent") = u.exchange, nb::arg("trade_tax_percent") = u.tax,
                                   nb::arg("slippage_tick") = u.slippage, nb::arg("logger") = u.logger);
            auto frames = rt::unpack(pair, 2);
            run.df_result = frames[0];
            run.df_position = frames[1];
        }
    }
}

// The latest DATE of a result frame with rows, as a calendar date; `dates` is its DATE column
// as int64 when the frame is in the engine's shape.
nb::object last_booked_day(Env &env, nb::handle df_result, const ColumnRef *dates) {
    nb::object column;
    env.dtypes();
    if (!dates) column = df_result["DATE"];
    if (dates || equal(column.attr("dtype"), env.dtype_datetime)) {
        Column8 v(dates ? *dates : ColumnRef{column.attr("to_numpy")().attr("view")(key("int64")), -1}, 'q');
        bool any = false;
        int64_t best = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const int64_t d = v.at<int64_t>(i);
            if (d == eng::nat) continue;
            if (!any || d > best) best = d;
            any = true;
        }
        if (any) return date_object(eng::day_of(best));
    }
    if (!column.is_valid()) column = df_result["DATE"];
    return column.attr("max")().attr("date")();
}

nb::object unlisted(Call &c, nb::handle symbol, nb::handle date_dt, nb::handle logger) {
    nb::str text("존재하지 않는 주식 종목 단축코드: ");
    nb::object message = text + nb::borrow<nb::str>(symbol);
    warn(c, message, "OstrelInvalidSymbol");
    std::string head = "[" + date_text_of(date_dt) + "] <OstrelInvalidSymbol> ";
    logger.attr("warning")(nb::str(head.c_str(), head.size()) + message);
    return message;
}

bool listed(Call &c, nb::handle symbol) {
    nb::object symbols = c.global("_get_stock_symbols")();
    int r = PySequence_Contains(symbols.ptr(), symbol.ptr());
    if (r < 0) throw nb::python_error();
    return r == 1;
}

nb::object logger_of(Call &c, size_t logger, size_t logname) {
    if (!c.is_none(logger)) return nb::borrow(c.arg(logger));
    return c.global("get_logger")(c.arg(logname), c.arg(logname + 1), c.arg(logname + 2));
}

nb::object with_logger(nb::object a, nb::object b, nb::handle logger, bool return_logger) {
    return return_logger ? nb::make_tuple(a, b, logger) : nb::make_tuple(a, b);
}

nb::object backtest_update_stock_daily(Call &c) {
    Env env(c);
    nb::object logger = logger_of(c, U_LOGGER, U_LOGNAME);
    nb::object date_dt = c.global("_date2dt")(c.arg(U_DATE));

    Update u{c, env, c.arg(U_SYMBOL), c.arg(U_ORDER), c.arg(U_DATE), c.arg(U_TRADE_CLOSE), c.arg(U_ALLOW_LOAN),
             c.arg(U_USE_NOTADJ), c.arg(U_SLIPPAGE), logger, nb::borrow(c.arg(U_INIT_CASH)),
             c.flt(U_BROKER), c.flt(U_EXCHANGE), c.flt(U_TAX), {}};
    u.costs.broker_fee_percent = c.dbl(U_BROKER);
    u.costs.exchange_fee_percent = c.dbl(U_EXCHANGE);
    u.costs.trade_tax_percent = c.dbl(U_TAX);
    u.costs.slippage_tick = whole_of(c.arg(U_SLIPPAGE));

    nb::object df_result = c.is_none(U_DF_RESULT) ? c.global("EMPTY_DF_RESULT").attr("copy")()
                                                  : nb::borrow(c.arg(U_DF_RESULT));
    const bool has_rows = !c.is_none(U_DF_RESULT) && length(df_result) > 0;
    nb::object calc_init_cash;
    std::optional<Frame> result;
    if (has_rows) calc_init_cash = c.global("calc_init_cash_from_df_result");
    if (!has_rows || same(calc_init_cash, own_init_cash)) result = exact_columns(env, df_result, result_columns);
    if (has_rows && result) {
        // The package's own function on a frame of the engine's shape: the cash before the
        // first day's trade, read here.
        Column8 cash(result->cols[column_of("CASH")], 'q'), cashflow(result->cols[column_of("CASHFLOW")], 'q');
        u.init_cash = nb::int_(cash.at<int64_t>(0)) - nb::int_(cashflow.at<int64_t>(0));
    } else if (has_rows) {
        nb::object cash = calc_init_cash(df_result);
        if (!PyLong_CheckExact(cash.ptr()) && !cash.is_none()) {
            PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", "int", Py_TYPE(cash.ptr())->tp_name);
            throw nb::python_error();
        }
        u.init_cash = cash;
    }
    nb::object dt_last;
    if (has_rows) {
        dt_last = last_booked_day(env, df_result, result ? &result->cols[0] : nullptr);
        if (compare(dt_last, date_dt, Py_GE)) rt::raise(PyExc_ValueError, "date 값이 과거임");
    }
    if (!listed(c, u.symbol)) {
        unlisted(c, u.symbol, date_dt, logger);
        nb::object copy = c.global("copy");
        nb::object copies[2] = {copy(df_result), copy(c.arg(U_DF_POSITION))};
        return with_logger(copies[0], copies[1], logger, c.truth(U_RETURN_LOGGER));
    }
    nb::object df_position = c.is_none(U_DF_POSITION) ? c.global("EMPTY_DF_POSITION").attr("copy")()
                                                      : nb::borrow(c.arg(U_DF_POSITION));

    // Native only while the frames are in the engine's own shape and the engine step is the
    // module's own; the working copies are then never seen.
    Run run;
    run.native = false;
    run.take = true;
    run.df_result = df_result;
    run.df_position = df_position;
    book_span(u, run, date_dt, dt_last);
    run.to_frames(env);
    return with_logger(run.df_result, run.df_position, logger, c.truth(U_RETURN_LOGGER));
}

// ---- backtest_stock_daily -----------------------------------------------------------------------

enum {
    D_SYMBOL, D_ORDER, D_START, D_END, D_INIT_CASH, D_CLOSE_ON_END, D_ALLOW_LOAN, D_BROKER, D_EXCHANGE, D_TAX,
    D_SLIPPAGE, D_RETURN_POSITION, D_USE_NOTADJ, D_LOGGER, D_LOGNAME, D_LOGPATH, D_LOGLEVEL, D_RETURN_LOGGER,
};

struct Driver {
    Call &c;
    Env &env;
    nb::object logger;
    Run run;
};

// One visited day: `backtest_update_stock_daily` with the driver's frames. While the update, the
// engine step and the initial-cash function are the package's own, nothing but this module sees
// the frames between two visits, and the visit books on the driver's native book instead.
void visit(Driver &d, nb::handle date, nb::handle order, bool trade_close) {
    Call &c = d.c;
    nb::object update = c.global("backtest_update_stock_daily");
    const bool own = same(update, own_update) && same(c.global("_backtest_update_stock_daily"), own_step) &&
                     same(c.global("calc_init_cash_from_df_result"), own_init_cash);
    if (d.run.native && !own) d.run.to_frames(d.env);
    nb::object trade_close_obj = nb::bool_(trade_close);
    if (!d.run.native) {
        nb::object pair = update(
            nb::arg("symbol") = c.arg(D_SYMBOL), nb::arg("order") = order, nb::arg("date") = date,
            nb::arg("df_result") = d.run.df_result, nb::arg("df_position") = d.run.df_position,
            nb::arg("init_cash") = c.arg(D_INIT_CASH), nb::arg("trade_close") = trade_close_obj,
            nb::arg("allow_loan") = c.arg(D_ALLOW_LOAN), nb::arg("broker_fee_percent") = c.flt(D_BROKER),
            nb::arg("exchange_fee_percent") = c.flt(D_EXCHANGE), nb::arg("trade_tax_percent") = c.flt(D_TAX),
            nb::arg("slippage_tick") = c.arg(D_SLIPPAGE), nb::arg("use_notadj") = c.arg(D_USE_NOTADJ),
            nb::arg("logger") = d.logger);
        auto frames = rt::unpack(c.global("cast")(nb::str("tuple[pd.DataFrame, pd.DataFrame]"), pair), 2);
        d.run.df_result = frames[0];
        d.run.df_position = frames[1];
        return;
    }

    // The update's own steps, on the book. Its entry test of the order comes first.
    if (!PyLong_CheckExact(order.ptr())) {
        rt::set_incorrect_type("order", "int", order.ptr());
        throw nb::python_error();
    }
    nb::object logger = d.logger.is_none() ? c.global("get_logger")(nb::none(), nb::none(), nb::none()) : d.logger;
    nb::object date_dt = c.global("_date2dt")(date);
    Book &book = d.run.book;
    Update u{c, d.env, c.arg(D_SYMBOL), order, date, trade_close_obj, c.arg(D_ALLOW_LOAN), c.arg(D_USE_NOTADJ),
             c.arg(D_SLIPPAGE), logger, nb::borrow(c.arg(D_INIT_CASH)), c.flt(D_BROKER), c.flt(D_EXCHANGE),
             c.flt(D_TAX), {}};
    u.costs.broker_fee_percent = c.dbl(D_BROKER);
    u.costs.exchange_fee_percent = c.dbl(D_EXCHANGE);
    u.costs.trade_tax_percent = c.dbl(D_TAX);
    u.costs.slippage_tick = whole_of(c.arg(D_SLIPPAGE));
    // With rows the initial cash would be recomputed from them; it is read only without rows.
    nb::object dt_last;
    if (book.row_count() > 0) {
        dt_last = date_object(book.last_day);
        if (compare(dt_last, date_dt, Py_GE)) rt::raise(PyExc_ValueError, "date 값이 과거임");
    }
    if (!listed(c, u.symbol)) {
        unlisted(c, u.symbol, date_dt, logger);
        return;
    }
    book_span(u, d.run, date_dt, dt_last);
}

// raise ValueError(message) inside the handler of the current exception, which becomes its context.
[[noreturn]] void raise_in_handler(nb::python_error &caught, const char *message) {
    nb::object context = nb::borrow(caught.value());
    nb::object exc = nb::steal(PyObject_CallOneArg(PyExc_ValueError, nb::str(message).ptr()));
    if (!exc.is_valid()) throw nb::python_error();
    PyException_SetContext(exc.ptr(), context.release().ptr());
    PyErr_SetObject(PyExc_ValueError, exc.ptr());
    throw nb::python_error();
}

// Whether every order date is among the trading days (the set difference of the two columns is
// empty). Two datetime64[ns] columns are compared as their int64 values.
bool all_trading_days(Env &env, nb::handle order_dates, nb::handle close_dates) {
    env.dtypes();
    if (equal(order_dates.attr("dtype"), env.dtype_datetime) && equal(close_dates.attr("dtype"), env.dtype_datetime)) {
        std::vector<int64_t> days = read_int64(close_dates.attr("to_numpy")().attr("view")(key("int64")));
        std::vector<int64_t> wanted = read_int64(order_dates.attr("to_numpy")().attr("view")(key("int64")));
        std::sort(days.begin(), days.end());
        for (int64_t w : wanted)
            if (!std::binary_search(days.begin(), days.end(), w)) return false;
        return true;
    }
    nb::object ordered = nb::steal(PySet_New(order_dates.ptr()));
    if (!ordered.is_valid()) throw nb::python_error();
    nb::object trading = nb::steal(PySet_New(close_dates.ptr()));
    if (!trading.is_valid()) throw nb::python_error();
    nb::object date_error = nb::steal(PyNumber_Subtract(ordered.ptr(), trading.ptr()));
    if (!date_error.is_valid()) throw nb::python_error();
    return length(date_error) == 0;
}

// The visited days of an order frame: the first trading day, each day with an order, the last.
void order_frame_mode(Driver &d, nb::handle order) {
    Call &c = d.c;
    nb::object pd = d.env.pd;
    nb::object df_order = order.attr("copy")();
    auto has = [&](const char *name) {
        int r = PySequence_Contains(df_order.ptr(), nb::str(name).ptr());
        if (r < 0) throw nb::python_error();
        return r == 1;
    };
    if (!has("DATE")) rt::raise(PyExc_ValueError, "날짜 열 'DATE' 없음");
    if (!has("ORDER")) rt::raise(PyExc_ValueError, "수문수량 열 'ORDER' 없음");
    if (!rt::truth(c.global("is_integer_dtype")(df_order["ORDER"])))
        rt::raise(PyExc_ValueError, "주문수량 열 형식이 정수가 아님");
    if (!rt::truth(c.global("is_datetime64_ns_dtype")(df_order["DATE"]))) {
        try {
            rt::set_item(df_order, key("DATE"), c.global("pd").attr("to_datetime")(df_order["DATE"]));
        } catch (nb::python_error &e) {
            if (!e.matches(PyExc_Exception)) throw;
            raise_in_handler(e, "날짜 열 형식이 datetime64[ns] 또는 to_datetime 함수로 변환가능한 문자열이 아님");
        }
    }
    if (rt::truth(df_order["DATE"].attr("duplicated")().attr("any")())) rt::raise(PyExc_ValueError, "중복된 날짜가 존재");
    nb::object weekend = df_order["DATE"].attr("dt").attr("dayofweek").attr("__ge__")(5);
    if (rt::truth(weekend.attr("any")())) rt::raise(PyExc_ValueError, "주말인 날짜가 존재");

    nb::object start_date = nb::borrow(c.arg(D_START)), end_date = nb::borrow(c.arg(D_END));
    if (start_date.is_none()) {
        if (!rt::truth(c.global("is_datetime64_ns_dtype")(df_order["DATE"])))
            rt::raise(PyExc_ValueError, "start_date가 None이면 DATE열은 문자열 또는 datetime64[ns]형이어야 함");
        start_date = df_order["DATE"].attr("min")().attr("strftime")("%Y%m%d");
    }
    if (end_date.is_none()) {
        if (!rt::truth(c.global("is_datetime64_ns_dtype")(df_order["DATE"])))
            rt::raise(PyExc_ValueError, "end_date가 None이면 DATE열은 문자열 또는 datetime64[ns]형이어야 함");
        end_date = df_order["DATE"].attr("max")().attr("strftime")("%Y%m%d");
    }

    nb::list columns;
    columns.append("DATE");
    columns.append("SYMBOL");
    columns.append("CLOSE");
    nb::object df_close = c.global("daily_stock")(c.arg(D_SYMBOL), start_date, end_date)[columns];
    nb::object start_ts = df_close["DATE"].attr("iloc")[nb::int_(0)];
    nb::object end_ts = df_close["DATE"].attr("iloc")[nb::int_(-1)];

    nb::object dates = df_order["DATE"];
    df_order = df_order[dates.attr("__ge__")(start_ts).attr("__and__")(dates.attr("__le__")(end_ts))];
    if (!all_trading_days(d.env, df_order["DATE"], df_close["DATE"]))
        rt::raise(PyExc_Exception, "주문 데이터프레임에 주문 불가능 날자 포함");

    nb::object df = df_close.attr("merge")(df_order, nb::arg("on") = "DATE", nb::arg("how") = "left").attr("fillna")(0);
    rt::set_item(df, key("ORDER"), df["ORDER"].attr("astype")(c.global("np").attr("int64")));
    nb::list parts;
    parts.append(df[df["DATE"].attr("__eq__")(start_ts)]);
    parts.append(df[df["ORDER"].attr("__ne__")(0)]);
    parts.append(df[df["DATE"].attr("__eq__")(end_ts)]);
    nb::object visits = pd.attr("concat")(parts).attr("drop_duplicates")().attr("reset_index")(nb::arg("drop") = true);

    List visit_dates(visits["DATE"].attr("tolist")());
    List visit_orders(visits["ORDER"].attr("tolist")());
    for (size_t i = 0; i < visit_dates.size(); ++i) {
        nb::handle date = visit_dates.at(i);
        const bool trade_close = c.truth(D_CLOSE_ON_END) && equal(date, end_ts);
        visit(d, date, visit_orders.at(i), trade_close);
    }
}

constexpr const char *required_names[5] = {"symbol", "date", "df_result", "df_position", "logger"};
constexpr const char *name_messages[5] = {
    "order 함수의 첫번째 인수이름이 symbol 아님", "order 함수의 두번째 인수이름이 date 아님",
    "order 함수의 세번째 인수이름이 df_result 아님", "order 함수의 네번째 인수이름이 df_position 아님",
    "order 함수의 다섯번째 인수이름이 logger 아님",
};

// Every trading day of the period, the order asked of the caller's function with the frames of
// the days before.
void order_function_mode(Driver &d, nb::handle order) {
    Call &c = d.c;
    nb::object params = c.global("inspect").attr("signature")(order).attr("parameters");
    List params_name(params.attr("keys")());
    if (params_name.size() < 5) rt::raise(PyExc_ValueError, "order 함수의 인수개수가 5 미만");
    for (size_t i = 0; i < 5; ++i)
        if (!equal(params_name.at(i), nb::str(required_names[i])))
            rt::raise(PyExc_ValueError, name_messages[i]);
    if (c.is_none(D_START) || c.is_none(D_END)) rt::raise(PyExc_ValueError, "주문정보가 함수인 경우 반드시 날짜 입력");
    nb::object date2dt = c.global("_date2dt");
    nb::object start_date_dt = date2dt(c.arg(D_START));
    nb::object end_date_dt = c.global("_date2dt")(c.arg(D_END));
    if (compare(start_date_dt, end_date_dt, Py_GT)) rt::raise(PyExc_ValueError, "시작일이 종료일보다 나중");

    nb::object df_price = c.global("daily_stock")(c.arg(D_SYMBOL), start_date_dt, end_date_dt);
    nb::object date_range = df_price["DATE"];
    // The last entry first, as the end-date test reads it: an empty period fails as pandas does.
    nb::object last = date_range.attr("iloc")[nb::int_(-1)];
    List timestamps(date_range.attr("tolist")());
    const size_t n = timestamps.size();
    nb::object end_date_dt_new = last.attr("date")();
    if (!equal(end_date_dt_new, end_date_dt)) {
        nb::str line("종료일 수정: ");
        line = nb::borrow<nb::str>(line + end_date_dt.attr("strftime")("%Y-%m-%d") + nb::str(" -> ") +
                                   end_date_dt_new.attr("strftime")("%Y-%m-%d"));
        d.logger.attr("info")(line);
        end_date_dt = end_date_dt_new;
    }
    for (size_t i = 0; i < n; ++i) {
        nb::handle date_i_ts = timestamps.at(i);
        nb::object date_i_dt = date_i_ts.attr("date")();
        nb::object order_i = order(c.arg(D_SYMBOL), date_i_dt, d.run.df_result, d.run.df_position, d.logger);
        const bool trade_close = c.truth(D_CLOSE_ON_END) && equal(date_i_dt, end_date_dt);
        visit(d, date_i_ts, order_i, trade_close);
    }
}

nb::object backtest_stock_daily(Call &c) {
    Env env(c);
    Driver d{c, env, logger_of(c, D_LOGGER, D_LOGNAME), {}};
    auto shaped = [&](nb::object df_result, nb::object df_position) -> nb::object {
        const bool position = c.truth(D_RETURN_POSITION);
        const bool with_log = c.truth(D_RETURN_LOGGER);
        if (position && with_log) return nb::make_tuple(df_result, df_position, d.logger);
        if (position) return nb::make_tuple(df_result, df_position);
        if (with_log) return nb::make_tuple(df_result, d.logger);
        return df_result;
    };
    nb::handle symbol = c.arg(D_SYMBOL);
    if (!listed(c, symbol)) {
        nb::object message = nb::str("존재하지 않는 주식 종목 단축코드: ") + nb::borrow<nb::str>(symbol);
        warn(c, message, "OstrelInvalidSymbol");
        d.logger.attr("warning")(nb::str("<OstrelInvalidSymbol> ") + message);
        return shaped(nb::none(), nb::none());
    }
    if (compare(c.arg(D_INIT_CASH), nb::int_(0), Py_LT)) rt::raise(PyExc_ValueError, "초기 현금이 음수");
    if (c.dbl(D_BROKER) < 0) rt::raise(PyExc_ValueError, "증권사 수수료율이 음수");
    if (c.dbl(D_EXCHANGE) < 0) rt::raise(PyExc_ValueError, "유관기관 수수료율이 음수");
    if (c.dbl(D_TAX) < 0) rt::raise(PyExc_ValueError, "증권양도세율이 음수");
    d.run.df_result = c.global("EMPTY_DF_RESULT").attr("copy")();
    d.run.df_position = c.global("EMPTY_DF_POSITION").attr("copy")();

    nb::handle order = c.arg(D_ORDER);
    if (is_instance(order, env.pd.attr("DataFrame"))) {
        // Order-frame mode: no caller code sees the frames between two visits.
        auto result = exact_columns(env, d.run.df_result, result_columns);
        auto position = result ? exact_columns(env, d.run.df_position, position_columns) : std::nullopt;
        d.run.native = position.has_value();
        if (d.run.native) {
            d.run.book.symbol = nb::borrow(symbol);
            read_result(d.run.book, std::move(*result));
            read_position(env, d.run.book, *position);
        }
        order_frame_mode(d, order);
    } else if (PyCallable_Check(order.ptr())) {
        d.run.native = false;
        order_function_mode(d, order);
    } else {
        rt::raise(PyExc_ValueError, "order 인수는 데이터프레임이나 함수이어야 함");
    }
    d.run.to_frames(env);
    return shaped(d.run.df_result, d.run.df_position);
}

// ---- declarations --------------------------------------------------------------------------------

rt::Param date_param(const char *name) { return {name, "DATE_IN", Check::any, rt::d_none()}; }

// The cost defaults as they stand when the function is defined: the percentages as floats, the
// slippage as it is.
std::vector<rt::Param> cost_params(rt::Module &m) {
    auto percent = [&](const char *name, const char *constant) {
        nb::object v = nb::steal(PyNumber_Float(m.ns()[constant].ptr()));
        if (!v.is_valid()) throw nb::python_error();
        return rt::Param{name, "float", Check::float_, rt::d_obj(v)};
    };
    return {percent("broker_fee_percent", "BACKTEST_BROKER_FEE_PERCENT"),
            percent("exchange_fee_percent", "BACKTEST_EXCHANGE_FEE_PERCENT"),
            percent("trade_tax_percent", "BACKTEST_TRADE_TAX_PERCENT"),
            {"slippage_tick", "int", Check::int_, rt::d_global("BACKTEST_SLIPPAGE_TICK")}};
}

std::vector<rt::Param> logger_params() {
    return {{"logger", "Optional[logging.Logger]", Check::any, rt::d_none()},
            {"logname", "Optional[str]", Check::opt_str, rt::d_none()},
            {"logpath", "Optional[str]", Check::opt_str, rt::d_none()},
            {"loglevel", "Optional[int]", Check::opt_int, rt::d_none()},
            {"return_logger", "Optional[bool]", Check::any, rt::d_bool(false)}};
}

rt::FuncSpec engine_step_spec() {
    return {"_backtest_update_stock_daily",
            engine_step_doc,
            {{"date_dt", "dt.date"},
             {"symbol", "str", Check::str},
             {"order", "int", Check::int_},
             {"price", "int", Check::int_},
             {"df_result", "pd.DataFrame"},
             {"df_position", "pd.DataFrame"},
             {"init_cash", "int", Check::int_},
             {"trade_close", "bool"},
             {"allow_loan", "bool"},
             {"broker_fee_percent", "float", Check::float_},
             {"exchange_fee_percent", "float", Check::float_},
             {"trade_tax_percent", "float", Check::float_},
             {"slippage_tick", "int", Check::int_},
             {"logger", "logging.Logger"}},
            "tuple[pd.DataFrame, pd.DataFrame]",
            engine_step};
}

rt::FuncSpec update_spec(rt::Module &m) {
    std::vector<rt::Param> params = {
        {"symbol", "str", Check::str},
        {"order", "int", Check::int_, rt::d_int(0)},
        date_param("date"),
        {"df_result", "Optional[pd.DataFrame]", Check::any, rt::d_none()},
        {"df_position", "Optional[pd.DataFrame]", Check::any, rt::d_none()},
        {"init_cash", "int", Check::int_, rt::d_int(0)},
        {"trade_close", "bool", Check::any, rt::d_bool(false)},
        {"allow_loan", "bool", Check::any, rt::d_bool(false)},
    };
    for (rt::Param &p : cost_params(m)) params.push_back(p);
    params.push_back({"use_notadj", "bool", Check::any, rt::d_bool(false)});
    for (rt::Param &p : logger_params()) params.push_back(p);
    return {"backtest_update_stock_daily", update_doc, params,
            "tuple[pd.DataFrame, pd.DataFrame] | tuple[pd.DataFrame, pd.DataFrame, logging.Logger]",
            backtest_update_stock_daily};
}

rt::FuncSpec driver_spec(rt::Module &m) {
    std::vector<rt::Param> params = {
        {"symbol", "str", Check::str},
        {"order", "Union[pd.DataFrame, Callable[[str, dt.datetime, pd.DataFrame, pd.DataFrame, logging.Logger], int]]"},
        date_param("start_date"),
        date_param("end_date"),
        {"init_cash", "int", Check::int_, rt::d_int(0)},
        {"close_on_end", "bool", Check::any, rt::d_bool(false)},
        {"allow_loan", "bool", Check::any, rt::d_bool(false)},
    };
    for (rt::Param &p : cost_params(m)) params.push_back(p);
    params.push_back({"return_position", "bool", Check::any, rt::d_bool(false)});
    params.push_back({"use_notadj", "bool", Check::any, rt::d_bool(false)});
    for (rt::Param &p : logger_params()) params.push_back(p);
    return {"backtest_stock_daily", driver_doc, params,
            "Union[pd.DataFrame, tuple[pd.DataFrame, pd.DataFrame], tuple[pd.DataFrame, logging.Logger], "
            "tuple[pd.DataFrame, pd.DataFrame, logging.Logger]]",
            backtest_stock_daily};
}

}  // namespace

OSTREL_MODULE(solo, m) {
    m.doc("단일 주식 일간 백테스트");
    m.all({"backtest_stock_daily", "backtest_update_stock_daily", "backtest_plot_stock_daily",
           "backtest_stats_stock_daily"});

    m.import_as("datetime", "dt");
    m.import("inspect");
    m.import("logging");
    m.import("math");
    m.import("warnings");
    m.from_import("collections", {"OrderedDict"});
    m.from_import("copy", {"copy"});
    m.from_import("typing", {"Callable", "Optional", "Union", "cast"});
    m.import_as("numpy", "np");
    m.import_as("pandas", "pd");
    m.import_as("plotly.graph_objects", "go");
    m.from_import("ostrel._utils", {"_date2dt", "_get_stock_symbols", "_modify_fig_config"});
    m.from_import("ostrel.data.stock.daily", {"daily_stock"});
    m.from_import("ostrel.types", {"DATE_IN", "OstrelInvalidSymbol", "OstrelNotAllowLoan", "OstrelNotAllowShort",
                                   "OstrelUpperLimit", "OstrelLowerLimit"});
    m.from_import("ostrel.utils", {"ticksize"});
    m.from_import("pandas.api.types", {"is_datetime64_ns_dtype", "is_integer_dtype", "is_string_dtype"});
    m.from_import("plotly.subplots", {"make_subplots"});
    m.star_import("ostrel.analysis.stock.backtest.const");
    m.star_import("ostrel.analysis.stock.backtest.splitmerge");
    m.from_import("ostrel.analysis.stock.backtest.log", {"get_logger"});
    m.from_import("ostrel.analysis.stock.backtest.utils", {"calc_init_cash_from_df_result"});
    nb::object urllib3 = m.import("urllib3");

    urllib3.attr("disable_warnings")();

    nb::object info = m.ns()["logging"].attr("Logger").attr("info");
    if (PyFunction_Check(info.ptr())) plain_info = info.release().ptr();

    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw nb::python_error();

    // Kept for the life of the process: the fast paths compare the module's names with them.
    own_init_cash = nb::object(m.ns()["calc_init_cash_from_df_result"]).release().ptr();
    own_step = m.def(engine_step_spec()).release().ptr();
    own_update = m.def(update_spec(m)).release().ptr();
    m.def(driver_spec(m));
    m.def(ostrel::solo::backtest_plot_stock_daily_spec());
    m.def(ostrel::solo::backtest_stats_stock_daily_spec());
}
