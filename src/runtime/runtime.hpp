// Everything an ostrel extension module needs from the runtime.
#pragma once

#include "function.hpp"
#include "indicator.hpp"
#include "module.hpp"
#include "values.hpp"
