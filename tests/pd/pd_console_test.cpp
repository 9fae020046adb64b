// dravel~ in real Pd: what it prints, and what a patch can do with its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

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
    if (pdtest::target().verbose_unasked()) {
        // Pd's own hint after the first error an object reports in a run, at its
        // log's level 4 ("all"): a Pd window at its usual level shows none of it
        const auto first = std::find_if(want.begin(), want.end(),
                                        [](const std::string& l) { return l.rfind("error: ", 0) == 0; });
        if (first != want.end()) {
            want.insert(first + 1, "verbose(4): ... you might be able to track this down from the Find menu.");
        }
    }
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
        // before audio; the selector is gain with an instance id too, as active is
        ConsoleCase{"gain",
                    {"", "left"},
                    {"gain \\, gain 3 \\, gain x \\, gain 1 2",
                     "gain 0 \\, left/gain \\, gain"},
                    {"out0: gain 0", "out1: gain 0"}},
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
        pdtest::run_pd(pdtest::target().plugin_dir + "/dravel~-help.pd", {"-send \"pd quit\""});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{kAnnouncement});
}

}  // namespace

namespace {

// The help patch as opened: its loadbang gives the object the settings its
// sliders show, and once DSP is on its live view holds a gain reduction after a
// few seconds. The patch is run with a few boxes added that switch DSP on, ask
// the object for its controls, read the array and quit.
TEST(HelpPatch, LiveViewShowsGainReduction) {
    std::ifstream in(pdtest::target().plugin_dir + "/dravel~-help.pd");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    int boxes = 0, depth = 0;  // boxes of the top canvas, subpatches counting once
    int compressor = -1;
    std::size_t first_connect = lines.size();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("#N canvas", 0) == 0) {
            ++depth;
        } else if (l.rfind("#X restore", 0) == 0) {
            boxes += --depth == 0;
        } else if (depth == 0 && l.rfind("#X connect", 0) == 0) {
            first_connect = std::min(first_connect, i);
        } else if (depth == 0 && l.rfind("#X ", 0) == 0 && l.rfind("#X coords", 0) != 0 &&
                   l.rfind("#X declare", 0) != 0) {
            if (l.size() > 9 && l.compare(l.size() - 9, 9, " dravel~;") == 0) compressor = boxes;  // the last one: the title is first
            ++boxes;
        }
    }
    ASSERT_GE(compressor, 0) << "no [dravel~] in the help patch";
    const int b = boxes;
    const std::vector<std::string> added = {
        "#X obj 10 600 loadbang;", "#X obj 10 620 t b b;", "#X msg 100 640 \\; pd dsp 1;",
        "#X obj 10 660 delay 3000;", "#X obj 10 680 array get \\$0-gr 80 20;", "#X obj 10 700 print gr;",
        "#X msg 10 720 \\; pd quit;", "#X obj 120 680 t b b b;"};
    const int wires[][4] = {{b, 0, b + 1, 0},     {b + 1, 1, b + 2, 0}, {b + 1, 0, b + 3, 0},
                            {b + 3, 0, b + 7, 0}, {b + 7, 2, compressor, 0}, {b + 7, 1, b + 4, 0},
                            {b + 4, 0, b + 5, 0}, {b + 7, 0, b + 6, 0}};
    lines.insert(lines.begin() + static_cast<long>(first_connect), added.begin(), added.end());
    for (const auto& w : wires) {
        lines.push_back("#X connect " + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                        std::to_string(w[2]) + " " + std::to_string(w[3]) + ";");
    }
    const std::string dir = pdtest::work_dir("help_live_view");
    std::ofstream out(dir + "/help.pd");
    for (const std::string& l : lines) out << l << "\n";
    out.close();

    const pdtest::Run run = pdtest::run_pd(dir + "/help.pd");
    ASSERT_EQ(run.status, 0);
    // the settings the help patch's sliders and number boxes show
    const std::vector<std::string> want = {
        kAnnouncement, "dravel: vslider /dravel/att 5 1 1 10000 1", "dravel: vslider /dravel/ratio 4 1 1 100 0.1",
        "dravel: vslider /dravel/rel 150 1 1 10000 1", "dravel: vslider /dravel/thresh -20 0 -1000 0 0.1"};
    ASSERT_EQ(run.lines.size(), want.size() + 1);
    EXPECT_EQ(std::vector<std::string>(run.lines.begin(), run.lines.begin() + 5), want);
    ASSERT_EQ(run.lines[5].rfind("gr: ", 0), 0u) << run.lines[5];
    std::istringstream values(run.lines[5].substr(4));
    int count = 0;
    for (float v; values >> v; ++count) {
        EXPECT_LT(v, -3.0f);  // the drums and the chord are well above -20 dB
        EXPECT_GE(v, -30.0f);
    }
    EXPECT_EQ(count, 20);
}

}  // namespace
