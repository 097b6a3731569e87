/*
 * Turns an Indicator declaration into a module function and supplies the bodies that function
 * runs. define_indicator validates the declaration, sets the module docstring and imports, and
 * registers a FuncSpec whose parameters are `df`, the declared parameters in order, then
 * `inplace`, with the declaration itself as the spec's data. At call time the body picked by the
 * pattern reads that declaration back, works on the caller's frame or a copy of it, gathers input
 * columns or plain values, and calls the named `ta` routine. It then joins the result on as new
 * columns, stores it under one label, or, for crossings, stores a rising and a falling column.
 */
#include "indicator.hpp"
#include "signal.hpp"
#include "values.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace ostrel::rt {

namespace {

struct AnnotationCheck {
    const char *annotation;
    Check check;
};

// An annotation missing from this table, such as "bool" or "Optional[int]", gets Check::any and so
// no entry test.
const AnnotationCheck annotation_checks[] = {
    {"str", Check::str},
    {"int", Check::int_},
    {"list[str]", Check::list},
    {"float", Check::float_},
    {"Optional[str]", Check::opt_str},
    {"Optional[float]", Check::opt_float},
};

Check check_of(const char *annotation) {
    for (const AnnotationCheck &a : annotation_checks)
        if (std::strcmp(a.annotation, annotation) == 0) return a.check;
    return Check::any;
}

// The data pointer is the Indicator handed to define_indicator, so that declaration has to outlive
// every function made from it.
const Indicator &declaration(const Call &c) { return *static_cast<const Indicator *>(c.data()); }

// Position of a declared parameter in the function (`df` is 0), or 0 when there is none.
size_t index_of(const Indicator &d, const char *name) {
    // The offset is there because Call slot 0 holds `df`, so the second declared parameter is at
    // 2. A result of 0 would silently read `df`, which is why validate refuses unknown names at
    // import.
    for (size_t j = 0; j < d.params.size(); ++j)
        if (std::strcmp(d.params[j].name, name) == 0) return j + 1;
    return 0;
}

// With three declared parameters, `inplace` sits at index 4.
size_t inplace_index(const Indicator &d) { return d.params.size() + 1; }

// A "float" parameter is a plain number passed on as is; any other input names a column to read
// from the frame.
bool is_value(const Indicator &d, size_t index) { return check_of(d.params[index - 1].annotation) == Check::float_; }

// Unless `inplace` is true, everything after this works on a full copy of the caller's frame.
nb::object working_frame(const Call &c, const Indicator &d) {
    nb::object df = nb::borrow(c.arg(0));
    if (c.truth(inplace_index(d))) return df;
    return df.attr("copy")();
}

// Looked up in the module namespace on each call; `ta` is the pandas_ta import made by
// define_indicator.
nb::object routine(const Call &c, const Indicator &d) { return c.global("ta").attr(d.name); }

nb::object call_routine(const Call &c, const Indicator &d, nb::handle routine, nb::list inputs) {
    nb::dict kwargs;
    for (const Keyword &k : d.keywords) {
        nb::handle key = interned(k.name);
        // A keyword takes either the current argument of its parameter or the declaration's fixed
        // value. The fixed value is made anew on every call, so a global-named default is read
        // again each time.
        kwargs[key] = k.param ? c.value(index_of(d, k.param)) : default_object(k.fixed, c.globals());
    }
    // The inputs become positional arguments in the order collected.
    nb::object args = nb::steal(PyList_AsTuple(inputs.ptr()));
    if (!args.is_valid()) throw nb::python_error();
    nb::object out = nb::steal(PyObject_Call(routine.ptr(), args.ptr(), kwargs.ptr()));
    if (!out.is_valid()) throw nb::python_error();
    return out;
}

// The result follows every column of the frame: a new frame, never the caller's.
nb::object joined(const Call &c, nb::handle df, nb::handle out) {
    nb::list frames;
    frames.append(df);
    frames.append(out);
    return c.global("pd").attr("concat")(frames, nb::arg("axis") = 1);
}

nb::object column_list(Call &c) {
    const Indicator &d = declaration(c);
    nb::object df = working_frame(c, d);
    nb::list inputs;
    // The columns are passed in the order the caller's list gives them.
    for (nb::handle name : c.arg(index_of(d, "columns"))) inputs.append(nb::object(df[name]));
    nb::object out = call_routine(c, d, routine(c, d), inputs);
    return joined(c, df, out);
}

nb::object single_column(Call &c) {
    const Indicator &d = declaration(c);
    nb::object df = working_frame(c, d);
    nb::object fn = routine(c, d);
    nb::list inputs;
    inputs.append(nb::object(df[c.arg(index_of(d, "column"))]));
    nb::object out = call_routine(c, d, fn, inputs);
    return joined(c, df, out);
}

nb::object named_column(Call &c) {
    const Indicator &d = declaration(c);
    nb::object df = working_frame(c, d);
    nb::object label;
    if (d.output.param) {
        label = nb::borrow(c.arg(index_of(d, d.output.param)));
        // With a declared prefix and a None label, the label is built from the prefix and str() of
        // the suffix argument: prefix "RSI_" and suffix 14 give "RSI_14".
        if (label.is_none() && d.output.prefix) {
            label = nb::steal(PyUnicode_FromFormat("%s%S", d.output.prefix, c.arg(index_of(d, d.output.suffix)).ptr()));
            if (!label.is_valid()) throw nb::python_error();
        }
    }
    nb::object fn = routine(c, d);
    nb::list inputs;
    for (const char *name : d.inputs) {
        size_t i = index_of(d, name);
        inputs.append(is_value(d, i) ? c.value(i) : nb::object(df[c.arg(i)]));
    }
    nb::object out = call_routine(c, d, fn, inputs);
    // Without an output parameter, the label is the name the routine gave its result.
    if (!d.output.param) label = out.attr("name");
    // The only write into a frame, so a failure before it leaves the caller's frame as it was.
    set_item(df, label, out);
    return df;
}

nb::object crossing(Call &c) {
    const Indicator &d = declaration(c);
    nb::object df = working_frame(c, d);
    // A and B are read once, A first; the stores below do not change what the test sees.
    nb::object a = df[c.arg(index_of(d, d.inputs[0]))];
    size_t ib = index_of(d, d.inputs[1]);
    // A numeric B is spread into a Series on A's index, so crossings compares two aligned series.
    nb::object b = is_value(d, ib) ? c.global("pd").attr("Series")(c.flt(ib), nb::arg("index") = a.attr("index"))
                                   : nb::object(df[c.arg(ib)]);
    Crossings edges = crossings(a, b);
    // Both edges are computed before either is stored, so a failing test leaves the frame as it was.
    set_item(df, c.arg(index_of(d, d.output.param)), edges.up);
    set_item(df, c.arg(index_of(d, d.output.down)), edges.down);
    return df;
}

Body body_of(Pattern p) {
    switch (p) {
        case Pattern::column_list: return column_list;
        case Pattern::single_column: return single_column;
        case Pattern::named_column: return named_column;
        case Pattern::crossing: return crossing;
    }
    // Only reached for a value outside the four enumerators.
    throw std::runtime_error("unknown indicator pattern");
}

// A declaration that names a parameter it lacks would fail at every call; refuse it at import.
void validate(const Indicator &d) {
    // A null name fails too, for example a prefix declared without a suffix parameter.
    auto need = [&](const char *param, const char *role) {
        if (!param || !index_of(d, param))
            throw std::runtime_error(std::string(d.name) + ": " + role + " names no parameter");
    };
    if (d.pattern == Pattern::column_list) need("columns", "the column-list input");
    if (d.pattern == Pattern::single_column) need("column", "the single-column input");
    if (d.pattern == Pattern::named_column) {
        if (d.inputs.empty()) throw std::runtime_error(std::string(d.name) + ": no inputs");
        for (const char *name : d.inputs) need(name, "an input");
        if (d.output.param) need(d.output.param, "the output");
        if (d.output.prefix) need(d.output.suffix, "the output suffix");
    }
    if (d.pattern == Pattern::crossing) {
        if (d.inputs.size() != 2) throw std::runtime_error(std::string(d.name) + ": needs inputs A and B");
        for (const char *name : d.inputs) need(name, "an input");
        need(d.output.param, "the rising output");
        need(d.output.down, "the falling output");
    }
    for (const Keyword &k : d.keywords) {
        if (k.param) need(k.param, "a keyword");
        else if (k.fixed.kind == Default::Kind::required)
            throw std::runtime_error(std::string(d.name) + ": keyword " + k.name + " has no value");
    }
}

}  // namespace

void define_indicator(Module &m, const Indicator &d) {
    validate(d);
    m.doc(d.module_doc ? d.module_doc : (std::string(d.name) + " 지표\n\n").c_str());
    if (d.all) m.all({d.name});
    for (const char *name : d.typing) m.from_import("typing", {name});
    m.import_as("pandas", "pd");
    // Crossing bodies call no routine, so only the other patterns import pandas_ta.
    if (d.pattern != Pattern::crossing) m.import_as("pandas_ta", "ta");

    FuncSpec spec{d.name, d.doc, {}, "pd.DataFrame", body_of(d.pattern), &d};
    // `df` is required and has no entry test.
    spec.params.push_back({"df", "pd.DataFrame"});
    for (const IndicatorParam &p : d.params) spec.params.push_back({p.name, p.annotation, check_of(p.annotation), p.dflt});
    // `inplace` has no entry test; the body only takes its truth value, so any truthy argument
    // selects the in-place path.
    spec.params.push_back({"inplace", "bool", Check::any, d_bool(false)});
    m.def(spec);
}

}  // namespace ostrel::rt
