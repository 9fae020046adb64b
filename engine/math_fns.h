// The three mathematics functions of the engine, one definition per target.
// The Windows C runtime's single-precision functions are not glibc's, so that
// build widens to double and rounds back; its results may differ in the last bit.
#pragma once

#include <math.h>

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
