#include "signal.hpp"
#include "values.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace ostrel::rt {

namespace {

// ---- the pandas expression: every dtype pandas knows ------------------------------------------

nb::object compare(nb::handle x, nb::handle y, int op) {
    nb::object r = nb::steal(PyObject_RichCompare(x.ptr(), y.ptr(), op));
    if (!r.is_valid()) throw nb::python_error();
    return r;
}

nb::object both(nb::handle x, nb::handle y) {
    nb::object r = nb::steal(PyNumber_And(x.ptr(), y.ptr()));
    if (!r.is_valid()) throw nb::python_error();
    return r;
}

// Step by step, in the order Python evaluates the expression, so that of two failing steps the
// same one raises.
Crossings by_pandas(nb::handle a, nb::handle b) {
    nb::object one = nb::int_(1);
    nb::object rises = compare(a, b, Py_GT);
    nb::object a1 = a.attr("shift")(one);
    nb::object b1 = b.attr("shift")(one);
    nb::object was_at_or_below = compare(a1, b1, Py_LE);
    nb::object up = both(rises, was_at_or_below);
    nb::object falls = compare(a, b, Py_LT);
    nb::object was_at_or_above = compare(a1, b1, Py_GE);
    nb::object down = both(falls, was_at_or_above);
    return {up, down};
}

// ---- plain numpy columns -----------------------------------------------------------------------

enum class Num : uint8_t { i8, i16, i32, i64, u8, u16, u32, u64, f32, f64, b };

// A numpy buffer's one-character native format and its item size; nothing else is read here.
std::optional<Num> num_of(const char *format, Py_ssize_t itemsize) {
    if (!format || format[0] == '\0' || format[1] != '\0') return std::nullopt;  // byte-order prefixes too
    auto sized = [&](size_t native, Num n1, Num n2, Num n4, Num n8) -> std::optional<Num> {
        if (static_cast<size_t>(itemsize) != native) return std::nullopt;
        switch (itemsize) {
            case 1: return n1;
            case 2: return n2;
            case 4: return n4;
            case 8: return n8;
            default: return std::nullopt;
        }
    };
    using N = Num;
    switch (format[0]) {
        case 'b': return sized(sizeof(signed char), N::i8, N::i16, N::i32, N::i64);
        case 'h': return sized(sizeof(short), N::i8, N::i16, N::i32, N::i64);
        case 'i': return sized(sizeof(int), N::i8, N::i16, N::i32, N::i64);
        case 'l': return sized(sizeof(long), N::i8, N::i16, N::i32, N::i64);
        case 'q': return sized(sizeof(long long), N::i8, N::i16, N::i32, N::i64);
        case 'B': return sized(sizeof(unsigned char), N::u8, N::u16, N::u32, N::u64);
        case 'H': return sized(sizeof(unsigned short), N::u8, N::u16, N::u32, N::u64);
        case 'I': return sized(sizeof(unsigned int), N::u8, N::u16, N::u32, N::u64);
        case 'L': return sized(sizeof(unsigned long), N::u8, N::u16, N::u32, N::u64);
        case 'Q': return sized(sizeof(unsigned long long), N::u8, N::u16, N::u32, N::u64);
        case 'f': if (itemsize == 4 && sizeof(float) == 4) return N::f32; return std::nullopt;
        case 'd': if (itemsize == 8 && sizeof(double) == 8) return N::f64; return std::nullopt;
        case '?': if (itemsize == 1) return N::b; return std::nullopt;
        default: return std::nullopt;
    }
}

// A read-only view of one column's values, released on every path.
class Column {
public:
    Column() = default;
    Column(const Column &) = delete;
    Column &operator=(const Column &) = delete;
    ~Column() {
        if (held_) PyBuffer_Release(&view_);
    }

    // False (no error set) when the object offers no one-dimensional buffer of a plain number.
    bool open(nb::handle values) {
        if (PyObject_GetBuffer(values.ptr(), &view_, PyBUF_RECORDS_RO) < 0) {
            if (!PyErr_ExceptionMatches(PyExc_Exception)) throw nb::python_error();
            PyErr_Clear();
            return false;
        }
        held_ = true;
        if (view_.ndim != 1 || !view_.shape || !view_.strides || view_.shape[0] < 0) return false;
        if (view_.shape[0] > 0 && !view_.buf) return false;
        std::optional<Num> n = num_of(view_.format, view_.itemsize);
        if (!n) return false;
        num_ = *n;
        return true;
    }

