#include "function.hpp"

#include <pthread.h>
#include <structmember.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrel::rt {

namespace {

constexpr Py_ssize_t max_params = 64;

struct BoundParam {
    PyObject *name = nullptr;        // interned str
    PyObject *annotation = nullptr;  // str or nullptr
    Check check = Check::any;
    bool required = true;
    bool float_default = false;  // default held as `dflt_double`
    PyObject *dflt = nullptr;
    double dflt_double = 0.0;
};

struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    PyObject *dict;
    PyObject *weakreflist;
    // The name the messages carry: fixed at definition, whatever is later assigned to __name__.
    const char *call_name;
    PyObject *name;
    PyObject *qualname;
    PyObject *module;
    PyObject *doc;
    PyObject *globals;
    PyObject *annotations;
    PyObject *returns;
    // __defaults__ when no default is held as a double: one tuple, handed out at every read.
    PyObject *defaults;
    // What was assigned to __defaults__ (a tuple or None) once `defaults_assigned`; calls keep
    // using the declared defaults, as with compiled Python functions.
    PyObject *assigned_defaults;
    bool defaults_assigned;
    // A dict or None once assigned; nullptr reads as None.
    PyObject *kwdefaults;
    // Set by the garbage collector's clear: the namespace and the defaults are gone.
    bool cleared;
    Py_ssize_t nparams;
    Py_ssize_t nrequired;
    BoundParam *params;
    Body body;
    const void *data;
};

FunctionObject *as_function(PyObject *o) { return reinterpret_cast<FunctionObject *>(o); }

const char *expected_name(Check c) {
    switch (c) {
        case Check::str: case Check::opt_str: return "str";
        case Check::int_: case Check::opt_int: return "int";
        case Check::dict: case Check::opt_dict: return "dict";
        case Check::list: case Check::opt_list: return "list";
        case Check::float_: case Check::opt_float: return "float";
        default: return "object";
    }
}

bool passes(Check c, PyObject *o) {
    switch (c) {
        case Check::any: case Check::float_: return true;
        case Check::str: return PyUnicode_CheckExact(o);
        case Check::int_: return PyLong_CheckExact(o);
        case Check::dict: return PyDict_CheckExact(o);
        case Check::list: return PyList_CheckExact(o);
        case Check::opt_str: return o == Py_None || PyUnicode_CheckExact(o);
        case Check::opt_int: return o == Py_None || PyLong_CheckExact(o);
        case Check::opt_dict: return o == Py_None || PyDict_CheckExact(o);
        case Check::opt_list: return o == Py_None || PyList_CheckExact(o);
        case Check::opt_float: return o == Py_None || PyFloat_CheckExact(o);
    }
    return true;
}

// The counting rules of compiled Python functions: "exactly" when no parameter has a default,
// otherwise "at least" the required count or "at most" the parameter count.
PyObject *raise_arity(FunctionObject *f, Py_ssize_t found) {
    const bool exact = f->nrequired == f->nparams;
    const bool too_few = found < f->nrequired;
    const char *more_or_less = exact ? "exactly" : (too_few ? "at least" : "at most");
    const Py_ssize_t expected = too_few ? f->nrequired : f->nparams;
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 f->call_name, more_or_less, expected, expected == 1 ? "" : "s", found);
    return nullptr;
}

bool same_name(PyObject *a, PyObject *b) {
    if (a == b) return true;
    return PyUnicode_Check(b) && PyUnicode_Compare(a, b) == 0;
}

// ---- recursion ---------------------------------------------------------------------------------

// Bodies call module globals, which a caller may rebind to another function of the package: a
// cycle of such calls never passes through a Python frame. The interpreter's own count is kept,
// so its limit and message hold where it protects the stack; but from 3.12 on it counts against
// a C limit sized for the interpreter's frames, not ours (3.13 allows 10000 levels, about 20 MB
// of this runtime's frames), and a thread may have a much smaller stack than the main one. So
// every call also checks the native stack itself and stops with the same RecursionError while
// some of it is left: enough for whatever a body does before the next call is checked, for the
// exception's unwinding, and for the interpreter that reports it.
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_ASAN 1
#endif
#endif
#ifdef OSTREL_ASAN
constexpr uintptr_t stack_reserve = uintptr_t{1} << 20;  // instrumented frames are several times larger
#else
constexpr uintptr_t stack_reserve = uintptr_t{256} << 10;
#endif

