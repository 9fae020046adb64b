// The detector's lane and the element-wise loops on arm64: the loops four
// samples at a time in NEON, which every arm64 processor has (Debian's arm64
// baseline) and which rounds and flushes as the scalar code does.
#pragma once

#include "arm_lane.h"
#include "element_loops.h"
#include "vmath/lanes_neon_f32.h"

namespace chunk_ops {

// Below the threshold at rest the output (x 1) takes a NEON pass of its own:
// fewer instructions than one sample at a time in the detector's loop.
constexpr bool unity_in_detector_loop() { return false; }

// On the loud path the detector keeps its conditional select (arm_lane.h):
// deciding the direction ahead costs more instructions a sample than the
// select, and an in-order core (Cortex-A53) waits for the bounds' comparison
// before its branch (bench/RESULTS.md, llvm-mca).
constexpr bool direction_ahead_when_loud() { return false; }

using Wide = dravel_vmath::NeonF32Lanes;
inline bool all_zero(const float* in0, const float* in1, int n) { return element_loops::all_zero<Wide>(in0, in1, n); }
inline float levels(float* level, const float* in0, const float* in1, int n) {
    return element_loops::levels<Wide>(level, in0, in1, n);
}
inline void apply_gain(const float* g, float one, const float* in0, const float* in1, float* out0, float* out1,
                       int n) {
    element_loops::apply_gain<Wide>(g, one, in0, in1, out0, out1, n);
}
inline bool excess(float* over, const float* thr, float thr_constant, int n) {
    return element_loops::excess<Wide>(over, thr, thr_constant, n);
}

}  // namespace chunk_ops
