/*
 * Thin wrappers over C API calls that signal failure through a return value. Each one turns a
 * failure into nb::python_error carrying the pending Python exception, so callers deal only in C++
 * results and exceptions.
 */
#include "values.hpp"

namespace ostrel::rt {

void raise(PyObject *type, const char *message) {
    PyErr_SetString(type, message);
    throw nb::python_error();
}

void raise_with(PyObject *type, nb::handle arg) {
    // Made here rather than by PyErr_SetObject, which would turn None into no argument and
    // spread a tuple over several.
    PyObject *exc = PyObject_CallOneArg(type, arg.ptr());
    // If constructing the exception fails, that construction error is what stays pending and is
    // thrown.
    if (exc) {
        PyErr_SetObject(type, exc);
        Py_DECREF(exc);
    }
    throw nb::python_error();
}

void set_item(nb::handle obj, nb::handle key, nb::handle value) {
    // The extra reference is held until PyObject_SetItem returns.
    nb::object held = nb::borrow(obj);
    if (PyObject_SetItem(held.ptr(), key.ptr(), value.ptr()) < 0) throw nb::python_error();
}

namespace {
[[noreturn]] void too_many(size_t n) {
    PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", static_cast<Py_ssize_t>(n));
    throw nb::python_error();
}
[[noreturn]] void need_more(size_t got) {
    PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", static_cast<Py_ssize_t>(got),
                 got == 1 ? "" : "s");
    throw nb::python_error();
}
}  // namespace

std::vector<nb::object> unpack(nb::handle obj, size_t n) {
    std::vector<nb::object> out;
    out.reserve(n);
    PyObject *o = obj.ptr();
    // Only exact tuples and lists take the size check without iterating; subclasses and other
    // iterables go through the iterator.
    if (PyTuple_CheckExact(o) || PyList_CheckExact(o)) {
        Py_ssize_t size = PySequence_Fast_GET_SIZE(o);
        if (static_cast<size_t>(size) != n) {
            // With n = 2, a list of 3 gives "too many values to unpack (expected 2)". A list of 1
            // gives "need more than 1 value to unpack", and an empty one gives "need more than 0
            // values to unpack".
            if (static_cast<size_t>(size) > n) too_many(n);
            need_more(static_cast<size_t>(size));
        }
        PyObject **items = PySequence_Fast_ITEMS(o);
        for (size_t i = 0; i < n; ++i) out.push_back(nb::borrow(items[i]));
        return out;
    }
    nb::object it = nb::steal(PyObject_GetIter(o));
    if (!it.is_valid()) throw nb::python_error();
    for (size_t i = 0; i < n; ++i) {
        PyObject *item = PyIter_Next(it.ptr());
        if (!item) {
            if (PyErr_Occurred()) throw nb::python_error();
            need_more(i);
        }
        out.push_back(nb::steal(item));
    }
    // One extra item is pulled to detect a surplus, so an iterator such as a generator is advanced
    // once past the n items.
    PyObject *extra = PyIter_Next(it.ptr());
    if (extra) {
        Py_DECREF(extra);
        too_many(n);
    }
    if (PyErr_Occurred()) throw nb::python_error();
    return out;
}

bool truth(nb::handle obj) {
    int r = PyObject_IsTrue(obj.ptr());
    if (r < 0) throw nb::python_error();
    // PyObject_IsTrue returns -1 on error, else 0 or 1.
    return r == 1;
}

bool is_instance(nb::handle obj, nb::handle cls) {
    int r = PyObject_IsInstance(obj.ptr(), cls.ptr());
    if (r < 0) throw nb::python_error();
    return r == 1;
}

size_t length(nb::handle obj) {
    Py_ssize_t n = PyObject_Length(obj.ptr());
    if (n < 0) throw nb::python_error();
    return static_cast<size_t>(n);
}

bool compare(nb::handle a, nb::handle b, int op) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
    if (r < 0) throw nb::python_error();
    return r == 1;
}

}  // namespace ostrel::rt
