// The detector's lane on ARM (arm64 and armhf): a float in a floating-point
// register, its select without a branch, in the processor's own conditional
// select. Left to themselves, compilers either branch on the comparison, which
// puts a mispredicted branch on the recurrence, or (for a select of two
// records) store both candidates and load one back through a select of their
// addresses, which passes the envelope through memory on every sample.
#pragma once

namespace chunk_ops {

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

// if_greater when a > b (false for NaN: "gt" fails on an unordered compare),
// else otherwise
inline Lane select_greater(Lane a, Lane b, Lane if_greater, Lane otherwise) {
    float r;
#if defined(__aarch64__)
    __asm__("fcmp %s1, %s2\n\tfcsel %s0, %s3, %s4, gt"
            : "=w"(r)
            : "w"(a.v), "w"(b.v), "w"(if_greater.v), "w"(otherwise.v)
            : "cc");
#elif defined(__arm__) && defined(__thumb2__)
    // VFP has no conditional select; a conditional move after the flags are
    // copied from FPSCR does it (an IT block in Thumb-2)
    // the comparison overwrites FPSCR's flags, which the compiler keeps
    // apart from APSR's: both are clobbered (else a comparison of its own
    // before this and its vmrs after would read this one's flags)
    r = otherwise.v;
    __asm__("vcmp.f32 %1, %2\n\tvmrs APSR_nzcv, fpscr\n\tit gt\n\tvmovgt.f32 %0, %3"
            : "+t"(r)
            : "t"(a.v), "t"(b.v), "t"(if_greater.v)
            : "cc", "vfpcc");
#else
    r = a.v > b.v ? if_greater.v : otherwise.v;
#endif
    return {r};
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

}  // namespace chunk_ops
