// Four floats and their bits in a NEON register, as ARMv7's Advanced SIMD and
// arm64's both have them: the part of the width abstraction that works on
// floats alone (the engine's element-wise loops, element_loops.h; lanes_neon.h
// builds arm64's double steps on it). On arm64 NEON rounds and flushes as
// the scalar floating point does (FPCR); ARMv7's NEON always flushes
// denormals and gives the default NaN (kDefaultNaN), whatever FPSCR says.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "constants.h"

namespace dravel_vmath {

#define DRAVEL_INLINE [[gnu::always_inline]] static inline

struct NeonF32Lanes {
    static constexpr int kLanes = 4;
#if defined(__aarch64__)
    static constexpr bool kDefaultNaN = false;
#else
    static constexpr bool kDefaultNaN = true;
#endif
    using F = float32x4_t;
    using I = uint32x4_t;

    DRAVEL_INLINE I i32(std::uint32_t v) { return vdupq_n_u32(v); }
    DRAVEL_INLINE I add(I a, I b) { return vaddq_u32(a, b); }
    DRAVEL_INLINE I sub(I a, I b) { return vsubq_u32(a, b); }
    DRAVEL_INLINE I and_(I a, I b) { return vandq_u32(a, b); }
    DRAVEL_INLINE I or_(I a, I b) { return vorrq_u32(a, b); }
    DRAVEL_INLINE F as_float(I a) { return vreinterpretq_f32_u32(a); }
    DRAVEL_INLINE I as_bits(F a) { return vreinterpretq_u32_f32(a); }
    DRAVEL_INLINE F f32(float v) { return vdupq_n_f32(v); }
    DRAVEL_INLINE I load_bits(const float* p) { return vreinterpretq_u32_f32(vld1q_f32(p)); }
    DRAVEL_INLINE F load(const float* p) { return vld1q_f32(p); }
    DRAVEL_INLINE void put(float* p, F v) { vst1q_f32(p, v); }

    // the element-wise loops': float arithmetic by the intrinsics, which ARMv7
    // GCC keeps in NEON (its vector operators and vcgtq_f32 go lane by lane
    // through VFP, which does not flush as NEON does); a mask has a lane's bits
    // all set where the comparison holds
    DRAVEL_INLINE F fadd(F a, F b) { return vaddq_f32(a, b); }
    DRAVEL_INLINE F fsub(F a, F b) { return vsubq_f32(a, b); }
    DRAVEL_INLINE F fmul(F a, F b) { return vmulq_f32(a, b); }
    DRAVEL_INLINE F abs(F v) { return vabsq_f32(v); }
    DRAVEL_INLINE F max(F a, F b) { return vmaxq_f32(a, b); }  // only for lanes without NaN
    DRAVEL_INLINE I greater(F a, F b) {
#if defined(__aarch64__)
        return vcgtq_f32(a, b);
#else
        I r;
        __asm__("vcgt.f32 %q0, %q1, %q2" : "=w"(r) : "w"(a), "w"(b));
        return r;
#endif
    }
    DRAVEL_INLINE I unordered(F v) { return vmvnq_u32(vceqq_f32(v, v)); }
    DRAVEL_INLINE F keep_where(I mask, F v) { return vreinterpretq_f32_u32(vandq_u32(mask, vreinterpretq_u32_f32(v))); }
    DRAVEL_INLINE bool any(I v) {
#if defined(__aarch64__)
        return vmaxvq_u32(v) != 0;
#else
        const uint32x2_t half = vorr_u32(vget_low_u32(v), vget_high_u32(v));
        return (vget_lane_u32(half, 0) | vget_lane_u32(half, 1)) != 0;
#endif
    }
    DRAVEL_INLINE float max_lane(F v) {
#if defined(__aarch64__)
        return vmaxvq_f32(v);
#else
        float32x2_t m = vpmax_f32(vget_low_f32(v), vget_high_f32(v));
        m = vpmax_f32(m, m);
        return vget_lane_f32(m, 0);
#endif
    }


    // shifts by a register count (a negative one shifts right): the counts
    // arrive as arguments, which the immediate forms do not take
    DRAVEL_INLINE I srai(I a, int n) { return vreinterpretq_u32_s32(vshlq_s32(vreinterpretq_s32_u32(a), vdupq_n_s32(-n))); }
    DRAVEL_INLINE I srli(I a, int n) { return vshlq_u32(a, vdupq_n_s32(-n)); }
    DRAVEL_INLINE I slli(I a, int n) { return vshlq_u32(a, vdupq_n_s32(n)); }
    DRAVEL_INLINE F to_float(I a) { return vcvtq_f32_s32(vreinterpretq_s32_u32(a)); }
    DRAVEL_INLINE F zero_where_equal(I a, I b, F v) {
        return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(v), vceqq_u32(a, b)));
    }
    // the driver's: loads, stores, and the lanes the vector path leaves out
    DRAVEL_INLINE int lane_bits(uint32x4_t mask) {
        const uint32x4_t weights = {1, 2, 4, 8};
#if defined(__aarch64__)
        return static_cast<int>(vaddvq_u32(vandq_u32(mask, weights)));
#else
        const uint32x4_t w = vandq_u32(mask, weights);
        uint32x2_t sum = vpadd_u32(vget_low_u32(w), vget_high_u32(w));
        sum = vpadd_u32(sum, sum);
        return static_cast<int>(vget_lane_u32(sum, 0));
#endif
    }
    DRAVEL_INLINE int not_normal_positive(I u) {
        const int32x4_t s = vreinterpretq_s32_u32(u);
        const uint32x4_t normal = vandq_u32(vcgtq_s32(s, vdupq_n_s32(static_cast<int>(kMantissaBits))),
                                            vcltq_s32(s, vdupq_n_s32(static_cast<int>(kInfinityBits))));
        return ~lane_bits(normal) & 15;
    }
    DRAVEL_INLINE int not_finite(F v) {
        const I exponent = vandq_u32(vreinterpretq_u32_f32(v), i32(kInfinityBits));
        return lane_bits(vceqq_u32(exponent, i32(kInfinityBits)));
    }
    // Stores four results, the lanes in bad computed by the scalar function
    // (from the inputs as loaded: y may be x).
    DRAVEL_INLINE void store(float* y, F result, F input, int bad, float (*scalar)(float)) {
        if (bad) {
            float in[4], out[4];
            vst1q_f32(in, input);
            vst1q_f32(out, result);
            for (int l = 0; l < 4; ++l) {
                if (bad & (1 << l)) out[l] = scalar(in[l]);
            }
            result = vld1q_f32(out);
        }
        vst1q_f32(y, result);
    }

    struct Tail;  // the same operations on lane 0 alone, for the samples after the last four
};

// Lane 0 of the register only: loads fill the others with zeros, stores and
// reductions leave them out.
struct NeonF32Lanes::Tail : NeonF32Lanes {
    static constexpr int kLanes = 1;
    DRAVEL_INLINE I load_bits(const float* p) { return vreinterpretq_u32_f32(load(p)); }
    DRAVEL_INLINE F load(const float* p) { return vld1q_lane_f32(p, vdupq_n_f32(0.0f), 0); }
    DRAVEL_INLINE void put(float* p, F v) { vst1q_lane_f32(p, v, 0); }
    DRAVEL_INLINE bool any(I v) { return vgetq_lane_u32(v, 0) != 0; }
    DRAVEL_INLINE float max_lane(F v) { return vgetq_lane_f32(v, 0); }
};

}  // namespace dravel_vmath
