// Four floats and their bits in an SSE2 register: the part of the width
// abstraction that works on floats alone (the engine's element-wise loops,
// element_loops.h; lanes_sse2.h builds x86-64's double steps on it). It builds
// for i386 with SSE2 too.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace dravel_vmath {

#define DRAVEL_INLINE [[gnu::always_inline]] static inline

struct Sse2F32Lanes {
    static constexpr int kLanes = 4;
    static constexpr bool kDefaultNaN = false;  // NaNs propagate as in scalar SSE
    using F = __m128;
    using I = __m128i;

    DRAVEL_INLINE I i32(std::uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    DRAVEL_INLINE I and_(I a, I b) { return _mm_and_si128(a, b); }
    DRAVEL_INLINE I or_(I a, I b) { return _mm_or_si128(a, b); }
    DRAVEL_INLINE F as_float(I a) { return _mm_castsi128_ps(a); }
    DRAVEL_INLINE I as_bits(F a) { return _mm_castps_si128(a); }
    DRAVEL_INLINE F f32(float v) { return _mm_set1_ps(v); }
    DRAVEL_INLINE I load_bits(const float* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    DRAVEL_INLINE F load(const float* p) { return _mm_loadu_ps(p); }
    DRAVEL_INLINE void put(float* p, F v) { _mm_storeu_ps(p, v); }

    // the element-wise loops': a mask has a lane's bits all set where the
    // comparison holds
    DRAVEL_INLINE F fadd(F a, F b) { return _mm_add_ps(a, b); }
    DRAVEL_INLINE F fsub(F a, F b) { return _mm_sub_ps(a, b); }
    DRAVEL_INLINE F fmul(F a, F b) { return _mm_mul_ps(a, b); }
    DRAVEL_INLINE F abs(F v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
    DRAVEL_INLINE F max(F a, F b) { return _mm_max_ps(a, b); }  // only for lanes without NaN
    DRAVEL_INLINE I greater(F a, F b) { return _mm_castps_si128(_mm_cmpgt_ps(a, b)); }
    DRAVEL_INLINE I unordered(F v) { return _mm_castps_si128(_mm_cmpunord_ps(v, v)); }
    DRAVEL_INLINE F keep_where(I mask, F v) { return _mm_and_ps(_mm_castsi128_ps(mask), v); }
    DRAVEL_INLINE bool any(I v) { return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) != 0xffff; }
    DRAVEL_INLINE float max_lane(F v) {
        v = _mm_max_ps(v, _mm_movehl_ps(v, v));
        return _mm_cvtss_f32(_mm_max_ss(v, _mm_shuffle_ps(v, v, 1)));
    }

    struct Tail;  // the same operations on lane 0 alone, for the samples after the last four
};

// Lane 0 of the register only: loads fill the others with zeros, stores and
// reductions leave them out.
struct Sse2F32Lanes::Tail : Sse2F32Lanes {
    static constexpr int kLanes = 1;
    DRAVEL_INLINE I load_bits(const float* p) { return _mm_castps_si128(load(p)); }
    DRAVEL_INLINE F load(const float* p) { return _mm_load_ss(p); }
    DRAVEL_INLINE void put(float* p, F v) { _mm_store_ss(p, v); }
    DRAVEL_INLINE bool any(I v) { return _mm_cvtsi128_si32(v) != 0; }
    DRAVEL_INLINE float max_lane(F v) { return _mm_cvtss_f32(v); }
};

}  // namespace dravel_vmath
