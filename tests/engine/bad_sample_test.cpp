// One bad input sample: an infinity of either sign, a NaN on either channel or
// both, a NaN beside an infinity or a huge finite sample, two finite samples
// whose magnitudes sum past FLT_MAX, or a magnitude of 2^65 or more on either
// channel (counted as infinite). A level that is not a number counts as +inf.
// Above ratio 1 the rest of its block goes silent; at and below 1 the gain only
// follows its smoother there, never driven up. The next block starts from a
// restarted state, which is never quieter than the engine that saw a 0 there
// instead, and soon the same. Just below 2^65 the formulas hold as for any
// finite sample.
#include "dravel.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cfenv>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "fp_mode.h"
#include "reference.h"
#include "signals.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr int kPeriod = 48;  // a 1 kHz sine at 48 kHz, exactly 48 samples a cycle

constexpr float kTwoTo65 = 0x1p65f;
constexpr float kBelowTwoTo65 = 0x1.fffffep64f;  // the float just below
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A bad sample: what it puts on each channel, where it puts anything.
struct Bad {
    const char* name;
    bool on_left, on_right;
    float left, right;
};

const Bad kInfLeft = {"inf", true, false, kInf, 0};
const Bad kNegInfLeft = {"neg_inf", true, false, -kInf, 0};
const Bad kNaNLeft = {"nan", true, false, kNaN, 0};
const Bad kNaNRight = {"nan_right", false, true, 0, kNaN};
const Bad kNaNBoth = {"nan_both", true, true, kNaN, kNaN};
const Bad kNaNBesideInf = {"nan_inf", true, true, kNaN, kInf};
const Bad kNaNBesideNegInf = {"nan_neg_inf", true, true, kNaN, -kInf};
const Bad kNaNBesideBig = {"nan_big", true, true, kNaN, 3e38f};
const Bad kPair = {"pair", true, true, 3e38f, -3e38f};
const Bad kHuge = {"huge", true, false, kTwoTo65, 0};
const Bad kHugePair = {"huge_pair", true, true, kTwoTo65, -kTwoTo65};
const Bad kBig = {"big", true, false, 3e38f, 0};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }

// Puts the bad sample at index j of the two channels; the channels it leaves
// alone keep their signal.
void put(const Bad& bad, float* left, float* right, int j) {
    if (bad.on_left) left[j] = bad.left;
    if (bad.on_right) right[j] = bad.right;
}

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// Every field that a compute carries to the next one.
bool same_state(const dravel& a, const dravel& b) {
    return bits(a.smooth_att) == bits(b.smooth_att) && bits(a.smooth_rel) == bits(b.smooth_rel) &&
           bits(a.envelope) == bits(b.envelope) && bits(a.smooth_thresh) == bits(b.smooth_thresh) &&
           bits(a.smooth_ratio) == bits(b.smooth_ratio) && bits(a.gain_db) == bits(b.gain_db);
}

// kind, sample index of the bad sample, att ms, rel ms, ratio
using BadCase = std::tuple<Bad, int, float, float, float>;

class BadSample : public ::testing::TestWithParam<BadCase> {};

// 0.1 dB, as a factor on the magnitude: 10^(-0.1 / 20)
const float kTenthDb = 0.98855309f;

