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

#include <cstdint>

#include "glibc_release.h"
#include "kernels.h"
#include "load_check.h"
#include "scalar.h"
#include "table.h"
#include "vmath.h"

namespace dravel_vmath {

namespace {

Functions g_table = kSystemFunctions;

// Best first: arm64's NEON variants (Advanced SIMD is in every arm64 processor
// Debian runs on; AT_HWCAP is asked all the same), then the scalar ones.
const Functions kVariants[] = {
#if defined(__aarch64__)
    {log10_old_neon, exp10_pow_neon, Kind::replica, Isa::neon, "glibc 2.31-2.40 log10f and powf, NEON"},
    {log10_cr_neon, exp10_pow_neon, Kind::correctly_rounded, Isa::neon,
     "correctly rounded log10f (glibc 2.41 on) and powf, NEON"},
#else
    // armhf, where AT_HWCAP has NEON: integer steps in NEON, arithmetic in VFP
    {log10_old_neon, exp10_pow_neon, Kind::replica, Isa::neon, "glibc 2.31-2.40 log10f and powf, NEON"},
    {log10_cr_neon, exp10_pow_neon, Kind::correctly_rounded, Isa::neon,
     "correctly rounded log10f (glibc 2.41 on) and powf, NEON"},
#endif
    {log10_old_scalar, exp10_pow_scalar, Kind::replica, Isa::scalar, "glibc 2.31-2.40 log10f and powf, scalar"},
    {log10_cr_scalar, exp10_pow_scalar, Kind::correctly_rounded, Isa::scalar,
     "correctly rounded log10f (glibc 2.41 on) and powf, scalar"},
};

const Functions* find(Kind kind) {
    for (const Functions& v : kVariants) {
        if (v.kind == kind && (v.isa != Isa::neon || has_neon())) return &v;
    }
    return nullptr;
}

// The kinds whose variants have been checked on every float against this
// target's Debian glibc (bench/RESULTS.md); for the others the system's
// functions stay. Both: the replica, scalar and NEON, against 2.36's, and the
// correctly rounded log10f, scalar and NEON, against 2.41's.
constexpr bool proven(Kind kind) { return kind != Kind::system; }

// The flush-to-zero bit of FPSCR (FPCR on arm64), the one mode bit that
// changes these results (host/fp_mode_arm.cpp sets it for processing).
constexpr std::uint32_t kFlushToZero = 1u << 24;

#if defined(__aarch64__)
std::uint32_t read_fpscr() {
    std::uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return static_cast<std::uint32_t>(fpcr);  // the upper half is reserved
}
void write_fpscr(std::uint32_t mode) {
    const std::uint64_t fpcr = mode;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
}
#else
std::uint32_t read_fpscr() {
    std::uint32_t fpscr;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
    return fpscr;
}
void write_fpscr(std::uint32_t fpscr) { __asm__ __volatile__("vmsr fpscr, %0" : : "r"(fpscr)); }
#endif

bool agrees_in_mode(const Functions& v, std::uint32_t mode_bits) {
    const std::uint32_t saved = read_fpscr();
    write_fpscr((saved & ~kFlushToZero) | mode_bits);
    const bool ok = agrees_with_system(v);
    write_fpscr(saved);
    return ok;
}

const bool g_selected = (select(libc_version()), true);

}  // namespace

void install(const Functions& f) { g_table = f; }

const Functions& functions() { return g_table; }

bool target_proven() { return proven(glibc_release_variant(libc_version())); }

bool has_avx2() { return false; }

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
    if (f.isa == Isa::neon && !has_neon()) return false;
    return agrees_in_mode(f, kFlushToZero) && agrees_in_mode(f, 0);
}

const char* libc_version() { return gnu_get_libc_version(); }

const char* select(const char* version) {
    (void)g_selected;
    // the releases whose sources of these functions were compared (README);
    // armhf builds them from the same generic C as x86-64, without fusion
    const Kind release = glibc_release_variant(version);
    const Kind kind = proven(release) ? release : Kind::system;
    const Functions* variant = kind == Kind::system ? nullptr : find(kind);
    install(variant != nullptr && confirmed(*variant) ? *variant : kSystemFunctions);
    return g_table.name;
}

}  // namespace dravel_vmath
