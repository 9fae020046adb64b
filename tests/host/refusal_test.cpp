// The real plug-in file in a host of the other float size, which refuses its
// class as Pd does: setup must stop there, announce nothing and leave no
// method on a class that was never made.
#include <gtest/gtest.h>

#include "test_host.h"

namespace {

TEST(Refusal, AHostOfTheOtherFloatSizeGetsNoClassAndNoAnnouncement) {
    const int own = 8 * static_cast<int>(sizeof(pd_float));
    const int other = own == 32 ? 64 : 32;
    th::act_as_float_size(other);
    ASSERT_TRUE(th::load_plugin(DRAVEL_PLUGIN_FILE, "dravel_tilde_setup"));
    EXPECT_TRUE(th::posts().empty());
    EXPECT_EQ(th::errors(), std::vector<std::string>{"refusing to load " + std::to_string(own) +
                                                     "bit-float object 'dravel~' into " + std::to_string(other) +
                                                     "bit-float Pd"});
    EXPECT_EQ(th::methods("dravel~"), nullptr);
    EXPECT_EQ(th::create("dravel~"), nullptr);
}

}  // namespace
