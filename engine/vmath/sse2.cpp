// SSE2 variants, four floats at a time; the double-precision steps of the
// algorithms go two lanes at a time. Every operation is the scalar one's, in
// its order (no contraction), so the results are the same bits; lanes the
// vector path does not cover are handed to the scalar function.
#include <emmintrin.h>

#include "glibc_data.h"
#include "kernels.h"
#include "log10_table.h"
#include "scalar.h"

namespace dravel_vmath {

namespace {

// Everything here is inlined into the loops: a call would pass vectors through memory.

[[gnu::always_inline]] inline __m128i i32(int v) { return _mm_set1_epi32(v); }
[[gnu::always_inline]] inline __m128d f64(double v) { return _mm_set1_pd(v); }

// Lanes whose bits are those of a normal positive float.
[[gnu::always_inline]] inline __m128i normal_positive(__m128i u) {
    return _mm_and_si128(_mm_cmpgt_epi32(u, i32(0x007fffff)), _mm_cmplt_epi32(u, i32(0x7f800000)));
}

// Four floats widened to two pairs of doubles.
[[gnu::always_inline]] inline void widen(__m128 v, __m128d& lo, __m128d& hi) {
    lo = _mm_cvtps_pd(v);
    hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
}
[[gnu::always_inline]] inline void widen(__m128i v, __m128d& lo, __m128d& hi) {
    lo = _mm_cvtepi32_pd(v);
    hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
}
[[gnu::always_inline]] inline __m128 narrow(__m128d lo, __m128d hi) { return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)); }

// The first two doubles of the records at p[a] and p[b], as (first a, first b)
// and (second a, second b).
template <typename Record>
[[gnu::always_inline]] inline void gather2(const Record* p, int a, int b, __m128d& first, __m128d& second) {
    const __m128d ra = _mm_loadu_pd(reinterpret_cast<const double*>(p + a));
    const __m128d rb = _mm_loadu_pd(reinterpret_cast<const double*>(p + b));
    first = _mm_unpacklo_pd(ra, rb);
    second = _mm_unpackhi_pd(ra, rb);
}

// Stores four results, the lanes in bad computed by the scalar function (from
// the inputs as loaded: y may be x).
[[gnu::always_inline]] inline void store(float* y, __m128 result, __m128 input, int bad, float (*scalar)(float)) {
    if (bad) {
        alignas(16) float in[4], out[4];
        _mm_store_ps(in, input);
        _mm_store_ps(out, result);
        for (int l = 0; l < 4; ++l) {
            if (bad & (1 << l)) out[l] = scalar(in[l]);
        }
        result = _mm_load_ps(out);
    }
    _mm_storeu_ps(y, result);
}

// glibc's logf on the pair of doubles z (the reduced argument) with exponent k
[[gnu::always_inline]] inline __m128d logf_pair(__m128d z, __m128d k, __m128d invc, __m128d logc) {
    const __m128d r = _mm_sub_pd(_mm_mul_pd(z, invc), f64(1.0));
    const __m128d y0 = _mm_add_pd(logc, _mm_mul_pd(k, f64(kLogfLn2)));
    const __m128d r2 = _mm_mul_pd(r, r);
    __m128d y = _mm_add_pd(_mm_mul_pd(f64(kLogfPoly[1]), r), f64(kLogfPoly[2]));
    y = _mm_add_pd(_mm_mul_pd(f64(kLogfPoly[0]), r2), y);
    return _mm_add_pd(_mm_mul_pd(y, r2), _mm_add_pd(y0, r));
}

