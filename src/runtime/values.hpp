// Small helpers for bodies that work on Python objects.
#pragma once

#include "function.hpp"

#include <vector>

namespace ostrel::rt {

// A name or key made once per process: `obj.attr(rt::key("json"))`, `answer[rt::key("success")]`.
// nanobind would build a new str from the C string at every use.
inline nb::handle key(const char *name) { return interned(name); }

// Sets `type(message)` as the current exception and throws it to the runtime boundary.
[[noreturn]] void raise(PyObject *type, const char *message);
// Raises `type(arg)`: the one argument is any object (None included).
[[noreturn]] void raise_with(PyObject *type, nb::handle arg);

// `obj[key] = value` as a Python statement runs it. pandas reads the frame's reference count to
// tell a chained assignment, and a statement holds one reference more than a bare C call does.
void set_item(nb::handle obj, nb::handle key, nb::handle value);

// `a, b = obj`: exactly n items, with the messages of compiled Python code.
std::vector<nb::object> unpack(nb::handle obj, size_t n);

// Python truth of an object.
bool truth(nb::handle obj);

// isinstance(obj, cls), len(obj) and `a <op> b` tested for truth, raising what the interpreter
// raises when the call fails.
bool is_instance(nb::handle obj, nb::handle cls);
size_t length(nb::handle obj);
bool compare(nb::handle a, nb::handle b, int op);
inline bool equal(nb::handle a, nb::handle b) { return compare(a, b, Py_EQ); }

}  // namespace ostrel::rt
