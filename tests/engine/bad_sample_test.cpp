// One bad input sample: an infinity of either sign, a NaN, two finite samples
// whose magnitudes sum past FLT_MAX, or a magnitude of 2^65 or more on either
// channel (counted as infinite). The rest of its block may go silent; the next
// block starts from a restarted state, which is never quieter than the engine
// that saw a 0 there instead, and soon the same. Just below 2^65 the formulas
// hold as for any finite sample.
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

// kHuge: 2^65 on the left; kHugePair: 2^65 and -2^65; kBig: 3e38 on the left;
// kPair: 3e38 and -3e38
enum class Bad { kInf, kNegInf, kNaN, kPair, kHuge, kHugePair, kBig };

constexpr float kTwoTo65 = 0x1p65f;
constexpr float kBelowTwoTo65 = 0x1.fffffep64f;  // the float just below

const char* name_of(Bad b) {
    switch (b) {
        case Bad::kInf: return "inf";
        case Bad::kNegInf: return "neg_inf";
        case Bad::kNaN: return "nan";
        case Bad::kPair: return "pair";
        case Bad::kHuge: return "huge";
        case Bad::kHugePair: return "huge_pair";
        case Bad::kBig: return "big";
    }
    return "?";
}

void PrintTo(Bad b, std::ostream* os) { *os << name_of(b); }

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
    const float inf = std::numeric_limits<float>::infinity();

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
            clean_in[0][b] = 0.0f;
            switch (kind) {
                case Bad::kInf: in[0][b] = inf; break;
                case Bad::kNegInf: in[0][b] = -inf; break;
                case Bad::kNaN: in[0][b] = std::numeric_limits<float>::quiet_NaN(); break;
                case Bad::kPair:
                    in[0][b] = 3e38f;
                    in[1][b] = -3e38f;
                    clean_in[1][b] = 0.0f;
                    break;
                case Bad::kHuge: in[0][b] = kTwoTo65; break;
                case Bad::kHugePair:
                    in[0][b] = kTwoTo65;
                    in[1][b] = -kTwoTo65;
                    clean_in[1][b] = 0.0f;
                    break;
                case Bad::kBig: in[0][b] = 3e38f; break;
            }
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
        if (holds_bad && kind != Bad::kNaN && ratio > 1.0f) {
            // an infinite envelope above ratio 1: gain 0 from the bad sample to the end
            // of the block (its own output x times 0), and a restart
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
    return std::string(name_of(kind)) + "_at" + std::to_string(at) + "_att" +
           std::to_string(static_cast<int>(att)) + "_rel" + std::to_string(static_cast<int>(rel)) +
           "_ratio" + std::to_string(static_cast<int>(ratio));
}

// Bad samples at the first and the last sample of a block, soon after init
// (while the smoothers still rise) and a second later.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSample,
    ::testing::Combine(::testing::Values(Bad::kInf, Bad::kNegInf, Bad::kNaN, Bad::kPair, Bad::kHuge,
                                         Bad::kHugePair, Bad::kBig),
                       ::testing::Values(0, 191, 256, 47999, 48000),
                       ::testing::Values(1.0f, 100.0f, 10000.0f), ::testing::Values(100.0f, 5000.0f),
                       ::testing::Values(1.0f, 4.0f, 100.0f)),
    case_name);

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
                for (float bad : {inf, 3e38f, kTwoTo65}) {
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
    for (float ratio : {1.0f, 4.0f}) {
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
