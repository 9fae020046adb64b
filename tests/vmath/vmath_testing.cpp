#include "vmath_testing.h"

#include "vmath/scalar.h"
#include "vmath/table.h"
#if defined(DRAVEL_VMATH_X86_64_LINUX)
#include "vmath/kernels.h"
#endif

namespace dravel_vmath {
namespace testing {

void log10_old_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = log10_old(x[i]);
}
void exp10_pow_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = exp10_pow(x[i]);
}
void log10_cr_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = log10_cr(x[i]);
}

namespace {

// The scalar variants are portable, but forced only where the fast ones exist,
// the targets whose libc they are proven against (engine/vmath/select_*.cpp).
const Functions kVariants[] = {
    kSystemFunctions,
#if defined(DRAVEL_VMATH_X86_64_LINUX)
    {log10_old_array, exp10_pow_array, Kind::replica, Isa::scalar, "glibc 2.31-2.40 log10f and powf, scalar"},
    {log10_old_sse2, exp10_pow_sse2, Kind::replica, Isa::sse2, "glibc 2.31-2.40 log10f and powf, SSE2"},
    {log10_old_avx2, exp10_pow_avx2, Kind::replica, Isa::avx2, "glibc 2.31-2.40 log10f and powf, AVX2"},
    {log10_cr_array, exp10_pow_array, Kind::correctly_rounded, Isa::scalar,
     "correctly rounded log10f (glibc 2.41 on) and powf, scalar"},
    {log10_cr_sse2, exp10_pow_sse2, Kind::correctly_rounded, Isa::sse2,
     "correctly rounded log10f (glibc 2.41 on) and powf, SSE2"},
    {log10_cr_avx2, exp10_pow_avx2, Kind::correctly_rounded, Isa::avx2,
     "correctly rounded log10f (glibc 2.41 on) and powf, AVX2"},
#endif
};

}  // namespace

const Functions* variant(Kind kind, Isa isa) {
    if (isa == Isa::avx2 && !has_avx2()) return nullptr;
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

bool confirmed(Kind kind, Isa isa) {
    const Functions* v = variant(kind, isa);
    return v != nullptr && dravel_vmath::confirmed(*v);
}

}  // namespace testing
}  // namespace dravel_vmath