    Num num() const { return num_; }
    Py_ssize_t size() const { return view_.shape[0]; }
    const char *at(Py_ssize_t i) const { return static_cast<const char *>(view_.buf) + i * view_.strides[0]; }

private:
    Py_buffer view_{};
    bool held_ = false;
    Num num_ = Num::f64;
};

// Items are copied out byte-wise: a numpy column may be strided or unaligned.
template <class T>
struct Reader {
    using type = T;
    const Column *col;
    T operator[](Py_ssize_t i) const {
        T v;
        std::memcpy(&v, col->at(i), sizeof v);
        return v;
    }
};

// numpy booleans are read as bytes (a stray byte in a C++ bool would be undefined) and taken as
// pandas takes them: any non-zero byte is true.
struct BoolReader {
    using type = uint8_t;
    const Column *col;
    uint8_t operator[](Py_ssize_t i) const {
        uint8_t v;
        std::memcpy(&v, col->at(i), 1);
        return v != 0;
    }
};

struct DoubleReader {
    using type = double;
    const double *p;
    double operator[](Py_ssize_t i) const { return p[i]; }
};

template <class F>
void with_reader(const Column &c, F &&f) {
    switch (c.num()) {
        case Num::i8: f(Reader<int8_t>{&c}); break;
        case Num::i16: f(Reader<int16_t>{&c}); break;
        case Num::i32: f(Reader<int32_t>{&c}); break;
        case Num::i64: f(Reader<int64_t>{&c}); break;
        case Num::u8: f(Reader<uint8_t>{&c}); break;
        case Num::u16: f(Reader<uint16_t>{&c}); break;
        case Num::u32: f(Reader<uint32_t>{&c}); break;
        case Num::u64: f(Reader<uint64_t>{&c}); break;
        case Num::f32: f(Reader<float>{&c}); break;
        case Num::f64: f(Reader<double>{&c}); break;
        case Num::b: f(BoolReader{&c}); break;
    }
}

// The row's own comparison is made in the columns' common type, as numpy makes it; the previous
// row's in float64, because pandas' shift turns integers into float64 (and booleans into
// objects, which compare as 0 and 1). Comparisons with NaN are false.
template <class R>
void mark(R a, R b, Py_ssize_t n, uint8_t *up, uint8_t *down) {
    if (n > 0) up[0] = down[0] = 0;
    for (Py_ssize_t i = 1; i < n; ++i) {
        const auto x = a[i], y = b[i];
        const double px = static_cast<double>(a[i - 1]), py = static_cast<double>(b[i - 1]);
        up[i] = x > y && px <= py;
        down[i] = x < y && px >= py;
    }
}

std::vector<double> as_doubles(const Column &c) {
    std::vector<double> out(static_cast<size_t>(c.size()));
    with_reader(c, [&](auto r) {
        for (Py_ssize_t i = 0; i < c.size(); ++i) out[static_cast<size_t>(i)] = static_cast<double>(r[i]);
    });
    return out;
}

// A new writable numpy bool array of n items, and its bytes.
nb::object bool_array(nb::handle numpy, Py_ssize_t n, uint8_t *&data) {
    nb::object arr = numpy.attr("empty")(n, nb::arg("dtype") = numpy.attr("bool_"));
    Py_buffer view;
    if (PyObject_GetBuffer(arr.ptr(), &view, PyBUF_CONTIG) < 0) throw nb::python_error();
    const bool fits = view.len == n && view.itemsize == 1;
    data = static_cast<uint8_t *>(view.buf);
    PyBuffer_Release(&view);  // the array keeps its memory; `arr` holds the array
    if (!fits) raise(PyExc_SystemError, "unexpected layout of a numpy bool array");
    return arr;
}

bool is_str_or_none(nb::handle o) { return o.is_none() || PyUnicode_CheckExact(o.ptr()); }

// The name pandas gives the result of an operation on two series, for names that are str or None.
nb::object result_name(nb::handle x, nb::handle y) {
    if (PyUnicode_CheckExact(x.ptr()) && PyUnicode_CheckExact(y.ptr()) && PyUnicode_Compare(x.ptr(), y.ptr()) == 0)
        return nb::borrow(x);
    return nb::none();
}

std::optional<Crossings> by_numbers(nb::handle a, nb::handle b) {
    nb::object pandas = nb::module_::import_("pandas");
    nb::object series = pandas.attr("Series");
    if (Py_TYPE(a.ptr()) != reinterpret_cast<PyTypeObject *>(series.ptr())) return std::nullopt;
    if (Py_TYPE(b.ptr()) != reinterpret_cast<PyTypeObject *>(series.ptr())) return std::nullopt;
    nb::object index = a.attr("index");
    if (!index.is(b.attr("index"))) return std::nullopt;
    nb::object a_name = a.attr("name"), b_name = b.attr("name");
    if (!is_str_or_none(a_name) || !is_str_or_none(b_name)) return std::nullopt;

    Column ca, cb;
    if (!ca.open(a.attr("values")) || !cb.open(b.attr("values"))) return std::nullopt;
    const Py_ssize_t n = ca.size();
    if (cb.size() != n || PyObject_Length(index.ptr()) != n) {
        if (PyErr_Occurred()) throw nb::python_error();
        return std::nullopt;
    }
    const bool same = ca.num() == cb.num();
    if (!same && ca.num() != Num::f64 && cb.num() != Num::f64) return std::nullopt;

    nb::object numpy = nb::module_::import_("numpy");
    uint8_t *up = nullptr, *down = nullptr;
    nb::object up_arr = bool_array(numpy, n, up);
    nb::object down_arr = bool_array(numpy, n, down);
    if (same) {
        with_reader(ca, [&](auto ra) {
            using R = decltype(ra);
            mark(ra, R{&cb}, n, up, down);
        });
    } else {
        // Against a float64 column numpy compares in float64.
        std::vector<double> xa = as_doubles(ca), xb = as_doubles(cb);
        mark(DoubleReader{xa.data()}, DoubleReader{xb.data()}, n, up, down);
    }

    nb::object name = result_name(a_name, b_name);
    nb::object up_s = series(up_arr, nb::arg("index") = index, nb::arg("name") = name);
    nb::object down_s = series(down_arr, nb::arg("index") = index, nb::arg("name") = name);
    return Crossings{up_s, down_s};
}

}  // namespace

Crossings crossings(nb::handle a, nb::handle b) {
    if (std::optional<Crossings> done = by_numbers(a, b)) return *done;
    return by_pandas(a, b);
}

}  // namespace ostrel::rt
