// The package's own crossing test on two series of one frame.
//
// Rising at row t: A[t] > B[t] and A[t-1] <= B[t-1]; falling: A[t] < B[t] and A[t-1] >= B[t-1].
// Row 0 and every row that meets a missing value are false in both.
//
// The falling edge is its own test rather than the rising test on -A and -B: negation keeps no
// order for unsigned integers, a boolean against a number, or dates.
#pragma once

#include "function.hpp"

namespace ostrel::rt {

struct Crossings {
    nb::object up;
    nb::object down;
};

// Both edges as boolean series, exactly as the pandas expression
//   up   = (a > b) & (a.shift(1) <= b.shift(1))
//   down = (a < b) & (a.shift(1) >= b.shift(1))
// gives them. Two pandas Series of plain numpy numbers or booleans on one index are compared
// here; anything else (object, dates, extension dtypes, other types) goes through that
// expression, with whatever pandas gives or raises.
Crossings crossings(nb::handle a, nb::handle b);

}  // namespace ostrel::rt
