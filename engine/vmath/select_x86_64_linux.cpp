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
#include "vmath.h"

namespace dravel_vmath {

namespace {

Functions g_table = {log10_system_array, exp10_system_array, "system log10f and powf"};

using Array = void (*)(const float*, float*, int);

struct Variant {
    Kind kind;
    Isa isa;
    Array log10, exp10;
    const char* name;
};

const Variant kVariants[] = {
    {Kind::system, Isa::scalar, log10_system_array, exp10_system_array, "system log10f and powf"},
    {Kind::replica, Isa::scalar, log10_old_array, exp10_pow_array, "glibc 2.31-2.40 log10f and powf, scalar"},
    {Kind::replica, Isa::sse2, log10_old_sse2, exp10_pow_sse2, "glibc 2.31-2.40 log10f and powf, SSE2"},
    {Kind::replica, Isa::avx2, log10_old_avx2, exp10_pow_avx2, "glibc 2.31-2.40 log10f and powf, AVX2"},
    {Kind::correctly_rounded, Isa::scalar, log10_cr_array, exp10_pow_array,
     "correctly rounded log10f (glibc 2.41 on) and powf, scalar"},
    {Kind::correctly_rounded, Isa::sse2, log10_cr_sse2, exp10_pow_sse2,
     "correctly rounded log10f (glibc 2.41 on) and powf, SSE2"},
    {Kind::correctly_rounded, Isa::avx2, log10_cr_avx2, exp10_pow_avx2,
     "correctly rounded log10f (glibc 2.41 on) and powf, AVX2"},
};

const Variant* find(Kind kind, Isa isa) {
    for (const Variant& v : kVariants) {
        if (v.kind == kind && v.isa == isa) return &v;
    }
    return nullptr;
}

// The choice runs while the library loads, perhaps before libgcc's own
// constructor has read the processor's features: read them first.
bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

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

bool agrees(Array ours, float (*theirs)(float), bool for_log) {
    float x[kCount], want[kCount], got[kCount];
    inputs(x, for_log);
    for (int i = 0; i < kCount; ++i) want[i] = theirs(x[i]);
    ours(x, got, kCount);
    return equal_bits(want, got, kCount);
}

float system_log10(float x) { return log10_system_array(&x, &x, 1), x; }
float system_exp10(float x) { return exp10_system_array(&x, &x, 1), x; }

bool agrees_in_mode(const Variant& v, unsigned mode_bits) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr((saved & ~0x8040u) | mode_bits);
    const bool ok = agrees(v.log10, system_log10, true) && agrees(v.exp10, system_exp10, false);
    _mm_setcsr(saved);
    return ok;
}

void install(const Variant& v) { g_table = {v.log10, v.exp10, v.name}; }

const bool g_selected = (select(libc_version()), true);

}  // namespace

const Functions& functions() { return g_table; }

bool available(Kind kind, Isa isa) { return find(kind, isa) != nullptr && (isa != Isa::avx2 || has_avx2()); }

bool force(Kind kind, Isa isa) {
    if (!available(kind, isa)) return false;
    install(*find(kind, isa));
    return true;
}

bool confirmed(Kind kind, Isa isa) {
    if (!available(kind, isa)) return false;
    const Variant& v = *find(kind, isa);
    return agrees_in_mode(v, 0) && agrees_in_mode(v, 0x8040u);  // default; flush-to-zero + denormals-are-zero
}

const char* libc_version() { return gnu_get_libc_version(); }

const char* select(const char* version) {
    (void)g_selected;
    // the releases whose sources of these functions were compared (README)
    const Kind kind = glibc_release_variant(version);
    const Isa isa = has_avx2() ? Isa::avx2 : Isa::sse2;
    if (kind != Kind::system && confirmed(kind, isa)) {
        install(*find(kind, isa));
    } else {
        install(*find(Kind::system, Isa::scalar));
    }
    return g_table.name;
}

}  // namespace dravel_vmath
