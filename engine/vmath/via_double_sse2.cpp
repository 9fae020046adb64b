// The Windows build's array functions over Sse2Lanes, four floats at a time;
// the lanes the vector path does not cover go to the scalar function.
#include "algorithms.h"
#include "constants.h"
#include "exp_table.h"
#include "lanes_sse2.h"
#include "via_double.h"

namespace dravel_vmath {

void log10_via_double_sse2(const float* x, float* y, int n) { log10_cr_lanes<Sse2Lanes>(x, y, n, log10_via_double); }
void exp10_via_double_sse2(const float* x, float* y, int n) {
    exp_via_lanes<Sse2Lanes>(x, y, n, kExpBase10, kExp10VectorBound, exp10_via_double);
}

}  // namespace dravel_vmath
