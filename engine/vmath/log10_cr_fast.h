// The correctly rounded log10f's fast path for a positive finite x, shared by
// the engine (scalar.cpp) and the tools that find the inputs it cannot round
// (tests/vmath): those go to the double-double path.
#pragma once

#include <cmath>
#include <cstdint>

#include "log10_table.h"
#include "scalar.h"

namespace dravel_vmath {

// How far the fast sum s can lie from log10(x), relative to the size of its
// terms: the polynomial's error and the roundings of the sum, with room to spare.
constexpr double kLog10FastError = 0x1p-49;

// The reduced argument's lowest bits: m in [0x1.66p-1, 0x1.66p+0) starts here.
constexpr std::uint32_t kLog10ReducedStart = 0x3f330000u;

struct Log10Fast {
    int e;                 // x = 2^e m
    double r;              // m invc - 1, exact
    const Log10Cell* cell;
    float ub, lb;          // s + eps and s - eps rounded: equal when s rounds with certainty
};

// ux: a positive finite float's bits, denormals included (normalised here by
// their bits, so that the result does not depend on denormals-are-zero).
inline Log10Fast log10_cr_fast(std::uint32_t ux) {
    if (ux < 0x00800000u) {
        const int n = __builtin_clz(ux) - 8;
        ux <<= n;
        ux -= static_cast<std::uint32_t>(n) << 23;
    }
    const std::uint32_t tmp = ux - kLog10ReducedStart;
    Log10Fast f;
    f.e = static_cast<std::int32_t>(tmp) >> 23;
    f.cell = &kLog10Cells[(tmp >> 16) & 127];
    const double m = static_cast<double>(float_of(ux - (tmp & 0xff800000u)));
    f.r = m * f.cell->invc - 1;  // exact
    const double r = f.r;
    const double* a = kLog10Poly;
    // r (a0 + a1 r + ... + a7 r^7) in Estrin's order: a short chain of dependences
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double c0 = (a[0] + a[1] * r) + (a[2] + a[3] * r) * r2;
    const double c1 = (a[4] + a[5] * r) + (a[6] + a[7] * r) * r2;
    const double p = r * (c0 + c1 * r4);
    const double el = static_cast<double>(f.e) * kLog10Of2[0];
    const double s = (el + f.cell->t_hi) + p;
    const double eps = (std::fabs(el) + std::fabs(f.cell->t_hi) + std::fabs(p)) * kLog10FastError;
    f.ub = static_cast<float>(s + eps);
    f.lb = static_cast<float>(s - eps);
    return f;
}

}  // namespace dravel_vmath
