// One input at a time: the three functions whose results the vector variants
// reproduce, and which they call for the inputs they leave out (zeros,
// negatives, denormals, infinities, NaNs, the rare hard cases). Each must be
// called in the floating-point mode the result is wanted for: like the library
// functions they copy, some results depend on flush-to-zero and
// denormals-are-zero.
#pragma once

#include <cstdint>

namespace dravel_vmath {

// log10f of glibc 2.31 to 2.40 (the releases compared: glibc_release.cpp):
// fdlibm's single-precision log10f over glibc's logf.
float log10_fdlibm(float x);

// powf(10, y) as glibc (2.31 and later) computes it.
float exp10_pow(float y);

// Correctly rounded log10f (glibc 2.41 and later give exactly these bits).
float log10_cr(float x);

// The constant log2(10) as glibc's powf computes it on its way to 10^y.
extern const double kLog2Of10;

// Array forms of the system's own functions (those of the above are for tests:
// tests/vmath/vmath_testing.h).
void log10_system_array(const float* x, float* y, int n);
void exp10_system_array(const float* x, float* y, int n);

inline std::uint32_t bits_of(float v) {
    std::uint32_t u;
    __builtin_memcpy(&u, &v, sizeof u);
    return u;
}
inline float float_of(std::uint32_t u) {
    float v;
    __builtin_memcpy(&v, &u, sizeof v);
    return v;
}
inline std::uint64_t bits_of(double v) {
    std::uint64_t u;
    __builtin_memcpy(&u, &v, sizeof u);
    return u;
}
inline double double_of(std::uint64_t u) {
    double v;
    __builtin_memcpy(&v, &u, sizeof v);
    return v;
}

}  // namespace dravel_vmath
