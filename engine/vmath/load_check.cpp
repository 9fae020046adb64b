#include "load_check.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "scalar.h"

namespace dravel_vmath {

namespace {

// Inputs on which the two log10f differ or which take special paths: zeros,
// denormals, negatives, infinities, NaN, 1 and exact powers of ten, and a
// spread of ordinary values (about one in twenty of which the two log10f
// round differently). 10^x gets the edges of its overflow and underflow too.
constexpr float kSpecialsLog[] = {0.0f,      -0.0f,    0x1p-149f, 0x1.8p-140f,      -0x1p-149f,  -1.0f,      INFINITY,
                                  -INFINITY, NAN,      1.0f,      10.0f,            1e10f,       0.5f,       2.0f,
                                  0x1p-126f, 0x1.fffffep127f,     0.99999994f,      1.0000001f,  3e-8f,      65536.0f};
constexpr float kSpecialsExp[] = {0.0f,  -0.0f,  0x1p-149f, -0x1p-149f, INFINITY, -INFINITY, NAN,
                                  38.5f, 38.53f, -37.9f,    -44.85f,    -44.9f,   -45.2f,    -46.0f,
                                  -0.05f, -1.0f, -3.0f,     0.999f,     1e-8f,    -2.5f};
// Inputs that tell apart functions a miswired variant could take, each found
// by a scan of every float (tests/vmath/scan_neighbours.cpp). fdlibm's log10f
// with fused multiply-adds (arm64's libm) and without (x86-64's and armhf's)
// differ on 124 floats: six of them, from the first to the last. The correctly
// rounded log10f and the float of log10 via double differ on one. (glibc's
// powf(10, x) gives the same bits under both policies on every float: there is
// nothing to tell apart.)
constexpr std::uint32_t kNeighboursLog[] = {0x077b82adu, 0x237dc082u, 0x387f71ceu, 0x387fabfdu,
                                            0x46802d16u, 0x7781e1f5u, 0x0efeee7au};
// glibc's powf(10, x) and 10^x via double differ on 172143 floats; five of the
// first, above and below 0.
constexpr std::uint32_t kNeighboursExp[] = {0x35b1311fu, 0x3806f3b7u, 0xb7d171cdu, 0xb83a0ce7u, 0xb885bed1u};
constexpr int kSpread = 509;
template <class T, int N>
constexpr int count_of(const T (&)[N]) { return N; }
constexpr int kLogCount = count_of(kSpecialsLog) + count_of(kNeighboursLog) + kSpread;
constexpr int kExpCount = count_of(kSpecialsExp) + count_of(kNeighboursExp) + kSpread;
constexpr int kMaxCount = kLogCount > kExpCount ? kLogCount : kExpCount;

// Fills x; returns how many.
int inputs(float* x, bool for_log) {
    int n = 0;
    if (for_log) {
        for (float v : kSpecialsLog) x[n++] = v;
        for (std::uint32_t u : kNeighboursLog) x[n++] = float_of(u);
    } else {
        for (float v : kSpecialsExp) x[n++] = v;
        for (std::uint32_t u : kNeighboursExp) x[n++] = float_of(u);
    }
    // golden-ratio steps through the bit patterns of positive floats
    std::uint32_t u = 0x3c000000u;
    for (int i = 0; i < kSpread; ++i) {
        u += 0x9e3779u;
        if (for_log) {
            x[n++] = float_of(0x30000000u + (u % 0x1e000000u));  // about 5e-10 to 7e8
        } else {
            x[n++] = -float_of(0x3a000000u + (u % 0x06000000u));  // about -5e-4 to -128
        }
    }
    return n;
}

bool equal_bits(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

using Array = void (*)(const float*, float*, int);

bool agrees(Array ours, float (*theirs)(float), bool for_log) {
    float x[kMaxCount], want[kMaxCount], got[kMaxCount];
    const int n = inputs(x, for_log);
    for (int i = 0; i < n; ++i) want[i] = theirs(x[i]);
    ours(x, got, n);
    return equal_bits(want, got, n);
}

float system_log10(float x) { return log10_system_array(&x, &x, 1), x; }
float system_exp10(float x) { return exp10_system_array(&x, &x, 1), x; }

}  // namespace

bool agrees_with(const Functions& v, float (*log10)(float), float (*exp10)(float)) {
    return agrees(v.log10, log10, true) && agrees(v.exp10, exp10, false);
}

bool agrees_with_system(const Functions& v) { return agrees_with(v, system_log10, system_exp10); }

}  // namespace dravel_vmath
