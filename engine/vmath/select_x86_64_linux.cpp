// The choice of variant on x86-64 Linux: by glibc's version, confirmed by the
// system's own functions, and by what the processor has.
#include <gnu/libc-version.h>
#include <xmmintrin.h>

#include "glibc_release.h"
#include "kernels.h"
#include "load_check.h"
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
bool has_neon() { return false; }

bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

namespace {

bool agrees_in_mode(const Functions& v, unsigned mode_bits) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr((saved & ~0x8040u) | mode_bits);
    const bool ok = agrees_with_system(v);
    _mm_setcsr(saved);
    return ok;
}

const bool g_selected = (select(libc_version()), true);

}  // namespace

void install(const Functions& f) { g_table = f; }

const Functions& functions() { return g_table; }

bool target_proven() { return true; }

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
