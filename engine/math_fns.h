// The three mathematics functions of the engine, one definition per target.
// The Windows C runtime's single-precision functions are not glibc's, so that
// build widens to double and rounds back; its results may differ in the last bit.
#pragma once

#include <math.h>

#if defined(__x86_64__) && defined(__linux__) && defined(__GLIBC__)
// glibc 2.43 added log10f@GLIBC_2.43 beside the old log10f@GLIBC_2.2.5, which
// it keeps: the new one lacks the error wrapper, so with denormals-are-zero it
// gives a denormal's logarithm where the old one gives -inf. A build against
// 2.43 would bind the new one; the vector variants reproduce the old, which
// every x86-64 glibc has, so bind that wherever we are built.
__asm__(".symver log10f,log10f@GLIBC_2.2.5");
#endif

namespace dravel_math {

#if defined(_WIN32)
inline float exp(float x) { return static_cast<float>(::exp(static_cast<double>(x))); }
inline float log10(float x) { return static_cast<float>(::log10(static_cast<double>(x))); }
inline float pow(float x, float y) {
    return static_cast<float>(::pow(static_cast<double>(x), static_cast<double>(y)));
}
#else
inline float exp(float x) { return ::expf(x); }
inline float log10(float x) { return ::log10f(x); }
inline float pow(float x, float y) { return ::powf(x, y); }
#endif

}  // namespace dravel_math
