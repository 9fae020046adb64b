#include <cmath>
#include <cstring>
#include <limits>

#include "florn_fixture.h"
#include "signals.h"

namespace {

using th::F;
using th::S;

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// ---------------------------------------------------------------------------
// Start of audio: the rate, the crossfade length, the scratch buffers.

TEST_F(FlornTest, FirstStartAdoptsTheHostRateAndKeepsControls) {
    t_florn* x = make();
    th::send(x, "att", {F(20)});
    th::send(x, "thresh", {F(-30)});
    th::start_audio({x}, 44100, 64);
    EXPECT_EQ(x->rate, 44100);
    EXPECT_EQ(engine(x).getSampleRate(), 44100);
    EXPECT_EQ(engine(x).att, 20.0f);
    EXPECT_EQ(engine(x).thresh, -30.0f);
    EXPECT_EQ(x->fade_blocks, 68);
    // a later start at another rate changes neither the rate nor the length
    th::start_audio({x}, 48000, 64);
    EXPECT_EQ(x->rate, 44100);
    EXPECT_EQ(engine(x).getSampleRate(), 44100);
    EXPECT_EQ(x->fade_blocks, 68);
}

TEST_F(FlornTest, GivenRateIsNeverReinitialised) {
    t_florn* x = make({F(48000)});
    th::start_audio({x}, 44100, 64);
    th::send(x, "att", {F(20)});
    th::start_audio({x}, 44100, 64);
    EXPECT_EQ(engine(x).getSampleRate(), 48000);
    EXPECT_EQ(engine(x).att, 20.0f);
    EXPECT_EQ(x->fade_blocks, 75);
}

TEST_F(FlornTest, RateZeroAndFractionalHostRate) {
    t_florn* x = make({F(0)});
    th::start_audio({x}, 44100.9f, 64);
    EXPECT_EQ(x->rate, 44100);
    EXPECT_EQ(engine(x).getSampleRate(), 44100);
}

TEST_F(FlornTest, FailedSaveBufferReinitialisesToDefaults) {
    t_florn* x = make();
    th::send(x, "att", {F(20)});
    fault_alloc::fail_call(1);  // the save buffer is the first allocation
    th::start_audio({x}, 44100, 64);
    EXPECT_EQ(engine(x).att, 1.0f);
    EXPECT_EQ(engine(x).getSampleRate(), 44100);
}

struct FadeCase {
    pd_float rate;
    int block;
    int fade_blocks;
};
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.rate << " Hz, " << c.block; }

class FadeLength : public FlornTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeLength, IsATenthOfASecondInWholeBlocks) {
    t_florn* x = make();
    th::start_audio({x}, GetParam().rate, GetParam().block);
    EXPECT_EQ(x->fade_blocks, GetParam().fade_blocks);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, FadeLength,
                         ::testing::Values(FadeCase{44100, 64, 68}, FadeCase{44100, 128, 34},
                                           FadeCase{48000, 64, 75}, FadeCase{96000, 64, 150},
                                           FadeCase{44100, 4096, 1}, FadeCase{44100, 8192, 1},
                                           FadeCase{8000, 65536, 1},
                                           // the host's rate rounded to a float before it is truncated
                                           FadeCase{th::kJustBelow48000, 64, 75}));

TEST_F(FlornTest, RepeatedStartsHoldOneScratchBufferPerOutput) {
    t_florn* x = make();
    th::start_audio({x}, 44100, 64);
    const long live = fault_alloc::live_blocks();
    for (int i = 0; i < 5; ++i) th::start_audio({x}, 44100, 64);
    EXPECT_EQ(fault_alloc::live_blocks(), live);
    th::start_audio({x}, 44100, 256);
    EXPECT_EQ(fault_alloc::live_blocks(), live);
}

