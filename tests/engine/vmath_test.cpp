// The choice of the engine's array mathematics: what is chosen for which libc,
// and the engine bit for bit the same with every variant forced. What the
// variants compute, input by input, is checked by verify_math.
#include <gtest/gtest.h>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "dravel.h"
#include "fp_mode.h"
#include "reference.h"
#include "run_engine.h"
#include "signals.h"
#include "vmath/glibc_release.h"
#include "vmath/kernels.h"
#include "vmath/table.h"
#include "vmath/via_double.h"
#include "vmath/vmath.h"
#include "vmath_testing.h"

namespace {

using dravel_vmath::Isa;
using dravel_vmath::Kind;

// Puts back the choice made at load.
struct RestoreChoice {
    ~RestoreChoice() { dravel_vmath::select(dravel_vmath::libc_version()); }
};

std::string version() { return dravel_vmath::libc_version() ? dravel_vmath::libc_version() : ""; }

// The variant this libc's release calls for.
Kind release_kind() { return dravel_vmath::glibc_release_variant(dravel_vmath::libc_version()); }

// The fastest form of a kind this build and processor can take: AVX2 where the
// processor has it, else SSE2, else NEON (arm64; armhf with NEON), else the
// scalar one; on targets without fast variants, none.
Isa vector_isa(Kind kind) {
    for (Isa isa : {Isa::avx2, Isa::sse2, Isa::neon}) {
        if (dravel_vmath::testing::available(kind, isa)) return isa;
    }
    return Isa::scalar;
}

TEST(VectorMath, SaysWhatItChoseForThisLibc) {
    const dravel_vmath::Functions& chosen = dravel_vmath::functions();
    std::cout << "vector math: " << chosen.name << " (libc " << (version().empty() ? "not glibc" : version()) << ")\n";
    RecordProperty("vector_math", chosen.name);
    const Kind release = release_kind();
    const bool fast = dravel_vmath::testing::available(Kind::fdlibm, Isa::scalar);
    if (fast && release != Kind::system) {
        EXPECT_EQ(chosen.kind, release);
        EXPECT_EQ(chosen.isa, vector_isa(release));
    } else {
        EXPECT_EQ(chosen.kind, Kind::system);
    }
}

TEST(VectorMath, AnUnknownOrMissingGlibcGetsTheSystemFunctions) {
    RestoreChoice restore;
    for (const char* v : {"2.30", "2.44", "2.99", "3.0", "2.39.9000", "2.36-9", "", "musl"}) {
        dravel_vmath::select(v);
        EXPECT_EQ(dravel_vmath::functions().kind, Kind::system) << v;
    }
    dravel_vmath::select(nullptr);
    EXPECT_EQ(dravel_vmath::functions().kind, Kind::system);
}

// The load check's inputs tell the two log10f apart: on a compared release
// exactly one of them agrees with the system, a version string that names a
// release of the other one is overruled by the check, and one of the same era
// gets the fast variant.
TEST(VectorMath, TheLoadCheckRejectsTheOtherLog10f) {
    if (release_kind() == Kind::system) GTEST_SKIP() << "glibc " << version() << ": not a compared release";
    RestoreChoice restore;
    const bool old = release_kind() == Kind::fdlibm;
    EXPECT_EQ(dravel_vmath::testing::confirmed(Kind::fdlibm, Isa::scalar), old);
    EXPECT_EQ(dravel_vmath::testing::confirmed(Kind::correctly_rounded, Isa::scalar), !old);
    for (const char* release : {"2.31", "2.36", "2.40", "2.41", "2.42", "2.43"}) {
        const bool same_era = (dravel_vmath::glibc_release_variant(release) == Kind::fdlibm) == old;
        dravel_vmath::select(release);
        EXPECT_EQ(dravel_vmath::functions().kind == Kind::system, !same_era)
            << release << ": " << dravel_vmath::functions().name;
    }
}

// The load check tells each variant from its neighbours: the variant with one
// of its functions swapped for another kind's, or its log10f for the other
// multiply-add policy's (a build whose lanes follow the wrong libm:
// algorithms.h), is refused where the variant itself is confirmed. (powf under
// the other policy gives the same bits on every float: tests/vmath/scan_policies.cpp.)
using Array = void (*)(const float*, float*, int);
struct Swap {
    const char* name;
    Array log10, exp10;  // nullptr: the variant's own
};
const Swap kSwaps[] = {
    {"fdlibm log10f", dravel_vmath::log10_fdlibm_scalar, nullptr},
    {"correctly rounded log10f", dravel_vmath::log10_cr_scalar, nullptr},
    {"fdlibm log10f, other policy", dravel_vmath::testing::log10_fdlibm_other_policy, nullptr},
    {"log10 via double", dravel_vmath::log10_via_double_scalar, nullptr},
    {"10^x via double", nullptr, dravel_vmath::exp10_via_double_scalar},
};

class LoadCheckNeighbours : public ::testing::TestWithParam<dravel_vmath::Functions> {};

TEST_P(LoadCheckNeighbours, AreRefused) {
    const dravel_vmath::Functions& v = GetParam();
    if (v.kind != release_kind()) GTEST_SKIP() << v.name << ": not this libc's";
    if (!dravel_vmath::usable(v.isa)) GTEST_SKIP() << v.name << ": not on this processor";
    ASSERT_TRUE(dravel_vmath::confirmed(v)) << v.name;
    const Array own_log10 = v.kind == Kind::fdlibm ? dravel_vmath::log10_fdlibm_scalar : dravel_vmath::log10_cr_scalar;
    for (const Swap& s : kSwaps) {
        if (s.log10 == own_log10) continue;  // the same function as the variant's, one float at a time
        dravel_vmath::Functions wrong = v;
        if (s.log10 != nullptr) wrong.log10 = s.log10;
        if (s.exp10 != nullptr) wrong.exp10 = s.exp10;
        EXPECT_FALSE(dravel_vmath::confirmed(wrong)) << v.name << " with " << s.name;
    }
}

std::vector<dravel_vmath::Functions> glibc_kinds() {
    std::vector<dravel_vmath::Functions> all;
    for (const dravel_vmath::Functions& v : dravel_vmath::testing::family()) {
        if (v.kind == Kind::fdlibm || v.kind == Kind::correctly_rounded) all.push_back(v);
    }
    return all;
}
INSTANTIATE_TEST_SUITE_P(Variants, LoadCheckNeighbours, ::testing::ValuesIn(glibc_kinds()),
                         [](const ::testing::TestParamInfo<dravel_vmath::Functions>& info) {
                             return std::string(dravel_vmath::name_of(info.param.kind)) + "_" +
                                    dravel_vmath::name_of(info.param.isa);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LoadCheckNeighbours);

// ---------------------------------------------------------------------------
// The engine with each variant forced, in both floating-point modes: the same
// bits as the formulas with the system's functions where the variant is this
// libc's; otherwise the same bits as with the variant's scalar form. In GCC's
// x86 builds the variant's instruction set also picks the engine's own code
// (the VEX copy for AVX2, the baseline for the others), so each copy goes
// through settings that take every path: the loud path with the direction
// decided ahead and with the select, below the threshold (at rest and with a
// gain at work), a ratio below 1, and controls still moving.

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

long first_difference(const testsig::Stereo& a, const testsig::Stereo& b) {
    for (int i = 0; i < a.size(); ++i) {
        if (bits(a.left[i]) != bits(b.left[i]) || bits(a.right[i]) != bits(b.right[i])) return i;
    }
    return -1;
}

struct Settings {
    float att, rel, ratio, thresh;
};
// 3 ms: the loud path decides directions ahead (ka >= 0.99); 1 ms: its select;
// +10 dB: below the threshold throughout, resting once the gain is at 0 dB;
// -12 dB with a long release: phrases below the threshold with a gain at work;
// ratio 0.5: the gain's update with its tests (not the plain one).
constexpr Settings kSettings[] = {{3, 120, 6, -24}, {1, 1, 4, -20}, {5, 80, 4, 10}, {2, 2000, 3, -12}, {4, 60, 0.5f, -30}};

testsig::Stereo engine_run(const testsig::Stereo& in, const Settings& c) {
    dravel e;
    e.init(48000);
    e.att = c.att;
    e.rel = c.rel;
    e.ratio = c.ratio;
    e.thresh = c.thresh;
    return run_in_blocks(e, in, {64, 1, 1000, 61});
}

testsig::Stereo formulas(const testsig::Stereo& in, const Settings& c) {
    Reference ref(48000);
    testsig::Stereo out = in;
    for (int i = 0; i < in.size(); ++i) {
        ref.step(c.att, c.rel, c.ratio, c.thresh, in.left[i], in.right[i], out.left[i], out.right[i]);
    }
    return out;
}

using dravel_vmath::testing::InMode;

class ForcedVariant : public ::testing::TestWithParam<InMode> {};

TEST_P(ForcedVariant, EngineGivesTheSameBits) {
    const InMode& p = GetParam();
    const Kind kind = p.v.kind;
    if (!dravel_vmath::testing::available(kind, p.v.isa)) GTEST_SKIP() << p.v.name << ": not on this processor";
    RestoreChoice restore;
    std::fenv_t saved;
    std::fegetenv(&saved);
    std::fesetenv(FE_DFL_ENV);
    if (p.flushed) set_fast_math();
    testsig::Stereo in = testsig::music(48000, 48000, 7);
    for (int i = 30000; i < 30050; ++i) in.left[i] = 1e-41f, in.right[i] = -0.0f;  // denormals and zeros
    const bool against_formulas = kind == Kind::system || dravel_vmath::testing::confirmed(kind, Isa::scalar);
    for (const Settings& c : kSettings) {
        SCOPED_TRACE(::testing::Message() << "att " << c.att << " rel " << c.rel << " ratio " << c.ratio << " thresh "
                                          << c.thresh);
        ASSERT_TRUE(dravel_vmath::testing::force(kind, p.v.isa));
        const testsig::Stereo got = engine_run(in, c);
        testsig::Stereo want;
        if (against_formulas) {
            want = formulas(in, c);
        } else {
            ASSERT_TRUE(dravel_vmath::testing::force(kind, Isa::scalar));
            want = engine_run(in, c);
        }
        EXPECT_EQ(first_difference(got, want), -1);
    }
    std::fesetenv(&saved);
}

// The unknown-libc branch: what select makes of an unknown version, in the engine.
TEST(VectorMath, UnknownLibcEngineMatchesTheFormulas) {
    RestoreChoice restore;
    dravel_vmath::select("2.99");
    const testsig::Stereo in = testsig::music(48000, 48000, 3);
    EXPECT_EQ(first_difference(engine_run(in, kSettings[0]), formulas(in, kSettings[0])), -1);
}

INSTANTIATE_TEST_SUITE_P(Variants, ForcedVariant, ::testing::ValuesIn(dravel_vmath::testing::family_in_both_modes()),
                         [](const ::testing::TestParamInfo<InMode>& info) {
                             return dravel_vmath::testing::param_name(info.param);
                         });

// Failures name the kinds and instruction sets as the code does.
TEST(VectorMath, PrintsItsEnumerationsByName) {
    EXPECT_EQ(::testing::PrintToString(Kind::system), "system");
    EXPECT_EQ(::testing::PrintToString(Kind::fdlibm), "fdlibm");
    EXPECT_EQ(::testing::PrintToString(Kind::correctly_rounded), "correctly_rounded");
    EXPECT_EQ(::testing::PrintToString(Kind::via_double), "via_double");
    EXPECT_EQ(::testing::PrintToString(Isa::scalar), "scalar");
    EXPECT_EQ(::testing::PrintToString(Isa::sse2), "sse2");
    EXPECT_EQ(::testing::PrintToString(Isa::avx2), "avx2");
    EXPECT_EQ(::testing::PrintToString(Isa::neon), "neon");
    EXPECT_EQ(::testing::PrintToString(dravel_vmath::ViaFunction::exp10), "exp10");
}

}  // namespace
