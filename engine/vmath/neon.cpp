// The arm64 NEON variants: algorithms.h over NeonLanes, four floats at a time,
// fused where arm64's glibc fuses (FusedTiesAway); the lanes the vector path
// does not cover go to the scalar function.
#include "algorithms.h"
#include "kernels.h"
#include "lanes_neon.h"
#include "scalar.h"

namespace dravel_vmath {

void log10_fdlibm_neon(const float* x, float* y, int n) { log10_fdlibm_lanes<NeonLanes, FusedTiesAway>(x, y, n, log10_fdlibm); }
void exp10_pow_neon(const float* x, float* y, int n) {
    exp10_lanes<NeonLanes, FusedTiesAway>(x, y, n, kLog2Of10, exp10_pow);
}
void log10_cr_neon(const float* x, float* y, int n) { log10_cr_lanes<NeonLanes>(x, y, n, log10_cr); }

}  // namespace dravel_vmath
