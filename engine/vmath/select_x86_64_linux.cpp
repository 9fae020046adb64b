// The choice of variant on x86-64 Linux: by glibc's version, confirmed by the
// system's own functions, and by what the processor has.
#include <gnu/libc-version.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "glibc_release.h"
#include "kernels.h"
#include "scalar.h"
#include "table.h"
#include "vmath.h"

namespace dravel_vmath {

namespace {

Functions g_table = kSystemFunctions;

// The variants the plug-in may choose.
const Functions kVariants[] = {
    {log10_old_sse2, exp10_pow_sse2, Kind::replica, Isa::sse2, "glibc 2.31-2.40 log10f and powf, SSE2"},
    {log10_old_avx2, exp10_pow_avx2, Kind::replica, Isa::avx2, "glibc 2.31-2.40 log10f and powf, AVX2"},
    {log10_cr_sse2, exp10_pow_sse2, Kind::correctly_rounded, Isa::sse2,
     "correctly rounded log10f (glibc 2.41 on) and powf, SSE2"},
    {log10_cr_avx2, exp10_pow_avx2, Kind::correctly_rounded, Isa::avx2,
     "correctly rounded log10f (glibc 2.41 on) and powf, AVX2"},
};

const Functions* find(Kind kind, Isa isa) {
    for (const Functions& v : kVariants) {
        if (v.kind == kind && v.isa == isa) return &v;
    }
    return nullptr;
}

}  // namespace

// The choice runs while the library loads, perhaps before libgcc's own
// constructor has read the processor's features: read them first.
bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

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

bool agrees_in_mode(const Functions& v, unsigned mode_bits) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr((saved & ~0x8040u) | mode_bits);
    const bool ok = agrees(v.log10, system_log10, true) && agrees(v.exp10, system_exp10, false);
    _mm_setcsr(saved);
    return ok;
}

const bool g_selected = (select(libc_version()), true);

}  // namespace

void install(const Functions& f) { g_table = f; }

const Functions& functions() { return g_table; }

bool confirmed(const Functions& f) {
    if (f.isa == Isa::avx2 && !has_avx2()) return false;
    return agrees_in_mode(f, 0) && agrees_in_mode(f, 0x8040u);  // default; flush-to-zero + denormals-are-zero
}

const char* libc_version() { return gnu_get_libc_version(); }

const char* select(const char* version) {
    (void)g_selected;
    // the releases whose sources of these functions were compared (README)
    const Kind kind = glibc_release_variant(version);
    const Isa isa = has_avx2() ? Isa::avx2 : Isa::sse2;
    const Functions* variant = kind == Kind::system ? nullptr : find(kind, isa);
    install(variant != nullptr && confirmed(*variant) ? *variant : kSystemFunctions);
    return g_table.name;
}

}  // namespace dravel_vmath
