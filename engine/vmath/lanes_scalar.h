// One lane: the width abstraction of algorithms.h (see lanes_sse2.h for what
// each operation means) for a single float, whose double steps are one double.
// The scalar functions (scalar.cpp) are the algorithms instantiated with it.
#pragma once

#include <cmath>
#include <cstdint>

#include "scalar.h"

namespace dravel_vmath {

// GCC folds the fma builtins in constant expressions, which the fused policy's
// constants need (only ARM builds, all GCC, instantiate it); clang 14 does not,
// and rejects a constexpr function that can never be constant.
#if defined(__clang__)
#define DRAVEL_FOLDED_FMA
#else
#define DRAVEL_FOLDED_FMA constexpr
#endif

struct ScalarLanes {
    static constexpr int kLanes = 1;      // floats per vector
    static constexpr int kParts = 1;      // double vectors per float vector
    static constexpr int kPartLanes = 1;  // doubles per double vector
    using F = float;
    using I = std::uint32_t;
    using D = double;
    using U = std::uint64_t;  // a double's bits
    using Index = int;

    static I i32(std::uint32_t v) { return v; }
    static I add(I a, I b) { return a + b; }
    static I sub(I a, I b) { return a - b; }
    static I and_(I a, I b) { return a & b; }
    static I or_(I a, I b) { return a | b; }
    static I srai(I a, int n) { return static_cast<I>(static_cast<std::int32_t>(a) >> n); }
    static I srli(I a, int n) { return a >> n; }
    static I slli(I a, int n) { return a << n; }
    static F to_float(I a) { return static_cast<float>(static_cast<std::int32_t>(a)); }
    static F as_float(I a) { return float_of(a); }
    static F f32(float v) { return v; }
    // a where a != b (as integers), else +0
    static F zero_where_equal(I a, I b, F v) { return a == b ? 0.0f : v; }

    static D d64(double v) { return v; }
    static D widen(F v, int /*part*/) { return static_cast<double>(v); }
    static D widen_int(I v, int /*part*/) { return static_cast<double>(static_cast<std::int32_t>(v)); }
    static F narrow(const D* parts) { return static_cast<float>(parts[0]); }
    static D abs(D v) { return std::fabs(v); }
    // constexpr through the builtin (std::fma is not), for powf_log2_of_10
    static DRAVEL_FOLDED_FMA D fma(D a, D b, D c) { return __builtin_fma(a, b, c); }
    static DRAVEL_FOLDED_FMA F fma(F a, F b, F c) { return __builtin_fmaf(a, b, c); }  // one rounding, to float
    static D round_away(D v) { return std::round(v); }  // to an integer, ties away from zero
    static U to_int_bits(D v) { return static_cast<U>(static_cast<std::int64_t>(v)); }  // v an integer

    static Index indices(I v) { return static_cast<int>(v); }
    // fields 0 and 1 of the records of `stride` doubles at base, the one of `index`
    static void lookup2(const double* base, int stride, Index index, int /*part*/, D& first, D& second) {
        first = base[stride * index];
        second = base[stride * index + 1];
    }
    static U bits(D v) { return bits_of(v); }
    static D as_double(U v) { return double_of(v); }
    static U add64(U a, U b) { return a + b; }
    static U slli64(U a, int n) { return a << n; }
    static U lookup64(const std::uint64_t* table, U index, std::uint64_t mask) { return table[index & mask]; }
    // lane bits where float(a) and float(b) differ
    static int differ_as_floats(D a, D b) { return bits_of(static_cast<float>(a)) != bits_of(static_cast<float>(b)); }
    // lane bits where |v| >= bound
    static int at_least(D v, double bound) { return std::fabs(v) >= bound; }

    // the element-wise loops' (element_loops.h): a mask is 1 where the
    // comparison holds (the vector sets' have all bits set; the loops only ask
    // for nonzero), which the compiler folds into the compare
    static constexpr bool kDefaultNaN = false;
    using Tail = ScalarLanes;  // the samples after the last whole vector: one lane already
    static I as_bits(F v) { return bits_of(v); }
    static I load_bits(const float* p) { return bits_of(*p); }
    static F load(const float* p) { return *p; }
    static void put(float* p, F v) { *p = v; }
    static F fadd(F a, F b) { return a + b; }
    static F fsub(F a, F b) { return a - b; }
    static F fmul(F a, F b) { return a * b; }
    static F abs(F v) { return std::fabs(v); }
    static F max(F a, F b) { return b > a ? b : a; }  // a compare, where fmax may be a call
    static I greater(F a, F b) { return a > b; }
    static I unordered(F v) { return v != v; }
    static F keep_where(I mask, F v) { return mask != 0 ? v : 0.0f; }
    static bool any(I v) { return v != 0; }
    static float max_lane(F v) { return v; }
};

}  // namespace dravel_vmath
