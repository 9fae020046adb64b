// The Windows build's array functions over Avx2Lanes, eight floats at a time,
// compiled with -mavx2 only (no fused multiply-add); the lanes the vector path
// does not cover go to the scalar function.
#include "algorithms.h"
#include "constants.h"
#include "exp_table.h"
#include "lanes_avx2.h"
#include "via_double.h"

namespace dravel_vmath {

void log10_via_double_avx2(const float* x, float* y, int n) { log10_cr_lanes<Avx2Lanes>(x, y, n, log10_via_double); }
void exp10_via_double_avx2(const float* x, float* y, int n) {
    exp_via_lanes<Avx2Lanes>(x, y, n, kExpBase10, kExp10VectorBound, exp10_via_double);
}

}  // namespace dravel_vmath