// The calling thread's stack, read once per thread. Zero bounds mean unknown: only the
// interpreter's count applies.
struct ThreadStack {
    uintptr_t low;
    uintptr_t high;
    uintptr_t reserve;
    bool read;
};
// Trivially constructible, so reading it needs no per-thread initialisation guard.
thread_local ThreadStack this_thread_stack;

const ThreadStack &thread_stack() {
    ThreadStack &s = this_thread_stack;
    if (s.read) return s;
    s.read = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return s;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size > 0) {
        s.low = reinterpret_cast<uintptr_t>(addr);
        s.high = s.low + size;
        // A thread started with a small stack keeps three quarters of it for calls.
        s.reserve = std::min<uintptr_t>(stack_reserve, size / 4);
    }
    pthread_attr_destroy(&attr);
    return s;
}

bool stack_nearly_full() {
    const ThreadStack &s = thread_stack();
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Outside the thread's own stack (a coroutine library's stack, say) there is nothing to judge.
    if (here <= s.low || here > s.high) return false;
    return here - s.low < s.reserve;
}

constexpr const char *recursion_where = " while calling a Python object";

struct RecursionGuard {
    bool entered = enter();
    ~RecursionGuard() {
        if (entered) Py_LeaveRecursiveCall();
    }

    static bool enter() {
        if (stack_nearly_full()) {
            PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", recursion_where);
            return false;
        }
        return Py_EnterRecursiveCall(recursion_where) == 0;
    }
};

PyObject *call_body(FunctionObject *f, PyObject *const *values, const double *doubles) {
    RecursionGuard guard;
    if (!guard.entered) return nullptr;
    Call call(reinterpret_cast<PyObject *>(f), f->globals, values, doubles, static_cast<size_t>(f->nparams));
    try {
        nb::object result = f->body(call);
        if (!result.is_valid()) {
            if (!PyErr_Occurred())
                PyErr_SetString(PyExc_SystemError, "function body returned no object");
            return nullptr;
        }
        return result.release().ptr();
    } catch (nb::python_error &e) {
        e.restore();
    } catch (nb::builtin_exception &e) {
        PyObject *type = PyExc_RuntimeError;
        switch (e.type()) {
            case nb::exception_type::value_error: type = PyExc_ValueError; break;
            case nb::exception_type::index_error: type = PyExc_IndexError; break;
            case nb::exception_type::key_error: type = PyExc_KeyError; break;
            case nb::exception_type::type_error: type = PyExc_TypeError; break;
            case nb::exception_type::attribute_error: type = PyExc_AttributeError; break;
            case nb::exception_type::import_error: type = PyExc_ImportError; break;
            default: break;
        }
        PyErr_SetString(type, e.what());
    } catch (std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception in function body");
    }
    return nullptr;
}

