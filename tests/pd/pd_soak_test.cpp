// A soak in real Pd: many dravel~ objects, some with instance ids and rates, run
// on a generated signal for minutes of logical time while a score ([qlist])
// sends random controls, active toggles, bangs and queries, and turns DSP off
// and on again with another block size. Objects that only ever get controls
// inside their declared ranges must never put out a non-finite sample; each has
// a detector in the patch that prints when one does. Pd must exit 0 and print
// nothing else but the announcement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "pd_patch.h"

namespace {

struct Soak {
    int objects;         // of which every fourth gets out-of-range values too
    int seconds;         // logical time
    const char* runner;  // prefix to the pd command, such as valgrind
};

const char* kControls[] = {"att", "rel", "ratio", "thresh"};
const float kLow[] = {1, 1, 1, -1000};
const float kHigh[] = {10000, 10000, 100, 0};

bool checked(int k) { return k % 4 != 3; }

std::string object_text(int k) {
    switch (k % 5) {
        case 0: return "dravel~";
        case 1: return "dravel~ soak" + std::to_string(k);
        case 2: return "dravel~ 48000 soak" + std::to_string(k);
        case 3: return "dravel~ 96000";
        default: return "dravel~ soak" + std::to_string(k) + " 44100";
    }
}

// The objects sit in a subpatch whose [block~] the score changes; the signal is
// made there too, since [r~] and the like need one block size.
void write_patch(const std::string& path, const std::string& score, int objects) {
    std::ofstream f(path);
    f << "#N canvas 0 0 600 400 12;\n"
         "#X obj 10 10 loadbang;\n"                  // 0
         "#X msg 10 40 read " << score << " \\, bang;\n"  // 1
         "#X obj 10 70 qlist;\n"                      // 2
         "#X msg 200 40 \\; pd dsp 1;\n"              // 3
         "#N canvas 0 0 600 400 audio 0;\n"
         "#X obj 10 10 block~ 64;\n"                  // 0
         "#X obj 10 40 r blk;\n"                      // 1
         "#X obj 100 10 noise~;\n"                    // 2
         "#X obj 100 40 osc~ 110;\n"                  // 3
         "#X obj 200 10 phasor~ 3;\n"                 // 4
         "#X obj 200 40 *~;\n"                        // 5  noise bursts
         "#X obj 100 70 +~;\n"                        // 6  left
         "#X obj 200 70 *~ 0.7;\n"                    // 7  right
         "#X connect 1 0 0 0;\n"
         "#X connect 2 0 5 0;\n"
         "#X connect 4 0 5 1;\n"
         "#X connect 5 0 6 0;\n"
         "#X connect 3 0 6 1;\n"
         "#X connect 3 0 7 0;\n";
    int box = 8;
    for (int k = 0; k < objects; ++k) {
        const int object = box, receive = box + 1;
        f << "#X obj 10 " << 100 + 30 * k << " " << object_text(k) << ";\n";
        f << "#X obj 300 " << 100 + 30 * k << " r obj" << k << ";\n";
        f << "#X connect " << receive << " 0 " << object << " 0;\n";
        f << "#X connect 6 0 " << object << " 1;\n";
        f << "#X connect 7 0 " << object << " 2;\n";
        box += 2;
        if (checked(k)) {
            // 1 for every non-finite sample, then its level over 1024 samples: any
            // such sample makes it nonzero
            f << "#X obj 400 " << 100 + 30 * k << " expr~ (isnan($v1) || isinf($v1)) + (isnan($v2) || isinf($v2));\n";
            f << "#X obj 400 " << 115 + 30 * k << " env~ 1024;\n";
            f << "#X obj 500 " << 115 + 30 * k << " sel 0;\n";
            f << "#X obj 500 " << 130 + 30 * k << " print nonfinite" << k << ";\n";
            f << "#X connect " << object << " 1 " << box << " 0;\n";
            f << "#X connect " << object << " 2 " << box << " 1;\n";
            f << "#X connect " << box << " 0 " << box + 1 << " 0;\n";
            f << "#X connect " << box + 1 << " 0 " << box + 2 << " 0;\n";
            f << "#X connect " << box + 2 << " 1 " << box + 3 << " 0;\n";
            box += 4;
        }
    }
    f << "#X restore 10 100 pd audio;\n"  // 4
         "#X connect 0 0 1 0;\n"
         "#X connect 1 0 2 0;\n"
         "#X connect 0 0 3 0;\n";
}

// Every 50 ms of logical time one event; every 20 s DSP off, a new block size, on.
void write_score(const std::string& path, const Soak& s, unsigned seed) {
    std::mt19937 random(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    const int blocks[] = {1, 16, 64, 256, 4096};
    std::ofstream f(path);
    const int events = s.seconds * 20;
    for (int e = 1; e <= events; ++e) {
        f << 50;
        if (e % 400 == 0) {
            f << " pd dsp 0;\n0 blk set " << blocks[(e / 400) % 5] << ";\n0 pd dsp 1;\n";
            continue;
        }
        const int k = static_cast<int>(random() % s.objects);
        f << " obj" << k;
        const int c = static_cast<int>(random() % 4);
        switch (random() % 8) {
            case 0: f << " bang"; break;
            case 1: f << " " << kControls[c]; break;  // a query
            case 2: f << " active " << static_cast<int>(random() % 3); break;
            default:
                if (checked(k)) {
                    f << " " << kControls[c] << " " << uniform(kLow[c], kHigh[c]);
                } else {
                    f << " " << kControls[c] << " " << uniform(-5000, 5000);
                }
        }
        f << ";\n";
    }
    f << "100 pd quit;\n";
}

pdtest::Run soak(const std::string& name, const Soak& s) {
    const std::string dir = pdtest::work_dir(name);
    write_score(dir + "/score.txt", s, 7);
    write_patch(dir + "/soak.pd", dir + "/score.txt", s.objects);
    return pdtest::run_pd(dir + "/soak.pd", {"-r 48000"}, s.runner);
}

TEST(Soak, TwentyObjectsForTenMinutes) {
    const pdtest::Run run = soak("soak", {20, 600, ""});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{"[florn] dravel~: 2 inputs, 2 outputs"});
}

// valgrind's own lines start with "==PID=="; it fails the run on any error
TEST(Soak, UnderValgrind) {
    const pdtest::Run run =
        soak("soak_valgrind", {8, 30, "valgrind --error-exitcode=99 --leak-check=no --quiet"});
    EXPECT_EQ(run.status, 0);
    for (const std::string& line : run.lines) {
        EXPECT_TRUE(line == "[florn] dravel~: 2 inputs, 2 outputs") << line;
    }
}

}  // namespace
