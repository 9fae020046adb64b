#include "vmath_testing.h"

#include "vmath/scalar.h"
#include "vmath/table.h"
#include "vmath/kernels.h"
#if defined(DRAVEL_VMATH_WINDOWS)
#include "vmath/via_double.h"
#endif

namespace dravel_vmath {
namespace testing {

void log10_old_array(const float* x, float* y, int n) { log10_old_scalar(x, y, n); }
void exp10_pow_array(const float* x, float* y, int n) { exp10_pow_scalar(x, y, n); }
void log10_cr_array(const float* x, float* y, int n) { log10_cr_scalar(x, y, n); }

namespace {

// The scalar variants are portable, but forced only where the fast ones exist,
// the targets whose libc they are proven against (engine/vmath/select_*.cpp).
// Windows has our own functions only.
const Functions kVariants[] = {
#if defined(DRAVEL_VMATH_WINDOWS)
    {log10_via_double_scalar, exp10_via_double_scalar, Kind::via_double, Isa::scalar,
     "log10 and 10^x correctly rounded in double, then to float, scalar"},
    {log10_via_double_sse2, exp10_via_double_sse2, Kind::via_double, Isa::sse2,
     "log10 and 10^x correctly rounded in double, then to float, SSE2"},
    {log10_via_double_avx2, exp10_via_double_avx2, Kind::via_double, Isa::avx2,
     "log10 and 10^x correctly rounded in double, then to float, AVX2"},
#else
    kSystemFunctions,
#endif
#if defined(DRAVEL_VMATH_X86_64_LINUX) || defined(DRAVEL_VMATH_ARM_LINUX)
    {log10_old_array, exp10_pow_array, Kind::replica, Isa::scalar, "glibc 2.31-2.40 log10f and powf, scalar"},
    {log10_cr_array, exp10_pow_array, Kind::correctly_rounded, Isa::scalar,
     "correctly rounded log10f (glibc 2.41 on) and powf, scalar"},
#endif
#if defined(DRAVEL_VMATH_ARM_LINUX)
    {log10_old_neon, exp10_pow_neon, Kind::replica, Isa::neon, "glibc 2.31-2.40 log10f and powf, NEON"},
    {log10_cr_neon, exp10_pow_neon, Kind::correctly_rounded, Isa::neon,
     "correctly rounded log10f (glibc 2.41 on) and powf, NEON"},
#endif
#if defined(DRAVEL_VMATH_X86_64_LINUX)
    {log10_old_sse2, exp10_pow_sse2, Kind::replica, Isa::sse2, "glibc 2.31-2.40 log10f and powf, SSE2"},
    {log10_old_avx2, exp10_pow_avx2, Kind::replica, Isa::avx2, "glibc 2.31-2.40 log10f and powf, AVX2"},
    {log10_cr_sse2, exp10_pow_sse2, Kind::correctly_rounded, Isa::sse2,
     "correctly rounded log10f (glibc 2.41 on) and powf, SSE2"},
    {log10_cr_avx2, exp10_pow_avx2, Kind::correctly_rounded, Isa::avx2,
     "correctly rounded log10f (glibc 2.41 on) and powf, AVX2"},
#endif
};

}  // namespace

const Functions* variant(Kind kind, Isa isa) {
    if (isa == Isa::avx2 && !has_avx2()) return nullptr;
    if (isa == Isa::neon && !has_neon()) return nullptr;
    for (const Functions& v : kVariants) {
        if (v.kind == kind && v.isa == isa) return &v;
    }
    return nullptr;
}

bool force(Kind kind, Isa isa) {
    const Functions* v = variant(kind, isa);
    if (v == nullptr) return false;
    install(*v);
    return true;
}

bool target_proven() { return dravel_vmath::target_proven(); }

bool confirmed(Kind kind, Isa isa) {
    const Functions* v = variant(kind, isa);
    return v != nullptr && dravel_vmath::confirmed(*v);
}

}  // namespace testing
}  // namespace dravel_vmath