PyObject *function_vectorcall(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    FunctionObject *f = as_function(self);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    const Py_ssize_t np = f->nparams;

    // Reachable only from other garbage being torn down: its namespace and defaults are gone.
    if (f->cleared) {
        PyErr_Format(PyExc_RuntimeError, "%.200s() was cleared by the garbage collector", f->call_name);
        return nullptr;
    }
    if (np == 0) {
        if (nkw > 0) {
            PyErr_Format(PyExc_TypeError, "%.200s() takes no keyword arguments", f->call_name);
            return nullptr;
        }
        if (nargs != 0) {
            PyErr_Format(PyExc_TypeError, "%.200s() takes no arguments (%zd given)", f->call_name, nargs);
            return nullptr;
        }
        return call_body(f, nullptr, nullptr);
    }

    if (nargs > np) return raise_arity(f, nargs);

    PyObject *values[max_params];
    double doubles[max_params];
    // A call may pass any number of keywords; only an unusual count leaves the stack buffer.
    bool kw_stack[max_params];
    std::unique_ptr<bool[]> kw_heap;
    bool *kw_used = kw_stack;
    if (nkw > max_params) {
        kw_heap.reset(new (std::nothrow) bool[static_cast<size_t>(nkw)]);
        if (!kw_heap) return PyErr_NoMemory();
        kw_used = kw_heap.get();
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) values[i] = args[i];
    for (Py_ssize_t k = 0; k < nkw; ++k) kw_used[k] = false;
    Py_ssize_t kw_left = nkw;

    // Parameters after the positionals take their keyword; the first required one without it
    // ends the call, counting the parameters before it as given.
    for (Py_ssize_t i = nargs; i < np; ++i) {
        values[i] = nullptr;
        const BoundParam &p = f->params[i];
        if (kw_left > 0) {
            for (Py_ssize_t k = 0; k < nkw; ++k) {
                if (!kw_used[k] && PyTuple_GET_ITEM(kwnames, k) == p.name) {
                    values[i] = args[nargs + k]; kw_used[k] = true; --kw_left; break;
                }
            }
            if (!values[i]) {
                for (Py_ssize_t k = 0; k < nkw; ++k) {
                    if (!kw_used[k] && same_name(p.name, PyTuple_GET_ITEM(kwnames, k))) {
                        values[i] = args[nargs + k]; kw_used[k] = true; --kw_left; break;
                    }
                }
            }
        }
        if (!values[i] && p.required) return raise_arity(f, i);
    }

    if (kw_left > 0) {
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            if (kw_used[k]) continue;
            PyObject *key = PyTuple_GET_ITEM(kwnames, k);
            if (!PyUnicode_Check(key)) {
                PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", f->call_name);
                return nullptr;
            }
            for (Py_ssize_t i = 0; i < nargs; ++i) {
                if (same_name(f->params[i].name, key)) {
                    PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'",
                                 f->call_name, key);
                    return nullptr;
                }
            }
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                         f->call_name, key);
            return nullptr;
        }
    }

    // Float defaults are made afresh for each call; they are released after the body.
    PyObject *fresh[max_params];
    Py_ssize_t nfresh = 0;
    for (Py_ssize_t i = 0; i < np; ++i) {
        if (values[i]) continue;
        const BoundParam &p = f->params[i];
        if (p.float_default) {
            PyObject *v = PyFloat_FromDouble(p.dflt_double);
            if (!v) {
                for (Py_ssize_t j = 0; j < nfresh; ++j) Py_DECREF(fresh[j]);
                return nullptr;
            }
            fresh[nfresh++] = v;
            values[i] = v;
        } else {
            values[i] = p.dflt;
        }
    }

    PyObject *result = nullptr;
    bool ok = true;
    for (Py_ssize_t i = 0; i < np && ok; ++i) {
        doubles[i] = 0.0;  // a body reading another parameter as a double reads a defined value
        if (f->params[i].check != Check::float_) continue;
        PyObject *o = values[i];
        double v = PyFloat_CheckExact(o) ? PyFloat_AS_DOUBLE(o) : PyFloat_AsDouble(o);
        if (v == -1.0 && PyErr_Occurred()) ok = false;
        doubles[i] = v;
    }
    for (Py_ssize_t i = 0; i < np && ok; ++i) {
        const BoundParam &p = f->params[i];
        if (!passes(p.check, values[i])) {
            set_incorrect_type(PyUnicode_AsUTF8(p.name), expected_name(p.check), values[i]);
            ok = false;
        }
    }
    if (ok) result = call_body(f, values, doubles);
    for (Py_ssize_t j = 0; j < nfresh; ++j) Py_DECREF(fresh[j]);
    return result;
}

// ---- attributes ------------------------------------------------------------------------------

