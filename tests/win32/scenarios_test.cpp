// The Windows test's runs natively, against the Linux plug-in built with the
// Windows mathematics: the object bit for bit its formulas and its crossfade
// (expected.h), as the Windows runner checks under wine. A change of the
// crossfade or the schedule then fails here first, in the fast loop.
#include <gtest/gtest.h>

#include <cstring>

#include "expected.h"
#include "fade_lengths.h"
#include "fp_mode.h"
#include "scenario.h"

namespace scenario {
// names the run in test output (and keeps gtest off its bytes)
void PrintTo(const Run& r, std::ostream* os) { *os << r.name; }
}  // namespace scenario

namespace {

class Scenario : public ::testing::TestWithParam<scenario::Run> {
protected:
    static void SetUpTestSuite() {
        static const bool loaded = th::load_plugin(DRAVEL_VIA_DOUBLE_PLUGIN, "dravel_tilde_setup");
        ASSERT_TRUE(loaded) << DRAVEL_VIA_DOUBLE_PLUGIN;
    }
};

TEST_P(Scenario, ObjectIsItsFormulasAndCrossfadeBitForBit) {
    const scenario::Run& run = GetParam();
    ASSERT_LT(scenario::kSwitchOn - scenario::kSwitchOff, run.fade_blocks)
        << fade::premise("the second switch reverses the first mid-fade", run.rate, scenario::kBlock);
    const testsig::Stereo in = scenario::input(run);
    const testsig::Stereo got = scenario::process(run, in);
    set_block_fp_mode();  // the formulas in the mode the object's blocks run in
    const testsig::Stereo want = scenario::expected(run, in);
    ASSERT_EQ(got.size(), want.size());
    long differing = 0, first = -1;
    for (int i = 0; i < in.size(); ++i) {
        const bool same = std::memcmp(&got.left[i], &want.left[i], sizeof(float)) == 0 &&
                          std::memcmp(&got.right[i], &want.right[i], sizeof(float)) == 0;  // by bits: -0 is not 0
        if (!same && first < 0) first = i;
        differing += !same;
    }
    EXPECT_EQ(differing, 0) << "first at frame " << first << ", block " << first / scenario::kBlock;
}

INSTANTIATE_TEST_SUITE_P(Runs, Scenario, ::testing::ValuesIn(scenario::runs()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
