// Faults a patch can meet, in real Pd: an infinite sample, a NaN or a huge
// finite one made in the patch, and the active switch sent again, reversed and sent twice
// mid-fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>

#include "fade_lengths.h"
#include "pd_patch.h"
#include "signals.h"
#include "wav.h"

namespace {

// A patch written line by line, each box below the one before, numbered in
// the order written as Pd numbers them.
struct PatchLines {
    std::ofstream f;
    int box = 0, y = 10;
    explicit PatchLines(const std::string& path) : f(path) {}
    std::string at() const { return "10 " + std::to_string(y) + " "; }
    int line(const std::string& text) {
        f << "#X " << text << ";\n";
        y += 30;
        return box++;
    }
    void connect(int a, int outlet, int b, int inlet) {
        f << "#X connect " << a << " " << outlet << " " << b << " " << inlet << ";\n";
    }
};

using pdtest::kBlock;

constexpr double kTwoPi = 6.283185307179586;

// A spike as the patch makes it: a number, times a factor, times a second one,
// written with the control [tabwrite] (which stores any value; [tabwrite~] would
// store a huge one as 0) into a table played beside the input.
struct Spike {
    const char* name;
    const char* number;
    const char* factor;
    const char* second_factor;
    int own_output_unusable;  // whether the spike's own output is unusable: inf x 0 and NaN x 0 are NaN
};

const Spike kInf = {"inf", "1e+38", "1e+38", "1", 1};
const Spike kNaN = {"nan", "1e+308", "1e+308", "0", 1};  // inf x 0, in 64-bit floats too
const Spike kBig = {"big", "3e+38", "1", "1", 0};  // finite, far past 2^65: 3e38 x 0 is 0

void PrintTo(const Spike& s, std::ostream* os) { *os << s.name; }

// Two objects on in.wav side by side, recorded into bad.wav and clean.wav; the
// first gets the spike added to its left input at sample AT. Each output plus 1
// is recorded too, into nonfinite.wav, to find its unusable samples (NaN,
// infinite, or magnitudes past 1e19): [tabwrite~] stores those as 0 (or keeps
// them), an output smaller than 1 in size never as 0 (unusable()). Not
// [expr~]'s isnan and comparisons: Pd 0.51's (built for finite mathematics)
// answer isnan(NaN) with 0 and NaN > 0 with 1.
std::string write_spike_patch(const std::string& dir, int frames, int at, const Spike& spike,
                              const std::string& controls) {
    pdtest::Patch p;
    const pdtest::AudioFrame frame = pdtest::add_audio_frame(p, dir, frames);
    const int order = frame.order, files = frame.files, finish = frame.finish;
    const int play_l = frame.play_l, play_r = frame.play_r;
    p.obj("table spike " + std::to_string(frames));
    const int spike_order = p.obj("t b b");
    const int index = p.msg(std::to_string(at));
    const int big = p.msg(spike.number);
    const int square = p.obj(std::string("* ") + spike.factor);
    const int again = p.obj(std::string("* ") + spike.second_factor);
    const int write_spike = p.obj("tabwrite spike");
    p.connect(order, 4, spike_order, 0);
    p.connect(spike_order, 1, index, 0);
    p.connect(index, 0, write_spike, 1);
    p.connect(spike_order, 0, big, 0);
    p.connect(big, 0, square, 0);
    p.connect(square, 0, again, 0);
    p.connect(again, 0, write_spike, 0);
    const int play_spike = p.obj("tabplay~ spike");
    const int with_spike = p.obj("+~");
    p.connect(play_l, 0, with_spike, 0);
    p.connect(play_spike, 0, with_spike, 1);
    p.connect(order, 1, play_spike, 0);
    const int settings = p.msg(controls);
    p.connect(order, 2, settings, 0);

    const char* names[] = {"bad", "clean"};
    for (int k = 0; k < 2; ++k) {
        const std::string n = names[k];
        p.obj("table " + n + "L " + std::to_string(frames));
        p.obj("table " + n + "R " + std::to_string(frames));
        p.obj("table " + n + "NL " + std::to_string(frames));
        p.obj("table " + n + "NR " + std::to_string(frames));
        const int object = p.obj("dravel~");
        p.connect(settings, 0, object, 0);
        p.connect(k == 0 ? with_spike : play_l, 0, object, 1);
        p.connect(play_r, 0, object, 2);
        const int plus_l = p.obj("+~ 1");
        const int plus_r = p.obj("+~ 1");
        p.connect(object, 1, plus_l, 0);
        p.connect(object, 2, plus_r, 0);
        const char* suffix[] = {"L", "R", "NL", "NR"};
        const int sources[] = {object, object, plus_l, plus_r};
        const int outlets[] = {1, 2, 0, 0};
        for (int c = 0; c < 4; ++c) {
            const int rec = p.obj("tabwrite~ " + n + suffix[c]);
            p.connect(order, 1, rec, 0);
            p.connect(sources[c], outlets[c], rec, 0);
        }
        const int write = p.msg("write -bytes 4 -wave " + dir + "/" + n + ".wav " + n + "L " + n + "R");
        const int write_count =
            p.msg("write -bytes 4 -wave " + dir + "/" + n + "_nonfinite.wav " + n + "NL " + n + "NR");
        p.connect(finish, 1, write, 0);
        p.connect(finish, 1, write_count, 0);
        p.connect(write, 0, files, 0);
        p.connect(write_count, 0, files, 0);
    }
    const std::string path = dir + "/spike.pd";
    p.write(path);
    return path;
}

// How many of the two outputs were unusable at sample i, from their records
// plus 1 (write_spike_patch).
int unusable(const testsig::Stereo& plus_one, int i) {
    const auto bad = [](float v) { return v == 0.0f || !std::isfinite(v) || std::fabs(v) > 1e19f; };
    return bad(plus_one.left[i]) + bad(plus_one.right[i]);
}

// One inf, NaN or 3e38 in a 0.5 sine on the left at att 1000 ms, at the first
// and at the last sample of a block: the rest of that block is silent (each
// output 0 and each output plus 1 exactly 1, which neither a NaN nor an
// infinity recorded as 0 by [tabwrite~] is); from
// the next block on the object is never more than 0.1 dB quieter than one fed
// the same sine without the spike, after 10 x (att + rel) within 0.1 dB of it,
// and only an infinite spike itself gives an unusable output. (A 3e38 taken as
// a level would hold the gain down for about 89 release times, 8.9 s here.)
class InPdSpike : public ::testing::TestWithParam<std::tuple<Spike, int>> {};

TEST_P(InPdSpike, NeverQuieterThanWithoutItAndSoonTheSame) {
    const int rate = 48000;
    const auto [spike, at] = GetParam();
    const float att = 1000, rel = 100;
    const int agree_from = at + static_cast<int>(10 * (att + rel) * rate / 1000);
    const int frames = (agree_from + rate / 10) / kBlock * kBlock;
    const std::string dir = pdtest::work_dir(std::string(spike.name) + "_" + std::to_string(at));
    testsig::Stereo in;
    for (int i = 0; i < frames; ++i) {
        const float v = static_cast<float>(0.5 * std::sin(kTwoPi * 1000.0 * i / rate));
        in.left.push_back(v);
        in.right.push_back(v);
    }
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, rate));
    const std::string patch =
        write_spike_patch(dir, frames, at, spike, "att 1000 \\, rel 100 \\, ratio 4 \\, thresh -20");
    const pdtest::Run run = pdtest::run_pd(patch, {"-r 48000"});
    ASSERT_EQ(run.status, 0);
    testsig::Stereo bad, clean, bad_plus_one, clean_plus_one;
    ASSERT_TRUE(testsig::read_wav(dir + "/bad.wav", bad));
    ASSERT_TRUE(testsig::read_wav(dir + "/clean.wav", clean));
    ASSERT_TRUE(testsig::read_wav(dir + "/bad_nonfinite.wav", bad_plus_one));
    ASSERT_TRUE(testsig::read_wav(dir + "/clean_nonfinite.wav", clean_plus_one));
    ASSERT_EQ(bad.size(), frames);
    ASSERT_EQ(bad_plus_one.size(), frames);

    const float tenth_db = 0.98855309f;  // 10^(-0.1 / 20)
    const int next_block = (at / kBlock + 1) * kBlock;
    long compressed = 0;
    for (int i = 0; i < frames; ++i) {
        // inf x 0 on the left at an infinite spike, nothing else
        ASSERT_EQ(unusable(bad_plus_one, i), i == at ? spike.own_output_unusable : 0) << "sample " << i;
        ASSERT_EQ(unusable(clean_plus_one, i), 0) << "sample " << i;
        compressed += std::fabs(clean.left[i]) < std::fabs(in.left[i]) * 0.5f;
        if (i < next_block) continue;
        for (int ch = 0; ch < 2; ++ch) {
            const float y = std::fabs(ch ? bad.right[i] : bad.left[i]);
            const float want = std::fabs(ch ? clean.right[i] : clean.left[i]);
            ASSERT_GE(y, want * tenth_db) << "channel " << ch << ", sample " << i;
            if (i >= agree_from) {
                ASSERT_LE(y * tenth_db, want) << "channel " << ch << ", sample " << i;
            }
        }
    }
    EXPECT_GT(compressed, frames / 2);  // ratio 4 over -20 dB on a 0.5 sine: about -11 dB
    for (int i = at + 1; i < next_block; ++i) {  // the rest of the bad block is silent
        EXPECT_EQ(bad.left[i], 0.0f) << "sample " << i;
        EXPECT_EQ(bad.right[i], 0.0f) << "sample " << i;
        EXPECT_EQ(bad_plus_one.left[i], 1.0f) << "sample " << i;
        EXPECT_EQ(bad_plus_one.right[i], 1.0f) << "sample " << i;
    }
    if (at + 1 < next_block) {
        EXPECT_NE(clean.left[at + 1], 0.0f);  // the silence is the spike's
    }
}

