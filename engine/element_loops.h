// The engine's element-wise loops over a chunk, written once over a lane set of
// the array mathematics (vmath/lanes_*.h: ScalarLanes, Sse2F32Lanes,
// NeonF32Lanes): T's whole vectors first, the rest by T::Tail, the same
// operations on one lane. Each lane's value is the one the scalar code gives
// with the same floating-point mode (on ARMv7 NEON, which always flushes, only
// with flush-to-zero set; chunk_ops.h of each processor picks the lane set).
// The loops step their pointers: ARMv7's NEON loads and stores take no offset,
// and GCC then makes them post-increment ones.
#pragma once

#include <cmath>
#include <cstdint>

namespace element_loops {

constexpr std::uint32_t kMagnitudeBits = 0x7fffffffu;

template <class L>
[[gnu::always_inline]] inline bool any_nonzero_magnitude(const float* in0, const float* in1, int from, int to) {
    typename L::I any = L::i32(0);
    in0 += from, in1 += from;
    for (int i = from; i < to; i += L::kLanes) {  // silence test
        any = L::or_(any, L::and_(L::or_(L::load_bits(in0), L::load_bits(in1)), L::i32(kMagnitudeBits)));
        in0 += L::kLanes, in1 += L::kLanes;
    }
    return L::any(any);
}

// Whether every input sample is a zero of either sign, judged by its bits.
template <class T>
[[gnu::always_inline]] inline bool all_zero(const float* in0, const float* in1, int n) {
    const int whole = n - n % T::kLanes;
    return !any_nonzero_magnitude<T>(in0, in1, 0, whole) &&
           !any_nonzero_magnitude<typename T::Tail>(in0, in1, whole, n);
}

struct Peak {
    float largest;  // of the levels that are not NaN
    bool nan;
};

template <class L>
[[gnu::always_inline]] inline Peak level_run(float* level, const float* in0, const float* in1, int from, int to) {
    using F = typename L::F;
    F peak = L::f32(0.0f);
    typename L::I unordered = L::i32(0);
    level += from, in0 += from, in1 += from;
    for (int i = from; i < to; i += L::kLanes) {  // levels
        const F l = L::fadd(L::abs(L::load(in0)), L::abs(L::load(in1)));
        L::put(level, l);
        unordered = L::or_(unordered, L::unordered(l));
        peak = L::max(peak, l);
        level += L::kLanes, in0 += L::kLanes, in1 += L::kLanes;
    }
    return {L::max_lane(peak), L::any(unordered)};
}

// level[i] = |in0[i]| + |in1[i]|; returns the largest, or NaN if any is NaN
template <class T>
[[gnu::always_inline]] inline float levels(float* level, const float* in0, const float* in1, int n) {
    const int whole = n - n % T::kLanes;
    const Peak a = level_run<T>(level, in0, in1, 0, whole);
    const Peak b = level_run<typename T::Tail>(level, in0, in1, whole, n);
    if (a.nan || b.nan) return NAN;
    return b.largest > a.largest ? b.largest : a.largest;
}

template <class L, bool kUnity>
[[gnu::always_inline]] inline void gain_run(const float* g, float one, const float* in0, const float* in1,
                                            float* out0, float* out1, int from, int to) {
    using F = typename L::F;
    const F unity = L::f32(one);
    const float* a0 = in0 + from;
    const float* a1 = in1 + from;
    const float* gain = g + (kUnity ? 0 : from);
    float* y0 = out0 + from;
    float* y1 = out1 + from;
    for (int i = from; i < to; i += L::kLanes) {  // output
        const F x0 = L::load(a0);
        const F x1 = L::load(a1);
        const F gi = kUnity ? unity : L::load(gain);
        L::put(y0, L::fmul(x0, gi));
        L::put(y1, L::fmul(gi, x1));
        a0 += L::kLanes, a1 += L::kLanes, y0 += L::kLanes, y1 += L::kLanes;
        if (!kUnity) gain += L::kLanes;
    }
}

// out0 = in0 * g, out1 = g * in1, g[i] or the constant one when g is null; both
// inputs are read before the outputs are written, since an output may be
// another channel's input. (A NaN stays a NaN; on ARMv7 NEON it is the default
// NaN, whatever the input's sign and payload.)
template <class T>
[[gnu::always_inline]] inline void apply_gain(const float* g, float one, const float* in0, const float* in1,
                                              float* out0, float* out1, int n) {
    const int whole = n - n % T::kLanes;
    if (g == nullptr) {
        gain_run<T, true>(g, one, in0, in1, out0, out1, 0, whole);
        gain_run<typename T::Tail, true>(g, one, in0, in1, out0, out1, whole, n);
    } else {
        gain_run<T, false>(g, one, in0, in1, out0, out1, 0, whole);
        gain_run<typename T::Tail, false>(g, one, in0, in1, out0, out1, whole, n);
    }
}

template <class L, bool kConstant>
[[gnu::always_inline]] inline bool excess_run(float* over, const float* thr, float thr_constant, int from,
                                              int to) {
    using F = typename L::F;
    const F twenty = L::f32(20.0f);
    const F zero = L::f32(0.0f);
    const F constant = L::f32(thr_constant);
    typename L::I any = L::i32(0);
    over += from;
    if (!kConstant) thr += from;
    for (int i = from; i < to; i += L::kLanes) {  // gain computer: the excess
        const F o = L::fsub(L::fmul(L::load(over), twenty), kConstant ? constant : L::load(thr));
        const typename L::I positive = L::greater(o, zero);  // false for NaN, which counts as 0
        L::put(over, L::keep_where(positive, o));
        any = L::or_(any, positive);
        over += L::kLanes;
        if (!kConstant) thr += L::kLanes;
    }
    return L::any(any);
}

// The gain computer's excess over the threshold in dB, in place: over[i] holds
// log10 of the envelope, and becomes 20 over[i] - thr[i] (thr_constant where thr
// is null) where that is above 0, else +0. Returns whether any is above 0.
template <class T>
[[gnu::always_inline]] inline bool excess(float* over, const float* thr, float thr_constant, int n) {
    const int whole = n - n % T::kLanes;
    if (thr == nullptr) {
        const bool a = excess_run<T, true>(over, thr, thr_constant, 0, whole);
        return excess_run<typename T::Tail, true>(over, thr, thr_constant, whole, n) || a;
    }
    const bool a = excess_run<T, false>(over, thr, thr_constant, 0, whole);
    return excess_run<typename T::Tail, false>(over, thr, thr_constant, whole, n) || a;
}

}  // namespace element_loops