TEST_F(FlornTest, WithoutScratchBuffersOutputsAreSilentUntilTheNextStart) {
    t_florn* x = make();
    fault_alloc::fail_call(3);  // save buffer, scratch 0, then scratch 1 fails
    th::start_audio({x}, 44100, 64);
    fault_alloc::fail_call(0);
    EXPECT_EQ(x->scratch, nullptr);
    for (int ch = 0; ch < 2; ++ch) {
        for (int j = 0; j < 64; ++j) th::input(x, ch)[j] = 0.5f;
        std::fill(th::output(x, ch), th::output(x, ch) + 64, 123.0f);  // stale data
    }
    th::run_block();
    for (int j = 0; j < 64; ++j) {
        ASSERT_EQ(th::output(x, 0)[j], 0.0f);
        ASSERT_EQ(th::output(x, 1)[j], 0.0f);
    }
    th::start_audio({x}, 44100, 64);
    ASSERT_NE(x->scratch, nullptr);
    for (int j = 0; j < 64; ++j) th::input(x, 0)[j] = 0.5f, th::input(x, 1)[j] = 0.25f;
    th::run_block();
    EXPECT_EQ(th::output(x, 0)[10], 0.5f);  // initial controls pass the signal unchanged
    EXPECT_EQ(th::output(x, 1)[10], 0.25f);
}

TEST_F(FlornTest, FailedObjectSchedulesNothing) {
    fault_alloc::fail_call(1);
    t_florn* x = make();
    fault_alloc::fail_call(0);
    ASSERT_EQ(x->engine, nullptr);
    th::start_audio({x}, 44100, 64);
    EXPECT_EQ(th::chain_length(), 0);
}

// ---------------------------------------------------------------------------
// Per block. The object is checked against its parts: a separate engine run on
// the same input, and the crossfade as a weight f on the signal fading out,
// starting at r/F in each block and falling by 1/(F n) per sample.

struct BlockModel {
    dravel engine;
    int active = 1, remaining = 0, fade_blocks = 0;

    // Expected outputs of one block, from the inputs as they were before it.
    void run(int n, const float* in0, const float* in1, float* out0, float* out1) {
        std::vector<float> e0(n), e1(n);
        float* ins[2] = {const_cast<float*>(in0), const_cast<float*>(in1)};
        float* outs[2] = {e0.data(), e1.data()};
        if (remaining > 0 && fade_blocks > 0) {
            const int r = remaining--;
            const float s = 1.0f / static_cast<float>(fade_blocks);
            float f = static_cast<float>(r) * s;
            const float d = s / static_cast<float>(n);
            engine.compute(n, ins, outs);
            for (int j = 0; j < n; ++j) {
                const float g = 1.0f - f;
                out0[j] = active ? in0[j] * f + e0[j] * g : e0[j] * f + in0[j] * g;
                out1[j] = active ? in1[j] * f + e1[j] * g : e1[j] * f + in1[j] * g;
                f = f - d;
            }
        } else if (active) {
            engine.compute(n, ins, outs);
            std::copy(e0.begin(), e0.end(), out0);
            std::copy(e1.begin(), e1.end(), out1);
        } else {
            std::copy(in0, in0 + n, out0);
            std::copy(in1, in1 + n, out1);
        }
    }
};

class PerBlock : public FlornTest, public ::testing::WithParamInterface<th::Buffers> {};

// Processing, switching off, bypassed, switching on, with different music on the
// two channels; with output buffers that are input buffers too.
TEST_P(PerBlock, MatchesEngineAndCrossfadeModelBitForBit) {
    const int n = 64, rate = 44100;
    const testsig::Stereo music = testsig::music(n * 400, rate);
    t_florn* x = make();
    th::send(x, "ratio", {F(4)});
    th::send(x, "thresh", {F(-20)});
    th::send(x, "att", {F(5)});
    th::send(x, "rel", {F(80)});
    th::start_audio({x}, rate, n, GetParam());

    BlockModel model;
    model.engine.init(rate);
    model.engine.ratio = 4;
    model.engine.thresh = -20;
    model.engine.att = 5;
    model.engine.rel = 80;
    model.fade_blocks = x->fade_blocks;

    // block -> message to send before it
    auto switch_at = [](int block) { return block == 60 ? 0 : block == 200 ? 1 : block == 230 ? 0 : -1; };
    std::vector<float> want0(n), want1(n);
    int crossfade_blocks = 0;
    for (int b = 0; b < 400; ++b) {
        if (switch_at(b) >= 0) {
            th::send(x, "active", {F(static_cast<float>(switch_at(b)))});
            model.active = switch_at(b);
            // a reversal mid-fade goes back from where the mix stands
            model.remaining = model.remaining > 0 ? model.fade_blocks - model.remaining : model.fade_blocks;
        }
        crossfade_blocks += x->fade_remaining > 0;
        const float* l = music.left.data() + b * n;
        const float* r = music.right.data() + b * n;
        std::copy(l, l + n, th::input(x, 0));
        std::copy(r, r + n, th::input(x, 1));
        model.run(n, l, r, want0.data(), want1.data());
        th::run_block();
        for (int j = 0; j < n; ++j) {
            ASSERT_EQ(bits(th::output(x, 0)[j]), bits(want0[j])) << "block " << b << " sample " << j;
            ASSERT_EQ(bits(th::output(x, 1)[j]), bits(want1[j])) << "block " << b << " sample " << j;
        }
    }
    // 68; 30 of 68, reversed with 38 left: 30 back
    EXPECT_EQ(crossfade_blocks, 68 + 30 + 30);
}

