// Eight floats in an AVX2 register, their double steps four at a time in two
// parts (the operations are described in lanes_sse2.h). Only for avx2.cpp,
// compiled with -mavx2: without fused multiply-adds, which -mavx2 does not enable.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "constants.h"

#include "lanes_sse2.h"  // DRAVEL_INLINE

namespace dravel_vmath {

struct Avx2Lanes {
    static constexpr int kLanes = 8;
    static constexpr int kParts = 2;
    static constexpr int kPartLanes = 4;
    using F = __m256;
    using I = __m256i;
    using D = __m256d;
    using U = __m256i;

    DRAVEL_INLINE I i32(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    DRAVEL_INLINE I add(I a, I b) { return _mm256_add_epi32(a, b); }
    DRAVEL_INLINE I sub(I a, I b) { return _mm256_sub_epi32(a, b); }
    DRAVEL_INLINE I and_(I a, I b) { return _mm256_and_si256(a, b); }
    DRAVEL_INLINE I or_(I a, I b) { return _mm256_or_si256(a, b); }
    DRAVEL_INLINE I srai(I a, int n) { return _mm256_srai_epi32(a, n); }
    DRAVEL_INLINE I srli(I a, int n) { return _mm256_srli_epi32(a, n); }
    DRAVEL_INLINE I slli(I a, int n) { return _mm256_slli_epi32(a, n); }
    DRAVEL_INLINE F to_float(I a) { return _mm256_cvtepi32_ps(a); }
    DRAVEL_INLINE F as_float(I a) { return _mm256_castsi256_ps(a); }
    DRAVEL_INLINE F f32(float v) { return _mm256_set1_ps(v); }
    DRAVEL_INLINE F zero_where_equal(I a, I b, F v) {
        return _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b)), v);
    }

    DRAVEL_INLINE D d64(double v) { return _mm256_set1_pd(v); }
    DRAVEL_INLINE D widen(F v, int part) {
        return _mm256_cvtps_pd(part == 0 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1));
    }
    DRAVEL_INLINE D widen_int(I v, int part) {
        return _mm256_cvtepi32_pd(part == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1));
    }
    DRAVEL_INLINE F narrow(const D* parts) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(parts[0])), _mm256_cvtpd_ps(parts[1]), 1);
    }
    DRAVEL_INLINE D abs(D v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }

    // The indices through memory and a load a lane: faster than AVX2's gathers
    // on AMD's Zen 3 (bench/RESULTS.md), and the same bits.
    struct Index {
        alignas(32) int v[8];
    };
    DRAVEL_INLINE Index indices(I v) {
        Index index;
        _mm256_store_si256(reinterpret_cast<__m256i*>(index.v), v);
        return index;
    }
    DRAVEL_INLINE void lookup2(const double* base, int stride, const Index& index, int part, D& first, D& second) {
        const int* v = index.v + 4 * part;
        const __m128d a0 = _mm_loadu_pd(base + stride * v[0]);
        const __m128d a1 = _mm_loadu_pd(base + stride * v[1]);
        const __m128d a2 = _mm_loadu_pd(base + stride * v[2]);
        const __m128d a3 = _mm_loadu_pd(base + stride * v[3]);
        const D a = _mm256_insertf128_pd(_mm256_castpd128_pd256(a0), a2, 1);
        const D b = _mm256_insertf128_pd(_mm256_castpd128_pd256(a1), a3, 1);
        first = _mm256_unpacklo_pd(a, b);
        second = _mm256_unpackhi_pd(a, b);
    }
    DRAVEL_INLINE U bits(D v) { return _mm256_castpd_si256(v); }
    DRAVEL_INLINE D as_double(U v) { return _mm256_castsi256_pd(v); }
    DRAVEL_INLINE U add64(U a, U b) { return _mm256_add_epi64(a, b); }
    DRAVEL_INLINE U slli64(U a, int n) { return _mm256_slli_epi64(a, n); }
    DRAVEL_INLINE U lookup64(const std::uint64_t* table, U index, std::uint64_t mask) {
        alignas(32) std::uint64_t at[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
        const auto cell = [&](int l) { return static_cast<long long>(table[at[l] & mask]); };
        const __m128i lo = _mm_set_epi64x(cell(1), cell(0));
        const __m128i hi = _mm_set_epi64x(cell(3), cell(2));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }
    DRAVEL_INLINE int differ_as_floats(D a, D b) {
        const __m128 fa = _mm256_cvtpd_ps(a);
        const __m128 fb = _mm256_cvtpd_ps(b);
        return ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(fa), _mm_castps_si128(fb)))) & 15;
    }
    DRAVEL_INLINE int at_least(D v, double bound) {
        return _mm256_movemask_pd(_mm256_cmp_pd(abs(v), _mm256_set1_pd(bound), _CMP_GE_OQ));
    }
    DRAVEL_INLINE int near_float_midpoint(D v, int ulps) {
        const __m256i below = _mm256_and_si256(_mm256_castpd_si256(v), _mm256_set1_epi64x((1 << 29) - 1));
        const __m256i from = _mm256_sub_epi64(below, _mm256_set1_epi64x((1 << 28) - ulps));
        const __m256i in = _mm256_andnot_si256(_mm256_cmpgt_epi64(from, _mm256_set1_epi64x(2 * ulps)),
                                               _mm256_cmpgt_epi64(from, _mm256_set1_epi64x(-1)));
        return _mm256_movemask_pd(_mm256_castsi256_pd(in));
    }

    DRAVEL_INLINE I load_bits(const float* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    DRAVEL_INLINE F load(const float* p) { return _mm256_loadu_ps(p); }
    DRAVEL_INLINE int not_normal_positive(I u) {
        const I normal = _mm256_andnot_si256(_mm256_cmpgt_epi32(u, i32(kLargestFiniteBits)), _mm256_cmpgt_epi32(u, i32(kMantissaBits)));
        return ~_mm256_movemask_ps(_mm256_castsi256_ps(normal)) & 255;
    }
    DRAVEL_INLINE int not_below(F v, float bound) {
        return _mm256_movemask_ps(_mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v), _mm256_set1_ps(bound), _CMP_NLT_UQ));
    }
    DRAVEL_INLINE int not_finite(F v) {
        const I exponent = _mm256_and_si256(_mm256_castps_si256(v), i32(kInfinityBits));
        return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(exponent, i32(kInfinityBits))));
    }
    DRAVEL_INLINE void store(float* y, F result, F input, int bad, float (*scalar)(float)) {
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
};

}  // namespace dravel_vmath
