#include <cmath>
#include <cstring>
#include <limits>

#include "fade_lengths.h"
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
    EXPECT_EQ(x->fade_blocks, fade::ordinary_blocks(44100, 64));
    // a later start at another rate changes neither the rate nor the length
    ASSERT_NE(fade::ordinary_blocks(48000, 64), fade::ordinary_blocks(44100, 64))
        << fade::premise("48000 Hz would give another length", 48000, 64);
    th::start_audio({x}, 48000, 64);
    EXPECT_EQ(x->rate, 44100);
    EXPECT_EQ(engine(x).getSampleRate(), 44100);
    EXPECT_EQ(x->fade_blocks, fade::ordinary_blocks(44100, 64));
}

TEST_F(FlornTest, GivenRateIsNeverReinitialised) {
    t_florn* x = make({F(48000)});
    th::start_audio({x}, 44100, 64);
    th::send(x, "att", {F(20)});
    th::start_audio({x}, 44100, 64);
    EXPECT_EQ(engine(x).getSampleRate(), 48000);
    EXPECT_EQ(engine(x).att, 20.0f);
    ASSERT_NE(fade::ordinary_blocks(48000, 64), fade::ordinary_blocks(44100, 64))
        << fade::premise("the host's rate would give another length", 48000, 64);
    EXPECT_EQ(x->fade_blocks, fade::ordinary_blocks(48000, 64));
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

// What a case is there for: a length rounded down to whole blocks, one block
// where the fade is shorter than a block, or a length that the host's rate
// rounded to a float gives and the rate truncated would not.
enum class Shows { kWholeBlocks, kAtLeastOneBlock, kRateRoundedFirst };

struct FadeCase {
    pd_float rate;
    int block;
    Shows shows;
};
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.rate << " Hz, " << c.block; }

class FadeLength : public FlornTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeLength, IsTheFadeSecondsInWholeBlocks) {
    const FadeCase& p = GetParam();
    const int rate = static_cast<int>(static_cast<float>(p.rate));  // the rate the object keeps
    const int n = p.block;
    const double samples = static_cast<double>(rate) * kFadeSeconds;
    switch (p.shows) {
        case Shows::kWholeBlocks:
            ASSERT_GE(samples, n) << fade::premise("at least one whole block", rate, n);
            break;
        case Shows::kAtLeastOneBlock:
            ASSERT_LT(samples, n) << fade::premise("shorter than one block", rate, n);
            break;
        case Shows::kRateRoundedFirst:
            ASSERT_NE(fade::ordinary_blocks(rate - 1, n), fade::ordinary_blocks(rate, n))
                << fade::premise("one hertz less gives another length", rate, n);
            break;
    }
    t_florn* x = make();
    th::start_audio({x}, p.rate, n);
    EXPECT_EQ(x->fade_blocks, fade::ordinary_blocks(rate, n));
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, FadeLength,
                         ::testing::Values(FadeCase{44100, 64, Shows::kWholeBlocks},
                                           FadeCase{44100, 128, Shows::kWholeBlocks},
                                           FadeCase{48000, 64, Shows::kWholeBlocks},
                                           FadeCase{96000, 64, Shows::kWholeBlocks},
                                           FadeCase{44100, 4096, Shows::kWholeBlocks},
                                           FadeCase{44100, 8192, Shows::kAtLeastOneBlock},
                                           FadeCase{8000, 65536, Shows::kAtLeastOneBlock},
                                           // the host's rate rounded to a float before it is truncated
                                           FadeCase{th::kJustBelow48000, 64, Shows::kRateRoundedFirst}));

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

    // block -> message to send before it: off, on after that fade has ended,
    // off again 30 blocks into the fade on
    const int length = fade::ordinary_blocks(rate, n);
    ASSERT_LE(60 + length, 200) << fade::premise("the first fade ends before the second switch", rate, n);
    ASSERT_LT(30, length) << fade::premise("the third switch reverses a running fade", rate, n);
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
    // F; 30 of F, reversed: 30 back
    EXPECT_EQ(crossfade_blocks, length + 30 + 30);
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
    const int length = fade::ordinary_blocks(44100, n);
    ASSERT_LT(length, 100) << fade::premise("the fade to bypass ends while settling", 44100, n);
    for (int b = 0; b < 100; ++b) {  // settle while bypassed: the fade first
        std::fill(th::input(x, 0), th::input(x, 0) + n, 1.0f);
        std::fill(th::input(x, 1), th::input(x, 1) + n, 1.0f);
        th::run_block();
    }
    th::send(x, "active", {F(1)});
    float first = 0, last = 0;
    for (int b = 0; b < length; ++b) {
        std::fill(th::input(x, 0), th::input(x, 0) + n, 1.0f);
        std::fill(th::input(x, 1), th::input(x, 1) + n, 1.0f);
        th::run_block();
        if (b == 0) first = th::output(x, 0)[0];
        if (b == length - 1) last = th::output(x, 0)[n - 1];
    }
    EXPECT_NEAR(first, 1.0f, 1e-6f);  // weight 1 on the dry input
    const float wet = engine(x).gain_db;
    const float processed = std::pow(10.0f, wet * 0.05f);
    // weight 1/(F n) left on the dry input
    EXPECT_NEAR(last, processed + (1.0f - processed) / static_cast<float>(length * n), 1e-5f);
    EXPECT_EQ(x->fade_remaining, 0);
}

