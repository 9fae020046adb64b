// The array variants: y[i] = f(x[i]) for i < n, bit for bit what the scalar
// functions of scalar.h give in the same floating-point mode. x and y may be
// the same array. The SSE2 and AVX2 ones are x86-64's (AVX2 needs a processor
// with it); the scalar ones build everywhere.
#pragma once

namespace dravel_vmath {

void log10_fdlibm_scalar(const float* x, float* y, int n);
void exp10_pow_scalar(const float* x, float* y, int n);
void log10_cr_scalar(const float* x, float* y, int n);

void log10_fdlibm_sse2(const float* x, float* y, int n);
void exp10_pow_sse2(const float* x, float* y, int n);
void log10_cr_sse2(const float* x, float* y, int n);

void log10_fdlibm_neon(const float* x, float* y, int n);  // arm64, and armhf with NEON
void exp10_pow_neon(const float* x, float* y, int n);
void log10_cr_neon(const float* x, float* y, int n);

void log10_fdlibm_avx2(const float* x, float* y, int n);
void exp10_pow_avx2(const float* x, float* y, int n);
void log10_cr_avx2(const float* x, float* y, int n);

}  // namespace dravel_vmath
