// The vector variants (x86-64): y[i] = f(x[i]) for i < n, bit for bit what the
// scalar functions of scalar.h give in the same floating-point mode. x and y
// may be the same array. The AVX2 ones need a processor with AVX2.
#pragma once

namespace dravel_vmath {

void log10_old_sse2(const float* x, float* y, int n);
void exp10_pow_sse2(const float* x, float* y, int n);
void log10_cr_sse2(const float* x, float* y, int n);

void log10_old_avx2(const float* x, float* y, int n);
void exp10_pow_avx2(const float* x, float* y, int n);
void log10_cr_avx2(const float* x, float* y, int n);

}  // namespace dravel_vmath
