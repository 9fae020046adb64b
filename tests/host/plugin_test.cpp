// The real plug-in file, loaded as Pd loads it.
#include <gtest/gtest.h>

#include <cfenv>

#include "flushing.h"
#include "test_host.h"

namespace {

class Plugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::fesetenv(FE_DFL_ENV);  // denormals kept: loading must change that
        flushed_before_ = denormal_operands_read_as_zero() || denormal_results_flush();
        loaded_ = th::load_plugin(DRAVEL_PLUGIN_FILE, "dravel_tilde_setup");
        flushed_after_ = denormal_operands_read_as_zero() && denormal_results_flush();
        setup_posts_ = th::posts();
    }
    static bool loaded_, flushed_before_, flushed_after_;
    static std::vector<std::string> setup_posts_;
};
bool Plugin::loaded_ = false;
bool Plugin::flushed_before_ = true;
bool Plugin::flushed_after_ = false;
std::vector<std::string> Plugin::setup_posts_;

TEST_F(Plugin, LoadingSetsTheFlushingModeOnTheLoadingThread) {
    ASSERT_TRUE(loaded_);
    EXPECT_FALSE(flushed_before_);
    EXPECT_TRUE(flushed_after_);
}

TEST_F(Plugin, SetupAnnouncesItselfOnce) {
    ASSERT_TRUE(loaded_);
    EXPECT_EQ(setup_posts_, std::vector<std::string>{"[florn] dravel~: 2 inputs, 2 outputs"});
    EXPECT_TRUE(th::errors().empty());
}

// A host may call setup again in the same process (libpd 0.53 does when two of
// its instances first make the object at once): the first class stays the
// one, with nothing announced again.
TEST_F(Plugin, SetupAgainRegistersNothingMore) {
    ASSERT_TRUE(loaded_);
    th::clear_console();
    ASSERT_TRUE(th::load_plugin(DRAVEL_PLUGIN_FILE, "dravel_tilde_setup"));
    EXPECT_TRUE(th::posts().empty());
    EXPECT_TRUE(th::errors().empty());
    EXPECT_EQ(th::classes_named("dravel~"), 1);
    EXPECT_EQ(th::methods("dravel~")->size(), 2u);
    void* x = th::create("dravel~");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(th::signal_inlets(x), 3);
    th::destroy(x);
}

TEST_F(Plugin, RegistersTheClassWithItsMethods) {
    ASSERT_TRUE(loaded_);
    const std::vector<th::MethodInfo>* methods = th::methods("dravel~");
    ASSERT_NE(methods, nullptr);
    ASSERT_EQ(methods->size(), 2u);
    EXPECT_EQ((*methods)[0].selector, "dsp");
    EXPECT_EQ((*methods)[0].signature, std::vector<int>{PD_A_CANT});
    EXPECT_EQ((*methods)[1].selector, "signal");
    EXPECT_EQ((*methods)[1].fn, reinterpret_cast<pd_method>(nullfn));
    EXPECT_TRUE((*methods)[1].signature.empty());
    EXPECT_TRUE(th::has_anything_method("dravel~"));
    // header, 3 pointers, 6 ints, 3 pointers, outlet handle
    EXPECT_EQ(th::record_size("dravel~"), sizeof(pd_object_header) + 7 * sizeof(void*) + 6 * sizeof(int));
}

TEST_F(Plugin, CreatesProcessesAndFrees) {
    ASSERT_TRUE(loaded_);
    th::clear_console();
    void* x = th::create("dravel~", {th::S("left"), th::F(48000)});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(th::signal_inlets(x), 3);
    EXPECT_EQ(th::outlets(x), 3);
    th::send(x, "ratio", {th::F(4)});
    th::send(x, "ratio");
    ASSERT_EQ(th::sent().size(), 1u);
    EXPECT_EQ(th::sent()[0].text(), "/left/dravel/ratio 4");
    th::start_audio({x}, 48000, 64);
    EXPECT_EQ(th::chain_length(), 1);
    for (int b = 0; b < 100; ++b) {
        for (int j = 0; j < 64; ++j) th::input(x, 0)[j] = th::input(x, 1)[j] = 1.0f;
        th::run_block();
    }
    EXPECT_LT(th::output(x, 0)[63], 0.7f);  // +6 dB at ratio 4 over 0 dB: compressed
    EXPECT_GT(th::output(x, 0)[63], 0.5f);
    th::stop_audio();
    th::destroy(x);
}

// The host writes every field of an object's header once the object is a box in
// a patch; a plug-in that reserves less room than that header loses its own
// first fields then.
TEST_F(Plugin, HostHeaderWritesLeaveTheObjectsFieldsAlone) {
    ASSERT_TRUE(loaded_);
    EXPECT_EQ(sizeof(pd_object_header), th::host_header_size());
    th::clear_console();
    void* x = th::construct("dravel~", {th::S("left")});
    ASSERT_NE(x, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(x);
    const std::vector<unsigned char> before(bytes + sizeof(pd_object_header), bytes + th::record_size("dravel~"));
    th::place(x);
    const std::vector<unsigned char> after(bytes + sizeof(pd_object_header), bytes + th::record_size("dravel~"));
    ASSERT_EQ(after, before);
    th::send(x, "ratio", {th::F(3)});
    th::send(x, "ratio");
    ASSERT_EQ(th::sent().size(), 1u);
    EXPECT_EQ(th::sent()[0].text(), "/left/dravel/ratio 3");
    th::destroy(x);
}

}  // namespace