INSTANTIATE_TEST_SUITE_P(FirstAndLastOfABlock, InPdSpike,
                         ::testing::Combine(::testing::Values(kInf, kNaN, kBig),
                                            ::testing::Values(48000, 48000 + kBlock - 1)),
                         [](const ::testing::TestParamInfo<std::tuple<Spike, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_at" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The largest step between neighbouring samples (the click test), over the
// whole output.
float largest_step(const std::vector<float>& y) {
    float most = 0;
    for (std::size_t i = 1; i < y.size(); ++i) most = std::fmax(most, std::fabs(y[i] - y[i - 1]));
    return most;
}

// Low sines whose sample-to-sample steps are small, so that a click stands out.
testsig::Stereo two_steady_sines(int rate, int frames) {
    testsig::Stereo in;
    for (int i = 0; i < frames; ++i) {
        in.left.push_back(static_cast<float>(0.5 * std::sin(kTwoPi * 50.0 * i / rate)));
        in.right.push_back(static_cast<float>(0.4 * std::sin(kTwoPi * 70.0 * i / rate)));
    }
    return in;
}

// Two steady low sines at ratio 10, threshold -30: one object switched off once,
// cleanly; beside it one that gets active 1 while processing, a second active 0
// mid-fade, reversals mid-fade and before a block has played, and values 2 and
// -3. Its largest step stays within the clean switch's.
TEST(InPdActive, SequenceOfSettingsClicksNoMoreThanOneCleanSwitch) {
    const int rate = 44100, blocks = 1600;
    const int length = fade::ordinary_blocks(rate, kBlock);
    // 450 reverses the fade begun at 400, 1040 the one at 1000, and 1060 that reversal (20 of its 40 blocks)
    ASSERT_LT(450 - 400, length) << fade::premise("the settings mid-fade come before the fade's end", rate, kBlock);
    ASSERT_LT(1040 - 1000, length) << fade::premise("the settings mid-fade come before the fade's end", rate, kBlock);
    ASSERT_LT(800 + length, 1000) << fade::premise("the clean switch's fade over by block 1000", rate, kBlock);
    const std::string dir = pdtest::work_dir("active_sequence");
    const testsig::Stereo in = two_steady_sines(rate, blocks * kBlock);
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, rate));
    const std::vector<pdtest::Timed> controls = {{0, "ratio", {10}}, {0, "thresh", {-30}}};
    std::vector<pdtest::Timed> clean = controls, sequence = controls;
    clean.push_back({800, "active", {0}});
    const std::vector<pdtest::Timed> settings = {
        {300, "active", {1}}, {320, "active", {1}},  // while processing
        {400, "active", {0}}, {430, "active", {0}},  // a second 0 mid-fade
        {450, "active", {1}},                        // reversed mid-fade
        {600, "active", {0}}, {600, "active", {1}},  // reversed before a block played
        {700, "active", {2}}, {800, "active", {0}}, {801, "active", {-3}},  // reversed after one block
        {1000, "active", {0}}, {1040, "active", {1}}, {1060, "active", {0}}, {1300, "active", {1}}};
    sequence.insert(sequence.end(), settings.begin(), settings.end());
    const std::string patch = pdtest::write_audio_patch(dir, {{"", clean}, {"", sequence}}, blocks);
    const pdtest::Run run = pdtest::run_pd(patch);
    ASSERT_EQ(run.status, 0);
    testsig::Stereo once, many;
    ASSERT_TRUE(testsig::read_wav(dir + "/out_0.wav", once));
    ASSERT_TRUE(testsig::read_wav(dir + "/out_1.wav", many));
    ASSERT_EQ(many.size(), in.size());
    // the clean switch did take the output from compressed to dry
    const int before = 799 * kBlock, after = 1000 * kBlock;
    EXPECT_LT(std::fabs(once.left[before - 100]), std::fabs(in.left[before - 100]) * 0.5f);
    EXPECT_EQ(once.left[after], in.left[after]);
    for (int ch = 0; ch < 2; ++ch) {
        const float clean_step = largest_step(ch ? once.right : once.left);
        const float step = largest_step(ch ? many.right : many.left);
        std::printf("channel %d: largest step %.6f after the sequence, %.6f after one clean switch\n", ch,
                    static_cast<double>(step), static_cast<double>(clean_step));
        EXPECT_LE(step, clean_step + 1e-6f) << "channel " << ch;
    }
}

