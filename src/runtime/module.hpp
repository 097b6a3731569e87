// Building an extension module as its Python counterpart would run its body: docstring,
// attributes and imports in order, then the functions.
#pragma once

#include "function.hpp"

#include <initializer_list>

namespace ostrel::rt {

class Module {
public:
    explicit Module(nb::handle m) : m_(nb::borrow(m)) {}

    nb::handle handle() const { return m_; }
    nb::dict ns() const { return nb::borrow<nb::dict>(PyModule_GetDict(m_.ptr())); }

    void doc(const char *text) { set("__doc__", nb::str(text)); }
    void set(const char *name, nb::handle value) { ns()[name] = value; }
    void all(std::initializer_list<const char *> names);

    // import <module>            (binds the top-level package name)
    nb::object import(const char *module);
    // import <module> as <alias>
    nb::object import_as(const char *module, const char *alias);
    // from <module> import <name>, ...
    void from_import(const char *module, std::initializer_list<const char *> names);
    // from <module> import <name> as <alias>
    nb::object from_import_as(const char *module, const char *name, const char *alias);
    // from <module> import *     (the names of its __all__, else every name not starting with "_")
    void star_import(const char *module);

    // Creates the function and binds it under its name.
    nb::object def(const FuncSpec &spec);
    // @<decorator>
    // def <name>(...): the decorator, a module-level name looked up now, is called with the
    // function and its result is bound under the function's name.
    nb::object def(const FuncSpec &spec, const char *decorator);

private:
    nb::object m_;
};

// Runs a module body; a Python exception raised by it reaches the importer unchanged.
int exec_module(PyObject *m, void (*body)(Module &));

}  // namespace ostrel::rt

// Defines the module's init function (multi-phase, so the importer sees the body's own
// exception) and opens the body: OSTREL_MODULE(_core_, m) { m.doc(...); ... }
#define OSTREL_MODULE(name, variable)                                                      \
    static void ostrel_module_body_##name(::ostrel::rt::Module &);                         \
    static int ostrel_module_exec_##name(PyObject *m) {                                    \
        nanobind::detail::internals = NB_CALL(nb_module_init)(NB_DOMAIN_STR, m);          \
        if (!nanobind::detail::internals) return -1;                                       \
        return ::ostrel::rt::exec_module(m, ostrel_module_body_##name);                    \
    }                                                                                      \
    static PyObject *ostrel_module_def_##name = nullptr;                                   \
    extern "C" [[maybe_unused]] NB_EXPORT PyObject *PyInit_##name(void);                   \
    extern "C" PyObject *PyInit_##name(void) {                                             \
        nanobind::detail::init_singletons();                                               \
        if (!nanobind::detail::nb_backend_init(#name)) return nullptr;                     \
        if (!ostrel_module_def_##name)                                                     \
            ostrel_module_def_##name = NB_CALL(module_new)(                                \
                #name, nullptr, (void *) ostrel_module_exec_##name, NB_ABI_MINOR_TAG);     \
        return ostrel_module_def_##name;                                                   \
    }                                                                                      \
    static void ostrel_module_body_##name(::ostrel::rt::Module &variable)
