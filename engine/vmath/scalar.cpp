#include "scalar.h"

#include <cmath>

#include "../math_fns.h"
#include "glibc_data.h"
#include "log10_cr_fast.h"
#include "log10_table.h"

namespace dravel_vmath {

namespace {

// ---------------------------------------------------------------------------
// logf for a normal positive x, by glibc's algorithm: x = 2^k z with z in
// [0x1.66p-1, 0x1.66p+0), z split into 16 cells, log(z) = log(c) + log1p(z/c - 1).
float logf_normal(std::uint32_t ix) {
    if (ix == 0x3f800000u) return 0.0f;  // glibc returns +0 here whatever the rounding
    const std::uint32_t tmp = ix - 0x3f330000u;
    const int i = static_cast<int>((tmp >> 19) % 16);
    const int k = static_cast<std::int32_t>(tmp) >> 23;
    const std::uint32_t iz = ix - (tmp & 0xff800000u);
    const double invc = kLogfCells[i].invc;
    const double logc = kLogfCells[i].logc;
    const double z = static_cast<double>(float_of(iz));
    const double r = z * invc - 1;
    const double y0 = logc + static_cast<double>(k) * kLogfLn2;
    const double r2 = r * r;
    double y = kLogfPoly[1] * r + kLogfPoly[2];
    y = kLogfPoly[0] * r2 + y;
    y = y * r2 + (y0 + r);
    return static_cast<float>(y);
}

// log2(10) by powf's own log2 step: 10 = 2^3 * 1.25, and 1.25 falls in cell 13.
constexpr double powf_log2_of_10() {
    const double z = 1.25;
    const double k = 3;
    const double invc = kPowfLog2Cell13.invc;
    const double logc = kPowfLog2Cell13.logc;
    const double* A = kPowfLog2Poly;
    const double r = z * invc - 1;
    const double y0 = logc + k;
    const double r2 = r * r;
    double y = A[0] * r + A[1];
    const double p = A[2] * r + A[3];
    const double r4 = r2 * r2;
    double q = A[4] * r + y0;
    q = p * r2 + q;
    y = y * r4 + q;
    return y;
}

// 2^xd for |xd| < 126 by exp2f's table of 32 and a cubic, rounded to float.
float exp2_core(double xd) {
    double kd = xd + kExp2fShift;  // k/32 in the low bits
    const std::uint64_t ki = bits_of(kd);
    kd -= kExp2fShift;
    const double r = xd - kd;
    std::uint64_t t = kExp2fTable[ki % 32];
    t += ki << 47;
    const double s = double_of(t);
    const double* C = kExp2fPoly;
    const double z = C[0] * r + C[1];
    const double r2 = r * r;
    double y = C[2] * r + 1;
    y = z * r2 + y;
    y = y * s;
    return static_cast<float>(y);
}

// Kept from constant folding, so that the product is rounded in the mode of
// the call (flush-to-zero makes it 0).
volatile float g_tiny = 0x1.4p-75f;

// ---------------------------------------------------------------------------
// Double-double arithmetic for the correctly rounded log10f's rare hard cases.
struct DD {
    double hi, lo;
};
DD fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}
DD add(DD x, DD y) {
    const double s = x.hi + y.hi;
    const double bb = s - x.hi;
    double e = (x.hi - (s - bb)) + (y.hi - bb);
    e += x.lo + y.lo;
    return fast_two_sum(s, e);
}
DD mul(DD x, double d) {
    const double p = x.hi * d;
    double e = std::fma(x.hi, d, -p);
    e += x.lo * d;
    return fast_two_sum(p, e);
}
DD mul(DD x, DD y) {
    const double p = x.hi * y.hi;
    double e = std::fma(x.hi, y.hi, -p);
    e += x.hi * y.lo + x.lo * y.hi;
    return fast_two_sum(p, e);
}

// log10(2^e m) as a double-double, m = the reduced argument, invc its cell's.
float log10_hard(int e, double r, const Log10Cell& cell) {
    // log(1 + r) = r - r^2/2 + r^3/3 ..., |r| < 2^-7: 16 terms reach 2^-112
    DD q{0.0, 0.0};
    for (int k = 16; k >= 1; --k) {
        const double hi = 1.0 / k;
        DD c{hi, -std::fma(hi, k, -1.0) / k};
        if (k % 2 == 0) c = {-c.hi, -c.lo};
        q = add(mul(q, r), c);
    }
    q = mul(mul(q, r), DD{kInvLn10[0], kInvLn10[1]});
    DD s = add(mul(DD{kLog10Of2[0], kLog10Of2[1]}, static_cast<double>(e)), DD{cell.t_hi, cell.t_lo});
    s = add(s, q);
    // hi alone rounds right unless it is a midpoint between two floats; then lo decides
    double hi = s.hi;
    if ((bits_of(hi) & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28) && s.lo != 0.0) {
        hi = std::nextafter(hi, s.lo > 0 ? INFINITY : -INFINITY);
    }
    return static_cast<float>(hi);
}

}  // namespace

