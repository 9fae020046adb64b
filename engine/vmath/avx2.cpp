// AVX2 variants, eight floats at a time (doubles four at a time), compiled
// with -mavx2 only: no fused multiply-add, every operation the scalar one's
// in its order. Lanes the vector path does not cover go to the scalar function.
#include <immintrin.h>

#include "glibc_data.h"
#include "kernels.h"
#include "log10_table.h"
#include "scalar.h"

namespace dravel_vmath {

namespace {

// Everything here is inlined into the loops: a call would pass vectors through memory.

[[gnu::always_inline]] inline __m256i i32(int v) { return _mm256_set1_epi32(v); }
[[gnu::always_inline]] inline __m256d f64(double v) { return _mm256_set1_pd(v); }

[[gnu::always_inline]] inline __m256i normal_positive(__m256i u) {
    return _mm256_andnot_si256(_mm256_cmpgt_epi32(u, i32(0x7f7fffff)), _mm256_cmpgt_epi32(u, i32(0x007fffff)));
}

[[gnu::always_inline]] inline void widen(__m256 v, __m256d& lo, __m256d& hi) {
    lo = _mm256_cvtps_pd(_mm256_castps256_ps128(v));
    hi = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
}
[[gnu::always_inline]] inline void widen(__m256i v, __m256d& lo, __m256d& hi) {
    lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
    hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}
[[gnu::always_inline]] inline __m256 narrow(__m256d lo, __m256d hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo)), _mm256_cvtpd_ps(hi), 1);
}

// the doubles at base[stride * index] for the four indices
[[gnu::always_inline]] inline __m256d gather(const double* base, __m128i index, int stride) {
    // the masked form: GCC 12 warns about the unmasked one's undefined start value
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, _mm_mullo_epi32(index, _mm_set1_epi32(stride)),
                                    _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}

[[gnu::always_inline]] inline void store(float* y, __m256 result, __m256 input, int bad, float (*scalar)(float)) {
    if (bad) {
        alignas(32) float in[8], out[8];
        _mm256_store_ps(in, input);
        _mm256_store_ps(out, result);
        for (int l = 0; l < 8; ++l) {
            if (bad & (1 << l)) out[l] = scalar(in[l]);
        }
        result = _mm256_load_ps(out);
    }
    _mm256_storeu_ps(y, result);
}

[[gnu::always_inline]] inline __m256d logf_quad(__m256d z, __m256d k, __m128i cell) {
    const double* t = &kLogfCells[0].invc;
    const __m256d invc = gather(t, cell, 2);
    const __m256d logc = gather(t + 1, cell, 2);
    const __m256d r = _mm256_sub_pd(_mm256_mul_pd(z, invc), f64(1.0));
    const __m256d y0 = _mm256_add_pd(logc, _mm256_mul_pd(k, f64(kLogfLn2)));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_add_pd(_mm256_mul_pd(f64(kLogfPoly[1]), r), f64(kLogfPoly[2]));
    y = _mm256_add_pd(_mm256_mul_pd(f64(kLogfPoly[0]), r2), y);
    return _mm256_add_pd(_mm256_mul_pd(y, r2), _mm256_add_pd(y0, r));
}

[[gnu::always_inline]] inline __m256 log10_old8(__m256i hx) {
    const __m256i k = _mm256_sub_epi32(_mm256_srai_epi32(hx, 23), i32(127));
    const __m256i i = _mm256_srli_epi32(k, 31);
    const __m256i hx2 = _mm256_or_si256(_mm256_and_si256(hx, i32(0x007fffff)),
                                        _mm256_slli_epi32(_mm256_sub_epi32(i32(0x7f), i), 23));
    const __m256 y = _mm256_cvtepi32_ps(_mm256_add_epi32(k, i));
    const __m256i tmp = _mm256_sub_epi32(hx2, i32(0x3f330000));
    const __m256i cell = _mm256_and_si256(_mm256_srli_epi32(tmp, 19), i32(15));
    const __m256i iz = _mm256_sub_epi32(hx2, _mm256_and_si256(tmp, i32(static_cast<int>(0xff800000u))));
    __m256d z_lo, z_hi, k_lo, k_hi;
    widen(_mm256_castsi256_ps(iz), z_lo, z_hi);
    widen(_mm256_srai_epi32(tmp, 23), k_lo, k_hi);
    __m256 lnx = narrow(logf_quad(z_lo, k_lo, _mm256_castsi256_si128(cell)),
                        logf_quad(z_hi, k_hi, _mm256_extracti128_si256(cell, 1)));
    lnx = _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(hx2, i32(0x3f800000))), lnx);
    const __m256 z = _mm256_add_ps(_mm256_mul_ps(y, _mm256_set1_ps(0x1.a84fb6p-21f)),
                                   _mm256_mul_ps(_mm256_set1_ps(0x1.bcb7b2p-2f), lnx));
    return _mm256_add_ps(z, _mm256_mul_ps(y, _mm256_set1_ps(0x1.344100p-2f)));
}

