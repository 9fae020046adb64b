// For tests and benchmarks only, never in the plug-in: every variant of the
// array mathematics by kind and instruction set, the scalar ones among them,
// and forcing one into the table the engine calls.
#pragma once

#include "vmath/vmath.h"

namespace dravel_vmath {
namespace testing {

// The variant, or nullptr where this build or processor does not have it.
const Functions* variant(Kind kind, Isa isa);

// Whether this build and processor have the variant.
inline bool available(Kind kind, Isa isa) { return variant(kind, isa) != nullptr; }

// Fills the engine's table with the variant, unchecked. False if it is not available.
bool force(Kind kind, Isa isa);

// Whether select() may choose the fast variant this libc's release calls for.
bool target_proven();

// Whether the variant is available and confirmed (vmath.h).
bool confirmed(Kind kind, Isa isa);

// The scalar variants' array forms: y[i] = f(x[i]).
void log10_old_array(const float* x, float* y, int n);
void exp10_pow_array(const float* x, float* y, int n);
void log10_cr_array(const float* x, float* y, int n);

}  // namespace testing
}  // namespace dravel_vmath
