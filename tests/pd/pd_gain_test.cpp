// dravel~'s answer to gain in real Pd, asked before every block, bit for bit
// against the compressor's formulas (controls only) or against the same plug-in
// file in the test host (with active), run beside the Pd under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fade_lengths.h"
#include "pd_patch.h"
#include "signals.h"
#include "wav.h"

namespace {

using pdtest::kBlock;
using pdtest::Timed;

constexpr int kRate = 44100;
constexpr int kBlocks = 1500;
constexpr int kAskAt = kBlock / 2;  // samples into a block's time: after its messages, before it runs

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// As write_audio_patch's, without recordings: every object is sent gain kAskAt
// samples into each block's time, and its answers, one a block, go into a
// table written to DIR/pd_gain_K.wav at the end.
std::string write_gain_patch(const std::string& dir, const std::vector<pdtest::Recorded>& objects) {
    pdtest::Patch patch;
    const pdtest::AudioFrame frame = pdtest::add_audio_frame(patch, dir, kBlocks * kBlock);
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const pdtest::Recorded& in = objects[k];
        const std::string table = "gains" + std::to_string(k);
        patch.obj("table " + table + " " + std::to_string(kBlocks + 1));  // + 1: a last answer after the end
        const int object = patch.obj("dravel~ " + in.object_args);
        patch.connect(frame.play_l, 0, object, 1);
        patch.connect(frame.play_r, 0, object, 2);
        for (const Timed& m : in.schedule) {
            const int box = patch.msg(m.text());
            if (m.block == 0) {
                patch.connect(frame.order, 2, box, 0);
            } else {
                const int wait = patch.obj("delay " + std::to_string(m.block * kBlock) + " 1 samp");
                patch.connect(frame.order, 0, wait, 0);
                patch.connect(wait, 0, box, 0);
            }
            patch.connect(box, 0, object, 0);
        }
        // a counter gives the index, then gain is asked and its answer written there
        const int start = patch.obj("delay " + std::to_string(kAskAt) + " 1 samp");
        const int every_block = patch.obj("metro " + std::to_string(kBlock) + " 1 samp");
        const int count = patch.obj("f");
        const int next = patch.obj("+ 1");
        const int steps = patch.obj("t b f f");
        const int ask = patch.msg("gain");
        const int answers = patch.obj("route gain");
        const int write = patch.obj("tabwrite " + table);
        patch.connect(frame.order, 1, start, 0);
        patch.connect(start, 0, every_block, 0);
        patch.connect(every_block, 0, count, 0);
        patch.connect(count, 0, steps, 0);
        patch.connect(steps, 2, next, 0);
        patch.connect(next, 0, count, 1);
        patch.connect(steps, 1, write, 1);
        patch.connect(steps, 0, ask, 0);
        patch.connect(ask, 0, object, 0);
        patch.connect(object, 0, answers, 0);
        patch.connect(answers, 0, write, 0);
        const int save =
            patch.msg("write -bytes 4 -wave " + dir + "/pd_gain_" + std::to_string(k) + ".wav " + table + " " + table);
        patch.connect(frame.finish, 1, save, 0);
        patch.connect(save, 0, frame.files, 0);
    }
    const std::string path = dir + "/gain.pd";
    return patch.write(path) ? path : "";
}

// Music with one +inf sample in block `bad` (none for -1).
testsig::Stereo input(int bad) {
    testsig::Stereo in = testsig::music(kBlocks * kBlock, kRate, 3);
    if (bad >= 0) in.left[bad * kBlock + 10] = std::numeric_limits<float>::infinity();
    return in;
}

