// The active switch as a patch drives it: repeats, reversals, block size changes.
// With constant input and a settled engine the processed output is one constant
// per channel, so every output sample gives back the weight w on the dry input:
// w = (out - processed) / (dry - processed).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fade_lengths.h"
#include "florn_fixture.h"
#include "signals.h"

namespace {

using th::F;

// Where a setting or a restart must find the crossfade for the case to test
// what its name says, checked as it comes.
enum class When {
    kAny,
    kIdle,                // no crossfade running
    kRunning,             // a crossfade running
    kLastBlock,           // in its last block
    kRunningWholeBlocks,  // a restart mid-fade whose weight is whole blocks at the new size
    kRunningBetweenBlocks,
};
struct Setting {
    int block;  // sent just before this block
    float value;
    When when = When::kAny;
};
struct Restart {
    int block;  // audio starts again just before this block
    int n;
    When when = When::kAny;
};
struct WeightCase {
    const char* name;
    int n;
    std::vector<Setting> settings;
    std::vector<Restart> restarts;
    int blocks;
};
void PrintTo(const WeightCase& c, std::ostream* os) { *os << c.name; }

class CrossfadeWeight : public FlornTest, public ::testing::WithParamInterface<WeightCase> {};

int ordinary_fade(int rate, int n) { return fade::ordinary_blocks(rate, n); }

// The crossfade as a setting or a restart at block b finds it (after the
// restart for the whole-blocks kinds), against what the case needs.
void expect_premise(const t_florn* x, When when, int b, int rate, int n) {
    const std::string at = "block " + std::to_string(b) + ": ";
    const int r = x->fade_remaining;
    switch (when) {
        case When::kAny: break;
        case When::kIdle: ASSERT_EQ(r, 0) << fade::premise(at + "no crossfade running", rate, n); break;
        case When::kRunning: ASSERT_GT(r, 0) << fade::premise(at + "a crossfade running", rate, n); break;
        case When::kLastBlock: ASSERT_EQ(r, 1) << fade::premise(at + "the crossfade's last block", rate, n); break;
        case When::kRunningWholeBlocks:
        case When::kRunningBetweenBlocks: {
            ASSERT_GT(r, 0) << fade::premise(at + "a crossfade running", rate, n);
            const int units = x->fade_blocks / ordinary_fade(rate, n);  // a block's worth, D
            ASSERT_EQ(r % units == 0, when == When::kRunningWholeBlocks)
                << fade::premise(at + (when == When::kRunningWholeBlocks ? "whole" : "not whole") +
                                     " blocks left at the new size",
                                 rate, n);
            break;
        }
    }
}

constexpr float kDry[2] = {0.8f, -0.4f};

void fill_inputs(t_florn* x, int n) {
    for (int ch = 0; ch < 2; ++ch) std::fill(th::input(x, ch), th::input(x, ch) + n, kDry[ch]);
}

// How far a weight recovered from the output can be off the weight the object
// used: y = dry w + wet (1 - w) is two products, a sum and 1 - w, each rounded
// to single precision (2^-24 of the value at most, 2^-25 for 1 - w < 1).
float recovery_error(float dry, float wet) {
    const float largest = std::fmax(std::fabs(dry), std::fabs(wet));
    return 0x1p-24f * (std::fabs(dry) + 2.0f * std::fabs(wet) + largest) / std::fabs(dry - wet);
}

// How far the object's single-precision weight may drift from the exact ramp
// at sample j of a crossfade block: f = r x (1 / L) and the step d = (D x s) / n
// are each within three roundings (3 x 2^-24 of the value, and the weight taken
// off in a block is at most 1.5), and every f - d after them rounds by at most
// half a unit in the last place of a weight below 1, 2^-25: in all
// 2^-24 (2 + 3 x 1.5) + j 2^-25 = (j + 13) 2^-25.
float weight_drift(int j) { return static_cast<float>(j + 13) * 0x1p-25f; }

TEST_P(CrossfadeWeight, MovesAtMostOneStepASampleAndStaysInRange) {
    const WeightCase& p = GetParam();
    const int rate = 44100;
    t_florn* x = make();
    th::send(x, "ratio", {F(10)});
    th::send(x, "thresh", {F(-30)});
    th::start_audio({x}, rate, p.n);
    // Settle while processing, until the processed output is one constant.
    int n = p.n;
    float wet[2] = {0, 0};
    for (int b = 0; b * n < 3 * rate; ++b) {
        fill_inputs(x, n);
        th::run_block();
    }
    for (int ch = 0; ch < 2; ++ch) {
        wet[ch] = th::output(x, ch)[n - 1];
        ASSERT_EQ(th::output(x, ch)[0], wet[ch]) << "not settled";
        ASSERT_LT(std::fabs(wet[ch]), std::fabs(kDry[ch]) * 0.1f);  // dry and processed well apart
    }

    const float tolerance = 2.0f * std::fmax(recovery_error(kDry[0], wet[0]), recovery_error(kDry[1], wet[1]));
    float last = 0.0f;  // w of the previous sample: processing, so 0
    float changed_step = 0.0f;  // after a block size change mid-fade: one step of the old fade
    int previous_n = n;
    bool fading = false;
    int active = 1;
    for (int b = 0; b < p.blocks; ++b) {
        for (const Restart& r : p.restarts) {
            if (r.block != b) continue;
            if (r.when != When::kAny) expect_premise(x, When::kRunning, b, rate, n);
            if (x->fade_remaining > 0) changed_step = 1.0f / (static_cast<float>(ordinary_fade(rate, n)) * n);
            th::start_audio({x}, rate, r.n);
            n = r.n;
            if (r.when != When::kRunning) expect_premise(x, r.when, b, rate, n);
        }
        for (const Setting& s : p.settings) {
            if (s.block != b) continue;
            expect_premise(x, s.when, b, rate, n);
            th::send(x, "active", {F(s.value)});
            active = static_cast<int>(s.value);
        }
        // the fade ended a block ago (its last sample's step to the other side
        // counted): ordinary again
        if (x->fade_remaining <= 0 && !fading) changed_step = 0.0f;
        fading = x->fade_remaining > 0;
        // a clean switch's step at this block size, plus one of the old fade's
        // after a change mid-fade; the roundings of f - d and of the recovery
        const float step = 1.0f / (static_cast<float>(ordinary_fade(rate, n)) * static_cast<float>(n)) +
                           changed_step + 0x1p-25f + tolerance;
        // a block's weight starts afresh from its count: the drift of the
        // block before falls away at once
        const float boundary = weight_drift(previous_n - 1) + weight_drift(0);
        previous_n = n;
        fill_inputs(x, n);
        th::run_block();
        for (int j = 0; j < n; ++j) {
            float w[2];
            for (int ch = 0; ch < 2; ++ch) {
                w[ch] = (th::output(x, ch)[j] - wet[ch]) / (kDry[ch] - wet[ch]);
            }
            ASSERT_NEAR(w[0], w[1], tolerance) << "block " << b << " sample " << j;
            ASSERT_GE(w[0], -tolerance) << "block " << b << " sample " << j;
            ASSERT_LE(w[0], 1.0f + tolerance) << "block " << b << " sample " << j;
            ASSERT_LE(std::fabs(w[0] - last), step + (j == 0 ? boundary : 0.0f))
                << "block " << b << " sample " << j << ": from " << last << " to " << w[0];
            last = w[0];
        }
    }
    // settled on the side the last setting chose, exactly
    ASSERT_EQ(x->fade_remaining, 0) << fade::premise("the last crossfade ends within the blocks run", rate, n);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(th::output(x, ch)[n - 1], active != 0 ? wet[ch] : kDry[ch]);
    }
}