[[gnu::always_inline]] inline __m128 log10_old4(__m128i hx) {
    // the old log10f: x = 2^(k+i) x', x' in [0.5, 2), i = 1 when k < 0
    const __m128i k = _mm_sub_epi32(_mm_srai_epi32(hx, 23), i32(127));
    const __m128i i = _mm_srli_epi32(k, 31);
    const __m128i hx2 = _mm_or_si128(_mm_and_si128(hx, i32(0x007fffff)), _mm_slli_epi32(_mm_sub_epi32(i32(0x7f), i), 23));
    const __m128 y = _mm_cvtepi32_ps(_mm_add_epi32(k, i));
    // logf(x')
    const __m128i tmp = _mm_sub_epi32(hx2, i32(0x3f330000));
    const __m128i cell = _mm_and_si128(_mm_srli_epi32(tmp, 19), i32(15));
    const __m128i iz = _mm_sub_epi32(hx2, _mm_and_si128(tmp, i32(static_cast<int>(0xff800000u))));
    alignas(16) int c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(c), cell);
    __m128d z_lo, z_hi, k_lo, k_hi, invc_lo, logc_lo, invc_hi, logc_hi;
    widen(_mm_castsi128_ps(iz), z_lo, z_hi);
    widen(_mm_srai_epi32(tmp, 23), k_lo, k_hi);
    gather2(kLogfCells, c[0], c[1], invc_lo, logc_lo);
    gather2(kLogfCells, c[2], c[3], invc_hi, logc_hi);
    __m128 lnx = narrow(logf_pair(z_lo, k_lo, invc_lo, logc_lo), logf_pair(z_hi, k_hi, invc_hi, logc_hi));
    lnx = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(hx2, i32(0x3f800000))), lnx);  // logf(1) is +0
    const __m128 z = _mm_add_ps(_mm_mul_ps(y, _mm_set1_ps(0x1.a84fb6p-21f)), _mm_mul_ps(_mm_set1_ps(0x1.bcb7b2p-2f), lnx));
    return _mm_add_ps(z, _mm_mul_ps(y, _mm_set1_ps(0x1.344100p-2f)));
}

// powf's exp2 step on a pair: 2^xd, |xd| < 126
[[gnu::always_inline]] inline __m128d exp2_pair(__m128d xd) {
    __m128d kd = _mm_add_pd(xd, f64(kExp2fShift));
    const __m128i ki = _mm_castpd_si128(kd);
    kd = _mm_sub_pd(kd, f64(kExp2fShift));
    const __m128d r = _mm_sub_pd(xd, kd);
    const long long i0 = _mm_cvtsi128_si64(ki) & 31;
    const long long i1 = _mm_cvtsi128_si64(_mm_unpackhi_epi64(ki, ki)) & 31;
    __m128i t = _mm_set_epi64x(static_cast<long long>(kExp2fTable[i1]), static_cast<long long>(kExp2fTable[i0]));
    t = _mm_add_epi64(t, _mm_slli_epi64(ki, 47));
    const __m128d s = _mm_castsi128_pd(t);
    const __m128d z = _mm_add_pd(_mm_mul_pd(f64(kExp2fPoly[0]), r), f64(kExp2fPoly[1]));
    const __m128d r2 = _mm_mul_pd(r, r);
    __m128d y = _mm_add_pd(_mm_mul_pd(f64(kExp2fPoly[2]), r), f64(1.0));
    y = _mm_add_pd(_mm_mul_pd(z, r2), y);
    return _mm_mul_pd(y, s);
}

// |v| >= 126 in either lane, as a two-bit mask
[[gnu::always_inline]] inline int beyond_126(__m128d v) {
    const __m128d magnitude = _mm_andnot_pd(f64(-0.0), v);
    return _mm_movemask_pd(_mm_cmpge_pd(magnitude, f64(126.0)));
}

