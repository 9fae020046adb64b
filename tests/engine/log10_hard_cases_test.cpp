// The correctly rounded log10f on every positive float its fast path cannot
// round with certainty (log10_hard_cases.h, found and rounded by MPFR in
// tests/vmath/gen_log10_table.cpp): each variant, at every lane of its vectors,
// in both floating-point modes. These inputs are where a rounding test that
// trusts the fast sum too far, or a table cell off by an ulp, shows first.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fp_mode.h"
#include "log10_hard_cases.h"
#include "vmath/scalar.h"
#include "vmath/vmath.h"
#include "vmath_testing.h"

namespace {

using dravel_vmath::Isa;
using dravel_vmath::Kind;

struct Variant {
    const char* name;
    Isa isa;
    bool fast;  // the plug-in's floating-point mode (denormals flushed), or the default
};
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name << (v.fast ? " flush-to-zero" : " default"); }

class Log10HardCases : public ::testing::TestWithParam<Variant> {};

// Each input at each of the eight lane positions: a block of eight per shift.
std::vector<float> inputs_in_every_lane() {
    std::vector<float> x;
    for (int shift = 0; shift < 8; ++shift) {
        for (const Log10HardCase& c : kLog10HardCases) {
            for (int lane = 0; lane < 8; ++lane) {
                x.push_back(dravel_vmath::float_of(lane == shift ? c.x : 0x3f800000u));
            }
        }
    }
    return x;
}

TEST_P(Log10HardCases, GiveTheCorrectlyRoundedResult) {
    const Variant& v = GetParam();
    std::fenv_t saved;
    std::fegetenv(&saved);
    std::fesetenv(FE_DFL_ENV);
    if (v.fast) set_fast_math();
    const std::vector<float> x = inputs_in_every_lane();
    std::vector<float> y(x.size());
    if (v.isa == Isa::scalar) {
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = dravel_vmath::log10_cr(x[i]);
    } else if (dravel_vmath::testing::available(Kind::correctly_rounded, v.isa)) {
        ASSERT_TRUE(dravel_vmath::testing::force(Kind::correctly_rounded, v.isa));
        dravel_vmath::functions().log10(x.data(), y.data(), static_cast<int>(x.size()));
        dravel_vmath::select(dravel_vmath::libc_version());  // the choice made at load, back
    } else {
        std::fesetenv(&saved);
        GTEST_SKIP() << v.name << ": not in this build or on this processor";
    }
    std::fesetenv(&saved);
    int wrong = 0;
    std::size_t i = 0;
    for (int shift = 0; shift < 8; ++shift) {
        for (const Log10HardCase& c : kLog10HardCases) {
            for (int lane = 0; lane < 8; ++lane, ++i) {
                if (lane != shift) continue;
                const std::uint32_t got = dravel_vmath::bits_of(y[i]);
                if (got != c.log10_x && ++wrong <= 5) {
                    ADD_FAILURE() << std::hex << "log10(0x" << c.x << ") lane " << lane << ": 0x" << got
                                  << ", MPFR 0x" << c.log10_x;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, Log10HardCases,
                         ::testing::Values(Variant{"scalar", Isa::scalar, false}, Variant{"scalar", Isa::scalar, true},
                                           Variant{"SSE2", Isa::sse2, false}, Variant{"SSE2", Isa::sse2, true},
                                           Variant{"AVX2", Isa::avx2, false}, Variant{"AVX2", Isa::avx2, true}),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             return std::string(info.param.name) + (info.param.fast ? "_flush_to_zero" : "_default");
                         });

}  // namespace
