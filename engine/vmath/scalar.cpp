#include "scalar.h"

#include <cmath>

#include "../math_fns.h"
#include "algorithms.h"
#include "constants.h"
#include "dd.h"
#include "glibc_data.h"
#include "kernels.h"
#include "log10_table.h"
#include "midpoint_table.h"
#include "via_double.h"

namespace dravel_vmath {

namespace {

// Kept from constant folding, so that the product is rounded in the mode of
// the call (flush-to-zero makes it 0).
volatile float g_tiny = kPowfTiny;

// log10(x) as a double-double, rounded to float, for the normalised bits of a
// positive x: the same reduction as the fast path, log(1 + r) to 2^-112.
float log10_hard(std::uint32_t ux) {
    using namespace dd;
    const std::uint32_t tmp = ux - kLogfOff;
    const int e = static_cast<std::int32_t>(tmp) >> kMantissaWidth;
    const Log10Cell& cell = kLog10Cells[(tmp >> (kMantissaWidth - kLog10TableBits)) & ((1u << kLog10TableBits) - 1)];
    const double m = static_cast<double>(float_of(ux - (tmp & kSignAndExponentBits)));
    const double r = m * cell.invc - 1;  // exact
    // log(1 + r) = r - r^2/2 + r^3/3 ..., |r| < 2^-7: 16 terms reach 2^-112
    DD q{0.0, 0.0};
    for (int k = 16; k >= 1; --k) {
        const double hi = 1.0 / k;
        const DD p = two_product(hi, k);  // hi k - 1 = (p.hi - 1) + p.lo, the first exact
        DD c{hi, -((p.hi - 1.0) + p.lo) / k};
        if (k % 2 == 0) c = {-c.hi, -c.lo};
        q = add(mul(q, r), c);
    }
    q = mul(mul(q, r), DD{kInvLn10[0], kInvLn10[1]});
    DD s = add(mul(DD{kLog10Of2[0], kLog10Of2[1]}, static_cast<double>(e)), DD{cell.t_hi, cell.t_lo});
    s = add(s, q);
    // hi alone rounds right unless it is a midpoint between two floats; then lo decides
    double hi = s.hi;
    if ((bits_of(hi) & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28) && s.lo != 0.0) {
        hi = (s.lo > 0) == (hi > 0) ? step_away(hi) : step_towards_zero(hi);
    }
    return static_cast<float>(hi);
}

}  // namespace

// a constant, not computed at load: select() runs from another file's
// initialiser. Written out because clang does not fold the fused policy's fma
// in a constant expression; the compilers that can prove it do so here, and
// both policies give the same double.
constexpr double kLog2Of10 = 0x1.a934f0979b22dp+1;
static_assert(kLog2Of10 == powf_log2_of_10<Unfused>(), "log2(10) as glibc's unfused powf has it");
#if !defined(__clang__)
static_assert(kLog2Of10 == powf_log2_of_10<FusedTiesAway>(), "log2(10) as glibc's fused powf has it");
#endif

// What glibc's log10f wrapper (the symbol programs bind to up to 2.41) returns
// for x <= 0, where the comparison reads a denormal as 0 under
// denormals-are-zero: -inf for a zero, a positive quiet NaN below it.
bool at_or_below_zero(float x, float& result) {
    if (!(x <= 0.0f)) return false;
    result = x == 0.0f ? -INFINITY : NAN;
    return true;
}

float log10_fdlibm(float x) {
    float special;
    if (at_or_below_zero(x, special)) return special;
    std::int32_t hx = static_cast<std::int32_t>(bits_of(x));
    int k = 0;
    if (hx < 0x00800000) {
        if ((hx & 0x7fffffff) == 0) return -kTwo25 / std::fabs(x);  // -inf
        if (hx < 0) return (x - x) / (x - x);                        // NaN
        k -= 25;
        x *= kTwo25;  // a denormal; with denormals-are-zero this gives 0, and so do we
        hx = static_cast<std::int32_t>(bits_of(x));
    }
    if (hx >= static_cast<std::int32_t>(kInfinityBits)) return x + x;
    return log10_fdlibm_core<ScalarLanes, PlatformLibm>(static_cast<std::uint32_t>(hx), static_cast<std::uint32_t>(k));
}

float exp10_pow(float y) {
    const std::uint32_t iy = bits_of(y);
    if (2 * iy - 1 >= 2u * 0x7f800000u - 1) {  // zero, infinite or NaN
        if (2 * iy == 0) return 1.0f;
        if (2 * iy > 2u * 0x7f800000u) return 10.0f + y;
        return (iy & 0x80000000u) ? 0.0f : y * y;
    }
    const double ylogx = static_cast<double>(y) * kLog2Of10;
    if ((bits_of(ylogx) >> 47 & 0xffff) >= bits_of(kPowfExp2Bound) >> 47) {
        if (ylogx > kPowfOverflow) return INFINITY;
        if (ylogx <= kPowfUnderflow) return 0.0f;
        if (ylogx < kPowfMayUnderflow) return g_tiny * g_tiny;
    }
    return static_cast<float>(exp2_part<ScalarLanes, PlatformLibm>(ylogx));
}

namespace {

// The correctly rounded log10f; with kViaDouble, the float of the double
// nearest log10 x, which differs only on the midpoint table's inputs, all of
// them among those the fast path cannot round.
template <bool kViaDouble>
float log10_cr_or_via_double(float x) {
    float special;
    if (at_or_below_zero(x, special)) return special;
    const std::uint32_t ux = bits_of(x);
    if (ux < 0x00800000u || ux >= kInfinityBits) {
        if (ux == kInfinityBits) return x;
        if (ux << 1 == 0) return -INFINITY;
        if (ux << 1 > 0xff000000u) return x + x;
        if (ux & 0x80000000u) return (x - x) / (x - x);
        // a denormal, normalised by its bits below
    }
    const std::uint32_t normalised = log10_cr_normalised(ux);
    int fails;
    const float y = log10_cr_core<ScalarLanes>(normalised, fails);
    if (!fails) return y;
    if constexpr (kViaDouble) {
        double rn53;
        if (midpoint_of(ViaFunction::log10, ux, rn53)) return static_cast<float>(rn53);
    }
    return log10_hard(normalised);
}

}  // namespace

float log10_cr(float x) { return log10_cr_or_via_double<false>(x); }
float log10_via_double(float x) { return log10_cr_or_via_double<true>(x); }

// The scalar functions over arrays, in this file so that each loop inlines its
// function (the variants of targets without vector ones, and the tests').
void log10_fdlibm_scalar(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = log10_fdlibm(x[i]);
}
void exp10_pow_scalar(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = exp10_pow(x[i]);
}
void log10_cr_scalar(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = log10_cr(x[i]);
}

void log10_via_double_scalar(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = log10_via_double(x[i]);
}

void log10_system_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = dravel_math::log10(x[i]);
}
void exp10_system_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = dravel_math::exp10(x[i]);
}

}  // namespace dravel_vmath