// At 44100 Hz F is 68 at n = 64, 34 at 128 and 1 at 8192. A crossfade started
// before block B has r = F - (b - B) blocks left before block b.
std::vector<WeightCase> weight_cases() {
    const int f = ordinary_fade(44100, 64);
    const When idle = When::kIdle, running = When::kRunning;
    return {
        WeightCase{"active_1_while_processing", 64, {{10, 1, idle}, {11, 1, idle}, {40, 1, idle}}, {}, 120},
        WeightCase{"second_active_0_mid_fade", 64, {{10, 0, idle}, {40, 0, running}}, {}, 120},
        WeightCase{"reversal_mid_fade", 64, {{10, 0, idle}, {40, 1, running}}, {}, 120},
        WeightCase{"reversal_before_any_block", 64, {{10, 0, idle}, {10, 1, running}}, {}, 120},
        WeightCase{"reversal_in_the_last_block", 64, {{10, 0, idle}, {10 + f - 1, 1, When::kLastBlock}}, {}, 160},
        WeightCase{"reversal_after_the_first_block", 64, {{10, 0, idle}, {11, 1, running}}, {}, 120},
        WeightCase{"reversals", 64,
                   {{10, 0, idle}, {20, 1, running}, {25, 0, running}, {26, 1, running}, {30, 0, running},
                    {60, 0, running}},
                   {}, 200},
        WeightCase{"values_2_and_minus_3", 64,
                   {{10, 0, idle}, {40, 2, running}, {45, -3, running}, {60, 0, running}, {200, -3, idle}}, {}, 300},
        // r 38 of 68 at 64, of 34 at 128: 19 blocks
        WeightCase{"block_size_change_exact", 64, {{10, 0, idle}}, {{40, 128, When::kRunningWholeBlocks}}, 120},
        // r 37 of 68: 18.5 blocks of 128, in finer units
        WeightCase{"block_size_change_between_blocks", 64, {{10, 0, idle}}, {{41, 128, When::kRunningBetweenBlocks}},
                   120},
        WeightCase{"block_size_change_then_reversal", 64, {{10, 0, idle}, {45, 1, running}}, {{40, 128, running}}, 120},
        WeightCase{"reversal_then_block_size_change", 64, {{10, 0, idle}, {30, 1, running}}, {{41, 128, running}}, 120},
        WeightCase{"two_block_size_changes", 64, {{10, 0, idle}}, {{30, 128, running}, {35, 1, running}, {600, 64, running}},
                   700},
        // F = 1: every switch is one block long
        WeightCase{"n8192", 8192,
                   {{2, 0, idle}, {3, 0, idle}, {4, 1, idle}, {4, 0, running}, {6, 1, idle}, {7, -3, idle},
                    {9, 0, idle}},
                   {}, 12},
        // half way: the one block of 8192 goes on from 1/2
        WeightCase{"to_8192_mid_fade", 64, {{10, 0, idle}}, {{10 + fade::part_of(1, 2).in(f), 8192, running}}, 48}};
}

