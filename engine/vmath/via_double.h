// The Windows build's mathematics, our own: each function gives the float
// nearest to the double nearest to f(x), (float) RN53(f((double) x)), which is
// what widening to double, a correctly rounded double-precision function and
// rounding back give. It is computed in the floating-point mode of the call:
// in the default mode exactly that; with flush-to-zero and denormals-are-zero
// what the processor makes of the same expression (a denormal x read as 0, a
// result below the smallest normal float, once rounded to 24 bits, flushed to
// 0). A NaN x gives x quieted; log10 of a negative number the positive quiet NaN.
// No call into the C runtime: the same bits on every system.
#pragma once

namespace dravel_vmath {

float exp_via_double(float x);    // (float) RN53(e^x)
float log10_via_double(float x);  // (float) RN53(log10 x)
float exp10_via_double(float x);  // (float) RN53(10^x)

// y[i] = f(x[i]) for i < n; y may be x. The SSE2 ones on x86 (32- and 64-bit),
// the AVX2 ones on x86 with a processor that has AVX2.
void log10_via_double_scalar(const float* x, float* y, int n);
void log10_via_double_sse2(const float* x, float* y, int n);
void log10_via_double_avx2(const float* x, float* y, int n);
void exp10_via_double_scalar(const float* x, float* y, int n);
void exp10_via_double_sse2(const float* x, float* y, int n);
void exp10_via_double_avx2(const float* x, float* y, int n);

}  // namespace dravel_vmath