// A running crossfade keeps its weight when the block size changes: count and
// length turn into units of 1/D of a block of the new size (D = 2^24 / F',
// rounded down) whose ratio is the weight reached; a block takes D units off,
// the last one the rest, and then the length is the ordinary one again. At
// 44100 Hz F is 68 at 64, 34 at 128: 25 of 34 left is 50 of 68, exactly;
// one block later 49 of 68 is 24.5 of 34, in units, which runs 25 blocks.
TEST_F(FlornTest, BlockSizeChangeCarriesTheCrossfadeOver) {
    const int rate = 44100;
    const int f64 = fade::ordinary_blocks(rate, 64), f128 = fade::ordinary_blocks(rate, 128);
    ASSERT_EQ(f64, 2 * f128) << fade::premise("twice the blocks of 128 in blocks of 64, so that the weight after "
                                              "whole blocks of 128 is whole blocks of 64",
                                              rate, 128);
    ASSERT_GT(f128, 10) << fade::premise("ten blocks of 128 left after nine and after the later ones", rate, 128);
    ASSERT_EQ(fade::ordinary_blocks(rate, 8192), 1) << fade::premise("shorter than one block of 8192", rate, 8192);
    t_florn* x = make();
    th::start_audio({x}, rate, 64);
    th::send(x, "active", {F(0)});
    EXPECT_EQ(x->fade_remaining, f64);
    th::start_audio({x}, rate, 128);  // no block played: a whole fade at 128
    EXPECT_EQ(x->fade_blocks, f128);
    EXPECT_EQ(x->fade_remaining, f128);
    for (int b = 0; b < 9; ++b) th::run_block();
    EXPECT_EQ(x->fade_remaining, f128 - 9);
    th::start_audio({x}, rate, 64);  // (F128 - 9)/F128 of F64 is a whole number of blocks of D units
    const int d64 = kFadeUnits / f64;
    EXPECT_EQ(x->fade_blocks, d64 * f64);
    EXPECT_EQ(x->fade_remaining, 2 * (f128 - 9) * d64);
    th::run_block();
    const int left = 2 * (f128 - 9) - 1;  // blocks of 64: odd, half a block of 128
    EXPECT_EQ(x->fade_remaining, left * d64);
    th::start_audio({x}, rate, 128);  // left/F64 of D' F128 units, rounded (half up)
    const int d128 = kFadeUnits / f128;
    EXPECT_EQ(x->fade_blocks, d128 * f128);
    EXPECT_EQ(x->fade_remaining, std::llround(static_cast<double>(left) * d128 * f128 / f64));
    int blocks = 0;
    for (; x->fade_remaining > 0 && blocks < 2 * f128; ++blocks) th::run_block();
    // whole blocks of D units, then the half block's worth left: rounded up
    EXPECT_EQ(blocks, std::llround(static_cast<double>(left) * f128 / f64));
    EXPECT_EQ(x->fade_blocks, f128);
    th::send(x, "active", {F(1)});
    EXPECT_EQ(x->fade_remaining, f128);  // the next fade: ordinary
    for (int b = 0; b < f128 - 10; ++b) th::run_block();
    th::start_audio({x}, rate, 8192);  // 10/F128 of one block: D = 2^24
    EXPECT_EQ(x->fade_blocks, kFadeUnits);
    EXPECT_EQ(x->fade_remaining, std::llround(10.0 * kFadeUnits / f128));  // 10/34 x 2^24 = 4934475.3
    th::start_audio({x}, rate, 8192);  // again at the same size: nothing moves
    EXPECT_EQ(x->fade_blocks, kFadeUnits);
    EXPECT_EQ(x->fade_remaining, std::llround(10.0 * kFadeUnits / f128));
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
    ASSERT_LT(fade::ordinary_blocks(44100, 64), 100) << fade::premise("each fade ends within 100 blocks", 44100, 64);
    run(100, 100);           // crossfading, then bypassed
    th::send(x, "active", {F(1)});
    run(200, 100);           // crossfading, then processing
}

TEST_F(FlornTest, SettingActiveWhileAudioIsOffStartsAFullCrossfade) {
    t_florn* x = make();
    th::send(x, "active", {F(0)});
    EXPECT_EQ(x->active, 0);
    EXPECT_EQ(x->fade_remaining, fade::creation_blocks(44100));  // the length counted at creation
    th::start_audio({x}, 44100, 64);
    EXPECT_EQ(x->fade_remaining, fade::ordinary_blocks(44100, 64));
}

}  // namespace