INSTANTIATE_TEST_SUITE_P(Sequences, CrossfadeWeight, ::testing::ValuesIn(weight_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A block size change mid-fade, the weight f on the side fading out recovered
// sample by sample: before the change the ordinary line, from 1 down by
// 1/(F n) a sample; across it no step larger than a clean switch's at the new
// size plus one of the old fade's, going on from the weight reached, (F - p)/F
// after p blocks; then down to the other side within max(1, round(w F'))
// blocks of the new size; and the next switch an ordinary fade of F' blocks.

struct ChangeCase {
    const char* name;
    int rate;
    int from_n, to_n;  // the block sizes
    fade::Point change;  // where in the fade at from_n the size changes
    float setting;       // the active setting that starts the fade
    bool between = false;  // the weight reached falls between whole blocks at to_n
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// The case with its ordinary fades and the blocks played before the change.
struct Change : ChangeCase {
    int from_fade, to_fade, played;
    explicit Change(const ChangeCase& c)
        : ChangeCase(c),
          from_fade(fade::ordinary_blocks(c.rate, c.from_n)),
          to_fade(fade::ordinary_blocks(c.rate, c.to_n)),
          played(c.change.in(from_fade)) {}
};

class BlockSizeChange : public FlornTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(BlockSizeChange, GoesOnFromTheWeightReachedAndEndsInTime) {
    const Change p(GetParam());
    // the change falls inside the fade, after a block of it where counted from its end
    ASSERT_GE(p.played, p.change.from_end() ? 1 : 0) << fade::premise("a block played first", p.rate, p.from_n);
    ASSERT_LT(p.played, p.from_fade) << fade::premise("the change inside the fade", p.rate, p.from_n);
    if (p.between) {
        ASSERT_NE(static_cast<long>(p.from_fade - p.played) * p.to_fade % p.from_fade, 0)
            << fade::premise("the weight reached between whole blocks at the new size", p.rate, p.from_n);
    }
    t_florn* x = make();
    th::send(x, "ratio", {F(10)});
    th::send(x, "thresh", {F(-30)});
    th::start_audio({x}, static_cast<float>(p.rate), p.from_n);
    ASSERT_EQ(x->fade_blocks, p.from_fade);
    int n = p.from_n;
    auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            fill_inputs(x, n);
            th::run_block();
        }
    };
    run(3 * p.rate / n + 1);  // settle while processing
    float wet[2];
    for (int ch = 0; ch < 2; ++ch) wet[ch] = th::output(x, ch)[n - 1];
    if (p.setting != 0.0f) {  // fading processing in: bypassed first
        th::send(x, "active", {F(0)});
        run(p.from_fade + 1);
    }
    const float tolerance = std::fmax(recovery_error(kDry[0], wet[0]), recovery_error(kDry[1], wet[1]));
    // the weight on the side fading out: the dry input when processing comes in
    auto weight = [&](int ch, int j) {
        const float w = (th::output(x, ch)[j] - wet[ch]) / (kDry[ch] - wet[ch]);
        return p.setting != 0.0f ? w : 1.0f - w;
    };

    th::send(x, "active", {F(p.setting)});
    float last = 1.0f;
    for (int b = 0; b < p.played; ++b) {  // the ordinary line
        run(1);
        for (int j = 0; j < n; ++j) {
            const double exact = static_cast<double>(p.from_fade - b) / p.from_fade -
                                 static_cast<double>(j) / (static_cast<double>(p.from_fade) * n);
            ASSERT_NEAR(weight(0, j), exact, weight_drift(j) + tolerance) << "block " << b << " sample " << j;
            last = weight(0, j);
        }
    }
    const double reached = static_cast<double>(p.from_fade - p.played) / p.from_fade;
    const float old_step = 1.0f / (static_cast<float>(p.from_fade) * static_cast<float>(p.from_n));
    const float clean_step = 1.0f / (static_cast<float>(p.to_fade) * static_cast<float>(p.to_n));

    th::start_audio({x}, static_cast<float>(p.rate), p.to_n);
    n = p.to_n;
    ASSERT_GT(x->fade_remaining, 0);
    const long rounded = std::lround(reached * p.to_fade);
    const long allowed_blocks = rounded < 1 ? 1 : rounded;
    long blocks = 0;
    for (; blocks <= allowed_blocks && x->fade_remaining > 0; ++blocks) {
        run(1);
        for (int j = 0; j < n; ++j) {
            const float f = weight(0, j);
            ASSERT_NEAR(f, weight(1, j), 2.0f * tolerance) << "block " << blocks << " sample " << j;
            if (blocks == 0 && j == 0) {
                ASSERT_NEAR(f, reached, weight_drift(0) + tolerance) << "not from the weight reached";
            }
            ASSERT_GE(f, -tolerance) << "block " << blocks << " sample " << j;
            // a block's weight starts afresh from its count: the drift of the block before falls away
            const float boundary = j == 0 ? weight_drift((blocks == 0 ? p.from_n : n) - 1) + weight_drift(0) : 0.0f;
            ASSERT_LE(f, last + 0x1p-25f + boundary + 2.0f * tolerance) << "block " << blocks << " sample " << j;
            ASSERT_LE(last - f, clean_step + old_step + 0x1p-25f + boundary + 2.0f * tolerance)
                << "block " << blocks << " sample " << j << ": from " << last << " to " << f;
            last = f;
        }
    }
    EXPECT_LE(blocks, allowed_blocks) << "w " << reached << " of F' " << p.to_fade;
    EXPECT_EQ(x->fade_remaining, 0);
    EXPECT_EQ(x->fade_blocks, p.to_fade);
    run(1);
    for (int ch = 0; ch < 2; ++ch) {  // the other side, exactly
        EXPECT_EQ(th::output(x, ch)[n - 1], p.setting != 0.0f ? wet[ch] : kDry[ch]);
    }

    // The next switch: an ordinary fade of F' blocks at this size, from 1.
    th::send(x, "active", {F(p.setting != 0.0f ? 0.0f : 1.0f)});
    EXPECT_EQ(x->fade_remaining, p.to_fade);
    for (int b = 0; b < p.to_fade; ++b) {
        run(1);
        for (int j = 0; j < n; j += 1 + n / 64) {
            const float w = 1.0f - weight(0, j);  // the other way round now
            const double exact = static_cast<double>(p.to_fade - b) / p.to_fade -
                                 static_cast<double>(j) / (static_cast<double>(p.to_fade) * n);
            ASSERT_NEAR(w, exact, weight_drift(j) + tolerance) << "next fade, block " << b << " sample " << j;
        }
    }
    EXPECT_EQ(x->fade_remaining, 0);
}

// 44100 Hz: F = 68 at 64, 34 at 128, 1 at 4096, 4410 at 1; 96000 Hz: 150 at 64,
// 2 at 4096. Three blocks before the end of 68 (w = 3/68) is the case where
// rounding to whole blocks of F' = 1 jumped back to 1.
using fade::before_end;
using fade::blocks_in;
INSTANTIATE_TEST_SUITE_P(
    Changes, BlockSizeChange,
    ::testing::Values(ChangeCase{"to4096_before_any_block", 44100, 64, 4096, blocks_in(0), 0},
                      ChangeCase{"to4096_after_10", 44100, 64, 4096, blocks_in(10), 0},
                      ChangeCase{"to4096_after_41", 44100, 64, 4096, blocks_in(41), 0},
                      ChangeCase{"to4096_three_before_the_end", 44100, 64, 4096, before_end(3), 0},
                      ChangeCase{"to4096_before_the_last_block", 44100, 64, 4096, before_end(1), 0},
                      ChangeCase{"to4096_fading_in", 44100, 64, 4096, blocks_in(30), 1},
                      ChangeCase{"from4096_before_its_one_block", 44100, 4096, 64, blocks_in(0), 0},
                      ChangeCase{"from4096_before_the_last_block", 96000, 4096, 64, before_end(1), 0},
                      ChangeCase{"from4096_fading_in", 96000, 4096, 64, blocks_in(1), 1},
                      ChangeCase{"to1_after_10", 44100, 64, 1, blocks_in(10), 0},
                      ChangeCase{"to1_after_40", 44100, 64, 1, blocks_in(40), 1},
                      ChangeCase{"to1_before_the_last_block", 44100, 64, 1, before_end(1), 0},
                      ChangeCase{"from1_mid_fade", 44100, 1, 64, blocks_in(1000), 0},
                      ChangeCase{"to128_between_blocks", 44100, 64, 128, blocks_in(31), 0, true},
                      ChangeCase{"from128_mid_fade", 44100, 128, 64, blocks_in(7), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bypass with output buffers that are input buffers, at block sizes that leave
// a remainder after four samples at a time ([block~ 1] in a patch).

struct PassCase {
    int n;
    th::Buffers buffers;
};
void PrintTo(const PassCase& c, std::ostream* os) { *os << "n " << c.n << ", buffers " << static_cast<int>(c.buffers); }

class SmallBlockBypass : public FlornTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(SmallBlockBypass, EachOutputIsItsInputExactly) {
    const int n = GetParam().n, rate = 44100;
    t_florn* x = make();
    th::send(x, "ratio", {F(10)});
    th::send(x, "thresh", {F(-40)});
    th::start_audio({x}, rate, n, GetParam().buffers);
    th::send(x, "active", {F(0)});
    const int fade = x->fade_blocks;
    const int blocks = fade + 2000 / n;
    const testsig::Stereo music = testsig::music(blocks * n, rate);
    for (int b = 0; b < blocks; ++b) {
        std::copy_n(music.left.data() + b * n, n, th::input(x, 0));
        std::copy_n(music.right.data() + b * n, n, th::input(x, 1));
        th::run_block();
        if (b < fade) continue;  // still crossfading
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(th::output(x, 0)[j], music.left[b * n + j]) << "block " << b << " sample " << j;
            ASSERT_EQ(th::output(x, 1)[j], music.right[b * n + j]) << "block " << b << " sample " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SmallBlockBypass,
    ::testing::Values(PassCase{1, th::Buffers::Crossed}, PassCase{2, th::Buffers::Crossed},
                      PassCase{3, th::Buffers::Crossed}, PassCase{5, th::Buffers::Crossed},
                      PassCase{1, th::Buffers::Same}, PassCase{2, th::Buffers::Same},
                      PassCase{3, th::Buffers::Same}, PassCase{5, th::Buffers::Same},
                      PassCase{3, th::Buffers::Separate}, PassCase{5, th::Buffers::Separate}));

}  // namespace
