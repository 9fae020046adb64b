// The choice of variant on ARM Linux (armhf and arm64): by glibc's version,
// confirmed by the system's own functions. The variants are NEON ones where
// AT_HWCAP has it (on armhf the integer steps only: ARMv7 has no double lanes
// for the three algorithms) and the scalar functions themselves, inlined into
// their loops, which cost fewer instructions a call than glibc's
// (its log10f calls logf through the error wrapper; powf takes the general path
// with checks for every base). Debian's armhf libm is built for VFPv3-D16, which
// has no fused multiply-add, so the unfused algorithms give its bits; arm64's
// fuses, and the scalar functions fuse there as it does (algorithms.h).
#include <gnu/libc-version.h>
#include <sys/auxv.h>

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

bool has_avx2() { return false; }

// Advanced SIMD is in every arm64 processor Debian runs on; AT_HWCAP is asked all the same.
bool has_neon() {
#if defined(__aarch64__)
    return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#else
    return (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0;
#endif
}

// Processing runs flushed; the default mode is checked too, for a host that
// runs the engine without setting it.
bool confirmed(const Functions& f) {
    if (!usable(f.isa)) return false;
    return agrees_in_mode(f, fp_control::kFlushed) && agrees_in_mode(f, 0);
}

const char* libc_version() { return gnu_get_libc_version(); }

// Every kind of the releases' table has been checked on every float against
// this target's Debian glibc (bench/RESULTS.md): fdlibm's log10f, scalar and
// NEON, against 2.36's, the correctly rounded one against 2.41's.
const char* select(const char* version) {
    (void)g_selected;
    // the releases whose sources of these functions were compared (glibc_release.cpp);
    // armhf builds them from the same generic C as x86-64, without fusion
    const Kind kind = glibc_release_variant(version);
    const Functions* variant = kind == Kind::system ? nullptr : first_usable(kGlibcVariants, kind);
    install(variant != nullptr && confirmed(*variant) ? *variant : kSystemFunctions);
    return g_functions.name;
}

}  // namespace dravel_vmath
