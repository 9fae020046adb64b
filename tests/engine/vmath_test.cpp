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

#include "dravel.h"
#include "fp_mode.h"
#include "reference.h"
#include "run_engine.h"
#include "signals.h"
#include "vmath/glibc_release.h"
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

// The variant this libc's release calls for, on a target whose variants are proven.
Kind release_kind() {
    if (!dravel_vmath::testing::target_proven()) return Kind::system;
    return dravel_vmath::glibc_release_variant(dravel_vmath::libc_version());
}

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
    const bool fast = dravel_vmath::testing::available(Kind::replica, vector_isa(Kind::replica));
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
    const bool old = release_kind() == Kind::replica;
    EXPECT_EQ(dravel_vmath::testing::confirmed(Kind::replica, Isa::scalar), old);
    EXPECT_EQ(dravel_vmath::testing::confirmed(Kind::correctly_rounded, Isa::scalar), !old);
    for (const char* release : {"2.31", "2.36", "2.40", "2.41", "2.42", "2.43"}) {
        const bool same_era = (dravel_vmath::glibc_release_variant(release) == Kind::replica) == old;
        dravel_vmath::select(release);
        EXPECT_EQ(dravel_vmath::functions().kind == Kind::system, !same_era)
            << release << ": " << dravel_vmath::functions().name;
    }
}

// ---------------------------------------------------------------------------
// The engine with each variant forced, in both floating-point modes: the same
// bits as the formulas with the system's functions where the variant is this
// libc's; otherwise the same bits as with the variant's scalar form.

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

testsig::Stereo engine_run(const testsig::Stereo& in) {
    dravel e;
    e.init(48000);
    e.att = 3;
    e.rel = 120;
    e.ratio = 6;
    e.thresh = -24;
    return run_in_blocks(e, in, {64, 1, 1000, 61});
}

testsig::Stereo formulas(const testsig::Stereo& in) {
    Reference ref(48000);
    testsig::Stereo out = in;
    for (int i = 0; i < in.size(); ++i) ref.step(3, 120, 6, -24, in.left[i], in.right[i], out.left[i], out.right[i]);
    return out;
}

struct Forced {
    const char* name;
    Kind kind;
    Isa isa;
    bool fast;  // the plug-in's floating-point mode (denormals flushed), or the default
};
void PrintTo(const Forced& f, std::ostream* os) { *os << f.name << (f.fast ? " flush-to-zero" : " default"); }

class ForcedVariant : public ::testing::TestWithParam<Forced> {};

TEST_P(ForcedVariant, EngineGivesTheSameBits) {
    const Forced& f = GetParam();
    if (!dravel_vmath::testing::available(f.kind, f.isa)) GTEST_SKIP() << f.name << ": not in this build or on this processor";
    RestoreChoice restore;
    std::fenv_t saved;
    std::fegetenv(&saved);
    std::fesetenv(FE_DFL_ENV);
    if (f.fast) set_fast_math();
    testsig::Stereo in = testsig::music(48000, 48000, 7);
    for (int i = 30000; i < 30050; ++i) in.left[i] = 1e-41f, in.right[i] = -0.0f;  // denormals and zeros
    ASSERT_TRUE(dravel_vmath::testing::force(f.kind, f.isa));
    const testsig::Stereo got = engine_run(in);
    testsig::Stereo want;
    if (f.kind == Kind::system || dravel_vmath::testing::confirmed(f.kind, Isa::scalar)) {
        want = formulas(in);
    } else {
        ASSERT_TRUE(dravel_vmath::testing::force(f.kind, Isa::scalar));
        want = engine_run(in);
    }
    std::fesetenv(&saved);
    EXPECT_EQ(first_difference(got, want), -1);
}

// The unknown-libc branch: what select makes of an unknown version, in the engine.
TEST(VectorMath, UnknownLibcEngineMatchesTheFormulas) {
    RestoreChoice restore;
    dravel_vmath::select("2.99");
    const testsig::Stereo in = testsig::music(48000, 48000, 3);
    EXPECT_EQ(first_difference(engine_run(in), formulas(in)), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, ForcedVariant,
    ::testing::Values(Forced{"system", Kind::system, Isa::scalar, false}, Forced{"system", Kind::system, Isa::scalar, true},
                      Forced{"replica scalar", Kind::replica, Isa::scalar, false},
                      Forced{"replica scalar", Kind::replica, Isa::scalar, true},
                      Forced{"replica SSE2", Kind::replica, Isa::sse2, false},
                      Forced{"replica SSE2", Kind::replica, Isa::sse2, true},
                      Forced{"replica AVX2", Kind::replica, Isa::avx2, false},
                      Forced{"replica AVX2", Kind::replica, Isa::avx2, true},
                      Forced{"replica NEON", Kind::replica, Isa::neon, false},
                      Forced{"replica NEON", Kind::replica, Isa::neon, true},
                      Forced{"correctly rounded NEON", Kind::correctly_rounded, Isa::neon, false},
                      Forced{"correctly rounded NEON", Kind::correctly_rounded, Isa::neon, true},
                      Forced{"correctly rounded scalar", Kind::correctly_rounded, Isa::scalar, false},
                      Forced{"correctly rounded scalar", Kind::correctly_rounded, Isa::scalar, true},
                      Forced{"correctly rounded SSE2", Kind::correctly_rounded, Isa::sse2, false},
                      Forced{"correctly rounded SSE2", Kind::correctly_rounded, Isa::sse2, true},
                      Forced{"correctly rounded AVX2", Kind::correctly_rounded, Isa::avx2, false},
                      Forced{"correctly rounded AVX2", Kind::correctly_rounded, Isa::avx2, true}),
    [](const ::testing::TestParamInfo<Forced>& info) {
        std::string name = info.param.name;
        for (char& c : name) c = c == ' ' ? '_' : c;
        return name + (info.param.fast ? "_flush_to_zero" : "_default");
    });

}  // namespace
