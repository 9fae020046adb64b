// Faults a patch can meet, in real Pd: an infinite sample made in the patch,
// and the active switch sent again, reversed and sent twice mid-fade.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "pd_patch.h"
#include "signals.h"
#include "wav.h"

namespace {

using pdtest::kBlock;

constexpr double kTwoPi = 6.283185307179586;

// Two objects on in.wav side by side, recorded into bad.wav and clean.wav; the
// first gets inf added to its left input at sample AT, made in the patch: 1e38
// times 1e38 written into a table played beside the input. Each output plus 1
// is recorded too, into nonfinite.wav: [tabwrite~] stores a non-finite sample
// as 0 (or keeps it), an output smaller than 1 in size never so (nonfinite()).
// Not [expr~]'s isnan and isinf: Pd 0.51's answer 0 for NaN and inf.
std::string write_inf_patch(const std::string& dir, int frames, int at, const std::string& controls) {
    pdtest::Patch p;
    const pdtest::AudioFrame frame = pdtest::add_audio_frame(p, dir, frames);
    const int order = frame.order, files = frame.files, finish = frame.finish;
    const int play_l = frame.play_l, play_r = frame.play_r;
    p.obj("table spike " + std::to_string(frames));
    const int spike_order = p.obj("t b b");
    const int index = p.msg(std::to_string(at));
    const int big = p.msg("1e+38");
    const int square = p.obj("* 1e+38");
    const int write_spike = p.obj("tabwrite spike");
    p.connect(order, 4, spike_order, 0);
    p.connect(spike_order, 1, index, 0);
    p.connect(index, 0, write_spike, 1);
    p.connect(spike_order, 0, big, 0);
    p.connect(big, 0, square, 0);
    p.connect(square, 0, write_spike, 0);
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
    const std::string path = dir + "/inf.pd";
    p.write(path);
    return path;
}

// How many of the two outputs were not finite at sample i, from their records
// plus 1 (write_inf_patch).
int nonfinite(const testsig::Stereo& plus_one, int i) {
    const auto bad = [](float v) { return v == 0.0f || !std::isfinite(v); };
    return bad(plus_one.left[i]) + bad(plus_one.right[i]);
}

// One inf in a 0.5 sine at att 1000 ms, at the first and at the last sample of a
// block: the rest of that block may be silent; from the next block on the
// object is never more than 0.1 dB quieter than one fed the same sine without
// the inf, after 10 x (att + rel) within 0.1 dB of it, and only the bad sample
// itself gives a non-finite output.
class InPdInf : public ::testing::TestWithParam<int> {};

TEST_P(InPdInf, NeverQuieterThanWithoutItAndSoonTheSame) {
    const int rate = 48000, at = GetParam();
    const float att = 1000, rel = 100;
    const int agree_from = at + static_cast<int>(10 * (att + rel) * rate / 1000);
    const int frames = (agree_from + rate / 10) / kBlock * kBlock;
    const std::string dir = pdtest::work_dir("inf_" + std::to_string(at));
    testsig::Stereo in;
    for (int i = 0; i < frames; ++i) {
        const float v = static_cast<float>(0.5 * std::sin(kTwoPi * 1000.0 * i / rate));
        in.left.push_back(v);
        in.right.push_back(v);
    }
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, rate));
    const std::string patch =
        write_inf_patch(dir, frames, at, "att 1000 \\, rel 100 \\, ratio 4 \\, thresh -20");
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
        // inf x 0 on the left at the bad sample, nothing else
        ASSERT_EQ(nonfinite(bad_plus_one, i), i == at ? 1 : 0) << "sample " << i;
        ASSERT_EQ(nonfinite(clean_plus_one, i), 0) << "sample " << i;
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
    if (at % kBlock != kBlock - 1) {
        EXPECT_EQ(bad.left[at + 1], 0.0f);  // the rest of the bad block is silent
        EXPECT_NE(clean.left[at + 1], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(FirstAndLastOfABlock, InPdInf, ::testing::Values(48000, 48000 + kBlock - 1));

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
    std::ofstream f(path);
    int box = 0, y = 10;
    auto line = [&](const std::string& text) {
        f << "#X " << text << ";\n";
        y += 30;
        return box++;
    };
    auto connect = [&](int a, int outlet, int b, int inlet) {
        f << "#X connect " << a << " " << outlet << " " << b << " " << inlet << ";\n";
    };
    auto at = [&]() { return "10 " + std::to_string(y) + " "; };
    f << "#N canvas 0 0 600 400 12;\n";
    const int start = line("obj " + at() + "loadbang");
    const int order = line("obj " + at() + "t b b b b");
    connect(start, 0, order, 0);
    line("obj " + at() + "table inL");
    line("obj " + at() + "table inR");
    const int read = line("msg " + at() + "read -resize " + dir + "/in.wav inL inR");
    const int files = line("obj " + at() + "soundfiler");
    connect(order, 3, read, 0);
    connect(read, 0, files, 0);
    const int dsp = line("msg " + at() + "\\; pd dsp 1");
    connect(order, 2, dsp, 0);
    const int play_l = line("obj " + at() + "tabplay~ inL");
    const int play_r = line("obj " + at() + "tabplay~ inR");
    connect(order, 1, play_l, 0);
    connect(order, 1, play_r, 0);
    const int end = line("obj " + at() + "delay " + std::to_string(frames) + " 1 samp");
    const int finish = line("obj " + at() + "t b b");
    const int quit = line("msg " + at() + "\\; pd quit");
    connect(order, 0, end, 0);
    connect(end, 0, finish, 0);
    connect(finish, 0, quit, 0);
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const std::string i = std::to_string(k);
        line("obj " + at() + "table outL" + i + " " + std::to_string(frames));
        line("obj " + at() + "table outR" + i + " " + std::to_string(frames));
        // inlets and outlets take their order from their x positions
        f << "#N canvas 0 0 400 300 sub" << i << " 0;\n"
          << "#X obj 10 10 block~ " << n << ";\n"
          << "#X obj 10 40 inlet;\n"
          << "#X obj 100 40 inlet~;\n"
          << "#X obj 200 40 inlet~;\n"
          << "#X obj 10 80 dravel~;\n"
          << "#X obj 10 120 outlet~;\n"
          << "#X obj 100 120 outlet~;\n"
          << "#X connect 1 0 4 0;\n#X connect 2 0 4 1;\n#X connect 3 0 4 2;\n"
          << "#X connect 4 1 5 0;\n#X connect 4 2 6 0;\n";
        const int sub = line("restore " + at() + "pd sub" + i);
        connect(play_l, 0, sub, 1);
        connect(play_r, 0, sub, 2);
        for (int c = 0; c < 2; ++c) {
            const int rec = line("obj " + at() + "tabwrite~ out" + (c ? "R" : "L") + i);
            connect(order, 1, rec, 0);
            connect(sub, c, rec, 0);
        }
        for (const pdtest::Timed& m : objects[k]) {
            const int box_text = line("msg " + at() + m.text());
            connect(box_text, 0, sub, 0);
            if (m.block == 0) {
                connect(order, 1, box_text, 0);
                continue;
            }
            const int wait = line("obj " + at() + "delay " + std::to_string(m.block * kBlock) + " 1 samp");
            connect(order, 0, wait, 0);
            connect(wait, 0, box_text, 0);
        }
        const int write = line("msg " + at() + "write -bytes 4 -wave " + dir + "/out_" + i + ".wav outL" + i + " outR" + i);
        connect(finish, 1, write, 0);
        connect(write, 0, files, 0);
    }
    return path;
}

// [block~ 8192] at 44100 Hz: 0.19 s a block, so a crossfade is one block long,
// not a cut. The sequence's largest step stays within one clean switch's.
TEST(InPdActive, BlocksLongerThanATenthOfASecondCrossfadeToo) {
    const int rate = 44100, blocks = 128 * 40;  // 40 blocks of 8192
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

}  // namespace
