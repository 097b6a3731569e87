#include "module.hpp"

#include <exception>
#include <string>

namespace ostrel::rt {

void Module::all(std::initializer_list<const char *> names) {
    nb::list l;
    for (const char *n : names) l.append(nb::str(n));
    set("__all__", l);
}

nb::object Module::import(const char *module) {
    nb::object top = nb::steal(PyImport_ImportModuleLevel(module, ns().ptr(), nullptr, nullptr, 0));
    if (!top.is_valid()) throw nb::python_error();
    std::string first(module);
    first = first.substr(0, first.find('.'));
    ns()[first.c_str()] = top;
    return top;
}

nb::object Module::import_as(const char *module, const char *alias) {
    nb::object mod = nb::steal(PyImport_ImportModule(module));
    if (!mod.is_valid()) throw nb::python_error();
    ns()[alias] = mod;
    return mod;
}

namespace {
nb::object import_name(nb::handle globals, const char *module, const char *name) {
    nb::object fromlist = nb::make_tuple(nb::str(name));
    nb::object mod = nb::steal(PyImport_ImportModuleLevel(module, globals.ptr(), nullptr, fromlist.ptr(), 0));
    if (!mod.is_valid()) throw nb::python_error();
    PyObject *v = PyObject_GetAttrString(mod.ptr(), name);
    if (!v) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
        PyErr_Clear();
        PyErr_Format(PyExc_ImportError, "cannot import name '%s' from '%s'", name, module);
        throw nb::python_error();
    }
    return nb::steal(v);
}
}  // namespace

void Module::from_import(const char *module, std::initializer_list<const char *> names) {
    for (const char *n : names) ns()[n] = import_name(ns(), module, n);
}

nb::object Module::from_import_as(const char *module, const char *name, const char *alias) {
    nb::object v = import_name(ns(), module, name);
    ns()[alias] = v;
    return v;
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
