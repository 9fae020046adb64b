// The stratified subset of inputs on which the Windows builds' functions are
// checked under wine: every 4099th float of all 2^32, every 61st of the ranges
// the engine reaches (envelopes 1/8 to 1 for log10, gains in dB / 20 from -2 to
// -2^-6 for 10^x), and every input the fast paths leave. The check compares a
// digest of the results with via_double_digest.h, made from MPFR's results by
// tests/vmath/via_double_digest.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "via_double_hard_inputs.h"

namespace via_double_subset {

enum Function { kExp, kExp10, kLog10 };  // as in via_double_hard_inputs.h

inline float float_of(std::uint32_t u) {
    float f;
    __builtin_memcpy(&f, &u, sizeof f);
    return f;
}
inline std::uint32_t bits_of(float f) {
    std::uint32_t u;
    __builtin_memcpy(&u, &f, sizeof u);
    return u;
}

inline std::vector<float> inputs(Function f) {
    std::vector<float> x;
    for (std::uint64_t u = 0; u < (std::uint64_t{1} << 32); u += 4099) x.push_back(float_of(static_cast<std::uint32_t>(u)));
    const std::uint32_t from = f == kLog10 ? 0x3e000000u : 0xbc800000u;
    const std::uint32_t to = f == kLog10 ? 0x3f800000u : 0xc0000000u;
    for (std::uint32_t u = from; u < to; u += 61) x.push_back(float_of(u));
    for (const ViaDoubleHardInput& h : kViaDoubleHardInputs) {
        if (h.function == f) x.push_back(float_of(h.x));
    }
    return x;
}

// FNV-1a over the results' bits, in order.
inline std::uint64_t digest(const std::vector<float>& y) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const float v : y) {
        const std::uint32_t u = bits_of(v);
        for (int b = 0; b < 4; ++b) {
            h ^= (u >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

}  // namespace via_double_subset
