// Pd 0.54 and later carry several channels on one connection. dravel~ takes one
// channel per inlet: a two-channel signal into any inlet makes Pd refuse the
// object (one console line) and leave it, and everything it feeds, out of the
// audio chain: silence where it goes, while the rest of the patch runs. Once
// that connection is replaced by a one-channel one, it computes again from
// where it stood, which is as if it had just been created.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pd_patch.h"
#include "signals.h"
#include "wav.h"

namespace {

using pdtest::kBlock;

struct MultichannelCase {
    const char* name;
    int inlet;  // of dravel~, where [snake~ in 2] goes
};
void PrintTo(const MultichannelCase& c, std::ostream* os) { *os << c.name; }

class Multichannel : public ::testing::TestWithParam<MultichannelCase> {};

TEST_P(Multichannel, RefusedAndSilentThenWorksOnceReplaced) {
    const pdtest::Target& target = pdtest::target();
    if (!target.multichannel()) GTEST_SKIP() << "Pd " << target.pd_version << " has no multichannel signals";
    const MultichannelCase& p = GetParam();
    const int rate = 44100, refused = 100, blocks = 400;  // the snake's connection goes at block `refused`
    const int frames = blocks * kBlock;
    const std::string dir = pdtest::work_dir(std::string("multichannel_") + p.name);
    const testsig::Stereo in = testsig::music(frames, rate, 11);
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, rate));
    const std::vector<pdtest::Timed> settings = {{0, "ratio", {4}}, {0, "thresh", {-20}}, {0, "att", {5}}};

    pdtest::Patch patch;
    const pdtest::AudioFrame frame = pdtest::add_audio_frame(patch, dir, frames);
    const int order = frame.order, files = frame.files, finish = frame.finish;
    const int playL = frame.play_l, playR = frame.play_r;
    patch.obj("table outL " + std::to_string(frames));
    patch.obj("table outR " + std::to_string(frames));
    const int snake = patch.obj("snake~ in 2");
    const int object = patch.obj("dravel~");
    std::string first;
    for (const pdtest::Timed& m : settings) first += (first.empty() ? "" : " \\, ") + m.text();
    const int controls = patch.msg(first);
    const int recL = patch.obj("tabwrite~ outL");
    const int recR = patch.obj("tabwrite~ outR");
    // what a listener gets: [catch~] runs whether or not anything throws
    patch.obj("table heard " + std::to_string(frames));
    const int sum = patch.obj("+~");
    const int toss = patch.obj("throw~ \\$0-heard");
    const int bus = patch.obj("catch~ \\$0-heard");
    const int recHeard = patch.obj("tabwrite~ heard");
    const int change = patch.obj("delay " + std::to_string(refused * kBlock) + " 1 samp");
    // the canvas is named after the file; the audio inlets get their own channel again
    std::string rewire = "\\; pd-mc.pd disconnect " + std::to_string(snake) + " 0 " + std::to_string(object) + " " +
                         std::to_string(p.inlet);
    if (p.inlet > 0) {
        rewire += " \\; pd-mc.pd connect " + std::to_string(p.inlet == 1 ? playL : playR) + " 0 " +
                  std::to_string(object) + " " + std::to_string(p.inlet);
    }
    const int rewiring = patch.msg(rewire);
    const int write = patch.msg("write -bytes 4 -wave " + dir + "/out.wav outL outR \\, write -bytes 4 -wave " +
                                dir + "/heard.wav heard heard");
    patch.connect(order, 2, controls, 0);
    patch.connect(controls, 0, object, 0);
    for (int box : {recL, recR, recHeard}) patch.connect(order, 1, box, 0);
    patch.connect(playL, 0, snake, 0);
    patch.connect(playR, 0, snake, 1);
    patch.connect(snake, 0, object, p.inlet);
    if (p.inlet != 1) patch.connect(playL, 0, object, 1);
    if (p.inlet != 2) patch.connect(playR, 0, object, 2);
    patch.connect(object, 1, recL, 0);
    patch.connect(object, 2, recR, 0);
    patch.connect(object, 1, sum, 0);
    patch.connect(object, 2, sum, 1);
    patch.connect(sum, 0, toss, 0);
    patch.connect(bus, 0, recHeard, 0);
    patch.connect(order, 0, change, 0);
    patch.connect(change, 0, rewiring, 0);
    patch.connect(finish, 1, write, 0);
    patch.connect(write, 0, files, 0);
    ASSERT_TRUE(patch.write(dir + "/mc.pd"));

    const pdtest::Run run = pdtest::run_pd(dir + "/mc.pd", {"-r " + std::to_string(rate)});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(pdtest::without_soundfiler_notes(run.lines),
              (std::vector<std::string>{"[florn] dravel~: 2 inputs, 2 outputs",
                                        "error: object dravel~ can't take multichannel inputs"}));
    testsig::Stereo out, heard;
    ASSERT_TRUE(testsig::read_wav(dir + "/out.wav", out));
    ASSERT_TRUE(testsig::read_wav(dir + "/heard.wav", heard));
    ASSERT_EQ(out.size(), frames);
    ASSERT_EQ(heard.size(), frames);
    const int begin = refused * kBlock;
    long sounding = 0;
    for (int i = 0; i < frames; ++i) {
        if (i < begin) {
            ASSERT_EQ(heard.left[i], 0.0f) << "sample " << i;
        }
        sounding += heard.left[i] != 0.0f;
    }
    EXPECT_GT(sounding, (frames - begin) / 2);  // heard again afterwards

    // From the change on: a fresh object on the rest of the input, with the same
    // settings. The [tabwrite~] below dravel~ was left out with it, so it starts
    // recording only then; the rest of its table stays as made, 0.
    const std::string after = dir + "/after";
    ASSERT_EQ(std::system(("mkdir -p '" + after + "'").c_str()), 0);
    testsig::Stereo rest;
    rest.left.assign(in.left.begin() + begin, in.left.end());
    rest.right.assign(in.right.begin() + begin, in.right.end());
    ASSERT_TRUE(testsig::write_wav(after + "/in.wav", rest, rate));
    const std::vector<testsig::Stereo> want = pdtest::reference(after, {{"", settings}}, rate, blocks - refused);
    ASSERT_EQ(want.size(), 1u);
    ASSERT_EQ(want[0].size(), rest.size());
    long compressed = 0;
    for (int i = 0; i < frames; ++i) {
        const bool ran = i < rest.size();
        ASSERT_EQ(out.left[i], ran ? target.recorded(want[0].left[i]) : 0.0f) << "sample " << i;
        ASSERT_EQ(out.right[i], ran ? target.recorded(want[0].right[i]) : 0.0f) << "sample " << i;
        compressed += ran && out.left[i] != rest.left[i];
    }
    EXPECT_GT(compressed, rest.size() / 4);
}

INSTANTIATE_TEST_SUITE_P(Inlets, Multichannel,
                         ::testing::Values(MultichannelCase{"into_left_audio", 1},
                                           MultichannelCase{"into_right_audio", 2},
                                           MultichannelCase{"into_message_inlet", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
