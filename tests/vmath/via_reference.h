// The reference for the Windows build's functions (engine/vmath/via_double.h):
// f((double) x) rounded to the nearest double by MPFR, rounded to float by the
// processor in the mode set. For verify_math and via_double_digest.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace via_reference {

enum Function { kExp, kExp10, kLog10 };

// x widened as the processor does it: a denormal read as 0 with denormals-are-zero.
inline double widened_in_mode(float x) {
    const volatile float v = x;
    const volatile double d = v;
    return d;
}

// f(xd) to the nearest double (MPFR at 53 bits; m53 a 53-bit variable, the
// thread's exponent range at least double's), or a double with the same float
// in either mode where f(x) is known without it: e^x and 10^x round to 1 for
// |x| below 2^-26 and 2^-28 (so close to 1 that no midpoint lies between,
// 1 - 2^-25 and 1 + 2^-24 the nearest); they are infinite above 89 and 39
// (128 ln 2 = 88.7, 128 log10 2 = 38.5) and 0 below -104 and -46 (under
// 2^-150, half the smallest subnormal).
inline double rn53(Function f, double xd, mpfr_t m53) {
    const double a = std::fabs(xd);
    if (f == kExp && xd == xd && (a < 0x1p-26 || xd > 89 || xd < -104)) return a < 1 ? 1.0 : xd > 0 ? INFINITY : 0.0;
    if (f == kExp10 && xd == xd && (a < 0x1p-28 || xd > 39 || xd < -46)) return a < 1 ? 1.0 : xd > 0 ? INFINITY : 0.0;
    mpfr_set_d(m53, xd, MPFR_RNDN);
    if (f == kLog10) mpfr_log10(m53, m53, MPFR_RNDN);
    if (f == kExp10) mpfr_exp10(m53, m53, MPFR_RNDN);
    if (f == kExp) mpfr_exp(m53, m53, MPFR_RNDN);
    return mpfr_get_d(m53, MPFR_RNDN);
}

// The float the processor makes of d in the mode set; a NaN input quieted, the
// positive quiet NaN where f has none (log10 of a negative number).
inline float result(float x, double d) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    float y;
    if (x != x) {
        u |= 0x00400000u;
        std::memcpy(&y, &u, sizeof y);
        return y;
    }
    if (d != d) {
        u = 0x7fc00000u;
        std::memcpy(&y, &u, sizeof y);
        return y;
    }
    const volatile double v = d;
    return static_cast<float>(v);
}

// The reference for x in the mode set (normal inputs give the same double in
// both modes; the caller may reuse it).
inline float of(Function f, float x, mpfr_t m53) { return result(x, rn53(f, widened_in_mode(x), m53)); }

}  // namespace via_reference