constexpr double kLog2Of10 = powf_log2_of_10();

// What glibc's log10f wrapper (the symbol programs bind to up to 2.41) returns
// for x <= 0, where the comparison reads a denormal as 0 under
// denormals-are-zero: -inf for a zero, a positive quiet NaN below it.
bool at_or_below_zero(float x, float& result) {
    if (!(x <= 0.0f)) return false;
    result = x == 0.0f ? -INFINITY : NAN;
    return true;
}

float log10_old(float x) {
    float special;
    if (at_or_below_zero(x, special)) return special;
    constexpr float two25 = 0x1p25f;
    // The three constants are fdlibm's (e_log10f.c; Sun's notice is in LICENSE):
    // the replica must round exactly as that code does.
    constexpr float ivln10 = 0x1.bcb7b2p-2f;     // 0x3ede5bd9
    constexpr float log10_2hi = 0x1.344100p-2f;  // 0x3e9a2080
    constexpr float log10_2lo = 0x1.a84fb6p-21f; // 0x355427db
    std::int32_t hx = static_cast<std::int32_t>(bits_of(x));
    int k = 0;
    if (hx < 0x00800000) {
        if ((hx & 0x7fffffff) == 0) return -two25 / std::fabs(x);  // -inf
        if (hx < 0) return (x - x) / (x - x);                       // NaN
        k -= 25;
        x *= two25;  // a denormal; with denormals-are-zero this gives 0, and so do we
        hx = static_cast<std::int32_t>(bits_of(x));
    }
    if (hx >= 0x7f800000) return x + x;
    k += (hx >> 23) - 127;
    const int i = static_cast<int>((static_cast<std::uint32_t>(k) & 0x80000000u) >> 31);
    hx = (hx & 0x007fffff) | ((0x7f - i) << 23);
    const float y = static_cast<float>(k + i);
    const float z = y * log10_2lo + ivln10 * logf_normal(static_cast<std::uint32_t>(hx));
    return z + y * log10_2hi;
}

float exp10_pow(float y) {
    const std::uint32_t iy = bits_of(y);
    if (2 * iy - 1 >= 2u * 0x7f800000u - 1) {  // zero, infinite or NaN
        if (2 * iy == 0) return 1.0f;
        if (2 * iy > 2u * 0x7f800000u) return 10.0f + y;
        return (iy & 0x80000000u) ? 0.0f : y * y;
    }
    const double ylogx = static_cast<double>(y) * kLog2Of10;
    if ((bits_of(ylogx) >> 47 & 0xffff) >= bits_of(126.0) >> 47) {
        if (ylogx > 0x1.fffffffd1d571p+6) return INFINITY;
        if (ylogx <= -150.0) return 0.0f;
        if (ylogx < -149.0) return g_tiny * g_tiny;
    }
    return exp2_core(ylogx);
}

float log10_cr(float x) {
    float special;
    if (at_or_below_zero(x, special)) return special;
    const std::uint32_t ux = bits_of(x);
    if (ux < 0x00800000u || ux >= 0x7f800000u) {
        if (ux == 0x7f800000u) return x;
        if (ux << 1 == 0) return -INFINITY;
        if (ux << 1 > 0xff000000u) return x + x;
        if (ux & 0x80000000u) return (x - x) / (x - x);
        // a denormal: log10_cr_fast normalises it by its bits
    }
    const Log10Fast f = log10_cr_fast(ux);
    if (f.ub == f.lb) return f.ub;
    return log10_hard(f.e, f.r, *f.cell);
}

void log10_old_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = log10_old(x[i]);
}
void exp10_pow_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = exp10_pow(x[i]);
}
void log10_cr_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = log10_cr(x[i]);
}
void log10_system_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = dravel_math::log10(x[i]);
}
void exp10_system_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = dravel_math::pow(10.0f, x[i]);
}

}  // namespace dravel_vmath