// The correctly rounded log10f's fast path on a pair; fails: lanes to redo.
[[gnu::always_inline]] inline __m128d log10_cr_pair(__m128d m, __m128d e, int j0, int j1, int& fails) {
    __m128d invc, t;
    gather2(kLog10Cells, j0, j1, invc, t);
    const __m128d r = _mm_sub_pd(_mm_mul_pd(m, invc), f64(1.0));
    const double* a = kLog10Poly;
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d r4 = _mm_mul_pd(r2, r2);
    const __m128d c0 = _mm_add_pd(_mm_add_pd(f64(a[0]), _mm_mul_pd(f64(a[1]), r)),
                                  _mm_mul_pd(_mm_add_pd(f64(a[2]), _mm_mul_pd(f64(a[3]), r)), r2));
    const __m128d c1 = _mm_add_pd(_mm_add_pd(f64(a[4]), _mm_mul_pd(f64(a[5]), r)),
                                  _mm_mul_pd(_mm_add_pd(f64(a[6]), _mm_mul_pd(f64(a[7]), r)), r2));
    const __m128d p = _mm_mul_pd(r, _mm_add_pd(c0, _mm_mul_pd(c1, r4)));
    const __m128d el = _mm_mul_pd(e, f64(kLog10Of2[0]));
    const __m128d s = _mm_add_pd(_mm_add_pd(el, t), p);
    const __m128d sign = f64(-0.0);
    const __m128d size = _mm_add_pd(_mm_add_pd(_mm_andnot_pd(sign, el), _mm_andnot_pd(sign, t)), _mm_andnot_pd(sign, p));
    const __m128d eps = _mm_mul_pd(size, f64(0x1p-49));
    const __m128 ub = _mm_cvtpd_ps(_mm_add_pd(s, eps));
    const __m128 lb = _mm_cvtpd_ps(_mm_sub_pd(s, eps));
    fails = ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(ub), _mm_castps_si128(lb)))) & 3;
    return _mm_add_pd(s, eps);
}

}  // namespace

void log10_old_sse2(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i hx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const int bad = ~_mm_movemask_ps(_mm_castsi128_ps(normal_positive(hx))) & 15;
        store(y + i, log10_old4(hx), _mm_castsi128_ps(hx), bad, log10_old);
    }
    for (; i < n; ++i) y[i] = log10_old(x[i]);
}

void exp10_pow_sse2(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128i exponent = _mm_and_si128(_mm_castps_si128(v), i32(0x7f800000));
        int bad = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(exponent, i32(0x7f800000))));  // inf, NaN
        __m128d lo, hi;
        widen(v, lo, hi);
        lo = _mm_mul_pd(lo, f64(kLog2Of10));
        hi = _mm_mul_pd(hi, f64(kLog2Of10));
        bad |= beyond_126(lo) | (beyond_126(hi) << 2);
        store(y + i, narrow(exp2_pair(lo), exp2_pair(hi)), v, bad, exp10_pow);
    }
    for (; i < n; ++i) y[i] = exp10_pow(x[i]);
}

void log10_cr_sse2(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i ux = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        int bad = ~_mm_movemask_ps(_mm_castsi128_ps(normal_positive(ux))) & 15;
        const __m128i tmp = _mm_sub_epi32(ux, i32(0x3f330000));
        const __m128i iz = _mm_sub_epi32(ux, _mm_and_si128(tmp, i32(static_cast<int>(0xff800000u))));
        alignas(16) int j[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(j), _mm_and_si128(_mm_srli_epi32(tmp, 16), i32(127)));
        __m128d m_lo, m_hi, e_lo, e_hi;
        widen(_mm_castsi128_ps(iz), m_lo, m_hi);
        widen(_mm_srai_epi32(tmp, 23), e_lo, e_hi);
        int fails_lo, fails_hi;
        const __m128d lo = log10_cr_pair(m_lo, e_lo, j[0], j[1], fails_lo);
        const __m128d hi = log10_cr_pair(m_hi, e_hi, j[2], j[3], fails_hi);
        bad |= fails_lo | (fails_hi << 2);
        store(y + i, narrow(lo, hi), _mm_castsi128_ps(ux), bad, log10_cr);
    }
    for (; i < n; ++i) y[i] = log10_cr(x[i]);
}

}  // namespace dravel_vmath