TEST_P(BadSample, RestartIsNeverQuieterAndSoonTheSame) {
    const auto [kind, at, att, rel, ratio] = GetParam();
    float sine[kPeriod];
    for (int i = 0; i < kPeriod; ++i) {
        sine[i] = static_cast<float>(0.5 * std::sin(6.283185307179586 * i / kPeriod));
    }
    dravel bad, clean;
    for (dravel* e : {&bad, &clean}) {
        e->init(kRate);
        e->att = att;
        e->rel = rel;
        e->ratio = ratio;
        e->thresh = -20;
    }
    const long agree_from = at + static_cast<long>(10.0 * (att + rel) * kRate / 1000.0);
    const long end = agree_from + kRate / 10;  // a tenth of a second of agreement checked
    const long next_block = (at / kBlock + 1) * kBlock;

    float in[2][kBlock], clean_in[2][kBlock], out[2][kBlock], clean_out[2][kBlock];
    float* ins[2] = {in[0], in[1]};
    float* clean_ins[2] = {clean_in[0], clean_in[1]};
    float* outs[2] = {out[0], out[1]};
    float* clean_outs[2] = {clean_out[0], clean_out[1]};
    long first_quieter = -1, first_louder = -1, first_non_finite = -1;
    for (long from = 0; from < end; from += kBlock) {
        for (int j = 0; j < kBlock; ++j) {
            const float x = sine[(from + j) % kPeriod];
            in[0][j] = in[1][j] = clean_in[0][j] = clean_in[1][j] = x;
        }
        const bool holds_bad = at >= from && at < from + kBlock;
        const int b = static_cast<int>(at - from);
        if (holds_bad) {
            put(kind, in[0], in[1], b);
            if (kind.on_left) clean_in[0][b] = 0.0f;  // the clean engine sees a 0 in its place
            if (kind.on_right) clean_in[1][b] = 0.0f;
        }
        bad.compute(kBlock, ins, outs);
        clean.compute(kBlock, clean_ins, clean_outs);
        for (int ch = 0; ch < 2; ++ch) {
            for (int j = 0; j < kBlock; ++j) {
                const long i = from + j;
                if (std::isfinite(in[ch][j]) && !std::isfinite(out[ch][j]) && first_non_finite < 0) {
                    first_non_finite = i;
                }
                if (i < next_block) continue;
                const float y = std::fabs(out[ch][j]), want = std::fabs(clean_out[ch][j]);
                if (!(y >= want * kTenthDb) && first_quieter < 0) first_quieter = i;
                if (i >= agree_from && !(y * kTenthDb <= want) && first_louder < 0) first_louder = i;
            }
        }
        if (holds_bad && ratio > 1.0f) {
            // an infinite envelope above ratio 1 (a NaN level counts as +inf): gain 0
            // from the bad sample to the end of the block (its own output x times 0),
            // and a restart
            for (int ch = 0; ch < 2; ++ch) {
                if (std::isfinite(in[ch][b])) {
                    EXPECT_EQ(out[ch][b], 0.0f) << "the bad sample's own output";
                }
            }
            for (int j = b + 1; j < kBlock; ++j) {
                EXPECT_EQ(out[0][j], 0.0f) << "sample " << j << " of the bad block";
                EXPECT_EQ(out[1][j], 0.0f) << "sample " << j << " of the bad block";
            }
            EXPECT_EQ(bad.envelope, 0.0f);
            EXPECT_EQ(bad.gain_db, 0.0f);
        }
        // From the same state on the same input the outputs are the same for good.
        if (from >= next_block && same_state(bad, clean)) break;
    }
    EXPECT_EQ(first_non_finite, -1) << "a non-finite output from finite input";
    EXPECT_EQ(first_quieter, -1) << "more than 0.1 dB quieter than without the bad sample";
    EXPECT_EQ(first_louder, -1) << "still more than 0.1 dB louder after 10 x (att + rel)";
}

std::string case_name(const ::testing::TestParamInfo<BadCase>& info) {
    const auto [kind, at, att, rel, ratio] = info.param;
    return std::string(kind.name) + "_at" + std::to_string(at) + "_att" +
           std::to_string(static_cast<int>(att)) + "_rel" + std::to_string(static_cast<int>(rel)) +
           "_ratio" + std::to_string(static_cast<int>(ratio));
}

// Bad samples at the first and the last sample of a block, soon after init
// (while the smoothers still rise) and a second later.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSample,
    ::testing::Combine(::testing::Values(kInfLeft, kNegInfLeft, kNaNLeft, kNaNRight, kNaNBoth, kNaNBesideInf,
                                         kNaNBesideNegInf, kNaNBesideBig, kPair, kHuge, kHugePair, kBig),
                       ::testing::Values(0, 191, 256, 47999, 48000),
                       ::testing::Values(1.0f, 100.0f, 10000.0f), ::testing::Values(100.0f, 5000.0f),
                       ::testing::Values(1.0f, 4.0f, 100.0f)),
    case_name);

// The bad block itself, against the rule and the reference, at the first and
// the last sample of a block, in Pd's blocks of 64 and a large host's 4096,
// about a second after init (the smoothers settled), on a signal above the
// threshold: above ratio 1 the gain goes to 0 at the bad sample, so its own
// output is its value times 0 (NaN for a NaN or an infinity, a signed 0 for a
// finite one beside it) and the rest of the block is +0 or -0; at ratio 1 and
// between 0 and 1 the gain term is 0 from the bad sample on, so the gain follows
// its smoother alone (at ratio 1 it stays 0 dB and only the bad sample is lost).
// The next block goes on from the state the reference's end-of-block restart
// leaves.
using BlockCase = std::tuple<Bad, bool, int, float>;  // kind, at the block's last sample, block size, ratio

