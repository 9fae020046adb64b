// The choice of variant on Windows (both builds), and for the Linux build that
// makes the Windows tests' reference: our own functions, the double-precision
// function correctly rounded and then rounded to float, whatever C runtime the
// system has. AVX2 where the processor has it and the system saves its
// registers, else SSE2, which every processor these builds run on has (the
// 32-bit build is compiled for it). No system function computes these values,
// so a variant is confirmed against our scalar functions.
#include <cpuid.h>

#include <cstdint>

#include "fp_control.h"
#include "load_check.h"
#include "midpoint_table.h"
#include "scalar.h"
#include "table.h"
#include "variants.h"
#include "via_double.h"
#include "vmath.h"

namespace dravel_vmath {

// The scalar one (last in the list) until the choice: what the others are held to.
Functions g_functions = kViaDoubleVariants[sizeof kViaDoubleVariants / sizeof kViaDoubleVariants[0] - 1];

namespace {

// CPUID leaf 1's ECX and leaf 7's EBX (Intel SDM vol. 2A, CPUID); XCR0's bits
// for the SSE and AVX register state (vol. 1, 13.3).
constexpr unsigned kOsxsave = 1u << 27, kAvx = 1u << 28;
constexpr unsigned kAvx2 = 1u << 5;
constexpr std::uint32_t kXmmYmmState = 0x6;

std::uint32_t xcr0() {
    std::uint32_t lo, hi;
    __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return lo;
}

// The midpoint table's inputs as well, where a variant that missed the table
// would differ: each fills a whole array, so that the vector lanes take it.
constexpr int kLanesFilled = 16;
bool agrees_on_midpoints(const Functions& v) {
    for (int i = 0; i < kMidpointCount; ++i) {
        const Midpoint& m = kMidpoints[i];
        if (m.function == ViaFunction::exp) continue;  // the engine's exp is the scalar one
        const bool log = m.function == ViaFunction::log10;
        float x[kLanesFilled], y[kLanesFilled];
        for (float& e : x) e = float_of(m.x);
        (log ? v.log10 : v.exp10)(x, y, kLanesFilled);
        const float want = log ? log10_via_double(x[0]) : exp10_via_double(x[0]);
        for (float e : y) {
            if (bits_of(e) != bits_of(want)) return false;
        }
    }
    return true;
}

bool agrees_in_mode(const Functions& v, fp_control::Word mode_bits) {
    const fp_control::ScopedFlush mode(mode_bits);
    return agrees_with(v, log10_via_double, exp10_via_double) && agrees_on_midpoints(v);
}

const bool g_selected = (select(libc_version()), true);

}  // namespace

// Read from the processor itself: the choice runs while the library loads,
// before anything else may have asked. (The AVX2 variants use no FMA.)
bool has_avx2() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const unsigned leaf1_needs = kOsxsave | kAvx;
    if ((c & leaf1_needs) != leaf1_needs) return false;
    if ((xcr0() & kXmmYmmState) != kXmmYmmState) return false;  // the system saves YMM
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & kAvx2) != 0;
}

bool has_neon() { return false; }

// Processing runs flushed (flush-to-zero and denormals-are-zero); the default
// mode is checked too, for a host that runs the engine without setting it.
bool confirmed(const Functions& f) {
    if (!usable(f.isa)) return false;
    return agrees_in_mode(f, fp_control::kFlushed) && agrees_in_mode(f, 0);
}

const char* libc_version() { return nullptr; }

// The C runtime plays no part: its version is not asked. Every variant is
// checked on all 2^32 floats against MPFR (scripts/verify-math).
const char* select(const char*) {
    (void)g_selected;
    for (const Functions& v : kViaDoubleVariants) {
        if (confirmed(v)) {
            install(v);
            break;
        }
    }
    return g_functions.name;
}

}  // namespace dravel_vmath