// A new tuple of the declared defaults; a default held as a double becomes a new float.
PyObject *build_defaults(FunctionObject *f) {
    Py_ssize_t n = f->nparams - f->nrequired;
    PyObject *t = PyTuple_New(n);
    if (!t) return nullptr;
    for (Py_ssize_t i = f->nrequired, j = 0; i < f->nparams; ++i, ++j) {
        const BoundParam &p = f->params[i];
        PyObject *v = p.float_default ? PyFloat_FromDouble(p.dflt_double) : Py_NewRef(p.dflt);
        if (!v) { Py_DECREF(t); return nullptr; }
        PyTuple_SET_ITEM(t, j, v);
    }
    return t;
}

// The defaults calls use, whatever was assigned to __defaults__; None without any.
PyObject *declared_defaults(FunctionObject *f) {
    if (f->cleared || f->nparams == f->nrequired) Py_RETURN_NONE;
    if (f->defaults) return Py_NewRef(f->defaults);
    return build_defaults(f);
}

PyObject *get_defaults(PyObject *self, void *) {
    FunctionObject *f = as_function(self);
    if (f->defaults_assigned) return Py_NewRef(f->assigned_defaults ? f->assigned_defaults : Py_None);
    return declared_defaults(f);
}

PyObject *get_kwdefaults(PyObject *self, void *) {
    PyObject *v = as_function(self)->kwdefaults;
    return Py_NewRef(v ? v : Py_None);
}

// The texts of compiled Python functions. A warning turned into an error by the filters fails
// the assignment, which then changes nothing.
int warn_unused(const char *attribute) {
    return PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                            "changes to cyfunction.%s will not currently affect the values used in function calls",
                            attribute);
}

int set_defaults(PyObject *self, PyObject *value, void *) {
    FunctionObject *f = as_function(self);
    if (!value) {
        value = Py_None;  // deleting leaves None, never the declared defaults again
    } else if (value != Py_None && !PyTuple_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
        return -1;
    }
    if (warn_unused("__defaults__") < 0) return -1;
    Py_XSETREF(f->assigned_defaults, Py_NewRef(value));
    f->defaults_assigned = true;
    return 0;
}

int set_kwdefaults(PyObject *self, PyObject *value, void *) {
    FunctionObject *f = as_function(self);
    if (!value) {
        value = Py_None;
    } else if (value != Py_None && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__kwdefaults__ must be set to a dict object");
        return -1;
    }
    if (warn_unused("__kwdefaults__") < 0) return -1;
    Py_XSETREF(f->kwdefaults, Py_NewRef(value));
    return 0;
}

// Deleted, set to None or cleared, the annotations read as a new empty dict, which is kept.
PyObject *get_annotations(PyObject *self, void *) {
    FunctionObject *f = as_function(self);
    if (!f->annotations) {
        f->annotations = PyDict_New();
        if (!f->annotations) return nullptr;
    }
    return Py_NewRef(f->annotations);
}

