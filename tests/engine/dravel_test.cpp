#include "dravel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "case_name.h"
#include "default_fp_mode.h"
#include "fp_mode.h"
#include "reference.h"
#include "run_engine.h"
#include "signals.h"

namespace {

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Index of the first sample whose bits differ, or -1.
long first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (bits(a[i]) != bits(b[i])) return static_cast<long>(i);
    }
    return -1;
}

struct Controls {
    float att, rel, ratio, thresh;
};

void set_controls(dravel& e, const Controls& c) {
    e.att = c.att;
    e.rel = c.rel;
    e.ratio = c.ratio;
    e.thresh = c.thresh;
}

testsig::Stereo reference_run(int rate, const Controls& c, const testsig::Stereo& in) {
    Reference ref(rate);
    testsig::Stereo out = in;
    for (int i = 0; i < in.size(); ++i) {
        ref.step(c.att, c.rel, c.ratio, c.thresh, in.left[i], in.right[i], out.left[i],
                 out.right[i]);
    }
    return out;
}

// All fields of an engine, bit patterns, so two states can be compared exactly.
std::array<std::uint32_t, 13> state_of(const dravel& e) {
    return {static_cast<std::uint32_t>(e.given_rate), bits(e.twice_period), bits(e.att),
            bits(e.smooth_att), bits(e.period), bits(e.rel), bits(e.smooth_rel),
            bits(e.envelope), bits(e.thresh), bits(e.smooth_thresh), bits(e.ratio),
            bits(e.smooth_ratio), bits(e.gain_db)};
}

// ---------------------------------------------------------------------------
// The formulas, bit for bit, whatever the block sizes.

struct BitExactCase {
    int rate;
    Controls controls;
};
void PrintTo(const BitExactCase& c, std::ostream* os) { *os << c.rate << " Hz, att " << c.controls.att << " rel " << c.controls.rel << " ratio " << c.controls.ratio << " thresh " << c.controls.thresh; }

class BitExact : public ::testing::TestWithParam<BitExactCase> {};

// In the default floating-point mode and in the plug-in's (denormals flushed),
// where some processors take other loops (armhf's NEON ones).
TEST_P(BitExact, MatchesTheFormulasInEveryBlockSplit) {
    const BitExactCase& p = GetParam();
    const testsig::Stereo in = testsig::music(300000, p.rate);
    for (bool fast : {false, true}) {
        set_default_fp_mode();
        if (fast) set_fast_math();
        const testsig::Stereo want = reference_run(p.rate, p.controls, in);
        const std::vector<std::vector<int>> splits = {
            {in.size()}, {1}, {64}, {1000}, {1, 2, 3, 61, 64, 997, 5, 4096}};
        for (const auto& sizes : splits) {
            dravel e;
            e.init(p.rate);
            set_controls(e, p.controls);
            const testsig::Stereo got = run_in_blocks(e, in, sizes);
            EXPECT_EQ(first_difference(got.left, want.left), -1)
                << "plug-in mode " << fast << ", first block size " << sizes[0];
            EXPECT_EQ(first_difference(got.right, want.right), -1)
                << "plug-in mode " << fast << ", first block size " << sizes[0];
        }
    }
    set_default_fp_mode();
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndSettings, BitExact,
    ::testing::Values(BitExactCase{44100, {10, 100, 4, -20}}, BitExactCase{48000, {10, 100, 4, -20}},
                      BitExactCase{96000, {10, 100, 4, -20}}, BitExactCase{44100, {1, 1, 1, 0}},
                      BitExactCase{48000, {1.5f, 2500, 20, -35}},
                      BitExactCase{96000, {300, 40, 1.5f, -6}}),
    [](const ::testing::TestParamInfo<BitExactCase>& info) {
        const BitExactCase& c = info.param;
        return "rate" + std::to_string(c.rate) + "_att" + case_number(c.controls.att) + "_rel" +
               case_number(c.controls.rel) + "_ratio" + case_number(c.controls.ratio) + "_" +
               case_number(c.controls.thresh) + "dB";
    });

