// Audio through dravel~ in real Pd, sample for sample against the same plug-in
// file driven by the test host on the same input with the same messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pd_patch.h"
#include "signals.h"
#include "test_host.h"
#include "wav.h"

namespace {

using pdtest::kBlock;
using pdtest::Timed;

struct Instance {
    std::string object_args;    // as typed in the box
    std::vector<th::Arg> args;  // the same, for the test host
    std::vector<Timed> schedule;
};

struct AudioCase {
    const char* name;
    int rate;  // Pd's
    std::vector<Instance> objects;  // side by side on the same input
    int blocks;
};

// The case's patch: every object on in.wav, object k recorded into out_k.wav.
std::string write_patch(const std::string& dir, const AudioCase& p) {
    std::vector<pdtest::Recorded> objects;
    for (const Instance& in : p.objects) objects.push_back({in.object_args, in.schedule});
    return pdtest::write_audio_patch(dir, objects, p.blocks);
}
// names the case in test output (and keeps gtest off the padding bytes)
void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

// What [tabwrite~] keeps of a sample: tiny, huge and non-finite values become 0.
float as_recorded(float v) {
    const float a = std::fabs(v);
    return (std::isfinite(v) && a >= 0x1p-64f && a < 0x1p64f) ? v : 0.0f;
}

// The same plug-in file, the same object, messages and blocks, in the test host,
// with separate buffers: Pd hands out outputs that are inputs, and the object
// must give the same result either way.
testsig::Stereo run_in_test_host(const Instance& p, int rate, int blocks, const testsig::Stereo& in) {
    static const bool loaded = th::load_plugin(DRAVEL_PLUGIN_FILE, "dravel_tilde_setup");
    EXPECT_TRUE(loaded);
    testsig::Stereo out;
    void* object = th::create("dravel~", p.args);
    th::start_audio({object}, static_cast<float>(rate), kBlock, th::Buffers::Separate);
    for (int b = 0; b < blocks; ++b) {
        for (const Timed& m : p.schedule) {
            if (m.block != b) continue;
            std::vector<th::Arg> args;
            for (float a : m.args) args.push_back(th::F(a));
            th::send(object, m.selector, args);
        }
        std::memcpy(th::input(object, 0), in.left.data() + b * kBlock, sizeof(float) * kBlock);
        std::memcpy(th::input(object, 1), in.right.data() + b * kBlock, sizeof(float) * kBlock);
        th::run_block();
        out.left.insert(out.left.end(), th::output(object, 0), th::output(object, 0) + kBlock);
        out.right.insert(out.right.end(), th::output(object, 1), th::output(object, 1) + kBlock);
    }
    th::stop_audio();
    th::destroy(object);
    return out;
}

class InPd : public ::testing::TestWithParam<AudioCase> {};

TEST_P(InPd, BitExactToTheTestHost) {
    const AudioCase& p = GetParam();
    const std::string dir = pdtest::work_dir(std::string("audio_") + p.name);
    const testsig::Stereo in = testsig::music(p.blocks * kBlock, p.rate, 3);
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, p.rate));
    const pdtest::Run run = pdtest::run_pd(write_patch(dir, p), {"-r " + std::to_string(p.rate)});
    ASSERT_EQ(run.status, 0);
    for (std::size_t k = 0; k < p.objects.size(); ++k) {
        testsig::Stereo pd;
        ASSERT_TRUE(testsig::read_wav(dir + "/out_" + std::to_string(k) + ".wav", pd));
        ASSERT_EQ(pd.size(), in.size());
        const testsig::Stereo want = run_in_test_host(p.objects[k], p.rate, p.blocks, in);
        long compressed = 0;
        for (int i = 0; i < in.size(); ++i) {
            ASSERT_EQ(pd.left[i], as_recorded(want.left[i])) << "object " << k << ", left, sample " << i;
            ASSERT_EQ(pd.right[i], as_recorded(want.right[i])) << "object " << k << ", right, sample " << i;
            compressed += pd.left[i] != in.left[i];
        }
        EXPECT_GT(compressed, in.size() / 4) << "object " << k;  // it did work on this signal
    }
}

const std::vector<Timed> kSchedule = {
    {0, "ratio", {4}}, {0, "thresh", {-20}}, {0, "att", {5}}, {0, "rel", {80}},
    {150, "active", {0}}, {190, "active", {1}},  // the second cuts the first crossfade short
    {400, "thresh", {-30}}, {600, "att", {40}}, {900, "active", {0}}, {1100, "active", {1}}};

INSTANTIATE_TEST_SUITE_P(
    RatesAndArguments, InPd,
    ::testing::Values(
        AudioCase{"r44100_no_argument", 44100, {{"", {}, kSchedule}}, 1500},
        AudioCase{"r48000_no_argument", 48000, {{"", {}, kSchedule}}, 1500},
        AudioCase{"r48000_argument", 48000, {{"48000", {th::F(48000)}, kSchedule}}, 1500},
        AudioCase{"r44100_id_and_other_rate", 44100, {{"left 96000", {th::S("left"), th::F(96000)}, kSchedule}}, 1500},
        AudioCase{"two_instances", 44100,
                  {{"left", {th::S("left")}, kSchedule},
                   {"right", {th::S("right")},
                    {{0, "right/dravel/ratio", {10}}, {0, "thresh", {-35}}, {300, "/right/dravel/att", {30}},
                     {500, "active", {0}}}}},
                  1500}),
    [](const auto& info) { return std::string(info.param.name); });

// Steady input, settled compression: switching off moves each channel along one
// straight line from the compressed to the dry level over fade_blocks blocks.
TEST(InPdCrossfade, OneStraightLineOverFadeBlocksTimesN) {
    const int rate = 44100, fade = 68, at = 200;
    AudioCase p{"crossfade", rate, {{"", {}, {{0, "ratio", {4}}, {0, "thresh", {-20}}, {at, "active", {0}}}}}, 400};
    const std::string dir = pdtest::work_dir("crossfade_line");
    const testsig::Stereo in = testsig::constant(p.blocks * kBlock, 0.8f, -0.4f);
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, rate));
    const pdtest::Run run = pdtest::run_pd(write_patch(dir, p));
    ASSERT_EQ(run.status, 0);
    testsig::Stereo pd;
    ASSERT_TRUE(testsig::read_wav(dir + "/out_0.wav", pd));
    ASSERT_EQ(pd.size(), in.size());

    const int begin = at * kBlock, length = fade * kBlock;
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
