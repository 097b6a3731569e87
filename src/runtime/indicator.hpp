// The indicator wrapper patterns.
//
// Every library-backed indicator is one module holding one function that hands columns of a price
// frame to the pandas_ta routine of its own name. A module declares the indicator (its function,
// parameters, pattern and routine keywords) and `define_indicator` builds the module from it:
//
//   docstring, __all__ = [name], typing names, `import pandas as pd`, `import pandas_ta as ta`,
//   def name(df, <params>, inplace=False) -> "pd.DataFrame"
//
// `df` and `inplace` are added by the pattern; parameter annotations decide the entry tests.
#pragma once

#include "function.hpp"
#include "module.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace ostrel::rt {

enum class Pattern : uint8_t {
    // `columns` (a list): one series per name, positionally; returns concat([df, result], axis=1).
    column_list,
    // `column`: that one series, positionally; returns concat([df, result], axis=1).
    single_column,
    // `inputs`, in order; stores the result as one column of df (see Output) and returns df.
    named_column,
    // No routine: the crossing test (signal.hpp) of the two `inputs`, A and B (B a column, or a
    // "float" parameter made a float64 series on A's index by `pd.Series`); stores the rising
    // edges under `output.param` and the falling ones under `output.down`, and returns df. The
    // module imports pandas alone.
    crossing,
};

// A parameter between `df` and `inplace`. Its annotation decides its entry test: "str", "int" and
// "list[str]" exactly that type, "Optional[str]" and "Optional[float]" None or exactly that type,
// "float" any real number (handed on as a new float); every other annotation accepts anything.
struct IndicatorParam {
    const char *name;
    const char *annotation;
    Default dflt;
};

// One keyword of the routine call, carrying a parameter's value (by default the parameter of the
// same name) or a fixed value.
struct Keyword {
    const char *name;
    const char *param;
    Default fixed;

    Keyword(const char *n) : name(n), param(n) {}
    Keyword(const char *n, const char *from_param) : name(n), param(from_param) {}
    Keyword(const char *n, Default value) : name(n), param(nullptr), fixed(std::move(value)) {}
};

// Where a named-column indicator stores its result: under the value of `param`; when that value
// is None, under `prefix` followed by str() of the parameter `suffix`. Without `param`, under the
// result's own `name`.
struct Output {
    const char *param = nullptr;
    const char *prefix = nullptr;
    const char *suffix = nullptr;
    const char *down = nullptr;  // crossing: the parameter naming the falling edges' column
};

struct Indicator {
    const char *name;                    // the function, and the routine of `ta` it calls
    const char *doc;                     // the function's docstring
    std::vector<IndicatorParam> params;  // between `df` and `inplace`, in order
    Pattern pattern;
    std::vector<Keyword> keywords = {};  // the routine's keywords, in call order
    // named_column: the parameters handed to the routine positionally, in order; a "float"
    // parameter goes as its value, any other names a column of the frame.
    std::vector<const char *> inputs = {};
    Output output = {};                  // named_column only
    // The module frame.
    const char *module_doc = nullptr;    // default: the name, " 지표" and two line ends
    std::vector<const char *> typing = {};  // names imported from typing
    bool all = true;                     // sets __all__ to [name]
};

// Runs the body of an indicator module. `decl` must outlive the module (a namespace-scope
// constant): the function reads it at every call.
void define_indicator(Module &m, const Indicator &decl);

}  // namespace ostrel::rt