int set_annotations(PyObject *self, PyObject *value, void *) {
    if (value == Py_None) {
        value = nullptr;
    } else if (value && !PyDict_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(as_function(self)->annotations, Py_XNewRef(value));
    return 0;
}

PyObject *get_globals(PyObject *self, void *) {
    PyObject *v = as_function(self)->globals;
    return Py_NewRef(v ? v : Py_None);
}

template <PyObject *FunctionObject::*Field>
PyObject *get_field(PyObject *self, void *) {
    PyObject *v = as_function(self)->*Field;
    return Py_NewRef(v ? v : Py_None);
}

// __name__ and __qualname__ take only a str; __doc__ and __module__ take anything, and deleting
// them leaves None, as with Python functions.
template <PyObject *FunctionObject::*Field>
int set_text(PyObject *self, PyObject *value, void *closure) {
    if (!value || !PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a string object", static_cast<const char *>(closure));
        return -1;
    }
    Py_SETREF(as_function(self)->*Field, Py_NewRef(value));
    return 0;
}

template <PyObject *FunctionObject::*Field>
int set_any(PyObject *self, PyObject *value, void *) {
    Py_XSETREF(as_function(self)->*Field, Py_NewRef(value ? value : Py_None));
    return 0;
}

PyObject *get_signature(PyObject *self, void *) {
    FunctionObject *f = as_function(self);
    try {
        nb::module_ inspect = nb::module_::import_("inspect");
        nb::object parameter = inspect.attr("Parameter");
        nb::object signature = inspect.attr("Signature");
        nb::object kind = parameter.attr("POSITIONAL_OR_KEYWORD");
        nb::object empty = parameter.attr("empty");
        nb::list params;
        // The defaults calls use, not what may since have been assigned to __defaults__.
        nb::object defaults = nb::steal(declared_defaults(f));
        if (!defaults.is_valid()) throw nb::python_error();
        for (Py_ssize_t i = 0; i < f->nparams; ++i) {
            const BoundParam &p = f->params[i];
            nb::object dflt = p.required || defaults.is_none() ? empty
                                                              : nb::borrow(PyTuple_GET_ITEM(defaults.ptr(), i - f->nrequired));
            nb::object ann = p.annotation ? nb::borrow(p.annotation) : empty;
            params.append(parameter(nb::handle(p.name), kind, nb::arg("default") = dflt,
                                    nb::arg("annotation") = ann));
        }
        nb::object ret = f->returns ? nb::borrow(f->returns) : signature.attr("empty");
        return signature(params, nb::arg("return_annotation") = ret).release().ptr();
    } catch (nb::python_error &e) {
        e.restore();
        return nullptr;
    }
}

PyObject *function_reduce(PyObject *self, PyObject *) { return Py_NewRef(as_function(self)->qualname); }

PyObject *function_repr(PyObject *self) {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname, self);
}

PyObject *function_descr_get(PyObject *self, PyObject *obj, PyObject *) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

int function_traverse(PyObject *self, visitproc visit, void *arg) {
    FunctionObject *f = as_function(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->dict);
    Py_VISIT(f->globals);
    Py_VISIT(f->annotations);
    Py_VISIT(f->doc);
    Py_VISIT(f->module);
    Py_VISIT(f->defaults);
    Py_VISIT(f->assigned_defaults);
    Py_VISIT(f->kwdefaults);
    // Assigned names may be str subclasses carrying a __dict__.
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    for (Py_ssize_t i = 0; i < f->nparams; ++i) Py_VISIT(f->params[i].dflt);
    return 0;
}

int function_clear(PyObject *self) {
    FunctionObject *f = as_function(self);
    Py_CLEAR(f->dict);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->module);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->assigned_defaults);
    Py_CLEAR(f->kwdefaults);
    for (Py_ssize_t i = 0; i < f->nparams; ++i) Py_CLEAR(f->params[i].dflt);
    f->cleared = true;
    return 0;
}

void function_dealloc(PyObject *self) {
    FunctionObject *f = as_function(self);
    PyTypeObject *tp = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (f->weakreflist) PyObject_ClearWeakRefs(self);
    function_clear(self);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->returns);
    for (Py_ssize_t i = 0; i < f->nparams; ++i) {
        Py_CLEAR(f->params[i].name);
        Py_CLEAR(f->params[i].annotation);
    }
    delete[] f->params;
    tp->tp_free(self);
    Py_DECREF(tp);
}

