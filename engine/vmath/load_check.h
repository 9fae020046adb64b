// The check a variant passes at load before it is installed: its results on a
// set of discriminating inputs equal the system's functions', or, where there
// are none to compare with, our own scalar ones.
#pragma once

#include "vmath.h"

namespace dravel_vmath {

// Whether f's results equal the system's log10f and powf(10, x) on those
// inputs, in the floating-point mode of the call.
bool agrees_with_system(const Functions& f);

// The same against the given scalar log10 and 10^x.
bool agrees_with(const Functions& f, float (*log10)(float), float (*exp10)(float));

}  // namespace dravel_vmath
