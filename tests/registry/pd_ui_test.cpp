#include "pd_ui.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "dravel.h"
#include "fault_alloc.h"

namespace {

float g_cell = 0.0f;

// ---------------------------------------------------------------------------
// One label at one level becomes one path component. Opening groups with a null
// label (an empty component) reaches any level while the group path stays empty,
// so the control's path is "/" followed by the component alone.

struct ComponentCase {
    const char* label;
    int level;
    const char* component;
};
void PrintTo(const ComponentCase& c, std::ostream* os) { *os << (c.label ? c.label : "(null)") << " at " << c.level; }

class Component : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(Component, FromLabelAndLevel) {
    const ComponentCase& p = GetParam();
    PdUI ui("dravel", nullptr);
    for (int i = 0; i < p.level; ++i) ui.openVerticalBox(nullptr);
    for (int i = 0; i > p.level; --i) ui.closeBox();
    ASSERT_EQ(ui.level, p.level);
    ASSERT_EQ(ui.group_path, "");
    ui.addVerticalSlider(p.label, &g_cell, 0, 0, 1, 1);
    ASSERT_EQ(ui.entry_count, 1);
    EXPECT_STREQ(ui.entries[0].path, (std::string("/") + p.component).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Labels, Component,
    ::testing::Values(ComponentCase{"att", 1, "att"}, ComponentCase{"Attack Time", 1, "Attack-Time"},
                      ComponentCase{"  gain (dB)  ", 1, "gain-dB"}, ComponentCase{"a_b.c", 1, "a-b-c"},
                      ComponentCase{"x/y", 1, "x-y"}, ComponentCase{"5 kHz", 2, "5-kHz"},
                      ComponentCase{"--", 0, ""}, ComponentCase{"", 0, "dravel"},
                      ComponentCase{"", 1, ""}, ComponentCase{"", -1, ""},
                      ComponentCase{"0x00", 0, "dravel"}, ComponentCase{"0x00", 3, ""},
                      ComponentCase{"0x000", 1, "0x000"}, ComponentCase{"0x0", 0, "0x0"},
                      ComponentCase{nullptr, 0, ""}, ComponentCase{"\xc3\xbc" "ber", 1, "ber"},
                      ComponentCase{"na\xc3\xaf" "ve", 1, "na-ve"},
                      ComponentCase{"caf\xc3\xa9", 1, "caf"}, ComponentCase{"\x01tab\tx\x7f", 1, "tab-x"}));

// ---------------------------------------------------------------------------
// Sequences of group operations and declarations, with the nesting state after
// each step and the path of each control.

enum class Op { Open, Close, Add };

struct Step {
    Op op;
    const char* label;
    const char* group_after;
    int level_after;
    const char* path;  // for Add
};

struct SequenceCase {
    const char* name;
    const char* id;
    std::vector<Step> steps;
};
// names the case in test output (and keeps gtest off the padding bytes)
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class Nesting : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Nesting, GroupPathLevelAndControlPaths) {
    const SequenceCase& p = GetParam();
    PdUI ui("dravel", p.id);
    int added = 0;
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
        const Step& s = p.steps[i];
        switch (s.op) {
            case Op::Open: ui.openVerticalBox(s.label); break;
            case Op::Close: ui.closeBox(); break;
            case Op::Add:
                ui.addVerticalSlider(s.label, &g_cell, 0, 0, 1, 1);
                ASSERT_EQ(ui.entry_count, ++added);
                EXPECT_STREQ(ui.entries[added - 1].path, s.path) << "step " << i;
                break;
        }
        EXPECT_EQ(ui.group_path, s.group_after) << "step " << i;
        EXPECT_EQ(ui.level, s.level_after) << "step " << i;
    }
}

const std::vector<Step> kEngineSteps(const char* g, const char* prefix) {
    const std::string p = prefix;
    static std::deque<std::string> keep;  // the paths must outlive the table: a deque never moves them
    std::vector<Step> steps = {{Op::Open, "dravel", g, 1, nullptr}};
    for (const char* c : {"att", "ratio", "rel", "thresh"}) {
        keep.push_back(p + "/dravel/" + c);
        steps.push_back({Op::Add, c, g, 1, keep.back().c_str()});
    }
    return steps;
}

