// The Windows build's own mathematics (vmath/select_via_double.cpp): the variant
// chosen at load, what the load check refuses, and the engine bit for bit the
// formulas with each variant forced, in both floating-point modes. What the
// variants compute, input by input, is checked by verify_math.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dravel.h"
#include "fp_control.h"
#include "fp_mode.h"
#include "reference.h"
#include "run_engine.h"
#include "signals.h"
#include "vmath/kernels.h"
#include "vmath/via_double.h"
#include "vmath/vmath.h"
#include "vmath_testing.h"

namespace {

using dravel_vmath::Functions;
using dravel_vmath::Isa;
using dravel_vmath::Kind;

struct RestoreChoice {
    ~RestoreChoice() { dravel_vmath::select(dravel_vmath::libc_version()); }
};

using Mode = fp_control::ScopedFlush;
using fp_control::kFlushed;

// The processor's AVX2 as libgcc reads it (with the system's saving of YMM),
// apart from the plug-in's own reading.
bool processor_has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

TEST(ViaDouble, ChoosesOurOwnFunctionsAtTheWidestInstructionSet) {
    const Functions& f = dravel_vmath::functions();
    EXPECT_EQ(f.kind, Kind::via_double) << f.name;
    const bool avx2 = processor_has_avx2();
    EXPECT_EQ(f.isa, avx2 ? Isa::avx2 : Isa::sse2) << f.name;
    EXPECT_NE(std::string(f.name).find(avx2 ? "AVX2" : "SSE2"), std::string::npos) << f.name;
    EXPECT_EQ(dravel_vmath::libc_version(), nullptr);
}

// ---------------------------------------------------------------------------
// The load check, on the variants themselves and on tables each wrong in one way.

void log10_scalar(const float* x, float* y, int n) { dravel_vmath::log10_via_double_scalar(x, y, n); }
void exp10_scalar(const float* x, float* y, int n) { dravel_vmath::exp10_via_double_scalar(x, y, n); }

void log10_one_ulp_up(const float* x, float* y, int n) {
    log10_scalar(x, y, n);
    for (int i = 0; i < n; ++i) {
        std::uint32_t u;
        std::memcpy(&u, &y[i], sizeof u);
        if ((u & 0x7f800000u) != 0x7f800000u) ++u;  // finite ones only: inf and NaN stay
        std::memcpy(&y[i], &u, sizeof u);
    }
}
// Reads denormal inputs as they are even when the mode says to read them as zero.
void log10_keeps_denormals(const float* x, float* y, int n) {
    Mode mode(0);
    log10_scalar(x, y, n);
}
// Flushes tiny results even where the mode keeps them.
void exp10_always_flushes(const float* x, float* y, int n) {
    Mode mode(kFlushed);
    exp10_scalar(x, y, n);
}

struct Table {
    const char* name;
    Functions f;
    bool confirmed;
};
void PrintTo(const Table& t, std::ostream* os) { *os << t.name; }

class LoadCheck : public ::testing::TestWithParam<Table> {};

TEST_P(LoadCheck, ConfirmsExactlyOurFunctions) {
    const Table& t = GetParam();
    if (t.f.isa == Isa::avx2 && !processor_has_avx2()) GTEST_SKIP() << "no AVX2 here";
    EXPECT_EQ(dravel_vmath::confirmed(t.f), t.confirmed);
}

// Every variant of the list, and the scalar one wrong in one way at a time.
std::vector<Table> tables() {
    std::vector<Table> all;
    for (const Functions& v : dravel_vmath::testing::family()) all.push_back({v.name, v, true});
    const Functions wrong[] = {
        {log10_one_ulp_up, exp10_scalar, Kind::via_double, Isa::scalar, "log10 one ulp up"},
        // fdlibm's log10f: about one ordinary input in twenty rounds otherwise
        {dravel_vmath::log10_fdlibm_scalar, exp10_scalar, Kind::via_double, Isa::scalar, "fdlibm log10f"},
        // the correctly rounded log10f: differs from the float of the double only
        // on the midpoint table's inputs
        {dravel_vmath::log10_cr_scalar, exp10_scalar, Kind::via_double, Isa::scalar, "correctly rounded log10f"},
        // glibc's powf(10, x)
        {log10_scalar, dravel_vmath::exp10_pow_scalar, Kind::via_double, Isa::scalar, "powf"},
        // differs only in the processing mode: the check must run in it
        {log10_keeps_denormals, exp10_scalar, Kind::via_double, Isa::scalar, "denormals read"},
        // differs only in the default mode: the check must run in it too
        {log10_scalar, exp10_always_flushes, Kind::via_double, Isa::scalar, "tiny results flushed"},
    };
    for (const Functions& f : wrong) all.push_back({f.name, f, false});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Tables, LoadCheck, ::testing::ValuesIn(tables()),
                         [](const ::testing::TestParamInfo<Table>& info) {
                             std::string s;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 if (*c != ',') s += (*c == ' ' || *c == '^') ? '_' : *c;
                             }
                             return s;
                         });

// ---------------------------------------------------------------------------
// The engine with each variant forced: bit for bit the formulas one sample at a
// time with the scalar functions (reference.h), in both modes.

long first_difference(const testsig::Stereo& a, const testsig::Stereo& b) {
    for (int i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) != 0 ||
            std::memcmp(&a.right[i], &b.right[i], sizeof(float)) != 0) {
            return i;
        }
    }
    return -1;
}

using dravel_vmath::testing::InMode;

class ForcedVariant : public ::testing::TestWithParam<InMode> {};

TEST_P(ForcedVariant, EngineGivesTheFormulasBits) {
    const InMode& p = GetParam();
    if (!dravel_vmath::testing::available(p.v.kind, p.v.isa)) GTEST_SKIP() << p.v.name << ": not on this processor";
    RestoreChoice restore;
    std::fenv_t saved;
    std::fegetenv(&saved);
    std::fesetenv(FE_DFL_ENV);
    if (p.flushed) set_fast_math();
    testsig::Stereo in = testsig::music(48000, 48000, 11);
    for (int i = 20000; i < 20050; ++i) in.left[i] = 1e-41f, in.right[i] = -0.0f;  // denormals and zeros
    ASSERT_TRUE(dravel_vmath::testing::force(p.v.kind, p.v.isa));
    dravel e;
    e.init(48000);
    e.att = 2, e.rel = 90, e.ratio = 8, e.thresh = -30;
    const testsig::Stereo got = run_in_blocks(e, in, {64, 1, 1000, 61});
    Reference ref(48000);
    testsig::Stereo want = in;
    for (int i = 0; i < in.size(); ++i) ref.step(2, 90, 8, -30, in.left[i], in.right[i], want.left[i], want.right[i]);
    std::fesetenv(&saved);
    EXPECT_EQ(first_difference(got, want), -1);
}

INSTANTIATE_TEST_SUITE_P(Variants, ForcedVariant, ::testing::ValuesIn(dravel_vmath::testing::family_in_both_modes()),
                         [](const ::testing::TestParamInfo<InMode>& info) {
                             return dravel_vmath::testing::param_name(info.param);
                         });

}  // namespace
