// The AVX2 variants: algorithms.h over Avx2Lanes, eight floats at a time,
// compiled with -mavx2 only (no fused multiply-add). The lanes the vector path
// does not cover go to the scalar function.
#include "algorithms.h"
#include "kernels.h"
#include "lanes_avx2.h"
#include "scalar.h"

namespace dravel_vmath {

void log10_fdlibm_avx2(const float* x, float* y, int n) { log10_fdlibm_lanes<Avx2Lanes, Unfused>(x, y, n, log10_fdlibm); }
void exp10_pow_avx2(const float* x, float* y, int n) { exp10_lanes<Avx2Lanes, Unfused>(x, y, n, kLog2Of10, exp10_pow); }
void log10_cr_avx2(const float* x, float* y, int n) { log10_cr_lanes<Avx2Lanes>(x, y, n, log10_cr); }

}  // namespace dravel_vmath