class BadBlock : public ::testing::TestWithParam<BlockCase> {};

bool same_sample(float a, float b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

TEST_P(BadBlock, FollowsTheRuleAndTheReference) {
    const auto [kind, last, block, ratio] = GetParam();
    const float att = 10, rel = 200, thresh = -20;
    const int bad_block = (kRate + block - 1) / block;  // the block holding sample kRate or the first after it
    const int b = last ? block - 1 : 0;
    dravel e;
    e.init(kRate);
    e.att = att, e.rel = rel, e.ratio = ratio, e.thresh = thresh;
    Reference ref(kRate);
    std::vector<float> x0(block), x1(block), y0(block), y1(block);
    float* ins[2] = {x0.data(), x1.data()};
    float* outs[2] = {y0.data(), y1.data()};
    for (int k = 0; k <= bad_block + 1; ++k) {
        for (int j = 0; j < block; ++j) {  // level 0.1 to 0.9, -20 to -1 dB: mostly above the threshold
            x0[j] = x1[j] = static_cast<float>(0.25 + 0.2 * std::sin(0.05 * (k * block + j)));
        }
        if (k == bad_block) put(kind, x0.data(), x1.data(), b);
        e.compute(block, ins, outs);
        float g_before = 0, k_gain = 0;  // the reference's gain before the bad sample, and its smoother's coefficient
        for (int j = 0; j < block; ++j) {
            if (k == bad_block && j == b) {
                g_before = ref.g_db;
                // premise: the attack smoother at its fixed point, so one k serves the whole rest of the block
                ASSERT_EQ(bits(0.999f * ref.s_att + att * 0.000001f), bits(ref.s_att));
                k_gain = reference_math::exp(-(ref.twice_period / ref.s_att));
            }
            float w0, w1;
            ref.step(att, rel, ratio, thresh, x0[j], x1[j], w0, w1);
            ASSERT_TRUE(same_sample(y0[j], w0) && same_sample(y1[j], w1))
                << "block " << k << ", sample " << j << ": " << y0[j] << " " << w0 << ", " << y1[j] << " " << w1;
        }
        if (k == bad_block) {
            // premise: the bad sample made the reference's envelope infinite, which its restart clears
            EXPECT_TRUE(std::isinf(ref.env));
        }
        ref.end_block();
        // the state the next block starts from, field by field
        EXPECT_TRUE(same_sample(e.envelope, ref.env)) << "block " << k;
        EXPECT_TRUE(same_sample(e.gain_db, ref.g_db)) << "block " << k;
        EXPECT_TRUE(same_sample(e.smooth_att, ref.s_att) && same_sample(e.smooth_rel, ref.s_rel) &&
                    same_sample(e.smooth_thresh, ref.s_thr) && same_sample(e.smooth_ratio, ref.s_rat))
            << "block " << k;
        if (k != bad_block) continue;
        EXPECT_EQ(e.envelope, 0.0f) << "the envelope restarted";
        if (ratio > 1.0f) {
            ASSERT_LT(g_before, 0.0f);  // premise: compressing when the bad sample came
            for (int ch = 0; ch < 2; ++ch) {
                const float x = ch ? x1[b] : x0[b];
                const float y = ch ? y1[b] : y0[b];
                if (std::isfinite(x)) {
                    EXPECT_EQ(y, 0.0f) << "channel " << ch << ": a finite sample beside the bad one, times 0";
                } else {
                    EXPECT_TRUE(std::isnan(y)) << "channel " << ch << ": a NaN or an infinity times 0";
                }
            }
            for (int j = b + 1; j < block; ++j) {
                ASSERT_EQ(y0[j], 0.0f) << "sample " << j << " of the bad block";
                ASSERT_EQ(y1[j], 0.0f) << "sample " << j << " of the bad block";
            }
            EXPECT_EQ(e.gain_db, 0.0f) << "the gain restarted";
        } else {
            // premise: at ratio 1 the factor is 0 and the gain 0 dB; below 1 the gain is up
            if (ratio == 1.0f) {
                ASSERT_EQ(e.smooth_ratio, 1.0f);
                ASSERT_EQ(g_before, 0.0f);
            } else {
                ASSERT_GT(g_before, 1.0f);
            }
            // gain term 0 from the bad sample on: each gain is k times the one before
            float g = g_before;
            for (int j = b; j < block; ++j) {
                g = 0.0f + k_gain * g;
                const float gain = reference_math::exp10(g * 0.05f);
                ASSERT_TRUE(same_sample(y0[j], x0[j] * gain) && same_sample(y1[j], gain * x1[j]))
                    << "sample " << j << ": " << y0[j] << " " << x0[j] * gain << ", " << y1[j] << " "
                    << gain * x1[j];
                if (ratio == 1.0f && j != b) {
                    ASSERT_EQ(bits(y0[j]), bits(x0[j])) << "sample " << j << ": unity";
                }
            }
            EXPECT_EQ(bits(e.gain_db), bits(g)) << "the gain carried on, not restarted";
            EXPECT_LE(g, g_before) << "never driven up";
        }
    }
}

std::string block_case_name(const ::testing::TestParamInfo<BlockCase>& info) {
    const auto [kind, last, block, ratio] = info.param;
    return std::string(kind.name) + (last ? "_last" : "_first") + "_of" + std::to_string(block) + "_ratio" +
           (ratio == 0.5f ? std::string("0_5") : std::to_string(static_cast<int>(ratio)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadBlock,
    ::testing::Combine(::testing::Values(kNaNLeft, kNaNRight, kNaNBoth, kNaNBesideInf, kNaNBesideNegInf,
                                         kNaNBesideBig, kInfLeft, kBig, kHugePair),
                       ::testing::Bool(), ::testing::Values(64, 4096), ::testing::Values(0.5f, 1.0f, 4.0f)),
    block_case_name);

// Just below 2^65 a sample is an ordinary finite one: the formulas hold, so the
// envelope takes it in and the gain comes down steeply, no restart; 2^65 itself,
// in the same place, mutes the rest of the block and restarts.
using EdgeCase = std::tuple<bool, int>;  // on both channels, sample index

class HugeEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(HugeEdge, BelowTwoTo65KeepsTheFormulasAndTwoTo65Restarts) {
    const auto [both, at] = GetParam();
    const int blocks = at / kBlock + 1;
    const int b = at % kBlock;
    for (float spike : {kBelowTwoTo65, kTwoTo65}) {
        dravel e;
        e.init(kRate);
        e.att = 1, e.rel = 100, e.ratio = 4, e.thresh = -20;
        Reference ref(kRate);
        float x0[kBlock], x1[kBlock], y0[kBlock], y1[kBlock];
        float* ins[2] = {x0, x1};
        float* outs[2] = {y0, y1};
        for (int k = 0; k < blocks; ++k) {
            for (int j = 0; j < kBlock; ++j) {
                x0[j] = x1[j] = static_cast<float>(0.25 + 0.2 * std::sin(0.05 * (k * kBlock + j)));
            }
            const bool last = k == blocks - 1;
            if (last) {
                x0[b] = spike;
                if (both) x1[b] = -spike;
            }
            e.compute(kBlock, ins, outs);
            for (int j = 0; j < kBlock; ++j) {
                float w0, w1;
                ref.step(1, 100, 4, -20, x0[j], x1[j], w0, w1);
                ASSERT_EQ(bits(y0[j]), bits(w0)) << spike << ", block " << k << ", sample " << j;
                ASSERT_EQ(bits(y1[j]), bits(w1)) << spike << ", block " << k << ", sample " << j;
            }
            ref.end_block();
        }
        if (spike == kTwoTo65) {
            for (int j = b; j < kBlock; ++j) {
                EXPECT_EQ(y0[j], 0.0f) << "2^65, sample " << j;
                EXPECT_EQ(y1[j], 0.0f) << "2^65, sample " << j;
            }
            EXPECT_EQ(e.envelope, 0.0f);
            EXPECT_EQ(e.gain_db, 0.0f);
        } else {
            // kept: the envelope holds at least the attack's first share of the
            // spike (1 - ka, about 2 % at 1 ms), the gain is finite and far down
            EXPECT_GT(e.envelope, 1e17f);
            EXPECT_TRUE(std::isfinite(e.gain_db));
            EXPECT_LT(e.gain_db, -10.0f);
            for (int j = b + 1; j < kBlock; ++j) {
                EXPECT_NE(y0[j], 0.0f) << "below 2^65, sample " << j;
            }
        }
    }
}

// the first and the last sample of a block, soon after init and later
INSTANTIATE_TEST_SUITE_P(Cases, HugeEdge,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0, 63, 256, 4095, 48000)),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             return std::string(std::get<0>(info.param) ? "both" : "left") + "_at" +
                                    std::to_string(std::get<1>(info.param));
                         });