// Runs the objects in Pd on `in`; returns each one's answers, one a block, and
// fills `want` with what `expected` gives beside the Pd under test.
std::vector<testsig::Stereo> answers_in_pd(
    const std::string& name, const std::vector<pdtest::Recorded>& objects, const testsig::Stereo& in,
    std::vector<testsig::Stereo> (*expected)(const std::string&, const std::vector<pdtest::Recorded>&, int, int),
    std::vector<testsig::Stereo>& want) {
    const std::string dir = pdtest::work_dir(name);
    std::vector<testsig::Stereo> got(objects.size());
    if (!testsig::write_wav(dir + "/in.wav", in, kRate)) return {};
    const std::string patch = write_gain_patch(dir, objects);
    const pdtest::Run run = pdtest::run_pd(patch, {"-r " + std::to_string(kRate)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(expected(dir, objects, kRate, kBlocks).size(), objects.size());
    want.assign(objects.size(), {});
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const std::string n = std::to_string(k);
        if (!testsig::read_wav(dir + "/pd_gain_" + n + ".wav", got[k]) ||
            !testsig::read_wav(dir + "/gain_" + n + ".wav", want[k])) {
            return {};
        }
    }
    return got;
}

// Block by block, bit for bit.
void expect_same(const testsig::Stereo& pd, const testsig::Stereo& want, std::size_t k) {
    ASSERT_GE(pd.size(), kBlocks) << "object " << k;
    ASSERT_EQ(want.size(), kBlocks) << "object " << k;
    for (int b = 0; b < kBlocks; ++b) {
        ASSERT_EQ(bits(pd.left[b]), bits(want.left[b]))
            << "object " << k << ", before block " << b << ": " << pd.left[b] << " in Pd, " << want.left[b];
    }
}

// With and without an instance id; a block with +inf in it restarts the gain.
TEST(GainInPd, TheFormulasGainBeforeEveryBlock) {
    const int bad = 1000;
    const std::vector<pdtest::Recorded> objects = {
        {"", {{0, "ratio", {4}}, {0, "thresh", {-20}}, {0, "att", {5}}, {0, "rel", {80}}, {600, "thresh", {-30}}}},
        {"left 48000",
         {{0, "left/dravel/ratio", {10}}, {0, "/left/dravel/thresh", {-35}}, {0, "att", {30}}, {0, "rel", {200}}}}};
    std::vector<testsig::Stereo> want;
    const auto got = answers_in_pd("gain_formulas", objects, input(bad), pdtest::formulas, want);
    ASSERT_EQ(got.size(), objects.size());
    for (std::size_t k = 0; k < objects.size(); ++k) {
        expect_same(got[k], want[k], k);
        EXPECT_EQ(bits(got[k].left[0]), bits(0.0f)) << "before the first block";
        EXPECT_LT(got[k].left[bad], -3.0f) << "reducing when the bad block comes";
        EXPECT_EQ(bits(got[k].left[bad + 1]), bits(0.0f)) << "after the bad block";
        EXPECT_LT(*std::min_element(got[k].left.begin() + bad + 2, got[k].left.begin() + kBlocks), -3.0f)
            << "reducing again after it";
    }
}

// Bypassed once the fade has ended the answer is 0; during both fades it is
// the engine's gain, as in the test host.
TEST(GainInPd, ZeroInBypassAndTheEnginesDuringFades) {
    const int off = 400, on = 700;
    const std::vector<pdtest::Recorded> objects = {
        {"left",
         {{0, "ratio", {4}}, {0, "thresh", {-20}}, {0, "att", {5}}, {0, "rel", {80}}, {off, "active", {0}},
          {on, "active", {1}}}}};
    std::vector<testsig::Stereo> want;
    const auto got = answers_in_pd("gain_bypass", objects, input(-1), pdtest::reference, want);
    ASSERT_EQ(got.size(), 1u);
    expect_same(got[0], want[0], 0);
    const int fade = fade::ordinary_blocks(kRate, kBlock);
    ASSERT_LT(off + fade, on) << fade::premise("the bypass's fade ends before active 1", kRate, kBlock);
    ASSERT_LT(got[0].left[off], -3.0f) << "reducing when the bypass starts";
    ASSERT_LT(got[0].left[off + fade - 1], 0.0f) << "the engine's gain in the fade's last block";
    for (int b = off + fade; b < on; ++b) {
        ASSERT_EQ(bits(got[0].left[b]), bits(0.0f)) << "before block " << b << ", bypassed";
    }
    EXPECT_LT(got[0].left[on], 0.0f) << "active 1 sent: the engine's frozen gain, as the fade back starts";
}

}  // namespace
