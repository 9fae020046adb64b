// Our e^x and 10^x for the Windows build (via_double.h): the fast path of
// algorithms.h, a double-double path for the inputs it cannot round, and the
// midpoint table for the few where the double nearest f(x) is itself a
// midpoint between two floats.
#include "via_double.h"

#include <cmath>
#include <cstdint>

#include "algorithms.h"
#include "dd.h"
#include "exp_table.h"
#include "lanes_scalar.h"
#include "midpoint_table.h"

namespace dravel_vmath {

namespace {

// Beyond these the result is 0 or infinite as a float whatever the mode:
// e^-104 < 2^-150 < e^89 / 2^128, 10^-46 < 2^-150 < 10^39 / 2^128; inside,
// |k| < 2^14 as exp_table.h needs.
constexpr float kExpBelow = -104.0f, kExpAbove = 89.0f;
constexpr float kExp10Below = -46.0f, kExp10Above = 39.0f;

// b^x as a double-double to about 2^-100 relative, rounded to float: the fast
// path's reduction with ln b and ln2/64 in three parts, e^r by its Taylor
// series to order 11 (|r| < 2^-7.4: the rest is below 2^-118), rounded to odd
// at 53 bits and then, once scaled, to float in the mode of the call.
float exp_hard(double xd, const ExpBase& base) {
    using namespace dd;
    const double kd = (xd * base.scale + kExpRoundShift) - kExpRoundShift;
    const int k = static_cast<int>(kd);
    const int j = k & ((1 << kExp2TableBits) - 1);
    const int e = (k - j) / (1 << kExp2TableBits);
    const double t0 = xd * base.ln_b[0] - kd * kLn2By64[0];  // exact
    DD r = add(DD{t0, 0.0}, two_product(xd, base.ln_b[1]));
    const DD k1 = two_product(kd, kLn2By64[1]);
    r = add(r, DD{-k1.hi, -k1.lo});
    r = add(r, DD{xd * base.ln_b[2] - kd * kLn2By64[2], 0.0});
    DD q{kExpTaylor[11][0], kExpTaylor[11][1]};
    for (int n = 10; n >= 0; --n) q = add(mul(q, r), DD{kExpTaylor[n][0], kExpTaylor[n][1]});
    const DD s{double_of(kExp2Bits[j] + (static_cast<std::uint64_t>(j) << (52 - kExp2TableBits))), kExp2Lo[j]};
    const double odd = round_to_odd(mul(s, q));
    const double scale = double_of(static_cast<std::uint64_t>(1023 + e) << 52);  // 2^e, a normal double
    return static_cast<float>(odd * scale);  // exact product, then the one rounding to float
}

float exp_via(float x, const ExpBase& base, float below, float above, ViaFunction f) {
    if (!(x >= below)) return x != x ? x + x : 0.0f;
    if (x > above) return INFINITY;
    int fails;
    const float y = exp_via_core<ScalarLanes>(x, base, fails);
    if (!fails) return y;
    double rn53;
    if (midpoint_of(f, bits_of(x), rn53)) return static_cast<float>(rn53);
    return exp_hard(static_cast<double>(x), base);
}

}  // namespace

float exp_via_double(float x) { return exp_via(x, kExpBaseE, kExpBelow, kExpAbove, ViaFunction::exp); }
float exp10_via_double(float x) { return exp_via(x, kExpBase10, kExp10Below, kExp10Above, ViaFunction::exp10); }

void exp10_via_double_scalar(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = exp10_via_double(x[i]);
}

}  // namespace dravel_vmath
