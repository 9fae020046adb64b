// dravel~ in real Pd: what it prints, and what a patch can do with its messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "pd_patch.h"

namespace {

const std::string kAnnouncement = "[florn] dravel~: 2 inputs, 2 outputs";

struct ConsoleCase {
    const char* name;
    std::vector<std::string> objects;   // creation arguments of each dravel~
    std::vector<std::string> messages;  // one message box per object, \, between messages
    std::vector<std::string> console;   // after the announcement, in order
};
// names the case in test output (and keeps gtest off the padding bytes)
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class Console : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(Console, PrintsExactly) {
    const ConsoleCase& p = GetParam();
    const std::string dir = pdtest::work_dir(std::string("console_") + p.name);
    pdtest::Patch patch;
    const int start = patch.obj("loadbang");
    const int order = patch.obj("t b b");
    const int quit = patch.msg("\\; pd quit");
    patch.connect(start, 0, order, 0);
    patch.connect(order, 0, quit, 0);
    for (std::size_t i = 0; i < p.objects.size(); ++i) {
        const int box = patch.msg(p.messages[i]);
        const int object = patch.obj("dravel~ " + p.objects[i]);
        const int print = patch.obj("print out" + std::to_string(i));
        patch.connect(order, 1, box, 0);
        patch.connect(box, 0, object, 0);
        patch.connect(object, 0, print, 0);
    }
    ASSERT_TRUE(patch.write(dir + "/console.pd"));
    const pdtest::Run run = pdtest::run_pd(dir + "/console.pd");
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> want = {kAnnouncement};  // once, however many objects
    want.insert(want.end(), p.console.begin(), p.console.end());
    EXPECT_EQ(run.lines, want);
}

INSTANTIATE_TEST_SUITE_P(
    Patches, Console,
    ::testing::Values(
        ConsoleCase{"report_set_query",
                    {""},
                    {"bang \\, bang 5 \\, att 20 \\, att \\, dravel/att \\, /dravel/att \\, thresh -2000 \\, "
                     "thresh \\, rel"},
                    {"out0: vslider /dravel/att 1 1 1 10000 1", "out0: vslider /dravel/ratio 1 1 1 100 0.1",
                     "out0: vslider /dravel/rel 1 1 1 10000 1", "out0: vslider /dravel/thresh 0 0 -1000 0 0.1",
                     "out0: vslider /dravel/att 1 1 1 10000 1", "out0: vslider /dravel/ratio 1 1 1 100 0.1",
                     "out0: vslider /dravel/rel 1 1 1 10000 1", "out0: vslider /dravel/thresh 0 0 -1000 0 0.1",
                     "out0: /dravel/att 20", "out0: /dravel/att 20", "out0: /dravel/att 20",
                     "out0: /dravel/thresh -2000", "out0: /dravel/rel 1"}},
        ConsoleCase{"errors_and_ignored",
                    {""},
                    {"att 1 2 \\, ratio fast \\, ratio 1e39 \\, ratio \\, gain 3 \\, /att \\, tt \\, dravel \\, "
                     "active on \\, dsp"},
                    {"error: [florn] dravel~: bad control argument: att",
                     "error: [florn] dravel~: bad control argument: ratio",
                     "error: [florn] dravel~: bad control argument: ratio", "out0: /dravel/ratio 1",
                     "error: bad arguments for message 'dsp' to object 'dravel~'"}},
        ConsoleCase{"active",
                    {""},
                    {"active \\, active 0 \\, active \\, active 0.9 \\, active \\, active -1 \\, active \\, "
                     "active 2 \\, active"},
                    {"out0: active 1", "out0: active 0", "out0: active 0", "out0: active -1", "out0: active 2"}},
        ConsoleCase{"two_instances",
                    {"left", "48000 right"},
                    {"att 5 \\, att \\, left/dravel/att \\, /left/dravel/att \\, /dravel/att \\, ratio 1 2 \\, bang",
                     "att 7 \\, right/dravel/att \\, ratio x"},
                    {"out0: /left/dravel/att 5", "out0: /left/dravel/att 5", "out0: /left/dravel/att 5",
                     "error: [florn] dravel~ left: bad control argument: ratio",
                     "out0: vslider /left/dravel/att 5 1 1 10000 1",
                     "out0: vslider /left/dravel/ratio 1 1 1 100 0.1",
                     "out0: vslider /left/dravel/rel 1 1 1 10000 1",
                     "out0: vslider /left/dravel/thresh 0 0 -1000 0 0.1", "out1: /right/dravel/att 7",
                     "error: [florn] dravel~ right: bad control argument: ratio"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpPatch, OpensWithoutAnyOtherLine) {
    // a failed connection or an object that cannot be created would print a line
    const pdtest::Run run =
        pdtest::run_pd(DRAVEL_PLUGIN_DIR "/dravel~-help.pd", {"-send \"pd quit\""});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{kAnnouncement});
}

}  // namespace