std::vector<Step> with_close(std::vector<Step> steps, const char* group_after) {
    steps.push_back({Op::Close, nullptr, group_after, 0, nullptr});
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Nesting,
    ::testing::Values(
        SequenceCase{"engine_no_id", nullptr, with_close(kEngineSteps("dravel", ""), "")},
        SequenceCase{"engine_id_left", "left", with_close(kEngineSteps("left/dravel", "/left"), "left")},
        SequenceCase{"id_with_space", "my comp",
                     {{Op::Open, "dravel", "my comp/dravel", 1, nullptr},
                      {Op::Add, "att", "my comp/dravel", 1, "/my comp/dravel/att"}}},
        SequenceCase{"id_with_double_slash", "a//b/",
                     {{Op::Open, "dravel", "a//b//dravel", 1, nullptr},
                      {Op::Add, "att", "a//b//dravel", 1, "/a/b/dravel/att"},
                      {Op::Close, nullptr, "a//b/", 0, nullptr}}},
        SequenceCase{"empty_label_in_group", nullptr,
                     {{Op::Open, "dravel", "dravel", 1, nullptr},
                      {Op::Add, "", "dravel", 1, "/dravel"}}},
        SequenceCase{"outside_any_group", nullptr,
                     {{Op::Add, "", "", 0, "/dravel"}, {Op::Add, "gain", "", 0, "/gain"}}},
        SequenceCase{"outside_any_group_id", "left",
                     {{Op::Add, "", "left", 0, "/left/dravel"},
                      {Op::Add, "gain", "left", 0, "/left/gain"}}},
        SequenceCase{"separator_group", nullptr,
                     {{Op::Open, "---", "", 1, nullptr}, {Op::Add, "att", "", 1, "/att"},
                      {Op::Close, nullptr, "", 0, nullptr}}},
        SequenceCase{"separator_group_id", "left",
                     {{Op::Open, "---", "left/", 1, nullptr}, {Op::Add, "att", "left/", 1, "/left/att"},
                      {Op::Close, nullptr, "left", 0, nullptr}}},
        SequenceCase{"nested", nullptr,
                     {{Op::Open, "dravel", "dravel", 1, nullptr},
                      {Op::Open, "Env Follower", "dravel/Env-Follower", 2, nullptr},
                      {Op::Add, "att", "dravel/Env-Follower", 2, "/dravel/Env-Follower/att"},
                      {Op::Close, nullptr, "dravel", 1, nullptr},
                      {Op::Close, nullptr, "", 0, nullptr}}},
        SequenceCase{"surplus_close", "left",
                     {{Op::Close, nullptr, "", -1, nullptr}, {Op::Add, "att", "", -1, "/att"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, AllGroupKindsNestAlike) {
    PdUI ui("dravel", nullptr);
    ui.openTabBox("t");
    ui.openHorizontalBox("h");
    ui.openVerticalBox("v");
    EXPECT_EQ(ui.group_path, "t/h/v");
    EXPECT_EQ(ui.level, 3);
}

// ---------------------------------------------------------------------------
// The table.

struct EngineTableCase {
    const char* id;
    const char* prefix;
};
void PrintTo(const EngineTableCase& c, std::ostream* os) { *os << (c.id ? c.id : "(no id)"); }

class EngineTable : public ::testing::TestWithParam<EngineTableCase> {};

TEST_P(EngineTable, FourSlidersWithTheEnginesCells) {
    dravel e;
    e.init(48000);
    PdUI ui("dravel", GetParam().id);
    e.buildUserInterface(&ui);
    ASSERT_EQ(ui.entry_count, 4);
    const std::string prefix = GetParam().prefix;
    struct Want {
        const char* tail;
        float* cell;
        float initial, minimum, maximum, step;
    } want[] = {{"att", &e.att, 1, 1, 10000, 1},
                {"ratio", &e.ratio, 1, 1, 100, 0.1f},
                {"rel", &e.rel, 1, 1, 10000, 1},
                {"thresh", &e.thresh, 0, -1000, 0, 0.1f}};
    for (int i = 0; i < 4; ++i) {
        const ControlEntry& c = ui.entries[i];
        EXPECT_EQ(c.kind, kVSlider);
        EXPECT_EQ(std::string(c.path), prefix + "/dravel/" + want[i].tail);
        EXPECT_EQ(c.cell, want[i].cell);
        EXPECT_EQ(c.initial, want[i].initial);
        EXPECT_EQ(c.minimum, want[i].minimum);
        EXPECT_EQ(c.maximum, want[i].maximum);
        EXPECT_EQ(c.step, want[i].step);
    }
    EXPECT_EQ(ui.group_path, GetParam().id ? GetParam().id : "");
    EXPECT_EQ(ui.level, 0);
}

INSTANTIATE_TEST_SUITE_P(Ids, EngineTable,
                         ::testing::Values(EngineTableCase{nullptr, ""},
                                           EngineTableCase{"left", "/left"}));

TEST(Registry, EveryKindStoresItsNumbers) {
    float cell = 42.0f;
    PdUI ui("dravel", nullptr);
    ui.addButton("b", &cell);
    ui.addCheckButton("c", &cell);
    ui.addVerticalSlider("v", &cell, 5, 10, 1, -2);  // stored as declared, range reversed
    ui.addHorizontalSlider("h", &cell, 1, 2, 3, 4);
    ui.addNumEntry("n", &cell, 5, 6, 7, 8);
    ui.addVerticalBargraph("vb", &cell, -60, 6);
    ui.addHorizontalBargraph("hb", &cell, -70, 7);
    struct Want {
        int kind;
        float initial, minimum, maximum, step;
    } want[] = {{kButton, 0, 0, 1, 1},    {kCheckbox, 0, 0, 1, 1}, {kVSlider, 5, 10, 1, -2},
                {kHSlider, 1, 2, 3, 4},   {kNEntry, 5, 6, 7, 8},   {kVBargraph, 0, -60, 6, 0},
                {kHBargraph, 0, -70, 7, 0}};
    ASSERT_EQ(ui.entry_count, 7);
    for (int i = 0; i < 7; ++i) {
        const ControlEntry& c = ui.entries[i];
        EXPECT_EQ(c.kind, want[i].kind) << i;
        EXPECT_EQ(c.cell, &cell) << i;
        EXPECT_EQ(c.initial, want[i].initial) << i;
        EXPECT_EQ(c.minimum, want[i].minimum) << i;
        EXPECT_EQ(c.maximum, want[i].maximum) << i;
        EXPECT_EQ(c.step, want[i].step) << i;
    }
    EXPECT_EQ(cell, 42.0f);  // the registry never touches a cell
}

TEST(Registry, SoundfileDeclareAndRunRegisterNothing) {
    PdUI ui("dravel", "left");
    ui.openVerticalBox("dravel");
    Soundfile* slot = reinterpret_cast<Soundfile*>(&g_cell);
    ui.addSoundfile("s", "url", &slot);
    ui.declare(&g_cell, "unit", "ms");
    ui.run();
    EXPECT_EQ(ui.entry_count, 0);
    EXPECT_EQ(ui.entries, nullptr);
    EXPECT_EQ(ui.group_path, "left/dravel");
    EXPECT_EQ(ui.level, 1);
    EXPECT_EQ(slot, reinterpret_cast<Soundfile*>(&g_cell));
}

TEST(Registry, NullNameMeansTheEmptyName) {
    PdUI ui(nullptr, nullptr);
    EXPECT_STREQ(ui.name, "");
    ui.addVerticalSlider("", &g_cell, 0, 0, 1, 1);
    EXPECT_STREQ(ui.entries[0].path, "/");
    PdUI plain;
    EXPECT_STREQ(plain.name, "");
    EXPECT_EQ(plain.group_path, "");
}

TEST(Registry, DuplicatePathsAreKept) {
    float a = 0, b = 0;
    PdUI ui("dravel", nullptr);
    ui.openVerticalBox("dravel");
    ui.addVerticalSlider("att", &a, 0, 0, 1, 1);
    ui.addVerticalSlider("att", &b, 0, 0, 1, 1);
    ASSERT_EQ(ui.entry_count, 2);
    EXPECT_STREQ(ui.entries[0].path, "/dravel/att");
    EXPECT_STREQ(ui.entries[1].path, "/dravel/att");
    EXPECT_EQ(ui.entries[0].cell, &a);
    EXPECT_EQ(ui.entries[1].cell, &b);
}

// ---------------------------------------------------------------------------
// Running out of memory. Each registration asks for two blocks: the grown table
// (call 1, 3, 5, ...) and the path copy (call 2, 4, 6, ...).

class OutOfMemory : public ::testing::Test {
protected:
    void TearDown() override { fault_alloc::fail_call(0); }
};

TEST_F(OutOfMemory, FailedGrowthLeavesTheControlOut) {
    const long live = fault_alloc::live_blocks();
    {
        float a = 0, b = 0, c = 0;
        PdUI ui("dravel", nullptr);
        fault_alloc::fail_call(3);  // the second registration's table growth
        {
            fault_alloc::Armed armed;
            ui.addVerticalSlider("a", &a, 0, 0, 1, 1);
            ui.addVerticalSlider("b", &b, 0, 0, 1, 1);
            ui.addVerticalSlider("c", &c, 0, 0, 1, 1);
        }
        ASSERT_EQ(ui.entry_count, 2);
        EXPECT_STREQ(ui.entries[0].path, "/a");
        EXPECT_EQ(ui.entries[0].cell, &a);
        EXPECT_STREQ(ui.entries[1].path, "/c");
        EXPECT_EQ(ui.entries[1].cell, &c);
    }
    EXPECT_EQ(fault_alloc::live_blocks(), live);
}

TEST_F(OutOfMemory, FailedPathCopyKeepsARecordWithoutPath) {
    const long live = fault_alloc::live_blocks();
    {
        float a = 0, b = 0;
        PdUI ui("dravel", nullptr);
        fault_alloc::fail_call(2);  // the first path copy
        {
            fault_alloc::Armed armed;
            ui.addVerticalSlider("a", &a, 0, 0, 1, 1);
            ui.addVerticalSlider("b", &b, 0, 0, 1, 1);
        }
        ASSERT_EQ(ui.entry_count, 2);
        EXPECT_EQ(ui.entries[0].path, nullptr);
        EXPECT_EQ(ui.entries[0].cell, &a);
        EXPECT_STREQ(ui.entries[1].path, "/b");
    }
    EXPECT_EQ(fault_alloc::live_blocks(), live);
}

// The engine's whole declaration, with an id and group and control labels long
// enough that every path text leaves the string's own small buffer, each
// allocation failed in turn (the strings' operator new throws): nothing is
// thrown out of the registry, the groups close back to the id, and every
// control is either in the table with its full path (or, its path copy having
// failed, none) or left out.
TEST_F(OutOfMemory, EveryAllocationOfADeclarationFailedInTurn) {
    const std::string id = "an_instance_id_longer_than_any_small_string_buffer";
    const char* tails[] = {"att", "ratio", "rel", "thresh"};
    float cells[4] = {1, 2, 3, 4};
    auto declare = [&](PdUI& ui) {
        fault_alloc::Armed armed;
        ui.openVerticalBox("a-group-label-of-more-than-fifteen-bytes");
        ui.openHorizontalBox("and-a-nested-one-that-is-just-as-long");
        for (int i = 0; i < 4; ++i) ui.addVerticalSlider(tails[i], &cells[i], 0, 0, 1, 1);
        ui.closeBox();
        ui.closeBox();
    };
    const std::string prefix =
        "/" + id + "/a-group-label-of-more-than-fifteen-bytes/and-a-nested-one-that-is-just-as-long/";
    fault_alloc::fail_call(0);
    int allocations = 0;
    {
        PdUI ui("dravel", id.c_str());
        declare(ui);
        allocations = fault_alloc::calls();
        ASSERT_EQ(ui.entry_count, 4);
        EXPECT_EQ(std::string(ui.entries[3].path), prefix + "thresh");
    }
    ASSERT_GE(allocations, 10);  // two groups' texts, and per control its texts, record and copy
    for (int k = 1; k <= allocations; ++k) {
        const long live = fault_alloc::live_blocks();
        {
            PdUI ui("dravel", id.c_str());
            fault_alloc::fail_call(k);
            declare(ui);
            fault_alloc::fail_call(0);
            EXPECT_EQ(ui.level, 0) << k;
            EXPECT_EQ(ui.lost_groups, 0) << k;
            EXPECT_EQ(ui.group_path, id) << k;
            EXPECT_GE(ui.entry_count, 3 * (k > 6)) << k;  // after the groups, at most one control is lost
            int next = 0;
            for (int i = 0; i < ui.entry_count; ++i) {
                const ControlEntry& e = ui.entries[i];
                while (next < 4 && e.cell != &cells[next]) ++next;
                ASSERT_LT(next, 4) << "allocation " << k << ": entries out of order";
                if (e.path != nullptr) {
                    EXPECT_EQ(std::string(e.path), prefix + tails[next]) << k;
                }
            }
        }
        EXPECT_EQ(fault_alloc::live_blocks(), live) << k;
    }
}

TEST_F(OutOfMemory, EmptyRegistryOwnsNoBlock) {
    const long live = fault_alloc::live_blocks();
    PdUI ui("dravel", "left");
    EXPECT_EQ(ui.entry_count, 0);
    EXPECT_EQ(ui.entries, nullptr);
    EXPECT_EQ(fault_alloc::live_blocks(), live);
}

}  // namespace
