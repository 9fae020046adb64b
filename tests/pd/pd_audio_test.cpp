// Audio through dravel~ in real Pd, sample for sample against the same plug-in
// file driven by the test host on the same input with the same messages, on the
// libc the Pd under test runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fade_lengths.h"
#include "pd_patch.h"
#include "signals.h"
#include "wav.h"

namespace {

using pdtest::kBlock;
using pdtest::Timed;

struct AudioCase {
    const char* name;
    int rate;  // Pd's
    std::vector<pdtest::Recorded> objects;  // side by side on the same input
    int blocks;
};
// names the case in test output (and keeps gtest off the padding bytes)
void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

// The case in Pd on music; its recordings against `expected` (the reference or
// the formulas, run beside the Pd under test), sample for sample.
void expect_bit_exact(const AudioCase& p, const char* kind,
                      std::vector<testsig::Stereo> (*expected)(const std::string&, const std::vector<pdtest::Recorded>&,
                                                               int, int)) {
    const std::string dir = pdtest::work_dir(std::string(kind) + p.name);
    const testsig::Stereo in = testsig::music(p.blocks * kBlock, p.rate, 3);
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, p.rate));
    const pdtest::Run run =
        pdtest::run_pd(pdtest::write_audio_patch(dir, p.objects, p.blocks), {"-r " + std::to_string(p.rate)});
    ASSERT_EQ(run.status, 0);
    const std::vector<testsig::Stereo> want = expected(dir, p.objects, p.rate, p.blocks);
    ASSERT_EQ(want.size(), p.objects.size());
    for (std::size_t k = 0; k < p.objects.size(); ++k) {
        testsig::Stereo pd;
        ASSERT_TRUE(testsig::read_wav(dir + "/out_" + std::to_string(k) + ".wav", pd));
        ASSERT_EQ(pd.size(), in.size());
        ASSERT_EQ(want[k].size(), in.size());
        long compressed = 0;
        for (int i = 0; i < in.size(); ++i) {
            ASSERT_EQ(pd.left[i], pdtest::target().recorded(want[k].left[i])) << "object " << k << ", left, sample " << i;
            ASSERT_EQ(pd.right[i], pdtest::target().recorded(want[k].right[i])) << "object " << k << ", right, sample " << i;
            compressed += pd.left[i] != in.left[i];
        }
        EXPECT_GT(compressed, in.size() / 4) << "object " << k;  // it did work on this signal
    }
}

class InPd : public ::testing::TestWithParam<AudioCase> {};

// Switched off at 150 and back on at 190: kSchedule reverses a running fade at
// the case's rate only where 40 blocks are shorter than it.
TEST_P(InPd, BitExactToTheTestHost) {
    const AudioCase& p = GetParam();
    ASSERT_LT(190 - 150, fade::ordinary_blocks(p.rate, kBlock))
        << fade::premise("the second switch reverses the first mid-fade", p.rate, kBlock);
    expect_bit_exact(p, "audio_", pdtest::reference);
}

const std::vector<Timed> kSchedule = {
    {0, "ratio", {4}}, {0, "thresh", {-20}}, {0, "att", {5}}, {0, "rel", {80}},
    {150, "active", {0}}, {190, "active", {1}},  // the second reverses the first mid-fade
    {400, "thresh", {-30}}, {600, "att", {40}}, {900, "active", {0}}, {1100, "active", {1}}};

INSTANTIATE_TEST_SUITE_P(
    RatesAndArguments, InPd,
    ::testing::Values(
        AudioCase{"r44100_no_argument", 44100, {{"", kSchedule}}, 1500},
        AudioCase{"r48000_no_argument", 48000, {{"", kSchedule}}, 1500},
        AudioCase{"r48000_argument", 48000, {{"48000", kSchedule}}, 1500},
        AudioCase{"r44100_id_and_other_rate", 44100, {{"left 96000", kSchedule}}, 1500},
        AudioCase{"two_instances", 44100,
                  {{"left", kSchedule},
                   {"right",
                    {{0, "right/dravel/ratio", {10}}, {0, "thresh", {-35}}, {300, "/right/dravel/att", {30}},
                     {500, "active", {0}}}}},
                  1500}),
    [](const auto& info) { return std::string(info.param.name); });

// Without active, the object is the formulas themselves: evaluated one sample
// at a time with the libc's own log10f, powf and expf, beside the Pd under test.
class InPdFormulas : public ::testing::TestWithParam<AudioCase> {};

