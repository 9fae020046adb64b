// Every variant of the array mathematics, in one list per family: the choice
// at load (select_*.cpp), the tests, verify_math and the benchmark all go
// through these. A family is what one choice picks from; within a kind, best
// first (the choice takes the first one the processor can run). A new target's
// family goes here beside the others.
#pragma once

#include "kernels.h"
#include "scalar.h"
#include "via_double.h"
#include "vmath.h"

namespace dravel_vmath {

// glibc's log10f and powf(10, x), by the glibc release (glibc_release.cpp):
// SSE2 and AVX2 on x86-64 Linux (kernels.h), NEON on ARM Linux where AT_HWCAP
// has it, and the scalar forms everywhere.
#if defined(__linux__) && defined(__x86_64__)
inline constexpr Functions kGlibcVariants[] = {
    {log10_fdlibm_avx2, exp10_pow_avx2, Kind::fdlibm, Isa::avx2, "fdlibm log10f and powf, AVX2"},
    {log10_fdlibm_sse2, exp10_pow_sse2, Kind::fdlibm, Isa::sse2, "fdlibm log10f and powf, SSE2"},
    {log10_fdlibm_scalar, exp10_pow_scalar, Kind::fdlibm, Isa::scalar, "fdlibm log10f and powf, scalar"},
    {log10_cr_avx2, exp10_pow_avx2, Kind::correctly_rounded, Isa::avx2, "correctly rounded log10f and powf, AVX2"},
    {log10_cr_sse2, exp10_pow_sse2, Kind::correctly_rounded, Isa::sse2, "correctly rounded log10f and powf, SSE2"},
    {log10_cr_scalar, exp10_pow_scalar, Kind::correctly_rounded, Isa::scalar,
     "correctly rounded log10f and powf, scalar"},
};
#elif defined(__linux__) && (defined(__aarch64__) || defined(__arm__))
inline constexpr Functions kGlibcVariants[] = {
    {log10_fdlibm_neon, exp10_pow_neon, Kind::fdlibm, Isa::neon, "fdlibm log10f and powf, NEON"},
    {log10_fdlibm_scalar, exp10_pow_scalar, Kind::fdlibm, Isa::scalar, "fdlibm log10f and powf, scalar"},
    {log10_cr_neon, exp10_pow_neon, Kind::correctly_rounded, Isa::neon, "correctly rounded log10f and powf, NEON"},
    {log10_cr_scalar, exp10_pow_scalar, Kind::correctly_rounded, Isa::scalar,
     "correctly rounded log10f and powf, scalar"},
};
#endif

// Our own functions via double (via_double.h), whatever the C runtime: the
// Windows builds', and the Linux build's reference of them. SSE2 and AVX2 on
// x86 (32- and 64-bit), the scalar form everywhere; it is the one the others
// are held to.
#if defined(__x86_64__) || defined(__i386__)
inline constexpr Functions kViaDoubleVariants[] = {
    {log10_via_double_avx2, exp10_via_double_avx2, Kind::via_double, Isa::avx2, "log10 and 10^x via double, AVX2"},
    {log10_via_double_sse2, exp10_via_double_sse2, Kind::via_double, Isa::sse2, "log10 and 10^x via double, SSE2"},
    {log10_via_double_scalar, exp10_via_double_scalar, Kind::via_double, Isa::scalar,
     "log10 and 10^x via double, scalar"},
};
#else
inline constexpr Functions kViaDoubleVariants[] = {
    {log10_via_double_scalar, exp10_via_double_scalar, Kind::via_double, Isa::scalar,
     "log10 and 10^x via double, scalar"},
};
#endif

}  // namespace dravel_vmath
