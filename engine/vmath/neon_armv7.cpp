// armhf's NEON variants: algorithms.h over NeonV7Lanes (four floats, the
// integer steps in NEON, the double steps a lane at a time in VFP), unfused as
// armhf's glibc is; built apart with -mfpu=neon and installed only where
// AT_HWCAP has NEON (select_arm_linux.cpp). The lanes the vector path does
// not cover go to the scalar function.
#include "algorithms.h"
#include "kernels.h"
#include "lanes_neon_v7.h"
#include "scalar.h"

namespace dravel_vmath {

void log10_fdlibm_neon(const float* x, float* y, int n) { log10_fdlibm_lanes<NeonV7Lanes, Unfused>(x, y, n, log10_fdlibm); }
void exp10_pow_neon(const float* x, float* y, int n) {
    exp10_lanes<NeonV7Lanes, Unfused>(x, y, n, kLog2Of10, exp10_pow);
}
void log10_cr_neon(const float* x, float* y, int n) { log10_cr_lanes<NeonV7Lanes>(x, y, n, log10_cr); }

}  // namespace dravel_vmath