// At low rates, just after init, the attack is far shorter than a sample and
// the gain smoother's coefficient is 0: a bad sample still mutes only the rest
// of its block, and finite input never gives a non-finite output.
TEST(BadSamples, JustAfterInitAtLowRatesMuteTheRestOfTheBlock) {
    const float inf = std::numeric_limits<float>::infinity();
    std::fenv_t saved;
    std::fegetenv(&saved);
    for (bool fast : {false, true}) {  // the default mode, and the plug-in's flush-to-zero
        std::fesetenv(FE_DFL_ENV);
        if (fast) set_fast_math();
        for (int rate : {8000, 22050, 100}) {
            for (int at : {0, 1, 2}) {
                for (float bad : {inf, 3e38f, kTwoTo65, kNaN}) {
                    dravel e;
                    e.init(rate);
                    e.att = 1, e.rel = 1, e.ratio = 4, e.thresh = -20;
                    float x0[16], x1[16], y0[16], y1[16];
                    std::fill(x0, x0 + 16, 0.5f);
                    std::fill(x1, x1 + 16, 0.5f);
                    x0[at] = x1[at] = bad;
                    float* ins[2] = {x0, x1};
                    float* outs[2] = {y0, y1};
                    e.compute(16, ins, outs);
                    for (int j = at + 1; j < 16; ++j) {
                        EXPECT_EQ(y0[j], 0.0f) << rate << " Hz, bad sample " << at << ", sample " << j;
                        EXPECT_EQ(y1[j], 0.0f) << rate << " Hz, bad sample " << at << ", sample " << j;
                    }
                    EXPECT_EQ(e.gain_db, 0.0f);
                    EXPECT_EQ(e.envelope, 0.0f);
                }
            }
        }
    }
    std::fesetenv(&saved);
}

