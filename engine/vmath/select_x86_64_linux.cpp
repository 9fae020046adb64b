// The choice of variant on x86-64 Linux: by glibc's version, confirmed by the
// system's own functions, and by what the processor has.
#include <gnu/libc-version.h>

#include "fp_control.h"
#include "glibc_release.h"
#include "load_check.h"
#include "table.h"
#include "variants.h"
#include "vmath.h"

namespace dravel_vmath {

Functions g_functions = kSystemFunctions;

namespace {

bool agrees_in_mode(const Functions& v, fp_control::Word mode_bits) {
    const fp_control::ScopedFlush mode(mode_bits);
    return agrees_with_system(v);
}

const bool g_selected = (select(libc_version()), true);

}  // namespace

// The choice runs while the library loads, perhaps before libgcc's own
// constructor has read the processor's features: read them first.
bool has_neon() { return false; }

bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool confirmed(const Functions& f) {
    if (!usable(f.isa)) return false;
    return agrees_in_mode(f, 0) && agrees_in_mode(f, fp_control::kFlushed);
}

const char* libc_version() { return gnu_get_libc_version(); }

const char* select(const char* version) {
    (void)g_selected;
    // the releases whose sources of these functions were compared (glibc_release.cpp)
    const Kind kind = glibc_release_variant(version);
    const Functions* variant = kind == Kind::system ? nullptr : first_usable(kGlibcVariants, kind);
    install(variant != nullptr && confirmed(*variant) ? *variant : kSystemFunctions);
    return g_functions.name;
}

}  // namespace dravel_vmath
