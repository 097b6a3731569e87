// The callable type behind every ostrel function.
//
// A function is declared by a table (name, docstring, parameters with annotation, default and
// entry test, return annotation) and a C++ body. The runtime binds arguments exactly as a
// compiled Python module does, runs the entry tests, and hands the body the bound values.
#pragma once

#include <Python.h>
#include <nanobind/nanobind.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::rt {

namespace nb = nanobind;

// What a parameter must be on entry. `float_` converts any real number to a double; the others
// are exact type tests (a subclass is refused), the `opt_` forms also let None through.
enum class Check : uint8_t {
    any,
    str,
    int_,
    dict,
    list,
    float_,
    opt_str,
    opt_int,
    opt_dict,
    opt_list,
    opt_float,
};

// A default as written in the declaration; turned into its object once, when the function is
// created, and that same object is handed to every call that omits the argument.
struct Default {
    enum class Kind : uint8_t { required, none, boolean, integer, real, text, empty_dict, text_list, global, object };
    Kind kind = Kind::required;
    bool b = false;
    int64_t i = 0;
    double d = 0.0;
    const char *s = nullptr;
    std::vector<const char *> items;
    nb::object obj;
};

inline Default required() { return {}; }
inline Default d_none() { Default d; d.kind = Default::Kind::none; return d; }
inline Default d_bool(bool v) { Default d; d.kind = Default::Kind::boolean; d.b = v; return d; }
inline Default d_int(int64_t v) { Default d; d.kind = Default::Kind::integer; d.i = v; return d; }
// Held as a double: each read of __defaults__ and each call gets a new float.
inline Default d_float(double v) { Default d; d.kind = Default::Kind::real; d.d = v; return d; }
inline Default d_str(const char *v) { Default d; d.kind = Default::Kind::text; d.s = v; return d; }
inline Default d_dict() { Default d; d.kind = Default::Kind::empty_dict; return d; }
inline Default d_list(std::vector<const char *> names) {
    Default d; d.kind = Default::Kind::text_list; d.items = std::move(names); return d;
}
// The value a module global has when the function is defined (captured, never looked up again).
inline Default d_global(const char *name) { Default d; d.kind = Default::Kind::global; d.s = name; return d; }
inline Default d_obj(nb::object o) { Default d; d.kind = Default::Kind::object; d.obj = std::move(o); return d; }

// The object a default stands for, made now (`d_global` looks the name up in `globals`); an
// empty object for `required()`.
nb::object default_object(const Default &d, nb::handle globals);

struct Param {
    const char *name;
    const char *annotation;  // stored as written; nullptr for none
    Check check = Check::any;
    Default dflt = {};
};

class Call;
using Body = nb::object (*)(Call &);

struct FuncSpec {
    const char *name;
    const char *doc;  // exact docstring; nullptr gives None
    std::vector<Param> params;
    const char *returns;  // return annotation; nullptr for none
    Body body;
    const void *data = nullptr;  // declaration data a shared body reads (column tables, routine keywords)
};

// What a body sees: the bound arguments in parameter order and the module namespace.
class Call {
public:
    Call(PyObject *self, PyObject *globals, PyObject *const *values, const double *doubles, size_t n)
        : self_(self), globals_(globals), values_(values), doubles_(doubles), n_(n) {}

    // Every read is checked against the parameter count: a body asking for a parameter its
    // function does not declare gets a SystemError, never another call's memory.
    nb::handle arg(size_t i) const {
        if (i >= n_) out_of_range(i);
        return values_[i];
    }
    double dbl(size_t i) const {
        if (i >= n_) out_of_range(i);
        return doubles_[i];
    }
    // A new float of a converted `float` parameter.
    nb::object flt(size_t i) const {
        nb::object v = nb::steal(PyFloat_FromDouble(dbl(i)));
        if (!v.is_valid()) throw nb::python_error();
        return v;
    }
    // The argument as a body hands it on: a new float for a `float` parameter, else the object.
    nb::object value(size_t i) const;
    bool truth(size_t i) const;
    bool is_none(size_t i) const { return arg(i).ptr() == Py_None; }

    // Module-level name looked up now: the module namespace, then the builtins module.
    nb::object global(const char *name) const;
    nb::handle globals() const { return globals_; }
    nb::handle self() const { return self_; }
    const void *data() const;
    const char *name() const;

private:
    [[noreturn]] void out_of_range(size_t i) const;

    PyObject *self_;
    PyObject *globals_;
    PyObject *const *values_;
    const double *doubles_;
    size_t n_;
};

// Creates the function object bound to a module's namespace (for call-time lookup and for the
// defaults that name module globals).
nb::object make_function(nb::handle module, const FuncSpec &spec);

// The one type of every ostrel function, shared by all modules of the process.
PyTypeObject *function_type();

// Looks `name` up in `globals`, then the builtins module; raises NameError like the interpreter.
nb::object lookup(nb::handle globals, const char *name);

// Sets the TypeError of a failed entry test, for a body that applies a function's entry test
// itself: "Argument 'order' has incorrect type (expected int, got str)".
void set_incorrect_type(const char *param, const char *expected, PyObject *got);

// Interned Python string for a C string literal, made once per process.
PyObject *interned(const char *name);

}  // namespace ostrel::rt
