// Double-double arithmetic for the rare inputs the fast paths cannot round:
// a value as hi + lo, |lo| <= half an ulp of hi. The exact product of two
// doubles is Dekker's, by Veltkamp's split, with no fused multiply-add: the
// Windows runtime's std::fma is a software routine that gets it wrong, and the
// same code on every target lets the Linux build prove the Windows one.
#pragma once

#include <cstdint>

#include "scalar.h"

namespace dravel_vmath {
namespace dd {

struct DD {
    double hi, lo;
};

// Veltkamp's constant for doubles, 2^27 + 1: splits a 53-bit significand
// into two halves of at most 26 bits each, whose products are exact.
constexpr double kSplitter = 134217729.0;

// a = hi + lo exactly, hi with at most 26 significant bits. For |a| < 2^995.
inline DD split(double a) {
    const double c = kSplitter * a;
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// a * b = p + e exactly (Dekker), barring over- and underflow.
inline DD two_product(double a, double b) {
    const double p = a * b;
    const DD x = split(a);
    const DD y = split(b);
    const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {p, e};
}

// a + b = s + e exactly, for |a| >= |b| (or a = 0).
inline DD fast_two_sum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a + b = s + e exactly, whatever their sizes (Knuth).
inline DD two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

inline DD add(DD x, DD y) {
    const DD s = two_sum(x.hi, y.hi);
    return fast_two_sum(s.hi, s.lo + (x.lo + y.lo));
}

inline DD mul(DD x, double d) {
    const DD p = two_product(x.hi, d);
    return fast_two_sum(p.hi, p.lo + x.lo * d);
}

inline DD mul(DD x, DD y) {
    const DD p = two_product(x.hi, y.hi);
    return fast_two_sum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

// The double next to v (finite, nonzero) away from zero or towards it, by its bits.
inline double step_away(double v) { return double_of(bits_of(v) + 1); }
inline double step_towards_zero(double v) { return double_of(bits_of(v) - 1); }

// hi + lo rounded to 53 bits by round-to-odd: hi if lo is 0 or hi is odd, else
// the odd neighbour on lo's side. Rounding that to float (or to fewer bits, a
// subnormal float) gives the correctly rounded value of hi + lo.
inline double round_to_odd(DD v) {
    if (v.lo == 0.0 || (bits_of(v.hi) & 1) != 0) return v.hi;
    const bool away = (v.lo > 0) == (v.hi > 0);
    return away ? step_away(v.hi) : step_towards_zero(v.hi);
}

}  // namespace dd
}  // namespace dravel_vmath