// The same in a subpatch whose [block~ N] makes each block longer than 0.1 s:
// every object on in.wav in a subpatch of its own, recorded into out_k.wav,
// messages from [delay]s in the parent, which counts in its 64-sample blocks.
std::string write_reblocked_patch(const std::string& dir, const std::vector<std::vector<pdtest::Timed>>& objects,
                                  int n, int blocks) {
    const int frames = blocks * kBlock;
    const std::string path = dir + "/reblocked.pd";
    PatchLines p(path);
    p.f << "#N canvas 0 0 600 400 12;\n";
    const int start = p.line("obj " + p.at() + "loadbang");
    const int order = p.line("obj " + p.at() + "t b b b b");
    p.connect(start, 0, order, 0);
    p.line("obj " + p.at() + "table inL");
    p.line("obj " + p.at() + "table inR");
    const int read = p.line("msg " + p.at() + "read -resize " + dir + "/in.wav inL inR");
    const int files = p.line("obj " + p.at() + "soundfiler");
    p.connect(order, 3, read, 0);
    p.connect(read, 0, files, 0);
    const int dsp = p.line("msg " + p.at() + "\\; pd dsp 1");
    p.connect(order, 2, dsp, 0);
    const int play_l = p.line("obj " + p.at() + "tabplay~ inL");
    const int play_r = p.line("obj " + p.at() + "tabplay~ inR");
    p.connect(order, 1, play_l, 0);
    p.connect(order, 1, play_r, 0);
    const int end = p.line("obj " + p.at() + "delay " + std::to_string(frames) + " 1 samp");
    const int finish = p.line("obj " + p.at() + "t b b");
    const int quit = p.line("msg " + p.at() + "\\; pd quit");
    p.connect(order, 0, end, 0);
    p.connect(end, 0, finish, 0);
    p.connect(finish, 0, quit, 0);
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const std::string i = std::to_string(k);
        p.line("obj " + p.at() + "table outL" + i + " " + std::to_string(frames));
        p.line("obj " + p.at() + "table outR" + i + " " + std::to_string(frames));
        // inlets and outlets take their order from their x positions
        p.f << "#N canvas 0 0 400 300 sub" << i << " 0;\n"
          << "#X obj 10 10 block~ " << n << ";\n"
          << "#X obj 10 40 inlet;\n"
          << "#X obj 100 40 inlet~;\n"
          << "#X obj 200 40 inlet~;\n"
          << "#X obj 10 80 dravel~;\n"
          << "#X obj 10 120 outlet~;\n"
          << "#X obj 100 120 outlet~;\n"
          << "#X connect 1 0 4 0;\n#X connect 2 0 4 1;\n#X connect 3 0 4 2;\n"
          << "#X connect 4 1 5 0;\n#X connect 4 2 6 0;\n";
        const int sub = p.line("restore " + p.at() + "pd sub" + i);
        p.connect(play_l, 0, sub, 1);
        p.connect(play_r, 0, sub, 2);
        for (int c = 0; c < 2; ++c) {
            const int rec = p.line("obj " + p.at() + "tabwrite~ out" + (c ? "R" : "L") + i);
            p.connect(order, 1, rec, 0);
            p.connect(sub, c, rec, 0);
        }
        for (const pdtest::Timed& m : objects[k]) {
            const int box_text = p.line("msg " + p.at() + m.text());
            p.connect(box_text, 0, sub, 0);
            if (m.block == 0) {
                p.connect(order, 1, box_text, 0);
                continue;
            }
            const int wait = p.line("obj " + p.at() + "delay " + std::to_string(m.block * kBlock) + " 1 samp");
            p.connect(order, 0, wait, 0);
            p.connect(wait, 0, box_text, 0);
        }
        const int write = p.line("msg " + p.at() + "write -bytes 4 -wave " + dir + "/out_" + i + ".wav outL" + i + " outR" + i);
        p.connect(finish, 1, write, 0);
        p.connect(write, 0, files, 0);
    }
    return path;
}

