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
constexpr int kSpread = 509;
constexpr int kCount = kSpread + 20;
void inputs(float* x, bool for_log) {
    const float specials_log[20] = {0.0f,     -0.0f,    0x1p-149f,  0x1.8p-140f, -0x1p-149f, -1.0f, INFINITY,
                                    -INFINITY, NAN,     1.0f,       10.0f,       1e10f,      0.5f,  2.0f,
                                    0x1p-126f, 0x1.fffffep127f, 0.99999994f, 1.0000001f, 3e-8f, 65536.0f};
    const float specials_exp[20] = {0.0f,    -0.0f,   0x1p-149f, -0x1p-149f, INFINITY, -INFINITY, NAN,
                                    38.5f,   38.53f,  -37.9f,    -44.85f,    -44.9f,   -45.2f,    -46.0f,
                                    -0.05f,  -1.0f,   -3.0f,     0.999f,     1e-8f,    -2.5f};
    for (int i = 0; i < 20; ++i) x[i] = for_log ? specials_log[i] : specials_exp[i];
    // golden-ratio steps through the bit patterns of positive floats
    std::uint32_t u = 0x3c000000u;
    for (int i = 0; i < kSpread; ++i) {
        u += 0x9e3779u;
        if (for_log) {
            x[20 + i] = float_of(0x30000000u + (u % 0x1e000000u));  // about 5e-10 to 7e8
        } else {
            x[20 + i] = -float_of(0x3a000000u + (u % 0x06000000u));  // about -5e-4 to -128
        }
    }
}

bool equal_bits(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

using Array = void (*)(const float*, float*, int);

bool agrees(Array ours, float (*theirs)(float), bool for_log) {
    float x[kCount], want[kCount], got[kCount];
    inputs(x, for_log);
    for (int i = 0; i < kCount; ++i) want[i] = theirs(x[i]);
    ours(x, got, kCount);
    return equal_bits(want, got, kCount);
}

float system_log10(float x) { return log10_system_array(&x, &x, 1), x; }
float system_exp10(float x) { return exp10_system_array(&x, &x, 1), x; }

}  // namespace

bool agrees_with(const Functions& v, float (*log10)(float), float (*exp10)(float)) {
    return agrees(v.log10, log10, true) && agrees(v.exp10, exp10, false);
}

bool agrees_with_system(const Functions& v) { return agrees_with(v, system_log10, system_exp10); }

}  // namespace dravel_vmath