PyGetSetDef function_getset[] = {
    {"__name__", get_field<&FunctionObject::name>, set_text<&FunctionObject::name>, nullptr,
     const_cast<char *>("__name__")},
    {"__qualname__", get_field<&FunctionObject::qualname>, set_text<&FunctionObject::qualname>, nullptr,
     const_cast<char *>("__qualname__")},
    {"__module__", get_field<&FunctionObject::module>, set_any<&FunctionObject::module>, nullptr, nullptr},
    {"__doc__", get_field<&FunctionObject::doc>, set_any<&FunctionObject::doc>, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, set_kwdefaults, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef function_methods[] = {
    {"__reduce__", function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef function_members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(FunctionObject, vectorcall), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(FunctionObject, dict), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(FunctionObject, weakreflist), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot function_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(function_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(function_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(function_clear)},
    {Py_tp_repr, reinterpret_cast<void *>(function_repr)},
    {Py_tp_call, reinterpret_cast<void *>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void *>(function_descr_get)},
    {Py_tp_getset, function_getset},
    {Py_tp_methods, function_methods},
    {Py_tp_members, function_members},
    {0, nullptr},
};

PyType_Spec function_spec = {
    "ostrel.function",
    sizeof(FunctionObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
        Py_TPFLAGS_DISALLOW_INSTANTIATION,
    function_slots,
};

}  // namespace

void set_incorrect_type(const char *param, const char *expected, PyObject *got) {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)", param, expected,
                 Py_TYPE(got)->tp_name);
}

PyObject *interned(const char *name) {
    // Keyed by content, so a name built at run time can never be mistaken for another that once
    // sat at the same address.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
    };
    static std::unordered_map<std::string, PyObject *, Hash, std::equal_to<>> cache;
    auto it = cache.find(std::string_view(name));
    if (it != cache.end()) return it->second;
    PyObject *s = PyUnicode_InternFromString(name);
    if (!s) throw nb::python_error();
    cache.emplace(name, s);
    return s;
}

// The namespace of the builtins module. Not the caller's frame builtins: a call made from code
// run with other builtins (exec with its own "__builtins__") must still find str, int and the rest.
static PyObject *builtins_namespace() {
    static PyObject *ns = nullptr;
    if (!ns) {
        // Taken from sys.modules: an import here would go through the caller's __import__.
        PyObject *m = PyImport_GetModule(interned("builtins"));  // kept for the life of the process
        if (!m) {
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, "no builtins module");
            throw nb::python_error();
        }
        ns = PyModule_GetDict(m);
    }
    return ns;
}

nb::object lookup(nb::handle globals, const char *name) {
    PyObject *key = interned(name);
    PyObject *v = PyDict_GetItemWithError(globals.ptr(), key);
    if (!v) {
        if (PyErr_Occurred()) throw nb::python_error();
        v = PyDict_GetItemWithError(builtins_namespace(), key);
        if (!v) {
            if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%U' is not defined", key);
            throw nb::python_error();
        }
    }
    return nb::borrow(v);
}

nb::object default_object(const Default &d, nb::handle globals) {
    using K = Default::Kind;
    switch (d.kind) {
        case K::required: return nb::object();
        case K::none: return nb::none();
        case K::boolean: return nb::bool_(d.b);
        case K::integer: return nb::int_(d.i);
        case K::real: return nb::float_(d.d);
        case K::text: return nb::str(d.s);
        case K::empty_dict: return nb::dict();
        case K::text_list: {
            nb::list l;
            for (const char *s : d.items) l.append(nb::str(s));
            return l;
        }
        case K::global: return lookup(globals, d.s);
        case K::object: return d.obj;
    }
    throw std::runtime_error("unknown default kind");
}

void Call::out_of_range(size_t i) const {
    PyErr_Format(PyExc_SystemError, "%s(): no parameter %zu", name(), i);
    throw nb::python_error();
}

bool Call::truth(size_t i) const {
    int r = PyObject_IsTrue(arg(i).ptr());
    if (r < 0) throw nb::python_error();
    return r == 1;
}

nb::object Call::global(const char *name) const { return lookup(globals_, name); }

nb::object Call::value(size_t i) const {
    nb::handle v = arg(i);
    if (as_function(self_)->params[i].check == Check::float_) return flt(i);
    return nb::borrow(v);
}

const void *Call::data() const { return as_function(self_)->data; }

const char *Call::name() const { return as_function(self_)->call_name; }

PyTypeObject *function_type() {
    static PyTypeObject *type = nullptr;
    if (type) return type;
    // One type per interpreter, shared by every extension module of the package.
    PyObject *state = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!state) throw std::runtime_error("no interpreter state dict");
    PyObject *key = interned("ostrel.function_type");
    PyObject *existing = PyDict_GetItemWithError(state, key);
    if (existing) {
        type = reinterpret_cast<PyTypeObject *>(Py_NewRef(existing));
        return type;
    }
    if (PyErr_Occurred()) throw nb::python_error();
    PyObject *t = PyType_FromSpec(&function_spec);
    if (!t) throw nb::python_error();
    if (PyDict_SetItem(state, key, t) < 0) throw nb::python_error();
    type = reinterpret_cast<PyTypeObject *>(t);
    return type;
}

