#include <climits>
#include <limits>

#include "fade_lengths.h"
#include "florn_fixture.h"

namespace {

using th::F;
using th::S;

struct Send {
    std::string selector;
    std::vector<th::Arg> args;
};

struct MessageCase {
    const char* name;
    const char* id;  // instance id, or null
    std::vector<Send> sends;
    std::vector<std::string> sent;    // on the message outlet, as [print] shows them
    std::vector<std::string> errors;  // console error lines
};
// names the case in test output (and keeps gtest off the padding bytes)
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class Messages : public FlornTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(Messages, SendAndErrorLines) {
    const MessageCase& p = GetParam();
    t_florn* x = make(p.id ? std::vector<th::Arg>{S(p.id)} : std::vector<th::Arg>{});
    for (const Send& s : p.sends) th::send(x, s.selector, s.args);
    std::vector<std::string> sent;
    for (const th::Message& m : th::sent()) {
        EXPECT_EQ(m.outlet, 0) << m.text();
        sent.push_back(m.text());
    }
    EXPECT_EQ(sent, p.sent);
    EXPECT_EQ(th::errors(), p.errors);
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::string kBad = "[florn] dravel~: bad control argument: ";
const std::vector<std::string> kReport = {
    "vslider /dravel/att 1 1 1 10000 1", "vslider /dravel/ratio 1 1 1 100 0.1",
    "vslider /dravel/rel 1 1 1 10000 1", "vslider /dravel/thresh 0 0 -1000 0 0.1"};

INSTANTIATE_TEST_SUITE_P(
    Table, Messages,
    ::testing::Values(
        MessageCase{"bang", nullptr, {{"bang", {}}}, kReport, {}},
        MessageCase{"bang_with_argument", nullptr, {{"bang", {F(5)}}}, kReport, {}},
        MessageCase{"set_then_query", nullptr, {{"att", {F(20)}}, {"att", {}}}, {"/dravel/att 20"}, {}},
        MessageCase{"unclamped", nullptr, {{"thresh", {F(-2000)}}, {"thresh", {}}}, {"/dravel/thresh -2000"}, {}},
        MessageCase{"two_arguments", nullptr, {{"att", {F(1), F(2)}}, {"att", {}}}, {"/dravel/att 1"}, {kBad + "att"}},
        MessageCase{"symbol_argument", nullptr, {{"ratio", {S("fast")}}}, {}, {kBad + "ratio"}},
        MessageCase{"infinite_argument", nullptr, {{"ratio", {F(kInf)}}, {"ratio", {}}}, {"/dravel/ratio 1"}, {kBad + "ratio"}},
        MessageCase{"beyond_float_argument", nullptr,
                    {{"ratio", {th::F_beyond_float(1)}}, {"thresh", {th::F_beyond_float(-1)}}, {"ratio", {}},
                     {"thresh", {}}},
                    {"/dravel/ratio 1", "/dravel/thresh 0"}, {kBad + "ratio", kBad + "thresh"}},
        MessageCase{"nan_argument", nullptr, {{"att", {F(kNaN)}}, {"att", {}}}, {"/dravel/att 1"}, {kBad + "att"}},
        MessageCase{"trailing_components", nullptr, {{"dravel/att", {F(3)}}, {"/dravel/att", {}}}, {"/dravel/att 3"}, {}},
        MessageCase{"no_match", nullptr,
                    {{"/att", {}}, {"tt", {}}, {"dravel", {}}, {"dravel/att/x", {}}, {"gain", {F(3)}}, {"ATT", {}}},
                    {}, {}},
        MessageCase{"rel_only", nullptr, {{"rel", {}}}, {"/dravel/rel 1"}, {}},
        MessageCase{"empty_selector_queries_all", nullptr, {{"", {}}},
                    {"/dravel/att 1", "/dravel/ratio 1", "/dravel/rel 1", "/dravel/thresh 0"}, {}},
        MessageCase{"empty_selector_sets_all", nullptr, {{"", {F(7)}}, {"bang", {}}},
                    {"vslider /dravel/att 7 1 1 10000 1", "vslider /dravel/ratio 7 1 1 100 0.1",
                     "vslider /dravel/rel 7 1 1 10000 1", "vslider /dravel/thresh 7 0 -1000 0 0.1"}, {}},
        MessageCase{"empty_selector_bad", nullptr, {{"", {S("x")}}}, {},
                    {kBad, kBad, kBad, kBad}},
        MessageCase{"active_query", nullptr, {{"active", {}}}, {"active 1"}, {}},
        MessageCase{"active_set", nullptr,
                    {{"active", {F(2)}}, {"active", {}}, {"active", {F(0.9f)}}, {"active", {}},
                     {"active", {F(-1)}}, {"active", {}}, {"active", {F(1e30f)}}, {"active", {}}},
                    {"active 2", "active 0", "active -1", "active -2.14748e+09"}, {}},
        // rounded to a float before it is truncated: 1
        MessageCase{"active_just_below_one", nullptr, {{"active", {F(th::kJustBelowOne)}}, {"active", {}}},
                    {"active 1"}, {}},
        MessageCase{"active_bad_ignored", nullptr,
                    {{"active", {S("on")}}, {"active", {F(1), F(2)}}, {"active", {}}}, {"active 1"}, {}},
        MessageCase{"id_paths", "left",
                    {{"att", {F(2)}}, {"dravel/att", {}}, {"left/dravel/att", {}}, {"/left/dravel/att", {}},
                     {"/dravel/att", {}}},
                    {"/left/dravel/att 2", "/left/dravel/att 2", "/left/dravel/att 2"}, {}},
        MessageCase{"id_error_line", "left", {{"att", {F(1), F(2)}}}, {},
                    {"[florn] dravel~ left: bad control argument: att"}},
        MessageCase{"id_bang", "left", {{"bang", {}}},
                    {"vslider /left/dravel/att 1 1 1 10000 1", "vslider /left/dravel/ratio 1 1 1 100 0.1",
                     "vslider /left/dravel/rel 1 1 1 10000 1", "vslider /left/dravel/thresh 0 0 -1000 0 0.1"},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlornTest, SetWritesTheCellUnchangedAndActiveStartsACrossfadeOnlyToTheOtherSide) {
    t_florn* x = make();
    th::send(x, "ratio", {F(0.5f)});
    th::send(x, "att", {F(50000)});
    EXPECT_EQ(engine(x).ratio, 0.5f);
    EXPECT_EQ(engine(x).att, 50000.0f);
    struct Step {
        float value;
        int active, remaining;
    };
    // F: the length at creation; no block runs in between, so every reversal finds r == F or 0
    const int f = fade::creation_blocks(44100);
    ASSERT_GT(f, 0) << fade::premise("a crossfade at all before audio starts", 44100, 64);
    const Step steps[] = {{1, 1, 0}, {2, 2, 0},    {-3, -3, 0}, {1e30f, INT_MIN, 0}, {0, 0, f},
                          {0.5f, 0, f}, {1, 1, 0}, {1, 1, 0},   {0, 0, f}};
    for (const Step& s : steps) {
        th::send(x, "active", {F(s.value)});
        EXPECT_EQ(x->active, s.active) << s.value;
        EXPECT_EQ(x->fade_remaining, s.remaining) << s.value;
    }
}

TEST_F(FlornTest, DspMessageFromAPatchIsRefused) {
    t_florn* x = make();
    th::send(x, "dsp");
    EXPECT_EQ(th::errors().size(), 1u);
    EXPECT_EQ(th::chain_length(), 0);
}

// A registry with controls of every kind, two of them sharing a last component
// and one without a cell, in place of the engine's own.
TEST_F(FlornTest, EveryKindIsReportedAndSharedComponentsAreAllHandled) {
    t_florn* x = make();
    float a = 1, b = 2, meter = -3;
    PdUI* ui = new PdUI("dravel", nullptr);
    ui->openVerticalBox("left");
    ui->addHorizontalSlider("att", &a, 1, 0, 10, 1);
    ui->closeBox();
    ui->openVerticalBox("right");
    ui->addNumEntry("att", &b, 2, 0, 10, 1);
    ui->addVerticalBargraph("level", &meter, -60, 0);
    ui->addButton("go", nullptr);
    ui->closeBox();
    delete x->registry;
    x->registry = ui;

    th::send(x, "bang");
    th::send(x, "att", {F(5)});
    th::send(x, "att");
    th::send(x, "go");
    th::send(x, "go", {F(1)});
    th::send(x, "level", {F(-6)});
    th::send(x, "level");
    std::vector<std::string> sent;
    for (const th::Message& m : th::sent()) sent.push_back(m.text());
    EXPECT_EQ(sent, (std::vector<std::string>{"hslider /left/att 1 1 0 10 1", "nentry /right/att 2 2 0 10 1",
                                              "vbargraph /right/level -3 0 -60 0 0", "/left/att 5",
                                              "/right/att 5", "/right/level -6"}));
    EXPECT_EQ(th::errors(), std::vector<std::string>{"[florn] dravel~: bad control argument: go"});
    x->registry = nullptr;  // back to the object's own before it is freed
    delete ui;
    x->registry = new PdUI("dravel", nullptr);
}

}  // namespace