// [block~ 8192] at 44100 Hz: 0.19 s a block, so a crossfade is one block long,
// not a cut. The sequence's largest step stays within one clean switch's.
TEST(InPdActive, BlocksLongerThanATenthOfASecondCrossfadeToo) {
    const int rate = 44100, blocks = 128 * 40;  // 40 blocks of 8192
    ASSERT_LT(rate * kFadeSeconds, 8192) << fade::premise("a block longer than the fade", rate, 8192);
    const std::string dir = pdtest::work_dir("active_block8192");
    const testsig::Stereo in = two_steady_sines(rate, blocks * kBlock);
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, rate));
    const std::vector<pdtest::Timed> controls = {{0, "ratio", {10}}, {0, "thresh", {-30}}};
    std::vector<pdtest::Timed> clean = controls, sequence = controls;
    clean.push_back({128 * 20, "active", {0}});
    const std::vector<pdtest::Timed> settings = {
        {128 * 10, "active", {1}}, {128 * 14, "active", {0}}, {128 * 14 + 10, "active", {0}},
        {128 * 16, "active", {1}}, {128 * 16 + 5, "active", {0}}, {128 * 20, "active", {2}},
        {128 * 24, "active", {0}}, {128 * 25, "active", {-3}}, {128 * 25 + 1, "active", {0}}};
    sequence.insert(sequence.end(), settings.begin(), settings.end());
    const pdtest::Run run = pdtest::run_pd(write_reblocked_patch(dir, {clean, sequence}, 8192, blocks));
    ASSERT_EQ(run.status, 0);
    testsig::Stereo once, many;
    ASSERT_TRUE(testsig::read_wav(dir + "/out_0.wav", once));
    ASSERT_TRUE(testsig::read_wav(dir + "/out_1.wav", many));
    ASSERT_EQ(many.size(), in.size());
    // the clean switch did take the output from compressed to dry
    auto peak = [](const std::vector<float>& y, int from, int to) {
        float most = 0;
        for (int i = from; i < to; ++i) most = std::fmax(most, std::fabs(y[i]));
        return most;
    };
    EXPECT_LT(peak(once.left, 8192 * 15, 8192 * 18), 0.1f);
    EXPECT_GT(peak(once.left, 8192 * 30, 8192 * 33), 0.49f);
    for (int ch = 0; ch < 2; ++ch) {
        const float clean_step = largest_step(ch ? once.right : once.left);
        const float step = largest_step(ch ? many.right : many.left);
        // the clean switch is no cut either: the dry sine's own steps, and the
        // weight's 1/8192 per sample times a difference below 0.5
        EXPECT_LE(clean_step, largest_step(ch ? in.right : in.left) + 1e-4f) << "channel " << ch;
        std::printf("channel %d: largest step %.6f after the sequence, %.6f after one clean switch\n", ch,
                    static_cast<double>(step), static_cast<double>(clean_step));
        EXPECT_LE(step, clean_step + 1e-6f) << "channel " << ch;
    }
}

