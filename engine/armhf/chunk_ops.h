// The detector's lane and the element-wise loops on armhf. The build is for
// VFPv3-D16 without NEON; where the processor has NEON (AT_HWCAP) and
// flush-to-zero is set, as it is for processing, the loops run four samples at
// a time in NEON, built apart (element_loops_neon.cpp): ARMv7's NEON always
// flushes denormals, so only then does it give the scalar code's bits. Else
// the scalar loops, inline.
#pragma once

#include <cstdint>

#include "arm_lane.h"
#include "element_loops.h"
#include "fp_control.h"
#include "vmath/lanes_scalar.h"

namespace chunk_ops {

extern const bool g_has_neon;  // chunk_ops.cpp, from AT_HWCAP at load

// Asked per loop: the mode may change between calls (a host that leaves it).
inline bool neon_loops() {
    if (!g_has_neon) return false;
    return (fp_control::read() & fp_control::kFlushToZero) != 0;
}

namespace neon {  // element_loops_neon.cpp: element_loops.h over NeonF32Lanes
bool all_zero(const float* in0, const float* in1, int n);
float levels(float* level, const float* in0, const float* in1, int n);
void apply_gain(const float* g, float one, const float* in0, const float* in1, float* out0, float* out1, int n);
bool excess(float* over, const float* thr, float thr_constant, int n);
}  // namespace neon

// Below the threshold at rest the output (x 1) takes a NEON pass of its own
// where the loops are NEON ones (fewer instructions), else it goes in the
// detector's loop, whose recurrence leaves room for it.
inline bool unity_in_detector_loop() { return !neon_loops(); }

// On the loud path the detector keeps its conditional select, as on arm64
// (arm64/chunk_ops.h says why).
constexpr bool direction_ahead_when_loud() { return false; }

using Narrow = dravel_vmath::ScalarLanes;
inline bool all_zero(const float* in0, const float* in1, int n) {
    return neon_loops() ? neon::all_zero(in0, in1, n) : element_loops::all_zero<Narrow>(in0, in1, n);
}
inline float levels(float* level, const float* in0, const float* in1, int n) {
    return neon_loops() ? neon::levels(level, in0, in1, n) : element_loops::levels<Narrow>(level, in0, in1, n);
}
inline void apply_gain(const float* g, float one, const float* in0, const float* in1, float* out0, float* out1,
                       int n) {
    if (neon_loops()) {
        neon::apply_gain(g, one, in0, in1, out0, out1, n);
    } else {
        element_loops::apply_gain<Narrow>(g, one, in0, in1, out0, out1, n);
    }
}
inline bool excess(float* over, const float* thr, float thr_constant, int n) {
    return neon_loops() ? neon::excess(over, thr, thr_constant, n)
                        : element_loops::excess<Narrow>(over, thr, thr_constant, n);
}

}  // namespace chunk_ops