nb::object make_function(nb::handle module, const FuncSpec &spec) {
    const Py_ssize_t np = static_cast<Py_ssize_t>(spec.params.size());
    if (np > max_params) throw std::runtime_error("too many parameters");
    PyObject *globals = PyModule_GetDict(module.ptr());
    if (!globals) throw nb::python_error();
    builtins_namespace();
    nb::object module_name = nb::steal(PyModule_GetNameObject(module.ptr()));
    if (!module_name.is_valid()) throw nb::python_error();

    PyTypeObject *tp = function_type();
    FunctionObject *f = PyObject_GC_New(FunctionObject, tp);
    if (!f) throw nb::python_error();
    f->vectorcall = function_vectorcall;
    f->dict = nullptr;
    f->weakreflist = nullptr;
    f->call_name = nullptr;
    f->name = nullptr;
    f->qualname = nullptr;
    f->module = nullptr;
    f->doc = nullptr;
    f->globals = nullptr;
    f->annotations = nullptr;
    f->returns = nullptr;
    f->defaults = nullptr;
    f->assigned_defaults = nullptr;
    f->defaults_assigned = false;
    f->kwdefaults = nullptr;
    f->cleared = false;
    f->nparams = 0;
    f->nrequired = 0;
    f->params = nullptr;
    f->body = spec.body;
    f->data = spec.data;
    nb::object owner = nb::steal(reinterpret_cast<PyObject *>(f));  // frees it on a failure below

    f->name = Py_NewRef(interned(spec.name));
    // The interned name lives as long as the process, and so does its UTF-8 form.
    f->call_name = PyUnicode_AsUTF8(f->name);
    if (!f->call_name) throw nb::python_error();
    f->qualname = Py_NewRef(f->name);
    f->module = module_name.release().ptr();
    f->doc = spec.doc ? nb::str(spec.doc).release().ptr() : Py_NewRef(Py_None);
    f->globals = Py_NewRef(globals);
    f->returns = spec.returns ? nb::str(spec.returns).release().ptr() : nullptr;
    f->params = new BoundParam[np > 0 ? np : 1];
    f->nparams = np;

    nb::dict annotations;
    bool seen_default = false;
    Py_ssize_t nrequired = 0;
    for (Py_ssize_t i = 0; i < np; ++i) {
        const Param &p = spec.params[i];
        BoundParam &b = f->params[i];
        b.name = Py_NewRef(interned(p.name));
        b.annotation = p.annotation ? nb::str(p.annotation).release().ptr() : nullptr;
        b.check = p.check;
        b.required = p.dflt.kind == Default::Kind::required;
        if (b.required) {
            if (seen_default) throw std::runtime_error("a required parameter follows a default");
            ++nrequired;
        } else {
            seen_default = true;
            if (p.dflt.kind == Default::Kind::real) {
                b.float_default = true;
                b.dflt_double = p.dflt.d;
            } else {
                b.dflt = default_object(p.dflt, globals).release().ptr();
            }
        }
        if (p.annotation) annotations[b.name] = nb::handle(b.annotation);
    }
    f->nrequired = nrequired;
    bool float_defaults = false;
    for (Py_ssize_t i = nrequired; i < np; ++i) float_defaults |= f->params[i].float_default;
    if (nrequired < np && !float_defaults) {
        f->defaults = build_defaults(f);
        if (!f->defaults) throw nb::python_error();
    }
    if (spec.returns) annotations["return"] = nb::handle(f->returns);
    f->annotations = annotations.release().ptr();
    PyObject_GC_Track(reinterpret_cast<PyObject *>(f));
    return owner;
}

}  // namespace ostrel::rt