// A block size change mid-fade, as a patch makes it: two subpatches alike,
// each with its [block~], two sines made inside (0.5 and 0.4, so that the
// input itself is continuous across a restart of DSP), a [dravel~] at ratio 10,
// threshold -30, and its output recorded inside; `set N` to both [block~]s and
// DSP switched on again at sample RESTART. Object 1 is switched off at SWITCH,
// before the change; object 0, the clean switch, at CLEAN, after it, at the
// new size. The recordings go to DIR/out_k.wav.
std::string write_block_change_patch(const std::string& dir, int from_n, int to_n, int frames, int switch_at,
                                     int restart_at, int clean_at) {
    const std::string path = dir + "/block_change.pd";
    PatchLines p(path);
    auto later = [&](int sample, const std::string& message) {  // a message box fired at a sample
        const int wait = p.line("obj " + p.at() + "delay " + std::to_string(sample) + " 1 samp");
        const int text = p.line("msg " + p.at() + message);
        p.connect(wait, 0, text, 0);
        return wait;
    };
    p.f << "#N canvas 0 0 600 400 12;\n";
    const int start = p.line("obj " + p.at() + "loadbang");
    const int order = p.line("obj " + p.at() + "t b b b b");
    p.connect(start, 0, order, 0);
    const int dsp = p.line("msg " + p.at() + "\\; pd dsp 1");
    p.connect(order, 3, dsp, 0);
    const int controls = p.line("msg " + p.at() + "\\; ctl0 ratio 10 \\; ctl0 thresh -30 \\; ctl1 ratio 10 \\; ctl1 thresh -30");
    p.connect(order, 2, controls, 0);
    const int record = p.line("msg " + p.at() + "\\; rec bang");
    p.connect(order, 1, record, 0);
    for (const int w : {later(switch_at, "\\; ctl1 active 0"),
                        later(restart_at, "\\; blk set " + std::to_string(to_n) + " \\; pd dsp 1"),
                        later(clean_at, "\\; ctl0 active 0")}) {
        p.connect(order, 0, w, 0);
    }
    const int end = p.line("obj " + p.at() + "delay " + std::to_string(frames + 2 * 4096) + " 1 samp");
    const int finish = p.line("obj " + p.at() + "t b b");
    const int quit = p.line("msg " + p.at() + "\\; pd quit");
    const int files = p.line("obj " + p.at() + "soundfiler");
    p.connect(order, 0, end, 0);
    p.connect(end, 0, finish, 0);
    p.connect(finish, 0, quit, 0);
    for (int k = 0; k < 2; ++k) {
        const std::string i = std::to_string(k);
        p.line("obj " + p.at() + "table outL" + i + " " + std::to_string(frames));
        p.line("obj " + p.at() + "table outR" + i + " " + std::to_string(frames));
        p.f << "#N canvas 0 0 400 300 sub" << i << " 0;\n"
          << "#X obj 10 10 block~ " << from_n << ";\n"  // 0
          << "#X obj 10 40 r blk;\n"                     // 1
          << "#X obj 10 70 r ctl" << i << ";\n"          // 2
          << "#X obj 100 70 osc~ 50;\n"                  // 3
          << "#X obj 200 70 osc~ 70;\n"                  // 4
          << "#X obj 100 100 *~ 0.5;\n"                  // 5
          << "#X obj 200 100 *~ 0.4;\n"                  // 6
          << "#X obj 10 130 dravel~;\n"                  // 7
          << "#X obj 10 160 tabwrite~ outL" << i << ";\n"   // 8
          << "#X obj 100 160 tabwrite~ outR" << i << ";\n"  // 9
          << "#X obj 200 130 r rec;\n"                   // 10
          << "#X connect 1 0 0 0;\n#X connect 2 0 7 0;\n#X connect 3 0 5 0;\n#X connect 4 0 6 0;\n"
          << "#X connect 5 0 7 1;\n#X connect 6 0 7 2;\n#X connect 7 1 8 0;\n#X connect 7 2 9 0;\n"
          << "#X connect 10 0 8 0;\n#X connect 10 0 9 0;\n";
        p.line("restore " + p.at() + "pd sub" + i);
        const int write = p.line("msg " + p.at() + "write -bytes 4 -wave " + dir + "/out_" + i + ".wav outL" + i + " outR" + i);
        p.connect(finish, 1, write, 0);
        p.connect(write, 0, files, 0);
    }
    return path;
}

