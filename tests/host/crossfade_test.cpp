// The active switch as a patch drives it: repeats, reversals, block size changes.
// With constant input and a settled engine the processed output is one constant
// per channel, so every output sample gives back the weight w on the dry input:
// w = (out - processed) / (dry - processed).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "florn_fixture.h"
#include "signals.h"

namespace {

using th::F;

struct Setting {
    int block;  // sent just before this block
    float value;
};
struct Restart {
    int block;  // audio starts again just before this block
    int n;
    float jump;  // allowed move of w across the restart, besides one sample's step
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

constexpr float kDry[2] = {0.8f, -0.4f};

void fill_inputs(t_florn* x, int n) {
    for (int ch = 0; ch < 2; ++ch) std::fill(th::input(x, ch), th::input(x, ch) + n, kDry[ch]);
}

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

    float last = 0.0f;  // w of the previous sample: processing, so 0
    float allowed_jump = 0.0f;
    int active = 1;
    for (int b = 0; b < p.blocks; ++b) {
        for (const Restart& r : p.restarts) {
            if (r.block != b) continue;
            th::start_audio({x}, rate, r.n);
            n = r.n;
            allowed_jump = r.jump;
        }
        for (const Setting& s : p.settings) {
            if (s.block != b) continue;
            th::send(x, "active", {F(s.value)});
            active = static_cast<int>(s.value);
        }
        const float step = 1.0f / (static_cast<float>(x->fade_blocks) * static_cast<float>(n));
        fill_inputs(x, n);
        th::run_block();
        for (int j = 0; j < n; ++j) {
            float w[2];
            for (int ch = 0; ch < 2; ++ch) {
                w[ch] = (th::output(x, ch)[j] - wet[ch]) / (kDry[ch] - wet[ch]);
            }
            ASSERT_NEAR(w[0], w[1], 1e-6f) << "block " << b << " sample " << j;
            ASSERT_GE(w[0], -1e-6f) << "block " << b << " sample " << j;
            ASSERT_LE(w[0], 1.0f + 1e-6f) << "block " << b << " sample " << j;
            ASSERT_LE(std::fabs(w[0] - last), step + allowed_jump + 1e-6f)
                << "block " << b << " sample " << j << ": from " << last << " to " << w[0];
            last = w[0];
            allowed_jump = 0.0f;
        }
    }
    // settled on the side the last setting chose, exactly
    EXPECT_EQ(x->fade_remaining, 0);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(th::output(x, ch)[n - 1], active != 0 ? wet[ch] : kDry[ch]);
    }
}

// At 44100 Hz F is 68 at n = 64, 34 at 128 and 1 at 8192. A crossfade started
// before block B has r = 68 - (b - B) blocks left before block b.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CrossfadeWeight,
    ::testing::Values(
        WeightCase{"active_1_while_processing", 64, {{10, 1}, {11, 1}, {40, 1}}, {}, 120},
        WeightCase{"second_active_0_mid_fade", 64, {{10, 0}, {40, 0}}, {}, 120},
        WeightCase{"reversal_mid_fade", 64, {{10, 0}, {40, 1}}, {}, 120},
        WeightCase{"reversal_before_any_block", 64, {{10, 0}, {10, 1}}, {}, 120},
        WeightCase{"reversal_in_the_last_block", 64, {{10, 0}, {77, 1}}, {}, 160},
        WeightCase{"reversal_after_the_first_block", 64, {{10, 0}, {11, 1}}, {}, 120},
        WeightCase{"reversals", 64, {{10, 0}, {20, 1}, {25, 0}, {26, 1}, {30, 0}, {60, 0}}, {}, 200},
        WeightCase{"values_2_and_minus_3", 64, {{10, 0}, {40, 2}, {45, -3}, {60, 0}, {200, -3}}, {}, 300},
        // r 38 of 68 becomes 19 of 34: the same weight
        WeightCase{"block_size_change_exact", 64, {{10, 0}}, {{40, 128, 0.0f}}, 120},
        // r 37 of 68 becomes 19 of 34 (18.5 rounded): w moves by 1/68 at the restart
        WeightCase{"block_size_change_rounded", 64, {{10, 0}}, {{41, 128, 1.0f / 68}}, 120},
        WeightCase{"block_size_change_then_reversal", 64, {{10, 0}, {45, 1}}, {{40, 128, 0.0f}}, 120},
        // F = 1: every switch is one block long
        WeightCase{"n8192", 8192, {{2, 0}, {3, 0}, {4, 1}, {4, 0}, {6, 1}, {7, -3}, {9, 0}}, {}, 12},
        // r 34 of 68 becomes 1 of 1 (0.5 rounded up): w moves by 1/2 at the restart
        WeightCase{"to_8192_mid_fade", 64, {{10, 0}}, {{44, 8192, 0.5f}}, 48}),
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
