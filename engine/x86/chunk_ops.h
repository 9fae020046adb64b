// The engine's element-wise loops over a chunk, with SSE2 (every x86-64, and
// the i386 builds ask for it). engine/portable/chunk_ops.h holds the same
// operations with the same results for every other processor; CMake picks one.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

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

// Whether every input sample is a zero of either sign, judged by its bits.
inline bool all_zero(const float* in0, const float* in1, int n) {
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    __m128i any = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        any = _mm_or_si128(any, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in0 + i)), magnitude));
        any = _mm_or_si128(any, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in1 + i)), magnitude));
    }
    std::uint32_t rest = 0;
    for (; i < n; ++i) {
        std::uint32_t a, b;
        std::memcpy(&a, in0 + i, sizeof a);
        std::memcpy(&b, in1 + i, sizeof b);
        rest |= (a | b) & 0x7fffffffu;
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xffff && rest == 0;
}

// level[i] = |in0[i]| + |in1[i]|, four samples at a time; returns the largest,
// or NaN if any is NaN
inline float levels(float* level, const float* in0, const float* in1, int n) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 unordered = _mm_setzero_ps();
    __m128 peak = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 l = _mm_add_ps(_mm_and_ps(_mm_loadu_ps(in0 + i), magnitude),
                                    _mm_and_ps(_mm_loadu_ps(in1 + i), magnitude));
        _mm_storeu_ps(level + i, l);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(l, l));
        peak = _mm_max_ps(peak, l);
    }
    // max rather than fmax, which is a call: a NaN is reported apart
    peak = _mm_max_ps(peak, _mm_movehl_ps(peak, peak));
    peak = _mm_max_ss(peak, _mm_shuffle_ps(peak, peak, 1));
    bool nan = _mm_movemask_ps(unordered) != 0;
    float largest = _mm_cvtss_f32(peak);
    for (; i < n; ++i) {
        const float l = std::fabs(in0[i]) + std::fabs(in1[i]);
        level[i] = l;
        nan = nan || l != l;
        largest = l > largest ? l : largest;
    }
    return nan ? NAN : largest;
}

// out0 = in0 * g, out1 = g * in1, four samples at a time, g[i] or the constant
// one when g is null; both inputs are read before the outputs are written, since
// an output may be another channel's input
inline void apply_gain(const float* g, float one, const float* in0, const float* in1, float* out0,
                       float* out1, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 x0 = _mm_loadu_ps(in0 + i);
        const __m128 x1 = _mm_loadu_ps(in1 + i);
        const __m128 gi = g == nullptr ? _mm_set1_ps(one) : _mm_loadu_ps(g + i);
        _mm_storeu_ps(out0 + i, _mm_mul_ps(x0, gi));
        _mm_storeu_ps(out1 + i, _mm_mul_ps(gi, x1));
    }
    for (; i < n; ++i) {
        const float x0 = in0[i];
        const float x1 = in1[i];
        const float gi = g == nullptr ? one : g[i];
        out0[i] = x0 * gi;
        out1[i] = gi * x1;
    }
}

}  // namespace chunk_ops