TEST(Engine, ControlWrittenBetweenCallsTakesEffectWithTheNextCall) {
    const int rate = 48000;
    const testsig::Stereo in = testsig::music(64 * 400, rate);
    const Controls table[] = {{10, 100, 4, -20}, {1, 1000, 2, -10}, {200, 5, 10, -40},
                              {50, 50, 1, 0}, {3, 300, 7, -25}};
    dravel e;
    e.init(rate);
    Reference ref(rate);
    for (int block = 0; block < 400; ++block) {
        const Controls& c = table[block % 5];
        set_controls(e, c);
        const int at = block * 64;
        float* ins[2] = {const_cast<float*>(in.left.data()) + at,
                         const_cast<float*>(in.right.data()) + at};
        float out[2][64];
        float* outs[2] = {out[0], out[1]};
        e.compute(64, ins, outs);
        for (int j = 0; j < 64; ++j) {
            float y0, y1;
            ref.step(c.att, c.rel, c.ratio, c.thresh, ins[0][j], ins[1][j], y0, y1);
            ASSERT_EQ(bits(out[0][j]), bits(y0)) << "block " << block << " sample " << j;
            ASSERT_EQ(bits(out[1][j]), bits(y1)) << "block " << block << " sample " << j;
        }
    }
}

// ---------------------------------------------------------------------------
// Steady states, from the transfer curve: gain = (1/ratio - 1) * (20 log10 L - thresh).

struct SteadyCase {
    const char* name;
    Controls controls;
    float x0, x1;
    float gain_db, gain_tolerance;  // expected settled gain
    float y0, y1, out_tolerance;    // expected settled outputs
};
// names the case in test output (and keeps gtest off the padding bytes)
void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }

