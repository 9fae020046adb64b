// The Pd under test is the one its description names, our reference runs on
// the same libc, and [tabwrite~] stores what the description's rule says: the
// bit-exact audio tests stand on all three.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "pd_patch.h"
#include "wav.h"

namespace {

TEST(PdUnderTest, IsTheNamedVersion) {
    const pdtest::Target& t = pdtest::target();
    const pdtest::Run run = pdtest::run_shell(t.runner + " '" + t.pd + "' -version");
    ASSERT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines[0].rfind("Pd-" + t.pd_version + " ", 0), 0u) << run.lines[0];
}

// Where the reference cannot run on Pd's libc it runs on another whose
// functions give the same bits (libm_digest's test).
TEST(PdUnderTest, ReferenceRunsOnTheNamedLibc) {
    const pdtest::Target& t = pdtest::target();
    const pdtest::Run run = pdtest::run_beside_pd("pd_reference", "--libc");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{t.reference_libc});
}

// The engine's logarithms and powers are chosen when the plug-in loads, by the
// libc it finds: fdlibm's log10f on glibc 2.31 to 2.40, the
// correctly rounded one from 2.41, the system's functions elsewhere. The audio tests then
// show the choice bit for bit; this one shows which it was, made by the same
// code on the same libc (the plug-in itself says nothing of it), or, where the
// reference runs on another libc, by the same code given Pd's libc's version.
TEST(PdUnderTest, MathChoiceForItsLibc) {
    const pdtest::Target& t = pdtest::target();
    const std::string version = t.reference_libc != t.libc ? " " + t.libc : "";
    const pdtest::Run run = pdtest::run_beside_pd("pd_reference", "--math" + version);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const std::string& chosen = run.lines[0];
    const std::string& want = pdtest::target().math;
    if (want == "fdlibm") {
        EXPECT_EQ(chosen.rfind("fdlibm log10f and powf", 0), 0u) << chosen;
    } else if (want == "correctly_rounded") {
        EXPECT_EQ(chosen.rfind("correctly rounded log10f and powf", 0), 0u) << chosen;
    } else {
        EXPECT_EQ(want, "system");
        EXPECT_EQ(chosen, "system log10f and powf");
    }
}

// The plug-in file Pd takes is the one built for it (a 64-bit-float Pd takes
// only that flavour's name), and it announces itself: no refusal, no load error.
TEST(PdUnderTest, LoadsThePluginBuiltForIt) {
    const pdtest::Target& t = pdtest::target();
    const std::string dir = pdtest::work_dir("loads");
    pdtest::Patch patch;
    const int start = patch.obj("loadbang");
    const int quit = patch.msg("\\; pd quit");
    patch.obj("dravel~");
    patch.connect(start, 0, quit, 0);
    ASSERT_TRUE(patch.write(dir + "/loads.pd"));
    const pdtest::Run run = pdtest::run_pd(dir + "/loads.pd", {"-verbose"});
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> loaded;
    for (const std::string& l : run.lines) {
        const std::size_t at = l.find("tried "), end = l.rfind(" and succeeded");
        if (at != std::string::npos && end != std::string::npos && l.find("dravel~") != std::string::npos) {
            loaded.push_back(l.substr(at + 6, end - at - 6));
        }
    }
    EXPECT_EQ(loaded, std::vector<std::string>{t.pd_plugin});
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "[florn] dravel~: 2 inputs, 2 outputs"), 1);
}

std::uint32_t bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Values on either side of each edge of the rule, and the non-finite ones,
// played from a file straight into [tabwrite~]. Compared by bits: NaN too.
TEST(PdUnderTest, TabwriteStoresWhatTheRuleSays) {
    const float edges[] = {0x1p-63f, 0x1p65f};
    std::vector<float> values = {0.0f, 1.0f, 0.25f, 1e-40f /* subnormal */, std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float e : edges) {
        values.push_back(e);
        values.push_back(std::nextafter(e, 0.0f));
        values.push_back(std::nextafter(e, std::numeric_limits<float>::infinity()));
    }
    testsig::Stereo in;
    while (in.size() < pdtest::kBlock) {  // one block, the values again and again, negated on the right
        for (float v : values) {
            in.left.push_back(v);
            in.right.push_back(-v);
        }
    }
    in.left.resize(pdtest::kBlock);
    in.right.resize(pdtest::kBlock);
    const int frames = pdtest::kBlock;

    const std::string dir = pdtest::work_dir("tabwrite_rule");
    ASSERT_TRUE(testsig::write_wav(dir + "/in.wav", in, 44100));
    pdtest::Patch patch;
    const pdtest::AudioFrame frame = pdtest::add_audio_frame(patch, dir, 4 * frames);
    patch.obj("table outL " + std::to_string(frames));
    patch.obj("table outR " + std::to_string(frames));
    const int recL = patch.obj("tabwrite~ outL");
    const int recR = patch.obj("tabwrite~ outR");
    const int write = patch.msg("write -bytes 4 -wave " + dir + "/out.wav outL outR");
    for (int box : {recL, recR}) patch.connect(frame.order, 1, box, 0);
    patch.connect(frame.play_l, 0, recL, 0);
    patch.connect(frame.play_r, 0, recR, 0);
    patch.connect(frame.finish, 1, write, 0);
    patch.connect(write, 0, frame.files, 0);
    ASSERT_TRUE(patch.write(dir + "/tabwrite.pd"));

    const pdtest::Run run = pdtest::run_pd(dir + "/tabwrite.pd");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(pdtest::without_soundfiler_notes(run.lines), std::vector<std::string>{});
    testsig::Stereo out;
    ASSERT_TRUE(testsig::read_wav(dir + "/out.wav", out));
    ASSERT_EQ(out.size(), frames);
    int zeroed = 0;
    for (int i = 0; i < frames; ++i) {
        EXPECT_EQ(bits(out.left[i]), bits(pdtest::target().recorded(in.left[i]))) << "value " << in.left[i];
        EXPECT_EQ(bits(out.right[i]), bits(pdtest::target().recorded(in.right[i]))) << "value " << in.right[i];
        zeroed += out.left[i] == 0.0f && in.left[i] != 0.0f;
    }
    // the rule and the recording agree; say which rule held, for the log
    std::printf("%s: [tabwrite~] stored %d of %d nonzero values as 0\n", pdtest::target().name.c_str(), zeroed,
                frames - static_cast<int>(std::count(in.left.begin(), in.left.end(), 0.0f)));
}

}  // namespace
