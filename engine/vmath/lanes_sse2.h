// Four floats in an SSE2 register, their double steps two at a time in two
// parts: the width abstraction algorithms.h is written over. Each lane set
// (lanes_scalar.h, lanes_avx2.h) has the same operations:
//  - F, I: kLanes floats and their bits; D: kPartLanes doubles, kParts of them
//    per F; U: a D's bits;
//  - integer lane arithmetic on I; F and D arithmetic by the operators;
//  - widen: part p of an F (or of an I's integers) as doubles; narrow: the
//    parts rounded back to one F;
//  - lookup2: two doubles from each lane's record of a table (each record's
//    pair loaded and unpacked); lookup64: a 64-bit table cell by each lane's
//    low bits (a load a lane, in AVX2 too: its gathers were slower,
//    bench/RESULTS.md);
//  - differ_as_floats, at_least, near_float_midpoint: lane bits of a part, for
//    the lanes that the vector path cannot finish and hands to the scalar function.
// A processor without double lanes (ARMv7 NEON) would make D one double and
// kParts its float lanes.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "constants.h"
#include "lanes_sse2_f32.h"

namespace dravel_vmath {

#define DRAVEL_INLINE [[gnu::always_inline]] static inline

// Everything here is inlined into the loops: a call would pass vectors through memory.
struct Sse2Lanes : Sse2F32Lanes {
    static constexpr int kParts = 2;
    static constexpr int kPartLanes = 2;
    using D = __m128d;
    using U = __m128i;
    struct Index {
        alignas(16) int v[4];
    };

    DRAVEL_INLINE I add(I a, I b) { return _mm_add_epi32(a, b); }
    DRAVEL_INLINE I sub(I a, I b) { return _mm_sub_epi32(a, b); }
    DRAVEL_INLINE I srai(I a, int n) { return _mm_srai_epi32(a, n); }
    DRAVEL_INLINE I srli(I a, int n) { return _mm_srli_epi32(a, n); }
    DRAVEL_INLINE I slli(I a, int n) { return _mm_slli_epi32(a, n); }
    DRAVEL_INLINE F to_float(I a) { return _mm_cvtepi32_ps(a); }
    DRAVEL_INLINE F zero_where_equal(I a, I b, F v) { return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)), v); }

    DRAVEL_INLINE D d64(double v) { return _mm_set1_pd(v); }
    DRAVEL_INLINE D widen(F v, int part) { return _mm_cvtps_pd(part == 0 ? v : _mm_movehl_ps(v, v)); }
    DRAVEL_INLINE D widen_int(I v, int part) {
        return _mm_cvtepi32_pd(part == 0 ? v : _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    }
    DRAVEL_INLINE F narrow(const D* parts) { return _mm_movelh_ps(_mm_cvtpd_ps(parts[0]), _mm_cvtpd_ps(parts[1])); }
    DRAVEL_INLINE D abs(D v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }

    DRAVEL_INLINE Index indices(I v) {
        Index index;
        _mm_store_si128(reinterpret_cast<__m128i*>(index.v), v);
        return index;
    }
    DRAVEL_INLINE void lookup2(const double* base, int stride, const Index& index, int part, D& first, D& second) {
        const D a = _mm_loadu_pd(base + stride * index.v[2 * part]);
        const D b = _mm_loadu_pd(base + stride * index.v[2 * part + 1]);
        first = _mm_unpacklo_pd(a, b);
        second = _mm_unpackhi_pd(a, b);
    }
    DRAVEL_INLINE U bits(D v) { return _mm_castpd_si128(v); }
    DRAVEL_INLINE D as_double(U v) { return _mm_castsi128_pd(v); }
    DRAVEL_INLINE U add64(U a, U b) { return _mm_add_epi64(a, b); }
    DRAVEL_INLINE U slli64(U a, int n) { return _mm_slli_epi64(a, n); }
    DRAVEL_INLINE U lookup64(const std::uint64_t* table, U index, std::uint64_t mask) {
        // the low 32 bits of each index suffice (mask < 2^32), and 32-bit x86 has no 64-bit move
        const std::uint32_t i0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(index)) & static_cast<std::uint32_t>(mask);
        const std::uint32_t i1 =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(index, index))) & static_cast<std::uint32_t>(mask);
        return _mm_set_epi64x(static_cast<long long>(table[i1]), static_cast<long long>(table[i0]));
    }
    DRAVEL_INLINE int differ_as_floats(D a, D b) {
        const __m128 fa = _mm_cvtpd_ps(a);
        const __m128 fb = _mm_cvtpd_ps(b);
        return ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(fa), _mm_castps_si128(fb)))) & 3;
    }
    DRAVEL_INLINE int at_least(D v, double bound) { return _mm_movemask_pd(_mm_cmpge_pd(abs(v), _mm_set1_pd(bound))); }
    // lane bits where a midpoint between floats lies within `ulps` ulps of the
    // double (its bits below a float's significand within ulps of 2^28); for
    // doubles in the normal float range. SSE2 compares 32-bit lanes only: the
    // 29 bits sit in each double's low one, whose sign movemask_ps gives.
    DRAVEL_INLINE int near_float_midpoint(D v, int ulps) {
        const I below = _mm_and_si128(_mm_castpd_si128(v), _mm_set1_epi64x((1 << 29) - 1));
        const I from = _mm_sub_epi32(below, _mm_set1_epi64x((1 << 28) - ulps));
        const I in = _mm_andnot_si128(_mm_cmpgt_epi32(from, _mm_set1_epi32(2 * ulps)), _mm_cmpgt_epi32(from, _mm_set1_epi32(-1)));
        const int m = _mm_movemask_ps(_mm_castsi128_ps(in));
        return (m & 1) | ((m >> 1) & 2);
    }

    // the driver's: loads, stores, and the lanes the vector path leaves out
    DRAVEL_INLINE int not_normal_positive(I u) {
        const I normal = _mm_and_si128(_mm_cmpgt_epi32(u, i32(kMantissaBits)), _mm_cmplt_epi32(u, i32(kInfinityBits)));
        return ~_mm_movemask_ps(_mm_castsi128_ps(normal)) & 15;
    }
    // lane bits where not |v| < bound: NaNs too
    DRAVEL_INLINE int not_below(F v, float bound) {
        return _mm_movemask_ps(_mm_cmpnlt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_set1_ps(bound)));
    }
    DRAVEL_INLINE int not_finite(F v) {
        const I exponent = _mm_and_si128(_mm_castps_si128(v), i32(kInfinityBits));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(exponent, i32(kInfinityBits))));
    }
    // Stores four results, the lanes in bad computed by the scalar function
    // (from the inputs as loaded: y may be x).
    DRAVEL_INLINE void store(float* y, F result, F input, int bad, float (*scalar)(float)) {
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
};

}  // namespace dravel_vmath
