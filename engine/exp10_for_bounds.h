// 10^y in double precision for the engine's bounds on Windows, where no C
// runtime function is called: within 1e-13 of the exact value, relative, for
// results of normal size (far inside the bounds' margins); +inf where 10^y
// exceeds DBL_MAX by more than that, 0 below the least denormal, NaN for NaN.
#pragma once

#include <cstdint>
#include <cstring>

namespace dravel_math {

namespace exp10_detail {

constexpr double kLog2Of10 = 3.321928094887362347870;  // log2(10)
constexpr double kLn2 = 0.6931471805599453094172;      // ln(2)
constexpr double kAboveMax = 308.26;                    // 10^308.26 > DBL_MAX (1.7977e308)
constexpr double kBelowLeast = -324.0;                  // 10^-324 < half the least denormal
constexpr int kTerms = 17;                              // e^r's series to r^17/17!: tail below 1e-17

// 2^n for -1022 <= n <= 1023, built from its bits.
inline double pow2(int n) {
    const std::uint64_t u = static_cast<std::uint64_t>(n + 1023) << 52;
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

}  // namespace exp10_detail

inline double exp10_for_bounds(double y) {
    using namespace exp10_detail;
    if (y != y) return y;
    if (y > kAboveMax) return __builtin_inf();
    if (y < kBelowLeast) return 0.0;
    // 10^y = 2^k e^r with k the integer nearest y log2(10), |r| <= ln(2)/2;
    // the rounding of y log2(10) costs at most 1077 x 2^-53 of it, relative
    const double t = y * kLog2Of10;
    const int k = static_cast<int>(t < 0 ? t - 0.5 : t + 0.5);
    const double r = (t - k) * kLn2;
    double p = 1.0;
    for (int n = kTerms; n >= 1; --n) p = 1.0 + p * r / n;
    // 2^k in two factors, each of normal size: only the product under- or overflows
    const int half = k / 2;
    return p * pow2(half) * pow2(k - half);
}

}  // namespace dravel_math