INSTANTIATE_TEST_SUITE_P(Buffers, PerBlock,
                         ::testing::Values(th::Buffers::Separate, th::Buffers::Crossed,
                                           th::Buffers::Same));

TEST_F(FlornTest, BypassPassesInputThroughExactly) {
    t_florn* x = make();
    th::send(x, "ratio", {F(10)});
    th::send(x, "thresh", {F(-40)});
    th::send(x, "active", {F(0)});
    th::start_audio({x}, 44100, 8192, th::Buffers::Crossed);  // fade_blocks 1: one block of crossfade
    const testsig::Stereo music = testsig::music(2 * 8192, 44100);
    for (int b = 0; b < 2; ++b) {
        std::copy(music.left.begin() + b * 8192, music.left.begin() + (b + 1) * 8192, th::input(x, 0));
        std::copy(music.right.begin() + b * 8192, music.right.begin() + (b + 1) * 8192, th::input(x, 1));
        th::run_block();
    }
    for (int j = 0; j < 8192; ++j) {
        ASSERT_EQ(th::output(x, 0)[j], music.left[8192 + j]) << j;
        ASSERT_EQ(th::output(x, 1)[j], music.right[8192 + j]) << j;
    }
}

TEST_F(FlornTest, CrossfadeStartsAtTheDryInputAndEndsNearTheProcessedSignal) {
    const int n = 64;
    t_florn* x = make();
    th::send(x, "active", {F(0)});
    th::send(x, "ratio", {F(4)});
    th::start_audio({x}, 44100, n);
    for (int b = 0; b < 100; ++b) {  // settle while bypassed: fade of 68 blocks first
        std::fill(th::input(x, 0), th::input(x, 0) + n, 1.0f);
        std::fill(th::input(x, 1), th::input(x, 1) + n, 1.0f);
        th::run_block();
    }
    th::send(x, "active", {F(1)});
    float first = 0, last = 0;
    for (int b = 0; b < 68; ++b) {
        std::fill(th::input(x, 0), th::input(x, 0) + n, 1.0f);
        std::fill(th::input(x, 1), th::input(x, 1) + n, 1.0f);
        th::run_block();
        if (b == 0) first = th::output(x, 0)[0];
        if (b == 67) last = th::output(x, 0)[n - 1];
    }
    EXPECT_NEAR(first, 1.0f, 1e-6f);  // weight 1 on the dry input
    const float wet = engine(x).gain_db;
    const float processed = std::pow(10.0f, wet * 0.05f);
    // weight 1/(68*64) left on the dry input
    EXPECT_NEAR(last, processed + (1.0f - processed) / (68 * 64), 1e-5f);
    EXPECT_EQ(x->fade_remaining, 0);
}

