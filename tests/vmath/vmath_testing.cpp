#include "vmath_testing.h"

#include <cmath>
#include <iterator>

#include "vmath/algorithms.h"
#include "vmath/scalar.h"
#include "vmath/table.h"
#include "vmath/variants.h"

namespace dravel_vmath {
namespace testing {

namespace {

// The family the engine's select() picks from (engine/CMakeLists.txt names it).
std::vector<Functions> make_family() {
#if defined(DRAVEL_VMATH_VIA_DOUBLE)
    return {std::begin(kViaDoubleVariants), std::end(kViaDoubleVariants)};
#elif defined(DRAVEL_VMATH_X86_64_LINUX) || defined(DRAVEL_VMATH_ARM_LINUX)
    std::vector<Functions> all{kSystemFunctions};
    all.insert(all.end(), std::begin(kGlibcVariants), std::end(kGlibcVariants));
    return all;
#else
    return {kSystemFunctions};
#endif
}

#if defined(__aarch64__)
struct OtherPolicy : Unfused {};
#else
struct OtherPolicy : FusedTiesAway {};
#endif
constexpr double kLog2Of10OtherPolicy = powf_log2_of_10<OtherPolicy>();

// The scalar functions' special cases first (scalar.cpp), as every variant has them.
float log10_other(float x) {
    const std::uint32_t hx = bits_of(x);
    if (hx < 0x00800000u || hx >= kInfinityBits) return log10_fdlibm(x);
    return log10_fdlibm_core<ScalarLanes, OtherPolicy>(hx, 0);
}
float exp10_other(float x) {
    int beyond;
    const float y = exp10_core<ScalarLanes, OtherPolicy>(x, kLog2Of10OtherPolicy, beyond);
    return std::isfinite(x) && !beyond ? y : exp10_pow(x);
}

}  // namespace

const std::vector<Functions>& family() {
    static const std::vector<Functions> all = make_family();
    return all;
}

std::vector<InMode> family_in_both_modes() {
    std::vector<InMode> all;
    for (const Functions& v : family()) {
        all.push_back({v, false});
        all.push_back({v, true});
    }
    return all;
}

std::string param_name(const InMode& p) {
    return std::string(name_of(p.v.kind)) + "_" + name_of(p.v.isa) + (p.flushed ? "_flush_to_zero" : "_default");
}

const Functions* variant(Kind kind, Isa isa) {
    if (!usable(isa)) return nullptr;
    for (const Functions& v : family()) {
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

void log10_fdlibm_other_policy(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = log10_other(x[i]);
}
void exp10_pow_other_policy(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = exp10_other(x[i]);
}

}  // namespace testing
}  // namespace dravel_vmath