// Bad samples of every kind in music, in blocks of several sizes: the engine and
// the reference (with its end-of-block restart) agree bit for bit, NaN for NaN.
TEST(BadSamples, MatchTheReferenceBitForBit) {
    testsig::Stereo in = testsig::music(kRate * 2, kRate);
    const float inf = std::numeric_limits<float>::infinity();
    in.left[1000] = inf;
    in.right[5003] = -inf;
    in.left[9000] = std::numeric_limits<float>::quiet_NaN();
    in.left[20000] = 3e38f, in.right[20000] = 3e38f;
    in.left[40063] = inf, in.right[40064] = inf;  // across a block boundary at 64
    in.right[60000] = 1e38f, in.left[60001] = -inf;
    in.left[70000] = kTwoTo65;  // counted as infinite
    in.right[75000] = -kBelowTwoTo65;  // an ordinary finite sample
    in.left[80000] = kBelowTwoTo65, in.right[80000] = kBelowTwoTo65;  // a finite sum of 2^66
    in.left[80127] = 3e38f;  // counted as infinite, one channel
    in.left[90000] = kTwoTo65, in.right[90000] = std::numeric_limits<float>::quiet_NaN();
    in.right[92000] = kNaN;
    in.left[93000] = kNaN, in.right[93000] = -inf;
    in.left[94000] = kNaN, in.right[94000] = 3e38f;
    for (float ratio : {0.5f, 1.0f, 4.0f}) {
        for (int block : {1, 64, 100, 4096}) {
            dravel e;
            e.init(kRate);
            e.att = 10, e.rel = 200, e.ratio = ratio, e.thresh = -20;
            Reference ref(kRate);
            for (int at = 0; at < in.size(); at += block) {
                const int n = std::min(block, in.size() - at);
                std::vector<float> y0(n), y1(n);
                float* ins[2] = {in.left.data() + at, in.right.data() + at};
                float* outs[2] = {y0.data(), y1.data()};
                e.compute(n, ins, outs);
                for (int j = 0; j < n; ++j) {
                    float w0, w1;
                    ref.step(10, 200, ratio, -20, in.left[at + j], in.right[at + j], w0, w1);
                    const bool same0 = bits(y0[j]) == bits(w0) || (std::isnan(y0[j]) && std::isnan(w0));
                    const bool same1 = bits(y1[j]) == bits(w1) || (std::isnan(y1[j]) && std::isnan(w1));
                    ASSERT_TRUE(same0 && same1) << "ratio " << ratio << ", block " << block << ", sample "
                                                << at + j << ": " << y0[j] << " " << w0 << ", " << y1[j]
                                                << " " << w1;
                }
                ref.end_block();
            }
        }
    }
}

}  // namespace
