// The detector's lane and the element-wise loops on x86, with SSE2 (every
// x86-64, and the i386 builds ask for it); engine/arm64 and engine/armhf hold
// the same operations with the same results there; CMake picks one.
#pragma once

#include <emmintrin.h>

#include "element_loops.h"
#include "vmath/lanes_sse2_f32.h"

namespace chunk_ops {

// A float in the low lane of a vector register. The detector's recurrence runs
// in these: its branch-free select works on whole registers, and moving the
// envelope in and out of them would cost a trip through a general register on
// every sample. The arithmetic is the float arithmetic, lane 0 only.
struct Lane {
    __m128 v;
    static Lane of(float x) { return {_mm_set_ss(x)}; }
    static Lane load(const float* p) { return {_mm_load_ss(p)}; }
    void store(float* p) const { _mm_store_ss(p, v); }
    float value() const { return _mm_cvtss_f32(v); }
};
inline Lane operator*(Lane a, Lane b) { return {_mm_mul_ss(a.v, b.v)}; }
inline Lane operator+(Lane a, Lane b) { return {_mm_add_ss(a.v, b.v)}; }
inline Lane operator-(Lane a, Lane b) { return {_mm_sub_ss(a.v, b.v)}; }

// if_greater when a > b (false for NaN), else otherwise: without a branch,
// which the detector's comparison would mispredict on music
inline Lane select_greater(Lane a, Lane b, Lane if_greater, Lane otherwise) {
    const __m128 mask = _mm_cmpgt_ss(a.v, b.v);
    return {_mm_or_ps(_mm_and_ps(mask, if_greater.v), _mm_andnot_ps(mask, otherwise.v))};
}

// A comparison's outcome in lane 0; the other lanes do not count.
struct Mask {
    __m128 m;
};
inline Mask greater(Lane a, Lane b) { return {_mm_cmpgt_ps(a.v, b.v)}; }  // false for NaN
inline Mask less(Lane a, Lane b) { return {_mm_cmplt_ps(a.v, b.v)}; }
// Whether either holds, as one test, so that a loop takes one branch on it.
inline bool either(Mask a, Mask b) { return (_mm_movemask_ps(_mm_or_ps(a.m, b.m)) & 1) != 0; }

// One of two constants by a mask, in two operations: the bits in which they
// differ are flipped where the mask is set.
struct Choice {
    __m128 otherwise, toggle;
    static Choice of(float if_set, float otherwise) {
        const __m128 o = _mm_set_ss(otherwise);
        return {o, _mm_xor_ps(_mm_set_ss(if_set), o)};
    }
    Lane operator()(Mask m) const { return {_mm_xor_ps(otherwise, _mm_and_ps(m.m, toggle))}; }
};

// Below the threshold at rest the output (x 1) goes in the detector's loop,
// whose recurrence leaves the processor room for it: measured faster than a
// pass of its own.
constexpr bool unity_in_detector_loop() { return true; }

// On the loud path too the detector's direction is decided ahead where it is
// certain (recurrences.h): a select on the recurrence's path costs more here
// than the bounds' tests beside it (bench_engine's BM_Stage/detector_*).
constexpr bool direction_ahead_when_loud() { return true; }

// The element-wise loops (element_loops.h), four samples at a time.
using Wide = dravel_vmath::Sse2F32Lanes;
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
