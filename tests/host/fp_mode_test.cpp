// The plug-in's floating-point mode, the same test on every processor.
#include <gtest/gtest.h>

#include <cfenv>

#include "florn_fixture.h"
#include "flushing.h"
#include "fp_mode.h"

namespace {

// Restores the test's own floating-point environment afterwards.
class FpMode : public ::testing::Test {
protected:
    void SetUp() override { std::fegetenv(&saved_); }
    void TearDown() override { std::fesetenv(&saved_); }

private:
    std::fenv_t saved_;
};

TEST_F(FpMode, FlushesDenormalOperandsAndResults) {
    std::fesetenv(FE_DFL_ENV);
    ASSERT_FALSE(denormal_operands_read_as_zero());  // the default mode keeps denormals
    ASSERT_FALSE(denormal_results_flush());
    set_fast_math();
    EXPECT_TRUE(denormal_operands_read_as_zero());
    EXPECT_TRUE(denormal_results_flush());
}

TEST_F(FpMode, BlockModeSetsItAgainAfterTheHostClearedIt) {
    set_fast_math();
    std::fesetenv(FE_DFL_ENV);
    set_block_fp_mode();
    EXPECT_TRUE(denormal_operands_read_as_zero());
    EXPECT_TRUE(denormal_results_flush());
}

class FpModeRounding : public FpMode, public ::testing::WithParamInterface<int> {};

// Only the flushing changes: the host's rounding mode stays.
TEST_P(FpModeRounding, IsLeftAsTheHostSetIt) {
    std::fesetenv(FE_DFL_ENV);
    ASSERT_EQ(std::fesetround(GetParam()), 0);
    set_fast_math();
    EXPECT_EQ(std::fegetround(), GetParam());
    std::fesetenv(FE_DFL_ENV);
    ASSERT_EQ(std::fesetround(GetParam()), 0);
    set_block_fp_mode();
    EXPECT_EQ(std::fegetround(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, FpModeRounding,
                         ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO));

// Every block sets the mode and leaves it set, whatever the host did in between.
TEST_F(FlornTest, EveryBlockSetsTheFloatingPointModeAndLeavesItSet) {
    std::fenv_t saved;
    std::fegetenv(&saved);
    t_florn* x = make({th::F(48000)});
    th::start_audio({x}, 48000, 64);
    for (int b = 0; b < 3; ++b) {
        std::fesetenv(FE_DFL_ENV);
        th::run_block();
        EXPECT_TRUE(denormal_operands_read_as_zero()) << "block " << b;
        EXPECT_TRUE(denormal_results_flush()) << "block " << b;
    }
    std::fesetenv(&saved);
}

}  // namespace