TEST_P(InPdFormulas, BitExactToTheFormulas) { expect_bit_exact(GetParam(), "formulas_", pdtest::formulas); }

INSTANTIATE_TEST_SUITE_P(
    Controls, InPdFormulas,
    ::testing::Values(
        AudioCase{"r44100_set_at_load_and_later", 44100,
                  {{"", {{0, "ratio", {4}}, {0, "thresh", {-20}}, {0, "att", {5}}, {0, "rel", {80}},
                         {400, "thresh", {-30}}, {600, "att", {40}}, {900, "ratio", {8}}, {1100, "rel", {300}}}}},
                  1500},
        AudioCase{"r48000_id_and_other_rate", 48000,
                  {{"left 96000", {{0, "left/dravel/ratio", {10}}, {0, "/left/dravel/thresh", {-35}},
                                   {0, "att", {30}}, {700, "thresh", {-12}}}}},
                  1500}),
    [](const auto& info) { return std::string(info.param.name); });

// Steady input, settled compression: switching off moves each channel along one
// straight line from the compressed to the dry level over fade blocks.
TEST(InPdCrossfade, OneStraightLineOverFadeBlocksTimesN) {
    const int rate = 44100, blocks = fade::ordinary_blocks(rate, kBlock), at = 200;
    ASSERT_LE(at + blocks + 1, 400) << fade::premise("the fade ends within the blocks run", rate, kBlock);
    AudioCase p{"crossfade", rate, {{"", {{0, "ratio", {4}}, {0, "thresh", {-20}}, {at, "active", {0}}}}}, 400};
    const std::string dir = pdtest::work_dir("crossfade_line");
    const testsig::Stereo in = testsig::constant(p.blocks * kBlock, 0.8f, -0.4f);
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, rate));
    // the rate given: Pd's default is 44100 before 0.57 and 48000 from it
    const pdtest::Run run =
        pdtest::run_pd(pdtest::write_audio_patch(dir, p.objects, p.blocks), {"-r " + std::to_string(rate)});
    ASSERT_EQ(run.status, 0);
    testsig::Stereo pd;
    ASSERT_TRUE(testsig::read_wav(dir + "/out_0.wav", pd));
    ASSERT_EQ(pd.size(), in.size());

    const int begin = at * kBlock, length = blocks * kBlock;
    for (const auto* ch : {&pd.left, &pd.right}) {
        const std::vector<float>& y = *ch;
        const float dry = ch == &pd.left ? 0.8f : -0.4f;
        const float wet = y[begin - 1];
        EXPECT_LT(std::fabs(wet), std::fabs(dry) * 0.5f);  // well compressed before
        EXPECT_EQ(y[begin + length], dry);                  // dry right after
        // weight 1 on the compressed signal at the first sample, 1/(F n) at the last
        for (int j = 0; j < length; ++j) {
            const float line = wet + (dry - wet) * static_cast<float>(j) / length;
            ASSERT_NEAR(y[begin + j], line, 2e-5f) << "sample " << j;
        }
    }
}

}  // namespace

namespace {

// The README's demo patch: runs, writes both files, and compresses.
TEST(DemoPatch, WritesInputAndCompressedOutput) {
    const std::string dir = pdtest::work_dir("demo");
    const pdtest::Run run =
        pdtest::run_pd(DRAVEL_DEMO_PATCH, {"-r 44100", "-send \"demo-dir " + dir + "\""});
    ASSERT_EQ(run.status, 0);
    testsig::Stereo in, out;
    ASSERT_TRUE(testsig::read_wav(dir + "/in.wav", in));
    ASSERT_TRUE(testsig::read_wav(dir + "/out.wav", out));
    ASSERT_EQ(in.size(), 8 * 44100);
    ASSERT_EQ(out.size(), in.size());
    double in_energy = 0, out_energy = 0;
    for (int i = 0; i < in.size(); ++i) {
        in_energy += in.left[i] * in.left[i] + in.right[i] * in.right[i];
        out_energy += out.left[i] * out.left[i] + out.right[i] * out.right[i];
    }
    EXPECT_GT(in_energy, 0.0);
    EXPECT_LT(out_energy, in_energy * 0.5);  // ratio 4 over -20 dB takes off well over 3 dB
    // out.wav is what the patch sends to [dac~]: never above full scale, from
    // the first sample on (the compressor's start included)
    float peak = 0;
    for (int i = 0; i < out.size(); ++i) peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.0f);
}

}  // namespace