// A running crossfade keeps its weight when the block size changes: count and
// length turn into units of 1/D of a block of the new size (D = 2^24 / F',
// rounded down) whose ratio is the weight reached; a block takes D units off,
// the last one the rest, and then the length is the ordinary one again.
TEST_F(FlornTest, BlockSizeChangeCarriesTheCrossfadeOver) {
    t_florn* x = make();
    th::start_audio({x}, 44100, 64);
    th::send(x, "active", {F(0)});
    EXPECT_EQ(x->fade_remaining, 68);
    th::start_audio({x}, 44100, 128);  // no block played: a whole fade of 34
    EXPECT_EQ(x->fade_blocks, 34);
    EXPECT_EQ(x->fade_remaining, 34);
    for (int b = 0; b < 9; ++b) th::run_block();
    EXPECT_EQ(x->fade_remaining, 25);
    th::start_audio({x}, 44100, 64);  // 25/34 of 68 is exactly 50 blocks of D = 246723
    EXPECT_EQ(x->fade_blocks, 246723 * 68);
    EXPECT_EQ(x->fade_remaining, 50 * 246723);
    th::run_block();
    EXPECT_EQ(x->fade_remaining, 49 * 246723);
    th::start_audio({x}, 44100, 128);  // 49/68 of 34 = 24.5 blocks of D = 493447
    EXPECT_EQ(x->fade_blocks, 493447 * 34);
    EXPECT_EQ(x->fade_remaining, 12089452);  // 49/68 of 16777198 = 12089451.5, rounded up
    int blocks = 0;
    for (; x->fade_remaining > 0 && blocks < 40; ++blocks) th::run_block();
    EXPECT_EQ(blocks, 25);  // 24 of D units, then the half block's worth left: round(24.5)
    EXPECT_EQ(x->fade_blocks, 34);
    th::send(x, "active", {F(1)});
    EXPECT_EQ(x->fade_remaining, 34);  // the next fade: ordinary
    for (int b = 0; b < 24; ++b) th::run_block();
    th::start_audio({x}, 44100, 8192);  // 10/34 of one block: D = 2^24
    EXPECT_EQ(x->fade_blocks, 1 << 24);
    EXPECT_EQ(x->fade_remaining, 4934475);  // 10/34 x 2^24 = 4934475.3
    th::start_audio({x}, 44100, 8192);  // again at the same size: nothing moves
    EXPECT_EQ(x->fade_blocks, 1 << 24);
    EXPECT_EQ(x->fade_remaining, 4934475);
    std::fill(th::input(x, 0), th::input(x, 0) + 8192, 0.5f);
    std::fill(th::input(x, 1), th::input(x, 1) + 8192, 0.5f);
    th::run_block();
    EXPECT_EQ(x->fade_remaining, 0);
    EXPECT_EQ(x->fade_blocks, 1);
    th::send(x, "active", {F(0)});
    th::run_block();
    th::run_block();
    for (int j = 0; j < 8192; j += 97) ASSERT_EQ(th::output(x, 0)[j], 0.5f);  // bypassed
}

// Processing, crossfading and bypassed blocks allocate nothing, by any means.
TEST_F(FlornTest, NoAllocationWhilePerforming) {
    const testsig::Stereo music = testsig::music(64 * 300, 44100);
    t_florn* x = make();
    th::send(x, "ratio", {F(4)});
    th::start_audio({x}, 44100, 64);
    auto run = [&](int from, int blocks) {
        fault_alloc::fail_call(0);
        const long news = fault_alloc::operator_new_calls();
        for (int b = from; b < from + blocks; ++b) {
            std::copy(music.left.begin() + b * 64, music.left.begin() + b * 64 + 64, th::input(x, 0));
            std::copy(music.right.begin() + b * 64, music.right.begin() + b * 64 + 64, th::input(x, 1));
            th::run_block();
        }
        EXPECT_EQ(fault_alloc::calls(), 0);
        EXPECT_EQ(fault_alloc::operator_new_calls(), news);
    };
    const long counted = fault_alloc::operator_new_calls();
    th::send(x, "active", {F(1)});  // the test host's own vectors: the counter does count
    EXPECT_GT(fault_alloc::operator_new_calls(), counted);
    run(0, 100);             // processing
    th::send(x, "active", {F(0)});
    run(100, 100);           // crossfading, then bypassed
    th::send(x, "active", {F(1)});
    run(200, 100);           // crossfading, then processing
}

TEST_F(FlornTest, SettingActiveWhileAudioIsOffStartsAFullCrossfade) {
    t_florn* x = make();
    th::send(x, "active", {F(0)});
    EXPECT_EQ(x->active, 0);
    EXPECT_EQ(x->fade_remaining, 68);
    th::start_audio({x}, 44100, 64);
    EXPECT_EQ(x->fade_remaining, 68);
}

}  // namespace
