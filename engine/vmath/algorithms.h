// The three algorithms of the array mathematics, each written once over a lane
// set T (lanes_scalar.h, lanes_sse2.h, lanes_avx2.h) and a build policy P of
// the libm they copy: every multiply-add of the algorithm goes through
// madd<T, P>, unfused where that libm does not fuse it (x86-64 and armhf: glibc
// is built without fused multiply-adds there, and so are we, -ffp-contract=off),
// fused where it does. Debian's arm64 glibc fuses every one of them: its logf
// the five of logf_part, its log10f the two of log10_fdlibm_core, its powf the six
// of powf_log2_of_10 and the three of exp2_part (read off bookworm's libm.so.6;
// its other operations are plain, as ours). It also rounds powf's k/32 with
// the processor's round-to-integer (ties away from zero) rather than by adding
// a shift (ties to even), which differs where 32 xd is a half-integer.
// Each works on the normal, finite lanes; the caller gives the others to the
// scalar function, which is the same algorithm on one lane after the special
// cases (scalar.cpp).
#pragma once

#include <cstdint>

#include "constants.h"
#include "glibc_data.h"
#include "lanes_scalar.h"
#include "exp_table.h"
#include "log10_table.h"

namespace dravel_vmath {

struct Unfused {
    static constexpr bool kFused = false;
    static constexpr bool kTiesAway = false;
};
// glibc as built for arm64
struct FusedTiesAway {
    static constexpr bool kFused = true;
    static constexpr bool kTiesAway = true;
};

// The policy of the platform's own libm, which the scalar functions follow.
#if defined(__aarch64__)
using PlatformLibm = FusedTiesAway;
#else
using PlatformLibm = Unfused;
#endif

template <class T, class P, class V>
[[gnu::always_inline]] constexpr V madd(V a, V b, V c) {
    if constexpr (P::kFused) {
        return T::fma(a, b, c);
    } else {
        return a * b + c;
    }
}

// ---------------------------------------------------------------------------
// logf by glibc's algorithm (e_logf.c), for a positive normal x' = 2^k z, z in
// [0x1.66p-1, 0x1.66p+0) (from kLogfOff): 16 cells of z (kLogfCells: invc about
// 1/c, logc = log c), log(x') = k ln 2 + log c + log1p(z/c - 1), the last by a
// polynomial of order 3 (kLogfPoly) in double. glibc's error bound: 0.82 ulp.
// Checked: every float through every variant against the system's logf-based
// log10f (scripts/verify-math).
template <class T, class P>
[[gnu::always_inline]] inline typename T::D logf_part(typename T::D z, typename T::D k, typename T::D invc,
                                                      typename T::D logc) {
    using D = typename T::D;
    const D r = madd<T, P>(z, invc, T::d64(-1.0));
    const D y0 = madd<T, P>(k, T::d64(kLogfLn2), logc);
    const D r2 = r * r;
    D y = madd<T, P>(T::d64(kLogfPoly[1]), r, T::d64(kLogfPoly[2]));
    y = madd<T, P>(T::d64(kLogfPoly[0]), r2, y);
    return madd<T, P>(y, r2, y0 + r);
}

// fdlibm's log10f, as glibc 2.31 to 2.40 give it: fdlibm's single-precision
// log10f over glibc's logf. hx: the bits of normal positive lanes; k_extra: added to their
// exponent (the scalar function's -25 for a denormal it has scaled by 2^25).
// fdlibm's reduction x = 2^(k+i) x', x' in [0.5, 2) with i = 1 when k < 0, then
// (k + i) log10(2) in two parts plus log(x') / ln 10, in float. Within 2 ulp
// of the correctly rounded log10f on every float (tests/vmath/scan_neighbours.cpp);
// it is replicated bit for bit, checked on every float against the
// system's log10f on glibc 2.36 (scripts/verify-math).
template <class T, class P>
[[gnu::always_inline]] inline typename T::F log10_fdlibm_core(typename T::I hx, typename T::I k_extra) {
    using I = typename T::I;
    using F = typename T::F;
    using D = typename T::D;
    const I k = T::add(T::sub(T::srai(hx, kMantissaWidth), T::i32(kExponentBias)), k_extra);
    const I i = T::srli(k, 31);
    const I hx2 = T::or_(T::and_(hx, T::i32(kMantissaBits)),
                         T::slli(T::sub(T::i32(kExponentBias), i), kMantissaWidth));
    const F y = T::to_float(T::add(k, i));
    // logf(x')
    const I tmp = T::sub(hx2, T::i32(kLogfOff));
    const auto cell = T::indices(T::and_(T::srli(tmp, kMantissaWidth - kLogfTableBits),
                                         T::i32((1u << kLogfTableBits) - 1)));
    const I iz = T::sub(hx2, T::and_(tmp, T::i32(kSignAndExponentBits)));
    const F z = T::as_float(iz);
    const I exponent = T::srai(tmp, kMantissaWidth);
    D lnx[T::kParts];
#pragma GCC unroll 4  // the parts in registers, not in an array in memory
    for (int part = 0; part < T::kParts; ++part) {
        D invc, logc;
        T::lookup2(&kLogfCells[0].invc, 2, cell, part, invc, logc);
        lnx[part] = logf_part<T, P>(T::widen(z, part), T::widen_int(exponent, part), invc, logc);
    }
    // glibc's logf returns +0 at 1 whatever the rounding
    const F ln = T::zero_where_equal(hx2, T::i32(kOneBits), T::narrow(lnx));
    const F sum = madd<T, P>(y, T::f32(kLog10Of2Lo), T::f32(kIvln10) * ln);
    return madd<T, P>(y, T::f32(kLog10Of2Hi), sum);
}

// ---------------------------------------------------------------------------
// 2^xd for |xd| < 126 by glibc's exp2f step of powf (e_powf.c, exp2_inline):
// xd = k/32 + r, |r| <= 1/64, 2^(k/32) from a table of 32 (kExp2fTable), 2^r by
// a polynomial of order 3 (kExp2fPoly), in double. Checked with powf(10, x) on
// every float (scripts/verify-math).
template <class T, class P>
[[gnu::always_inline]] inline typename T::D exp2_part(typename T::D xd) {
    using D = typename T::D;
    using U = typename T::U;
    D kd;
    U ki;
    if constexpr (P::kTiesAway) {
        const D k = T::round_away(xd * T::d64(1 << kExp2fTableBits));  // exact: a power of two
        ki = T::to_int_bits(k);
        kd = k * T::d64(1.0 / (1 << kExp2fTableBits));
    } else {
        kd = xd + T::d64(kExp2fShift);  // k/32 in the low bits
        ki = T::bits(kd);
        kd = kd - T::d64(kExp2fShift);
    }
    const D r = xd - kd;
    U t = T::lookup64(kExp2fTable, ki, (1u << kExp2fTableBits) - 1);
    t = T::add64(t, T::slli64(ki, 52 - kExp2fTableBits));
    const D s = T::as_double(t);
    const D z = madd<T, P>(T::d64(kExp2fPoly[0]), r, T::d64(kExp2fPoly[1]));
    const D r2 = r * r;
    D y = madd<T, P>(T::d64(kExp2fPoly[2]), r, T::d64(1.0));
    y = madd<T, P>(z, r2, y);
    return y * s;
}

// log2(10) as glibc's powf computes log2(x) at x = 10 (e_powf.c, log2_inline):
// 10 = 2^3 * 1.25, 1.25 in cell 13 of its table (kPowfLog2Cell13), a polynomial
// of order 5 (kPowfLog2Poly).
template <class P>
constexpr double powf_log2_of_10() {
    using T = ScalarLanes;
    const double z = 1.25;
    const double k = 3;
    const double* A = kPowfLog2Poly;
    const double r = madd<T, P>(z, kPowfLog2Cell13.invc, -1.0);
    const double y0 = kPowfLog2Cell13.logc + k;
    const double r2 = r * r;
    double y = madd<T, P>(A[0], r, A[1]);
    const double p = madd<T, P>(A[2], r, A[3]);
    const double r4 = r2 * r2;
    double q = madd<T, P>(A[4], r, y0);
    q = madd<T, P>(p, r2, q);
    return madd<T, P>(y, r4, q);
}

// powf(10, v) for the lanes of v whose 10^v neither over- nor underflows
// (|v log2 10| < 126); beyond: the lane bits where it is not so.
template <class T, class P>
[[gnu::always_inline]] inline typename T::F exp10_core(typename T::F v, double log2_of_10, int& beyond) {
    using D = typename T::D;
    D result[T::kParts];
    beyond = 0;
#pragma GCC unroll 4  // the parts in registers, not in an array in memory
    for (int part = 0; part < T::kParts; ++part) {
        const D xd = T::widen(v, part) * T::d64(log2_of_10);
        beyond |= T::at_least(xd, kPowfExp2Bound) << (part * T::kPartLanes);
        result[part] = exp2_part<T, P>(xd);
    }
    return T::narrow(result);
}

// A denormal's bits normalised, with the exponent going below the normal range,
// so that the correctly rounded log10f does not depend on denormals-are-zero.
inline std::uint32_t log10_cr_normalised(std::uint32_t ux) {
    if (ux >= 0x00800000u) return ux;
    const int n = __builtin_clz(ux) - 8;
    return (ux << n) - (static_cast<std::uint32_t>(n) << kMantissaWidth);
}

// ---------------------------------------------------------------------------
// Our correctly rounded log10f, its fast path. x = 2^e m, m in [0x1.66p-1,
// 0x1.66p+0) (from kLogfOff) in 128 cells (kLog10Cells: invc, 1/c to 28 bits so
// that r = m invc - 1 is exact; -log10(invc) as a double-double), log10(x) =
// e log10(2) + log10(c) + log10(1 + r), the last by a polynomial of order 8
// (r times kLog10Poly's 8 terms, Estrin's order), |r| < 2^-7; the sum s is
// trusted to kLog10FastError of the size of its terms. fails: the lanes where
// s - eps and s + eps round apart, which the scalar function's double-double
// path takes (82 positive floats; tests/engine/log10_hard_cases.h). ux: the bits
// of normal positive lanes (or denormals normalised by their bits). Checked:
// every float through every variant against MPFR (scripts/verify-math).
template <class T>
[[gnu::always_inline]] inline typename T::F log10_cr_core(typename T::I ux, int& fails) {
    using I = typename T::I;
    using D = typename T::D;
    const I tmp = T::sub(ux, T::i32(kLogfOff));
    const I iz = T::sub(ux, T::and_(tmp, T::i32(kSignAndExponentBits)));
    const auto cell = T::indices(T::and_(T::srli(tmp, kMantissaWidth - kLog10TableBits),
                                         T::i32((1u << kLog10TableBits) - 1)));
    const typename T::F mf = T::as_float(iz);
    const I exponent = T::srai(tmp, kMantissaWidth);
    const double* a = kLog10Poly;
    D result[T::kParts];
    fails = 0;
#pragma GCC unroll 4  // the parts in registers, not in an array in memory
    for (int part = 0; part < T::kParts; ++part) {
        const D m = T::widen(mf, part);
        const D e = T::widen_int(exponent, part);
        D invc, t;
        T::lookup2(&kLog10Cells[0].invc, 3, cell, part, invc, t);
        const D r = m * invc - T::d64(1.0);  // exact
        const D r2 = r * r;
        const D r4 = r2 * r2;
        const D c0 = (T::d64(a[0]) + T::d64(a[1]) * r) + (T::d64(a[2]) + T::d64(a[3]) * r) * r2;
        const D c1 = (T::d64(a[4]) + T::d64(a[5]) * r) + (T::d64(a[6]) + T::d64(a[7]) * r) * r2;
        const D p = r * (c0 + c1 * r4);
        const D el = e * T::d64(kLog10Of2[0]);
        const D s = (el + t) + p;
        const D eps = ((T::abs(el) + T::abs(t)) + T::abs(p)) * T::d64(kLog10FastError);
        fails |= T::differ_as_floats(s + eps, s - eps) << (part * T::kPartLanes);
        result[part] = s + eps;
    }
    return T::narrow(result);
}

// ---------------------------------------------------------------------------
// b^x for the Windows build's exp and 10^x (via_double.cpp), the fast path:
// z = x 64 log2 b in two parts (x scale_hi exact), k = round(z), t = z - k
// (z_hi - k exact), b^x = 2^(k/64) 2^(t/64), 2^(j/64) from kExp2Bits with k's
// high bits added to its exponent, 2^(t/64) - 1 by a polynomial of order 5
// (kExpPoly), |t| <= 1/2 or a hair over. The result is trusted to
// kExpFastError of itself; fails: the lanes it cannot round with that (in the
// mode of the call), which the scalar function's double-double path takes:
// where y - eps and y + eps round alike, so does the double nearest b^x, the
// rounding being monotonic. Vector lanes, whose results are normal floats,
// ask whether a float midpoint lies within kExpFastUlps of y instead.
template <class T>
[[gnu::always_inline]] inline typename T::F exp_via_core(typename T::F v, const ExpBase& base, int& fails) {
    using D = typename T::D;
    using U = typename T::U;
    const double* c = kExpPoly;
    D result[T::kParts];
    fails = 0;
#pragma GCC unroll 4  // the parts in registers, not in an array in memory
    for (int part = 0; part < T::kParts; ++part) {
        const D xd = T::widen(v, part);
        const D z_hi = xd * T::d64(base.scale_hi);  // exact
        D kd = z_hi + T::d64(kExpRoundShift);  // k in the low bits
        const U ki = T::bits(kd);
        kd = kd - T::d64(kExpRoundShift);
        const D t = (z_hi - kd) + xd * T::d64(base.scale_lo);
        U bits = T::lookup64(kExp2Bits, ki, (1u << kExp2TableBits) - 1);
        bits = T::add64(bits, T::slli64(ki, 52 - kExp2TableBits));
        const D s = T::as_double(bits);
        const D t2 = t * t;
        const D q = (T::d64(c[1]) + t * T::d64(c[2])) + t2 * (T::d64(c[3]) + t * T::d64(c[4]));
        const D p = t * T::d64(c[0]) + t2 * q;
        const D y = s + s * p;
        if constexpr (T::kLanes == 1) {
            const D eps = y * T::d64(kExpFastError);
            fails |= T::differ_as_floats(y - eps, y + eps);
        } else {
            fails |= T::near_float_midpoint(y, kExpFastUlps) << (part * T::kPartLanes);
        }
        result[part] = y;
    }
    return T::narrow(result);
}

// ---------------------------------------------------------------------------
// The array forms over a vector lane set: y[i] = f(x[i]), the lanes the vector
// path leaves out (and the tail) by the scalar function. x and y may be the
// same array.
template <class T, class P>
[[gnu::always_inline]] inline void log10_fdlibm_lanes(const float* x, float* y, int n, float (*scalar)(float)) {
    int i = 0;
    for (; i + T::kLanes <= n; i += T::kLanes) {
        const typename T::I hx = T::load_bits(x + i);
        const int bad = T::not_normal_positive(hx);
        T::store(y + i, log10_fdlibm_core<T, P>(hx, T::i32(0)), T::as_float(hx), bad, scalar);
    }
    for (; i < n; ++i) y[i] = scalar(x[i]);
}

template <class T, class P>
[[gnu::always_inline]] inline void exp10_lanes(const float* x, float* y, int n, double log2_of_10,
                                               float (*scalar)(float)) {
    int i = 0;
    for (; i + T::kLanes <= n; i += T::kLanes) {
        const typename T::F v = T::load(x + i);
        int beyond;
        const typename T::F result = exp10_core<T, P>(v, log2_of_10, beyond);
        T::store(y + i, result, v, T::not_finite(v) | beyond, scalar);
    }
    for (; i < n; ++i) y[i] = scalar(x[i]);
}

template <class T>
[[gnu::always_inline]] inline void log10_cr_lanes(const float* x, float* y, int n, float (*scalar)(float)) {
    int i = 0;
    for (; i + T::kLanes <= n; i += T::kLanes) {
        const typename T::I ux = T::load_bits(x + i);
        int fails;
        const typename T::F result = log10_cr_core<T>(ux, fails);
        T::store(y + i, result, T::as_float(ux), T::not_normal_positive(ux) | fails, scalar);
    }
    for (; i < n; ++i) y[i] = scalar(x[i]);
}

// bound: |x| from which b^x may not be a normal float (|x log2 b| >= 126 at
// most), which the lanes leave to the scalar function, with NaNs.
template <class T>
[[gnu::always_inline]] inline void exp_via_lanes(const float* x, float* y, int n, const ExpBase& base, float bound,
                                                 float (*scalar)(float)) {
    int i = 0;
    for (; i + T::kLanes <= n; i += T::kLanes) {
        const typename T::F v = T::load(x + i);
        int fails;
        const typename T::F result = exp_via_core<T>(v, base, fails);
        T::store(y + i, result, v, T::not_below(v, bound) | fails, scalar);
    }
    for (; i < n; ++i) y[i] = scalar(x[i]);
}

}  // namespace dravel_vmath
