#include <climits>
#include <cmath>
#include <limits>

#include "fade_lengths.h"
#include "florn_fixture.h"

namespace {

using th::F;
using th::S;

struct CreationCase {
    const char* name;
    std::vector<th::Arg> args;
    int rate;            // as stored
    int engine_rate;     // what the engine was started at
    const char* label;
    const char* first_path;
    bool no_fade = false;  // a rate too low for one block of 64 in the crossfade's length
};
// names the case in test output (and keeps gtest off the padding bytes)
void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

class Creation : public FlornTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(Creation, ArgumentsGiveRateFadeLabelAndPaths) {
    const CreationCase& p = GetParam();
    t_florn* x = make(p.args);
    ASSERT_NE(x->engine, nullptr);
    EXPECT_EQ(x->rate, p.rate);
    EXPECT_EQ(engine(x).getSampleRate(), p.engine_rate);
    // counted in blocks of 64 until audio starts
    if (p.no_fade) {
        ASSERT_EQ(fade::creation_blocks(p.engine_rate), 0)
            << fade::premise("less than one block of 64 at this rate", p.engine_rate, 64);
    }
    EXPECT_EQ(x->fade_blocks, fade::creation_blocks(p.engine_rate));
    EXPECT_EQ(*x->label, p.label);
    ASSERT_EQ(x->registry->entry_count, 4);
    EXPECT_STREQ(x->registry->entries[0].path, p.first_path);
    EXPECT_EQ(x->active, 1);
    EXPECT_EQ(x->fade_remaining, 0);
    EXPECT_EQ(x->input_count, 2);
    EXPECT_EQ(x->output_count, 2);
    EXPECT_EQ(x->scratch[0], nullptr);
    EXPECT_EQ(x->scratch[1], nullptr);
    // leftmost inlet plus two signal inlets; the message outlet, then two signal outlets
    EXPECT_EQ(th::signal_inlets(x), 3);
    EXPECT_EQ(th::outlets(x), 3);
    EXPECT_EQ(th::signal_outlets(x), 2);
    EXPECT_TRUE(th::posts().empty());
    EXPECT_TRUE(th::errors().empty());
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Arguments, Creation,
    ::testing::Values(
        CreationCase{"none", {}, -1, 44100, "dravel~", "/dravel/att"},
        CreationCase{"r48000", {F(48000)}, 48000, 48000, "dravel~", "/dravel/att"},
        CreationCase{"r96000", {F(96000)}, 96000, 96000, "dravel~", "/dravel/att"},
        CreationCase{"r22050", {F(22050)}, 22050, 22050, "dravel~", "/dravel/att"},
        CreationCase{"r639", {F(639)}, 639, 639, "dravel~", "/dravel/att", true},
        CreationCase{"truncated", {F(48000.9f)}, 48000, 48000, "dravel~", "/dravel/att"},
        CreationCase{"half", {F(0.5f)}, 0, 44100, "dravel~", "/dravel/att"},
        CreationCase{"zero", {F(0)}, 0, 44100, "dravel~", "/dravel/att"},
        CreationCase{"negative", {F(-5)}, -5, 44100, "dravel~", "/dravel/att"},
        CreationCase{"too_big", {F(1e10f)}, INT_MIN, 44100, "dravel~", "/dravel/att"},
        CreationCase{"nan", {F(kNaN)}, INT_MIN, 44100, "dravel~", "/dravel/att"},
        CreationCase{"beyond_float", {th::F_beyond_float(1)}, INT_MIN, 44100, "dravel~", "/dravel/att"},
        // rounded to a float before it is truncated
        CreationCase{"just_below_48000", {F(th::kJustBelow48000)}, 48000, 48000, "dravel~", "/dravel/att"},
        CreationCase{"last_number_wins", {F(44100), F(48000)}, 48000, 48000, "dravel~", "/dravel/att"},
        CreationCase{"id", {S("left")}, -1, 44100, "dravel~ left", "/left/dravel/att"},
        CreationCase{"id_then_rate", {S("left"), F(48000)}, 48000, 48000, "dravel~ left", "/left/dravel/att"},
        CreationCase{"rate_then_id", {F(48000), S("left")}, 48000, 48000, "dravel~ left", "/left/dravel/att"},
        CreationCase{"last_symbol_wins", {S("a"), S("b")}, -1, 44100, "dravel~ b", "/b/dravel/att"},
        CreationCase{"other_types_skipped", {th::Arg{PD_A_CANT, 3, {}}, th::Arg{4, 0, {}}}, -1, 44100, "dravel~", "/dravel/att"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Every allocation that creation makes (the system allocator's, new (nothrow)'s
// and the strings' throwing operator new), failed in turn: the object ends
// either inert, with one console line, or complete with controls left out of
// its table; destroying it leaks nothing and frees nothing twice. The id is
// long enough that the label and the paths leave the strings' small buffer.

const std::string kLongId = "an_instance_id_longer_than_any_small_string_buffer";
const std::string kCreationFailed =
    "[florn] dravel~ " + kLongId + ": out of memory, the object could not be created";
const char* kTails[] = {"att", "ratio", "rel", "thresh"};

// Each entry in declaration order, with its full path or, its path copy having
// failed, none.
void expect_table_in_order(const t_florn* x, int k) {
    const PdUI* ui = x->registry;
    int next = 0;
    for (int i = 0; i < ui->entry_count; ++i) {
        const ControlEntry& e = ui->entries[i];
        while (next < 4 && (e.path != nullptr && std::string(e.path) != "/" + kLongId + "/dravel/" + kTails[next])) ++next;
        EXPECT_LT(next, 4) << "allocation " << k << ": entry " << i;
        ++next;
    }
}

TEST_F(FlornTest, EveryFailedAllocationDuringCreationLeavesAUsableObject) {
    fault_alloc::fail_call(0);
    destroy(make({S(kLongId)}));
    const int allocations = fault_alloc::calls();
    // engine, label and its text, registry and its id, 3 arrays, the group's
    // path, 4 x (path texts, table, copy)
    ASSERT_GE(allocations, 16);

    int inert = 0, partial = 0;
    for (int k = 1; k <= allocations; ++k) {
        const long live = fault_alloc::live_blocks();
        th::clear_console();
        fault_alloc::fail_call(k);
        t_florn* x = make({S(kLongId)});
        fault_alloc::fail_call(0);
        if (x->engine == nullptr) {
            ++inert;
            EXPECT_EQ(x->registry, nullptr) << k;
            EXPECT_EQ(x->label, nullptr) << k;
            EXPECT_EQ(x->inputs, nullptr) << k;
            EXPECT_EQ(x->outputs, nullptr) << k;
            EXPECT_EQ(x->scratch, nullptr) << k;
            EXPECT_EQ(th::outlets(x), 0) << k;
            EXPECT_EQ(th::errors(), std::vector<std::string>{kCreationFailed}) << k;
            th::send(x, "bang");
            th::send(x, "att", {F(5)});
            th::send(x, "active", {});
            th::start_audio({x}, 44100, 64);
            EXPECT_EQ(th::chain_length(), 0) << k;
        } else {
            ++partial;
            EXPECT_TRUE(th::errors().empty()) << k;
            EXPECT_EQ(*x->label, "dravel~ " + kLongId) << k;
            EXPECT_EQ(th::outlets(x), 3) << k;
            expect_table_in_order(x, k);
            th::start_audio({x}, 44100, 64);
            th::run_block();
        }
        th::stop_audio();
        destroy(x);
        EXPECT_EQ(fault_alloc::live_blocks(), live) << "allocation " << k;
    }
    EXPECT_GE(inert, 8);
    EXPECT_GE(partial, 8);
    EXPECT_EQ(inert + partial, allocations);
    EXPECT_TRUE(th::sent().empty());
    EXPECT_TRUE(th::posts().empty());
}

}  // namespace

namespace {

using th::F;
using th::S;

// A whole life: creation, a start of audio, blocks, messages, a bang, a second
// start at another block size, blocks, freeing. Each allocation made on the way
// (by the object's own code: the test host and the test are not armed) is
// failed in turn. Whatever fails, nothing is thrown into the host, nothing
// crashes or leaks, and every block's outputs are either processed (never stale
// data) or, while the object has no scratch buffers, silent.
TEST_F(FlornTest, EveryFailedAllocationInALifetime) {
    auto life = [&](int fail) {
        const long live = fault_alloc::live_blocks();
        th::clear_console();
        fault_alloc::fail_call(fail);
        t_florn* x = make({S(kLongId), F(0)});
        th::send(x, "att", {F(20)});
        th::send(x, "ratio", {F(4)});
        th::send(x, "active", {F(0)});
        th::send(x, "att", {F(1), F(2)});  // an error line
        int before_second_start = 0;
        for (int start = 0; start < 2; ++start) {
            const int n = start == 0 ? 64 : 128;
            if (start == 1) before_second_start = fault_alloc::calls();
            th::start_audio({x}, 44100, n, th::Buffers::Separate);
            th::send(x, "active", {F(1)});
            for (int b = 0; b < 3 && x->engine != nullptr; ++b) {
                for (int j = 0; j < n; ++j) {
                    th::input(x, 0)[j] = 0.5f;
                    th::input(x, 1)[j] = -0.25f;
                    th::output(x, 0)[j] = th::output(x, 1)[j] = 123.0f;  // stale
                }
                th::run_block();
                const bool silent = th::output(x, 0)[0] == 0.0f && th::output(x, 1)[0] == 0.0f;
                EXPECT_EQ(silent, x->scratch == nullptr) << "allocation " << fail;
                for (int j = 0; j < n; ++j) {
                    EXPECT_NE(th::output(x, 0)[j], 123.0f) << "allocation " << fail;
                    EXPECT_TRUE(std::isfinite(th::output(x, 1)[j])) << "allocation " << fail;
                }
            }
            th::send(x, "bang");
            th::send(x, "thresh");
        }
        if (x->engine != nullptr) {
            // a control is either set or, left out of the table, at its default
            const float att = engine(x).att;
            EXPECT_TRUE(att == 20.0f || att == 1.0f) << "allocation " << fail;
            if (fail <= before_second_start) {  // whatever failed before, the last start made them again
                EXPECT_NE(x->scratch, nullptr) << "allocation " << fail;
            }
            const std::vector<std::string> bad = {"[florn] dravel~ " + kLongId + ": bad control argument: att"};
            EXPECT_TRUE(th::errors().empty() || th::errors() == bad) << "allocation " << fail;
        } else {
            EXPECT_EQ(th::errors(), std::vector<std::string>{kCreationFailed}) << "allocation " << fail;
        }
        const int calls = fault_alloc::calls();
        th::stop_audio();
        destroy(x);
        fault_alloc::fail_call(0);
        EXPECT_EQ(fault_alloc::live_blocks(), live) << "allocation " << fail;
        return calls;
    };
    const int allocations = life(0);
    ASSERT_GE(allocations, 20);  // creation's, a save buffer, two rounds of scratch buffers
    for (int k = 1; k <= allocations; ++k) life(k);
}

}  // namespace