class SteadyState : public ::testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyState, SettlesOnTheTransferCurve) {
    const SteadyCase& p = GetParam();
    dravel e;
    e.init(48000);
    set_controls(e, p.controls);
    const testsig::Stereo out =
        run_in_blocks(e, testsig::constant(48000 * 4, p.x0, p.x1), {64});
    EXPECT_NEAR(e.gain_db, p.gain_db, p.gain_tolerance);
    EXPECT_NEAR(out.left.back(), p.y0, p.out_tolerance);
    EXPECT_NEAR(out.right.back(), p.y1, p.out_tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, SteadyState,
    ::testing::Values(
        // level 2 = +6.0206 dB, half of it kept: -3.0103 dB, 10^(-3.0103/20) = 0.70711
        SteadyCase{"ratio2_0dB", {1, 1, 2, 0}, 1.0f, 1.0f, -3.0103f, 0.001f, 0.70711f, 0.70711f, 1e-4f},
        // level 1 = 0 dB, 20 dB over, a quarter kept: -15 dB, 0.5 * 10^(-0.75) = 0.088914
        SteadyCase{"ratio4_m20dB", {1, 1, 4, -20}, 0.5f, -0.5f, -15.0f, 0.001f, 0.088914f, -0.088914f, 1e-4f},
        // +6.0206 dB, 3/4 removed: -4.5154 dB, 10^(-4.5154/20) = 0.59460
        SteadyCase{"ratio4_0dB", {1, 1, 4, 0}, 1.0f, 1.0f, -4.5154f, 0.001f, 0.5946f, 0.5946f, 1e-4f}),
    [](const auto& info) { return std::string(info.param.name); });

struct PassCase {
    const char* name;
    Controls controls;
    testsig::Stereo signal;
};
// names the case in test output (and keeps gtest off the padding bytes)
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class PassThrough : public ::testing::TestWithParam<PassCase> {};

// Bit for bit from the first sample: no start-up transient at all.
TEST_P(PassThrough, OutputEqualsInputExactly) {
    const PassCase& p = GetParam();
    dravel e;
    e.init(48000);
    set_controls(e, p.controls);
    const testsig::Stereo out = run_in_blocks(e, p.signal, {64});
    EXPECT_EQ(first_difference(out.left, p.signal.left), -1);
    EXPECT_EQ(first_difference(out.right, p.signal.right), -1);
    EXPECT_EQ(e.gain_db, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PassThrough,
    ::testing::Values(
        PassCase{"silence", {10, 100, 4, -20}, testsig::constant(48000, 0, 0)},
        // level 0.5 (-6.02 dB) stays below a threshold falling from 0 to -6
        PassCase{"below_threshold", {1, 1, 4, -6}, testsig::constant(48000, 0.25f, 0.25f)},
        // ratio 1 changes nothing, even above the threshold: the smoothed ratio stays 1
        PassCase{"unity_ratio_loud", {1, 1, 1, 0}, testsig::constant(48000, 1.0f, 1.0f)},
        PassCase{"unity_ratio_music", {1, 1, 1, -30}, testsig::music(96000, 48000)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, SilenceLeavesEnvelopeAndGainAtZero) {
    dravel e;
    e.init(48000);
    run_in_blocks(e, testsig::constant(4800, 0, 0), {64});
    EXPECT_EQ(e.envelope, 0.0f);
    EXPECT_EQ(e.gain_db, 0.0f);
}

TEST(Engine, StartsWithoutBoostAboveTheThreshold) {
    // ratio 4 at 0 dB on a +6 dB input: the gain only ever goes down
    dravel e;
    e.init(48000);
    set_controls(e, {1, 1, 4, 0});
    const testsig::Stereo out = run_in_blocks(e, testsig::constant(48000, 1.0f, 1.0f), {64});
    for (int i = 0; i < out.size(); ++i) {
        ASSERT_LE(out.left[i], 1.0f) << "sample " << i;
    }
    EXPECT_NEAR(out.left.back(), 0.5946f, 1e-4f);
}

// ---------------------------------------------------------------------------
// Rate constants.

struct RateCase {
    int rate;
    float clamped;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate; }

class RateClamp : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateClamp, PeriodsFromTheClampedRate) {
    dravel e;
    e.init(GetParam().rate);
    EXPECT_EQ(e.getSampleRate(), GetParam().rate);
    EXPECT_EQ(e.period, 1.0f / GetParam().clamped);
    EXPECT_EQ(e.twice_period, 2.0f / GetParam().clamped);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateClamp,
                         ::testing::Values(RateCase{0, 1}, RateCase{-5, 1}, RateCase{1, 1},
                                           RateCase{2, 2}, RateCase{44100, 44100},
                                           RateCase{191999, 191999}, RateCase{192000, 192000},
                                           RateCase{192001, 192000},
                                           RateCase{2147483647, 192000}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             const int rate = info.param.rate;
                             return rate < 0 ? "rate_m" + std::to_string(-rate) : "rate_" + std::to_string(rate);
                         });

TEST(Engine, PeriodAt44100IsTheSinglePrecisionQuotient) {
    dravel e;
    e.init(44100);
    EXPECT_EQ(bits(e.period), bits(static_cast<float>(1.0 / 44100.0)));
}

// ---------------------------------------------------------------------------
// Lifecycle.

TEST(Engine, InitResetsControlsAndState) {
    dravel e;
    e.init(48000);
    EXPECT_EQ(e.att, 1.0f);
    EXPECT_EQ(e.rel, 1.0f);
    EXPECT_EQ(e.ratio, 1.0f);
    EXPECT_EQ(e.thresh, 0.0f);
    EXPECT_EQ(e.smooth_att, 0.0f);
    EXPECT_EQ(e.smooth_rel, 0.0f);
    EXPECT_EQ(e.envelope, 0.0f);
    EXPECT_EQ(e.smooth_thresh, 0.0f);
    EXPECT_EQ(e.smooth_ratio, 1.0f);
    EXPECT_EQ(e.gain_db, 0.0f);
}

TEST(Engine, InitTwiceIsInitOnce) {
    dravel once;
    once.init(48000);
    dravel twice;
    twice.init(44100);
    set_controls(twice, {30, 300, 8, -30});
    run_in_blocks(twice, testsig::music(20000, 44100), {64});
    twice.init(48000);
    twice.init(48000);
    EXPECT_EQ(state_of(twice), state_of(once));
}

TEST(Engine, CloneIsBlankAndThenBehavesLikeItsOrigin) {
    dravel origin;
    origin.init(96000);
    set_controls(origin, {30, 300, 8, -30});
    run_in_blocks(origin, testsig::music(20000, 96000), {64});

    dsp* copy = origin.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getNumInputs(), 2);
    EXPECT_EQ(copy->getNumOutputs(), 2);
    EXPECT_EQ(state_of(*static_cast<dravel*>(copy)), state_of(dravel{}));

    const testsig::Stereo in = testsig::music(30000, 48000, 7);
    copy->init(48000);
    origin.init(48000);
    const testsig::Stereo a = run_in_blocks(*copy, in, {100});
    const testsig::Stereo b = run_in_blocks(origin, in, {100});
    EXPECT_EQ(first_difference(a.left, b.left), -1);
    EXPECT_EQ(first_difference(a.right, b.right), -1);
    delete copy;
}

TEST(Engine, TimeStampedComputeIgnoresTheStamp) {
    const testsig::Stereo in = testsig::music(6400, 48000);
    dravel plain;
    plain.init(48000);
    const testsig::Stereo want = run_in_blocks(plain, in, {64});

    const double stamps[] = {0.0, -1.0, 1e300, std::numeric_limits<double>::quiet_NaN()};
    dravel stamped;
    stamped.init(48000);
    testsig::Stereo got = in;
    for (int at = 0, k = 0; at < in.size(); at += 64, ++k) {
        float* ins[2] = {const_cast<float*>(in.left.data()) + at,
                         const_cast<float*>(in.right.data()) + at};
        float* outs[2] = {got.left.data() + at, got.right.data() + at};
        static_cast<dsp&>(stamped).compute(stamps[k % 4], 64, ins, outs);
    }
    EXPECT_EQ(first_difference(got.left, want.left), -1);
    EXPECT_EQ(first_difference(got.right, want.right), -1);
}

TEST(Engine, ChannelRates) {
    dravel e;
    for (int ch : {-1, 0, 1, 2, 7}) {
        const int want = (ch == 0 || ch == 1) ? 1 : -1;
        EXPECT_EQ(e.getInputRate(ch), want) << ch;
        EXPECT_EQ(e.getOutputRate(ch), want) << ch;
    }
}

TEST(Engine, EmptyOrNegativeCountTouchesNothing) {
    dravel e;
    e.init(48000);
    run_in_blocks(e, testsig::music(5000, 48000), {64});
    const auto before = state_of(e);
    float in0 = 0.5f, in1 = -0.5f, out0 = 123.0f, out1 = 456.0f;
    float* ins[2] = {&in0, &in1};
    float* outs[2] = {&out0, &out1};
    for (int n : {0, -1, -64}) {
        e.compute(n, ins, outs);
        EXPECT_EQ(state_of(e), before);
        EXPECT_EQ(out0, 123.0f);
        EXPECT_EQ(out1, 456.0f);
    }
}

// ---------------------------------------------------------------------------
// Controls that would break the state, and inputs that would poison it.

struct UsableCase {
    const char* name;
    Controls cells;  // what the cells hold
    Controls used;   // what the formulas must see
};
// names the case in test output (and keeps gtest off the padding bytes)
void PrintTo(const UsableCase& c, std::ostream* os) { *os << c.name; }

class ControlsAsUsed : public ::testing::TestWithParam<UsableCase> {};

TEST_P(ControlsAsUsed, BreakingValuesAreReadAsHarmlessOnes) {
    const UsableCase& p = GetParam();
    const testsig::Stereo in = testsig::music(48000, 48000);
    dravel e;
    e.init(48000);
    set_controls(e, p.cells);
    const testsig::Stereo got = run_in_blocks(e, in, {64});
    const testsig::Stereo want = reference_run(48000, p.used, in);
    EXPECT_EQ(first_difference(got.left, want.left), -1);
    EXPECT_EQ(first_difference(got.right, want.right), -1);
    for (int i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(std::isfinite(got.left[i]) && std::isfinite(got.right[i])) << i;
    }
    // the cells themselves keep what was written
    EXPECT_EQ(bits(e.att), bits(p.cells.att));
    EXPECT_EQ(bits(e.ratio), bits(p.cells.ratio));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Values, ControlsAsUsed,
    ::testing::Values(UsableCase{"negative_att", {-5, 100, 4, -20}, {0, 100, 4, -20}},
                      UsableCase{"nan_att", {kNaN, 100, 4, -20}, {0, 100, 4, -20}},
                      UsableCase{"negative_rel", {10, -1, 4, -20}, {10, 0, 4, -20}},
                      UsableCase{"nan_rel", {10, kNaN, 4, -20}, {10, 0, 4, -20}},
                      UsableCase{"zero_ratio", {10, 100, 0, -20}, {10, 100, 1, -20}},
                      UsableCase{"negative_ratio", {10, 100, -2, -20}, {10, 100, 1, -20}},
                      UsableCase{"nan_ratio", {10, 100, kNaN, -20}, {10, 100, 1, -20}},
                      // outside the declared ranges but harmless: used as they are
                      UsableCase{"half_ratio", {10, 100, 0.5f, -20}, {10, 100, 0.5f, -20}},
                      UsableCase{"huge_ratio", {10, 100, 1000, -20}, {10, 100, 1000, -20}},
                      UsableCase{"deep_thresh", {10, 100, 4, -2000}, {10, 100, 4, -2000}},
                      UsableCase{"long_att", {50000, 100, 4, -20}, {50000, 100, 4, -20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, RecoversFromNonFiniteInput) {
    const int rate = 48000;
    testsig::Stereo in = testsig::music(rate * 3, rate);
    const testsig::Stereo clean_in = in;
    const int bad_blocks[] = {100, 400};
    in.left[100 * 64 + 17] = std::numeric_limits<float>::quiet_NaN();
    in.right[400 * 64 + 3] = std::numeric_limits<float>::infinity();

    dravel e, clean;
    e.init(rate);
    clean.init(rate);
    set_controls(e, {10, 100, 4, -20});
    set_controls(clean, {10, 100, 4, -20});
    float out[2][64], clean_out[2][64];
    for (int block = 0; block * 64 < in.size(); ++block) {
        const int at = block * 64;
        float* ins[2] = {in.left.data() + at, in.right.data() + at};
        float* clean_ins[2] = {const_cast<float*>(clean_in.left.data()) + at,
                               const_cast<float*>(clean_in.right.data()) + at};
        float* outs[2] = {out[0], out[1]};
        float* clean_outs[2] = {clean_out[0], clean_out[1]};
        e.compute(64, ins, outs);
        clean.compute(64, clean_ins, clean_outs);
        for (int bad : bad_blocks) {
            if (block == bad + 1) {
                for (int j = 0; j < 64; ++j) {
                    ASSERT_TRUE(std::isfinite(out[0][j]) && std::isfinite(out[1][j]))
                        << "block " << block << " sample " << j;
                }
            }
            if (block == bad + rate / 64) {  // one second later
                EXPECT_NEAR(e.gain_db, clean.gain_db, 0.1f) << "one second after block " << bad;
            }
        }
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Where the engine skips work it must not change a bit: levels right at the
// bound below which the logarithm is skipped (0.99 of the threshold, linear),
// right at the threshold, and thresholds far outside the declared range.

struct BoundCase {
    float thresh;
    double factor;  // constant level = factor * 10^(thresh / 20)
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.thresh << " dB x " << c.factor; }

class AtTheBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(AtTheBound, StaysBitExact) {
    const BoundCase& p = GetParam();
    const Controls c{2, 30, 4, p.thresh};
    const float level = static_cast<float>(p.factor * std::pow(10.0, p.thresh / 20.0));
    // steady level for a second, then a step up and back down, in odd blocks
    testsig::Stereo in = testsig::constant(48000, level * 0.5f, -level * 0.5f);
    for (int i = 30000; i < 31000; ++i) in.left[i] *= 1.02f;
    dravel e;
    e.init(48000);
    set_controls(e, c);
    const testsig::Stereo got = run_in_blocks(e, in, {300, 64, 1, 513});
    const testsig::Stereo want = reference_run(48000, c, in);
    EXPECT_EQ(first_difference(got.left, want.left), -1);
    EXPECT_EQ(first_difference(got.right, want.right), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, AtTheBound,
    ::testing::Values(BoundCase{-20, 0.98}, BoundCase{-20, 0.9899}, BoundCase{-20, 0.99},
                      BoundCase{-20, 0.9901}, BoundCase{-20, 0.9999}, BoundCase{-20, 1.0},
                      BoundCase{-20, 1.0001}, BoundCase{-6, 0.99}, BoundCase{-6, 1.0},
                      BoundCase{0, 0.99}, BoundCase{0, 1.0}, BoundCase{-1000, 1e48},
                      BoundCase{-2000, 1e98}, BoundCase{300, 1e-14}, BoundCase{800, 1e-39}),
    [](const ::testing::TestParamInfo<BoundCase>& info) {
        return case_number(info.param.thresh) + "dB_x" + case_number(info.param.factor);
    });

// A level at the threshold itself, the largest float at or below it, where its
// logarithm rounds above the threshold: that happens beyond 100 dB or so, where
// the rounding (0.00003 dB at 300 dB) exceeds the float steps of the level, and
// the level is then not below the threshold for the formulas. Skipping the
// logarithms there needs a margin below the threshold; kSkipMargin and
// kQuietMargin each give one. The thresholds are found first, cheaply, by the
// formulas' own test; then the engine runs on each (an instant attack puts the
// envelope on the level).
TEST(Engine, LevelsWhoseLogarithmRoundsAboveTheThresholdMatchTheFormulas) {
    int found = 0;
    for (int k = 0; k < 2000; ++k) {
        const float thresh = -300.0f + 0.34f * static_cast<float>(k);  // levels stay below 2^65 (391 dB)
        float s_thr = 0.0f;  // the smoothed threshold, as the formulas settle it
        for (int i = 0; i < 24000; ++i) s_thr = 0.999f * s_thr + thresh * 0.001f;
        const double at = std::pow(10.0, s_thr / 20.0);
        float level = static_cast<float>(at);
        if (static_cast<double>(level) > at) level = std::nextafter(level, 0.0f);
        if (!((log10f(level) * 20.0f) - s_thr > 0.0f)) continue;
        ++found;
        const Controls c{0, 1, 100, thresh};
        testsig::Stereo in = testsig::constant(24000 + 960, 0.0f, 0.0f);
        for (int i = 24000; i < in.size(); ++i) in.left[i] = level;
        dravel e;
        e.init(48000);
        set_controls(e, c);
        const testsig::Stereo got = run_in_blocks(e, in, {64});
        Reference ref(48000);
        testsig::Stereo want = in;
        for (int i = 0; i < in.size(); ++i) {
            ref.step(c.att, c.rel, c.ratio, c.thresh, in.left[i], in.right[i], want.left[i], want.right[i]);
        }
        ASSERT_EQ(first_difference(got.left, want.left), -1) << "threshold " << thresh;
        // a gain moved by a few millionths of a dB may not show in the output yet
        ASSERT_EQ(bits(e.gain_db), bits(ref.g_db)) << "threshold " << thresh;
    }
    EXPECT_GE(found, 10) << "thresholds where the level's logarithm rounds above";
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Below the threshold the detector's direction is decided ahead where it is
// provably the formulas' (engine/recurrences.h, DirectionAhead). Cases
// near the edges of that proof: attack slower than release, either of them
// instantaneous (coefficient 0), levels riding on the envelope within a few
// ulps, levels near FLT_MIN and denormal; in both floating-point modes.

struct QuietCase {
    const char* name;
    Controls controls;  // the threshold far above every level
};
void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

// After a second for the control smoothers to settle (the decision ahead is
// taken only then): music at several scales; clicks that move the envelope as fast as it can
// move (three steps up to a peak, three down to zero), each followed by a level
// somewhere in between, near where the envelope got to; then a level riding
// within 2 ulps of 0.01, so that the envelope settles on it and the direction
// changes almost every sample.
testsig::Stereo quiet_signals() {
    testsig::Stereo in = testsig::music(48000, 48000, 3);
    for (int i = 0; i < in.size(); ++i) in.left[i] *= 1e-3f, in.right[i] *= 1e-3f;
    std::uint32_t seed = 12345;
    const auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;  // Numerical Recipes' LCG
        return static_cast<float>(seed >> 8) * 0x1p-24f;
    };
    for (int i = 0; i < 3000; ++i) {
        const float peak = 1e-3f;
        for (float level : {peak, peak, peak, (0.2f + 0.6f * uniform()) * peak, 0.0f, 0.0f, 0.0f,
                            (0.1f + 0.4f * uniform()) * peak}) {
            in.left.push_back(level);
            in.right.push_back(0.0f);
        }
    }
    for (float scale : {1e-3f, 1e-36f, 1e-41f}) {
        const testsig::Stereo part = testsig::music(12000, 48000, 7);
        for (int i = 0; i < part.size(); ++i) {
            in.left.push_back(part.left[i] * scale);
            in.right.push_back(part.right[i] * scale);
        }
    }
    for (int i = 0; i < 12000; ++i) {
        const float ulps = static_cast<float>((i * 7919) % 5 - 2);
        in.left.push_back(0.01f * (1.0f + ulps * 0x1p-23f));
        in.right.push_back(i % 3 == 0 ? 0.0f : -1e-9f);
    }
    return in;
}

class QuietDirections : public ::testing::TestWithParam<QuietCase> {};

// Below the threshold the output is the input whatever the envelope, so the
// envelope, state that shows in the output only later, is compared after every
// block too.
TEST_P(QuietDirections, MatchTheFormulas) {
    const Controls& c = GetParam().controls;
    const testsig::Stereo in = quiet_signals();
    for (bool fast : {false, true}) {
        set_default_fp_mode();
        if (fast) set_fast_math();
        for (const auto& sizes : std::vector<std::vector<int>>{{64}, {1, 2, 3, 61, 64, 997, 5, 4096}}) {
            dravel e;
            e.init(48000);
            set_controls(e, c);
            Reference ref(48000);
            testsig::Stereo out = in;
            long first_bad = -1;
            for (int at = 0, k = 0; at < in.size() && first_bad < 0; ++k) {
                const int n = std::min(sizes[k % sizes.size()], in.size() - at);
                float* ins[2] = {const_cast<float*>(in.left.data()) + at, const_cast<float*>(in.right.data()) + at};
                float* outs[2] = {out.left.data() + at, out.right.data() + at};
                e.compute(n, ins, outs);
                for (int i = at; i < at + n && first_bad < 0; ++i) {
                    float y0, y1;
                    ref.step(c.att, c.rel, c.ratio, c.thresh, in.left[i], in.right[i], y0, y1);
                    if (bits(y0) != bits(out.left[i]) || bits(y1) != bits(out.right[i])) first_bad = i;
                }
                ref.end_block();
                if (first_bad < 0 && bits(e.envelope) != bits(ref.env)) first_bad = at + n - 1;
                at += n;
            }
            EXPECT_EQ(first_bad, -1) << "plug-in mode " << fast << ", first block " << sizes[0];
        }
    }
    set_default_fp_mode();  // as tests start
}

INSTANTIATE_TEST_SUITE_P(
    Settings, QuietDirections,
    ::testing::Values(QuietCase{"release_slower", {5, 80, 4, 0}}, QuietCase{"release_faster", {80, 5, 4, 0}},
                      QuietCase{"instant_attack", {0, 80, 4, 0}}, QuietCase{"instant_release", {5, 0, 4, 0}},
                      QuietCase{"both_instant", {0, 0, 4, 0}}, QuietCase{"equal", {20, 20, 2, 0}},
                      QuietCase{"fastest_attack", {0.02f, 0.05f, 4, 0}},
                      QuietCase{"fastest_release", {0.05f, 0.02f, 4, 0}}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Zeros of both signs and denormals, with the plug-in's floating-point mode
// (denormals flushed) and the default one: silence is detected by its bits, and
// a denormal that reads as zero must still give what the formulas give.
TEST(Engine, SignedZerosAndDenormalsMatchTheFormulas) {
    for (bool fast : {false, true}) {
        set_default_fp_mode();
        if (fast) set_fast_math();
        testsig::Stereo in = testsig::constant(48000, 0.0f, -0.0f);
        for (int i = 20000; i < 48000; i += 3) in.left[i] = (i % 2) ? 1e-40f : -0.0f;
        for (int i = 30000; i < 30100; ++i) in.right[i] = 0.3f;  // a burst in between
        const Controls c{1, 1, 4, -20};
        dravel e;
        e.init(48000);
        set_controls(e, c);
        const testsig::Stereo got = run_in_blocks(e, in, {64});
        const testsig::Stereo want = reference_run(48000, c, in);
        EXPECT_EQ(first_difference(got.left, want.left), -1) << "plug-in mode " << fast;
        EXPECT_EQ(first_difference(got.right, want.right), -1) << "plug-in mode " << fast;
    }
    set_default_fp_mode();  // as tests start
}

}  // namespace

namespace {

// Finite inputs whose magnitudes sum past FLT_MAX make the envelope infinite;
// the output must stay finite at every ratio, 1 (where the gain term is 0) too.
class HugeInput : public ::testing::TestWithParam<float> {};

TEST_P(HugeInput, GivesFiniteOutput) {
    dravel e;
    e.init(48000);
    set_controls(e, {1, 1, GetParam(), -20});
    testsig::Stereo in = testsig::music(9600, 48000);
    for (int i = 4000; i < 4100; ++i) in.left[i] = 3e38f, in.right[i] = -3e38f;
    const testsig::Stereo out = run_in_blocks(e, in, {64});
    for (int i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, HugeInput, ::testing::Values(1.0f, 1.5f, 4.0f, 100.0f),
                         [](const ::testing::TestParamInfo<float>& info) { return "ratio" + case_number(info.param); });

}  // namespace
