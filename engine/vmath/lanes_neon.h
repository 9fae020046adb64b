// Four floats in an arm64 Advanced SIMD (NEON) register, their double steps two
// at a time in two parts: the width abstraction algorithms.h is written over
// (lanes_sse2.h says what each operation means), on the float operations of
// lanes_neon_f32.h. AArch64's Advanced SIMD rounds and flushes as its scalar
// floating point does (FPCR), so each lane gives the scalar function's bits.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "constants.h"
#include "lanes_neon_f32.h"

namespace dravel_vmath {

struct NeonLanes : NeonF32Lanes {
    static constexpr int kParts = 2;
    static constexpr int kPartLanes = 2;
    using D = float64x2_t;
    using U = uint64x2_t;
    struct Index {
        int v[4];
    };

    DRAVEL_INLINE F fma(F a, F b, F c) { return vfmaq_f32(c, a, b); }

    DRAVEL_INLINE D d64(double v) { return vdupq_n_f64(v); }
    DRAVEL_INLINE D widen(F v, int part) { return part == 0 ? vcvt_f64_f32(vget_low_f32(v)) : vcvt_high_f64_f32(v); }
    DRAVEL_INLINE D widen_int(I v, int part) {
        const int32x4_t s = vreinterpretq_s32_u32(v);
        return vcvtq_f64_s64(part == 0 ? vmovl_s32(vget_low_s32(s)) : vmovl_high_s32(s));
    }
    DRAVEL_INLINE F narrow(const D* parts) { return vcvt_high_f32_f64(vcvt_f32_f64(parts[0]), parts[1]); }
    DRAVEL_INLINE D abs(D v) { return vabsq_f64(v); }
    DRAVEL_INLINE D fma(D a, D b, D c) { return vfmaq_f64(c, a, b); }
    DRAVEL_INLINE D round_away(D v) { return vrndaq_f64(v); }
    DRAVEL_INLINE U to_int_bits(D v) { return vreinterpretq_u64_s64(vcvtq_s64_f64(v)); }  // v integers

    DRAVEL_INLINE Index indices(I v) {
        Index index;
        vst1q_s32(index.v, vreinterpretq_s32_u32(v));
        return index;
    }
    DRAVEL_INLINE void lookup2(const double* base, int stride, const Index& index, int part, D& first, D& second) {
        const D a = vld1q_f64(base + stride * index.v[2 * part]);
        const D b = vld1q_f64(base + stride * index.v[2 * part + 1]);
        first = vzip1q_f64(a, b);
        second = vzip2q_f64(a, b);
    }
    DRAVEL_INLINE U bits(D v) { return vreinterpretq_u64_f64(v); }
    DRAVEL_INLINE D as_double(U v) { return vreinterpretq_f64_u64(v); }
    DRAVEL_INLINE U add64(U a, U b) { return vaddq_u64(a, b); }
    DRAVEL_INLINE U slli64(U a, int n) { return vshlq_u64(a, vdupq_n_s64(n)); }
    DRAVEL_INLINE U lookup64(const std::uint64_t* table, U index, std::uint64_t mask) {
        const std::uint64_t cells[2] = {table[vgetq_lane_u64(index, 0) & mask], table[vgetq_lane_u64(index, 1) & mask]};
        return vld1q_u64(cells);
    }
    DRAVEL_INLINE int differ_as_floats(D a, D b) {
        const uint32x2_t same = vceq_u32(vreinterpret_u32_f32(vcvt_f32_f64(a)), vreinterpret_u32_f32(vcvt_f32_f64(b)));
        return (vget_lane_u32(same, 0) ? 0 : 1) | (vget_lane_u32(same, 1) ? 0 : 2);
    }
    DRAVEL_INLINE int at_least(D v, double bound) {
        const uint64x2_t ge = vcgeq_f64(vabsq_f64(v), vdupq_n_f64(bound));
        return (vgetq_lane_u64(ge, 0) ? 1 : 0) | (vgetq_lane_u64(ge, 1) ? 2 : 0);
    }

};

}  // namespace dravel_vmath
