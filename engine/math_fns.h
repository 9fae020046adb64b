// The mathematics functions of the engine, one definition per target. Linux
// calls its libc's single-precision functions (which the vector variants
// reproduce). Windows calls no C runtime function: its single-precision results
// are the double-precision function's, evaluated by our own code correctly
// rounded to a double and then rounded to float (vmath/via_double.h), so they
// are the same on every Windows and under wine. DRAVEL_VMATH_VIA_DOUBLE selects
// that (engine/CMakeLists.txt defines it for the via_double family: Windows,
// both macOS slices, and the Linux build of the same functions that computes
// the Windows tests' reference).
#pragma once

#include <math.h>

#if defined(_WIN32) && !defined(DRAVEL_VMATH_VIA_DOUBLE)
#error "the Windows build computes its own mathematics: build it with DRAVEL_VMATH_VIA_DOUBLE"
#endif

#if defined(DRAVEL_VMATH_VIA_DOUBLE)
#include "exp10_for_bounds.h"
#include "vmath/via_double.h"
#endif

#if defined(__x86_64__) && defined(__linux__) && defined(__GLIBC__)
// glibc 2.43 added log10f@GLIBC_2.43 beside the old log10f@GLIBC_2.2.5, which
// it keeps: the new one lacks the error wrapper, so with denormals-are-zero it
// gives a denormal's logarithm where the old one gives -inf. A build against
// 2.43 would bind the new one; the vector variants reproduce the old, which
// every x86-64 glibc has, so bind that wherever we are built.
__asm__(".symver log10f,log10f@GLIBC_2.2.5");
#endif

namespace dravel_math {

#if defined(DRAVEL_VMATH_VIA_DOUBLE)
inline float exp(float x) { return dravel_vmath::exp_via_double(x); }
inline float log10(float x) { return dravel_vmath::log10_via_double(x); }
inline float exp10(float x) { return dravel_vmath::exp10_via_double(x); }
// The two bounds' own functions. A float's cube in double: the square is exact
// (48 bits), so the one rounding gives the correctly rounded cube.
inline double cube(float x) {
    const double d = x;
    return d * d * d;
}
inline double exp10_double(double y) { return exp10_for_bounds(y); }
#else
inline float exp(float x) { return ::expf(x); }
inline float log10(float x) { return ::log10f(x); }
inline float exp10(float x) { return ::powf(10.0f, x); }
inline double cube(float x) { return ::pow(static_cast<double>(x), 3.0); }
inline double exp10_double(double y) { return ::pow(10.0, y); }
#endif

}  // namespace dravel_math
