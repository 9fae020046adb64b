// Four floats in an ARMv7 NEON register, their double steps one lane at a time
// in VFP: ARMv7's NEON has no double lanes, so D is one double and kParts the
// four float lanes (lanes_sse2.h says what each operation means). The integer
// steps are NEON's; the float and double arithmetic is VFP's, which honours
// FPSCR: GCC keeps vector float arithmetic off NEON unless told that IEEE
// results do not matter (-funsafe-math-optimizations), as NEON always flushes
// denormals. So each lane gives the scalar function's bits in either mode.
#pragma once

#include <cmath>
#include <cstdint>

#include "lanes_neon_f32.h"
#include "scalar.h"

namespace dravel_vmath {

struct NeonV7Lanes : NeonF32Lanes {
    static constexpr int kParts = 4;
    static constexpr int kPartLanes = 1;
    using D = double;
    using U = std::uint64_t;
    struct Index {
        int v[4];
    };

    DRAVEL_INLINE D d64(double v) { return v; }
    DRAVEL_INLINE D widen(F v, int part) { return static_cast<double>(v[part]); }
    DRAVEL_INLINE D widen_int(I v, int part) { return static_cast<double>(static_cast<std::int32_t>(v[part])); }
    DRAVEL_INLINE F narrow(const D* parts) {
        const F v = {static_cast<float>(parts[0]), static_cast<float>(parts[1]), static_cast<float>(parts[2]),
                     static_cast<float>(parts[3])};
        return v;
    }
    DRAVEL_INLINE D abs(D v) { return std::fabs(v); }

    DRAVEL_INLINE Index indices(I v) {
        Index index;
        vst1q_s32(index.v, vreinterpretq_s32_u32(v));
        return index;
    }
    DRAVEL_INLINE void lookup2(const double* base, int stride, const Index& index, int part, D& first, D& second) {
        first = base[stride * index.v[part]];
        second = base[stride * index.v[part] + 1];
    }
    DRAVEL_INLINE U bits(D v) { return bits_of(v); }
    DRAVEL_INLINE D as_double(U v) { return double_of(v); }
    DRAVEL_INLINE U add64(U a, U b) { return a + b; }
    DRAVEL_INLINE U slli64(U a, int n) { return a << n; }
    DRAVEL_INLINE U lookup64(const std::uint64_t* table, U index, std::uint64_t mask) { return table[index & mask]; }
    DRAVEL_INLINE int differ_as_floats(D a, D b) { return bits_of(static_cast<float>(a)) != bits_of(static_cast<float>(b)); }
    DRAVEL_INLINE int at_least(D v, double bound) { return std::fabs(v) >= bound; }
};

}  // namespace dravel_vmath
