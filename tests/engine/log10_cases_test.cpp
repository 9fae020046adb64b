// Both log10f on the inputs where a wrong constant shows first, each variant at
// every lane of its vectors, in both floating-point modes:
//  - the correctly rounded one on every positive float its fast path cannot
//    round with certainty (log10_hard_cases.h, found and rounded by MPFR in
//    tests/vmath/gen_log10_table.cpp): a rounding test that trusts the fast sum
//    too far, or a table cell off by an ulp, changes some of them;
//  - fdlibm's, the old one, on the inputs whose result hangs on the last bit
//    of fdlibm's log10_2lo (log10_fdlibm_cases.h), which the load check's inputs
//    do not reach.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "default_fp_mode.h"
#include "fp_mode.h"
#include "log10_hard_cases.h"
#include "log10_fdlibm_cases.h"
#include "vmath/glibc_release.h"
#include "vmath/scalar.h"
#include "vmath/vmath.h"
#include "vmath_testing.h"

namespace {

using dravel_vmath::Kind;

using dravel_vmath::testing::InMode;

// The variants of glibc's log10f in this build's family, in both modes.
std::vector<InMode> log10f_variants() {
    std::vector<InMode> all;
    for (const InMode& p : dravel_vmath::testing::family_in_both_modes()) {
        if (p.v.kind == Kind::fdlibm || p.v.kind == Kind::correctly_rounded) all.push_back(p);
    }
    return all;
}

struct Case {
    std::uint32_t x, log10_x;
};

// The old log10f's results in the table are x86-64's (and armhf's, both
// unfused); arm64's glibc fuses its multiply-adds, which changes some of them:
// there they are the system's log10f's, on a glibc of the old one's releases.
bool old_results_from_system() {
#if defined(__aarch64__)
    return true;
#else
    return false;
#endif
}

std::vector<Case> cases_for(Kind kind) {
    std::vector<Case> cases;
    if (kind == Kind::correctly_rounded) {
        for (const Log10HardCase& c : kLog10HardCases) cases.push_back({c.x, c.log10_x});
    } else {
        for (const Log10FdlibmCase& c : kLog10FdlibmCases) {
            const std::uint32_t want = old_results_from_system()
                                           ? dravel_vmath::bits_of(::log10f(dravel_vmath::float_of(c.x)))
                                           : c.log10_x;
            cases.push_back({c.x, want});
        }
    }
    return cases;
}

// Each input at each of the eight lane positions: a block of eight per shift,
// the other lanes 1.
std::vector<float> in_every_lane(const std::vector<Case>& cases) {
    std::vector<float> x;
    for (int shift = 0; shift < 8; ++shift) {
        for (const Case& c : cases) {
            for (int lane = 0; lane < 8; ++lane) x.push_back(dravel_vmath::float_of(lane == shift ? c.x : 0x3f800000u));
        }
    }
    return x;
}

class Log10Cases : public ::testing::TestWithParam<InMode> {};

TEST_P(Log10Cases, GiveTheirResults) {
    const dravel_vmath::Functions& v = GetParam().v;
    struct BackToDefault {  // the mode and the choice tests start with, after an assertion too
        ~BackToDefault() {
            set_default_fp_mode();
            dravel_vmath::select(dravel_vmath::libc_version());
        }
    } back;
    set_default_fp_mode();
    if (GetParam().flushed) set_fast_math();
    if (v.kind == Kind::fdlibm && old_results_from_system() &&
        dravel_vmath::glibc_release_variant(dravel_vmath::libc_version()) != Kind::fdlibm) {
        GTEST_SKIP() << "the system's log10f is not the old one here";
    }
    const std::vector<Case> cases = cases_for(v.kind);
    const std::vector<float> x = in_every_lane(cases);
    std::vector<float> y(x.size());
    if (!dravel_vmath::testing::force(v.kind, v.isa)) GTEST_SKIP() << v.name << ": not on this processor";
    dravel_vmath::functions().log10(x.data(), y.data(), static_cast<int>(x.size()));
    int wrong = 0;
    std::size_t i = 0;
    for (int shift = 0; shift < 8; ++shift) {
        for (const Case& c : cases) {
            for (int lane = 0; lane < 8; ++lane, ++i) {
                if (lane != shift) continue;
                const std::uint32_t got = dravel_vmath::bits_of(y[i]);
                if (got != c.log10_x && ++wrong <= 5) {
                    ADD_FAILURE() << std::hex << "log10(0x" << c.x << ") lane " << lane << ": 0x" << got << ", want 0x"
                                  << c.log10_x;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Where the platform's libm fuses multiply-adds (arm64), fdlibm's log10f must
// fuse where it does: an unfused one differs from arm64's log10f on 124 floats,
// 0x077c4585 one of them. Results: glibc 2.36's log10f on arm64 (fused) and on
// x86-64 and armhf (unfused), each under qemu-user or natively.
TEST(Log10FdlibmFusion, FollowsThePlatformLibm) {
    const float x = dravel_vmath::float_of(0x077c4585u);
#if defined(__aarch64__)
    const std::uint32_t want = 0xc206e30du;
#else
    const std::uint32_t want = 0xc206e30eu;
#endif
    EXPECT_EQ(dravel_vmath::bits_of(dravel_vmath::log10_fdlibm(x)), want);
}

INSTANTIATE_TEST_SUITE_P(Variants, Log10Cases, ::testing::ValuesIn(log10f_variants()),
                         [](const ::testing::TestParamInfo<InMode>& info) {
                             return dravel_vmath::testing::param_name(info.param);
                         });
// none on a target whose family has no variants of glibc's
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Log10Cases);

}  // namespace