struct BlockChange {
    const char* name;
    int rate;
    int from_n, to_n;
    fade::Point change;  // where in the fade at from_n the block size changes
};
void PrintTo(const BlockChange& c, std::ostream* os) { *os << c.name; }

class InPdBlockChange : public ::testing::TestWithParam<BlockChange> {};

// No step between neighbouring samples beyond a clean switch's at the new size
// plus one step of the old fade, 1/(F n) of the difference between the dry
// and the processed signal (at most the dry sine's 0.5: compression only
// lowers it); and both end on the dry input, sample for sample.
TEST_P(InPdBlockChange, ClicksNoMoreThanACleanSwitchAtTheNewSize) {
    const BlockChange& c = GetParam();
    const int from_fade = fade::ordinary_blocks(c.rate, c.from_n);
    const int played = c.change.in(from_fade);
    // the change falls inside the fade, after a block of it where counted from its end
    ASSERT_GE(played, c.change.from_end() ? 1 : 0) << fade::premise("a block played first", c.rate, c.from_n);
    ASSERT_LT(played, from_fade) << fade::premise("the change inside the fade", c.rate, c.from_n);
    const int period = std::max(c.from_n, c.to_n) > kBlock ? std::max(c.from_n, c.to_n) : kBlock;
    const int switch_at = 20 * period;  // settled: the 1 ms attack and release take far less
    const int restart_at = switch_at + played * c.from_n;
    const int clean_at = (restart_at / period + 4) * period;
    const int frames = clean_at + c.rate / 2 / period * period;
    const std::string dir = pdtest::work_dir(std::string("block_change_") + c.name);
    const pdtest::Run run = pdtest::run_pd(
        write_block_change_patch(dir, c.from_n, c.to_n, frames, switch_at, restart_at, clean_at),
        {"-r " + std::to_string(c.rate)});
    ASSERT_EQ(run.status, 0);
    testsig::Stereo clean, changed;
    ASSERT_TRUE(testsig::read_wav(dir + "/out_0.wav", clean));
    ASSERT_TRUE(testsig::read_wav(dir + "/out_1.wav", changed));
    ASSERT_EQ(changed.size(), frames);
    ASSERT_EQ(clean.size(), frames);
    const float old_step = 0.5f / (static_cast<float>(from_fade) * static_cast<float>(c.from_n));
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float>& a = ch ? clean.right : clean.left;
        const std::vector<float>& b = ch ? changed.right : changed.left;
        // compressed before, dry at the end, in both
        EXPECT_LT(std::fabs(b[switch_at - 200]), 0.25f) << "channel " << ch;
        EXPECT_EQ(a[frames - 1], b[frames - 1]) << "channel " << ch;
        // dry: the sine's own peak (0.5 or 0.4) over a period of the slower one
        float peak = 0.0f;
        for (int i = frames - c.rate / 50; i < frames; ++i) peak = std::fmax(peak, std::fabs(b[i]));
        EXPECT_GT(peak, 0.3f) << "channel " << ch;
        const float clean_step = largest_step(a);
        const float step = largest_step(b);
        std::printf("channel %d: largest step %.6f with the change mid-fade, %.6f for a clean switch\n", ch,
                    static_cast<double>(step), static_cast<double>(clean_step));
        EXPECT_LE(step, clean_step + old_step + 1e-6f) << "channel " << ch;
    }
}

// 44100 Hz: 68 blocks of 64 or 1 of 4096; 96000 Hz: 2 of 4096.
using fade::before_end;
using fade::blocks_in;
using fade::part_of;
INSTANTIATE_TEST_SUITE_P(
    Changes, InPdBlockChange,
    ::testing::Values(BlockChange{"to4096_three_before_the_end", 44100, 64, 4096, before_end(3)},
                      BlockChange{"to4096_before_the_last_block", 44100, 64, 4096, before_end(1)},
                      BlockChange{"to4096_a_third_in", 44100, 64, 4096, part_of(1, 3)},
                      BlockChange{"to1_before_the_last_block", 44100, 64, 1, before_end(1)},
                      BlockChange{"to1_half_way", 44100, 64, 1, part_of(1, 2)},
                      BlockChange{"from4096_before_its_one_block", 44100, 4096, 64, blocks_in(0)},
                      BlockChange{"from4096_before_the_last_block", 96000, 4096, 64, before_end(1)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
