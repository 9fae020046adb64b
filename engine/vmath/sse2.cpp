// The SSE2 variants: algorithms.h over Sse2Lanes, four floats at a time. Every
// operation is the scalar one's, in its order (no contraction), so the results
// are the same bits; the lanes the vector path does not cover go to the scalar
// function.
#include "algorithms.h"
#include "kernels.h"
#include "lanes_sse2.h"
#include "scalar.h"

namespace dravel_vmath {

void log10_fdlibm_sse2(const float* x, float* y, int n) { log10_fdlibm_lanes<Sse2Lanes, Unfused>(x, y, n, log10_fdlibm); }
void exp10_pow_sse2(const float* x, float* y, int n) { exp10_lanes<Sse2Lanes, Unfused>(x, y, n, kLog2Of10, exp10_pow); }
void log10_cr_sse2(const float* x, float* y, int n) { log10_cr_lanes<Sse2Lanes>(x, y, n, log10_cr); }

}  // namespace dravel_vmath
