// The engine's element-wise loops over a chunk in plain C++, for every
// processor without its own file (engine/x86/chunk_ops.h); CMake picks one.
// Results are the same bits as there.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace chunk_ops {

// A float, as the x86 file's vector lane is: the detector's recurrence is
// written once for both.
struct Lane {
    float v;
    static Lane of(float x) { return {x}; }
    static Lane load(const float* p) { return {*p}; }
    void store(float* p) const { *p = v; }
    float value() const { return v; }
};
inline Lane operator*(Lane a, Lane b) { return {a.v * b.v}; }
inline Lane operator+(Lane a, Lane b) { return {a.v + b.v}; }
inline Lane operator-(Lane a, Lane b) { return {a.v - b.v}; }

// if_greater when a > b (false for NaN), else otherwise; compilers make this a
// conditional select, not a branch
inline Lane select_greater(Lane a, Lane b, Lane if_greater, Lane otherwise) {
    return a.v > b.v ? if_greater : otherwise;
}

// A comparison's outcome.
struct Mask {
    bool m;
};
inline Mask greater(Lane a, Lane b) { return {a.v > b.v}; }  // false for NaN
inline Mask less(Lane a, Lane b) { return {a.v < b.v}; }
// Whether either holds, as one test, so that a loop takes one branch on it.
inline bool either(Mask a, Mask b) { return static_cast<int>(a.m) | static_cast<int>(b.m); }

// One of two constants by a mask.
struct Choice {
    float if_set, otherwise;
    static Choice of(float if_set, float otherwise) { return {if_set, otherwise}; }
    Lane operator()(Mask m) const { return {m.m ? if_set : otherwise}; }
};

// Whether every input sample is a zero of either sign, judged by its bits.
inline bool all_zero(const float* in0, const float* in1, int n) {
    std::uint32_t any = 0;
    for (int i = 0; i < n; ++i) {
        std::uint32_t a, b;
        std::memcpy(&a, in0 + i, sizeof a);
        std::memcpy(&b, in1 + i, sizeof b);
        any |= (a | b) & 0x7fffffffu;
    }
    return any == 0;
}

// level[i] = |in0[i]| + |in1[i]|; returns the largest, or NaN if any is NaN
inline float levels(float* level, const float* in0, const float* in1, int n) {
    bool nan = false;
    float largest = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float l = std::fabs(in0[i]) + std::fabs(in1[i]);
        level[i] = l;
        nan = nan || l != l;
        largest = l > largest ? l : largest;  // a compare, where fmax may be a call
    }
    return nan ? NAN : largest;
}

// out0 = in0 * g, out1 = g * in1, g[i] or the constant one when g is null; both
// inputs are read before the outputs are written, since an output may be
// another channel's input
inline void apply_gain(const float* g, float one, const float* in0, const float* in1, float* out0,
                       float* out1, int n) {
    for (int i = 0; i < n; ++i) {
        const float x0 = in0[i];
        const float x1 = in1[i];
        const float gi = g == nullptr ? one : g[i];
        out0[i] = x0 * gi;
        out1[i] = gi * x1;
    }
}

}  // namespace chunk_ops
