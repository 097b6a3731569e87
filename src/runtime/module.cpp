/*
 * Runs the statements of a module body through the C API, with every name written into the
 * module's own namespace dict. Each import, import_name and star_import call passes that dict as
 * globals. Any failing call leaves a Python exception pending and throws nb::python_error.
 * exec_module catches it at the init boundary and restores it, so the importer sees the body's own
 * exception. As in Python, each binding takes effect in order, and names bound before a failure
 * stay bound.
 */
#include "module.hpp"

#include <exception>
#include <string>

namespace ostrel::rt {

// A fresh list is built on each call, keeping the given order and any duplicates.
void Module::all(std::initializer_list<const char *> names) {
    nb::list l;
    for (const char *n : names) l.append(nb::str(n));
    set("__all__", l);
}

nb::object Module::import(const char *module) {
    // Level 0 and no fromlist: the call returns the top-level package, e.g. for "a.b" the package
    // a, which is why only the first component is bound.
    nb::object top = nb::steal(PyImport_ImportModuleLevel(module, ns().ptr(), nullptr, nullptr, 0));
    if (!top.is_valid()) throw nb::python_error();
    std::string first(module);
    // find gives npos when there is no dot, and substr(0, npos) keeps the whole string: "pandas"
    // stays "pandas", while "a.b.c" becomes "a".
    first = first.substr(0, first.find('.'));
    ns()[first.c_str()] = top;
    return top;
}

nb::object Module::import_as(const char *module, const char *alias) {
    // Unlike import, this binds the named module itself, so "a.b" as x binds the submodule, not
    // the package a.
    nb::object mod = nb::steal(PyImport_ImportModule(module));
    if (!mod.is_valid()) throw nb::python_error();
    ns()[alias] = mod;
    return mod;
}

namespace {
nb::object import_name(nb::handle globals, const char *module, const char *name) {
    nb::object fromlist = nb::make_tuple(nb::str(name));
    // With a non-empty fromlist the call returns the named module itself, and the name is then
    // read from it as an attribute.
    nb::object mod = nb::steal(PyImport_ImportModuleLevel(module, globals.ptr(), nullptr, fromlist.ptr(), 0));
    if (!mod.is_valid()) throw nb::python_error();
    PyObject *v = PyObject_GetAttrString(mod.ptr(), name);
    if (!v) {
        // Only a missing attribute is turned into the interpreter's ImportError message. Any other
        // error from the attribute read propagates unchanged.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError, "cannot import name '%s' from '%s'", name, module);
        throw nb::python_error();
    }
    return nb::steal(v);
}

// The attribute, or an invalid object when the object has no such attribute.
nb::object optional_attr(nb::handle obj, const char *name) {
    PyObject *v = PyObject_GetAttrString(obj.ptr(), name);
    if (!v) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
        PyErr_Clear();
    }
    return nb::steal(v);
}
}  // namespace

void Module::from_import(const char *module, std::initializer_list<const char *> names) {
    // Each name is imported and bound before the next. If a later one fails, the earlier ones stay
    // in the namespace.
    for (const char *n : names) ns()[n] = import_name(ns(), module, n);
}

nb::object Module::from_import_as(const char *module, const char *name, const char *alias) {
    nb::object v = import_name(ns(), module, name);
    ns()[alias] = v;
    return v;
}

void Module::star_import(const char *module) {
    nb::object fromlist = nb::make_tuple(nb::str("*"));
    nb::object mod = nb::steal(PyImport_ImportModuleLevel(module, ns().ptr(), nullptr, fromlist.ptr(), 0));
    if (!mod.is_valid()) throw nb::python_error();

    // The interpreter's own rules: __all__ when the module has one, else its namespace keys
    // without the private ones; each value read as an attribute at this moment.
    nb::object names = optional_attr(mod, "__all__");
    // from_all decides both whether private names are skipped and the wording of the TypeError
    // below.
    bool from_all = names.is_valid();
    if (!from_all) {
        nb::object dict = optional_attr(mod, "__dict__");
        if (!dict.is_valid()) {
            PyErr_SetString(PyExc_ImportError, "from-import-* object has no __dict__ and no __all__");
            throw nb::python_error();
        }
        // PyMapping_Keys gives a list of the keys as they are now, so the loop does not see names
        // added while it binds.
        names = nb::steal(PyMapping_Keys(dict.ptr()));
        if (!names.is_valid()) throw nb::python_error();
    }

    // Items are read by index until IndexError, so __all__ may be any sequence; any other error
    // from the read propagates.
    for (Py_ssize_t pos = 0;; ++pos) {
        nb::object name = nb::steal(PySequence_GetItem(names.ptr(), pos));
        if (!name.is_valid()) {
            if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw nb::python_error();
            PyErr_Clear();
            break;
        }
        if (!PyUnicode_Check(name.ptr())) {
            nb::object modname = nb::steal(PyObject_GetAttrString(mod.ptr(), "__name__"));
            if (!modname.is_valid()) throw nb::python_error();
            if (!PyUnicode_Check(modname.ptr())) {
                PyErr_Format(PyExc_TypeError, "module __name__ must be a string, not %.100s",
                             Py_TYPE(modname.ptr())->tp_name);
            } else {
                PyErr_Format(PyExc_TypeError, "%s in %U.%s must be str, not %.100s", from_all ? "Item" : "Key",
                             modname.ptr(), from_all ? "__all__" : "__dict__", Py_TYPE(name.ptr())->tp_name);
            }
            throw nb::python_error();
        }
        // The underscore filter applies only to __dict__ keys. A private name listed in __all__ is
        // still imported, and an empty key passes.
        if (!from_all && PyUnicode_GetLength(name.ptr()) > 0 && PyUnicode_ReadChar(name.ptr(), 0) == '_') continue;
        nb::object value = nb::steal(PyObject_GetAttr(mod.ptr(), name.ptr()));
        if (!value.is_valid()) throw nb::python_error();
        ns()[name] = value;
    }
}

nb::object Module::def(const FuncSpec &spec) {
    nb::object f = make_function(m_, spec);
    ns()[spec.name] = f;
    return f;
}

nb::object Module::def(const FuncSpec &spec, const char *decorator) {
    // As in Python, the decorator name is resolved before the function is made.
    nb::object wrap = lookup(ns(), decorator);
    nb::object wrapped = wrap(make_function(m_, spec));
    ns()[spec.name] = wrapped;
    return wrapped;
}

int exec_module(PyObject *m, void (*body)(Module &)) {
    try {
        Module module{nb::handle(m)};
        body(module);
        return 0;
    } catch (nb::python_error &e) {
        e.restore();
    } catch (std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception while initialising a module");
    }
    return -1;
}

}  // namespace ostrel::rt