[[gnu::always_inline]] inline __m256d exp2_quad(__m256d xd) {
    __m256d kd = _mm256_add_pd(xd, f64(kExp2fShift));
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, f64(kExp2fShift));
    const __m256d r = _mm256_sub_pd(xd, kd);
    const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    __m256i t = _mm256_mask_i64gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long*>(kExp2fTable),
                                               index, _mm256_set1_epi64x(-1), 8);
    t = _mm256_add_epi64(t, _mm256_slli_epi64(ki, 47));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d z = _mm256_add_pd(_mm256_mul_pd(f64(kExp2fPoly[0]), r), f64(kExp2fPoly[1]));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_add_pd(_mm256_mul_pd(f64(kExp2fPoly[2]), r), f64(1.0));
    y = _mm256_add_pd(_mm256_mul_pd(z, r2), y);
    return _mm256_mul_pd(y, s);
}

[[gnu::always_inline]] inline int beyond_126(__m256d v) {
    const __m256d magnitude = _mm256_andnot_pd(f64(-0.0), v);
    return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, f64(126.0), _CMP_GE_OQ));
}

[[gnu::always_inline]] inline __m256d log10_cr_quad(__m256d m, __m256d e, __m128i cell, int& fails) {
    const double* c = &kLog10Cells[0].invc;
    const __m256d invc = gather(c, cell, 3);
    const __m256d t = gather(c + 1, cell, 3);
    const __m256d r = _mm256_sub_pd(_mm256_mul_pd(m, invc), f64(1.0));
    const double* a = kLog10Poly;
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    const __m256d c0 = _mm256_add_pd(_mm256_add_pd(f64(a[0]), _mm256_mul_pd(f64(a[1]), r)),
                                     _mm256_mul_pd(_mm256_add_pd(f64(a[2]), _mm256_mul_pd(f64(a[3]), r)), r2));
    const __m256d c1 = _mm256_add_pd(_mm256_add_pd(f64(a[4]), _mm256_mul_pd(f64(a[5]), r)),
                                     _mm256_mul_pd(_mm256_add_pd(f64(a[6]), _mm256_mul_pd(f64(a[7]), r)), r2));
    const __m256d p = _mm256_mul_pd(r, _mm256_add_pd(c0, _mm256_mul_pd(c1, r4)));
    const __m256d el = _mm256_mul_pd(e, f64(kLog10Of2[0]));
    const __m256d s = _mm256_add_pd(_mm256_add_pd(el, t), p);
    const __m256d sign = f64(-0.0);
    const __m256d size = _mm256_add_pd(_mm256_add_pd(_mm256_andnot_pd(sign, el), _mm256_andnot_pd(sign, t)),
                                       _mm256_andnot_pd(sign, p));
    const __m256d eps = _mm256_mul_pd(size, f64(0x1p-49));
    const __m128 ub = _mm256_cvtpd_ps(_mm256_add_pd(s, eps));
    const __m128 lb = _mm256_cvtpd_ps(_mm256_sub_pd(s, eps));
    fails = ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(ub), _mm_castps_si128(lb)))) & 15;
    return _mm256_add_pd(s, eps);
}

}  // namespace

void log10_old_avx2(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i hx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        const int bad = ~_mm256_movemask_ps(_mm256_castsi256_ps(normal_positive(hx))) & 255;
        store(y + i, log10_old8(hx), _mm256_castsi256_ps(hx), bad, log10_old);
    }
    for (; i < n; ++i) y[i] = log10_old(x[i]);
}

void exp10_pow_avx2(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        const __m256i exponent = _mm256_and_si256(_mm256_castps_si256(v), i32(0x7f800000));
        int bad = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(exponent, i32(0x7f800000))));
        __m256d lo, hi;
        widen(v, lo, hi);
        lo = _mm256_mul_pd(lo, f64(kLog2Of10));
        hi = _mm256_mul_pd(hi, f64(kLog2Of10));
        bad |= beyond_126(lo) | (beyond_126(hi) << 4);
        store(y + i, narrow(exp2_quad(lo), exp2_quad(hi)), v, bad, exp10_pow);
    }
    for (; i < n; ++i) y[i] = exp10_pow(x[i]);
}

void log10_cr_avx2(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i ux = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        int bad = ~_mm256_movemask_ps(_mm256_castsi256_ps(normal_positive(ux))) & 255;
        const __m256i tmp = _mm256_sub_epi32(ux, i32(0x3f330000));
        const __m256i iz = _mm256_sub_epi32(ux, _mm256_and_si256(tmp, i32(static_cast<int>(0xff800000u))));
        const __m256i cell = _mm256_and_si256(_mm256_srli_epi32(tmp, 16), i32(127));
        __m256d m_lo, m_hi, e_lo, e_hi;
        widen(_mm256_castsi256_ps(iz), m_lo, m_hi);
        widen(_mm256_srai_epi32(tmp, 23), e_lo, e_hi);
        int fails_lo, fails_hi;
        const __m256d lo = log10_cr_quad(m_lo, e_lo, _mm256_castsi256_si128(cell), fails_lo);
        const __m256d hi = log10_cr_quad(m_hi, e_hi, _mm256_extracti128_si256(cell, 1), fails_hi);
        bad |= fails_lo | (fails_hi << 4);
        store(y + i, narrow(lo, hi), _mm256_castsi256_ps(ux), bad, log10_cr);
    }
    for (; i < n; ++i) y[i] = log10_cr(x[i]);
}

}  // namespace dravel_vmath
