// Runs the engine over a WAV file in blocks of 64, as in Pd, with the settings
// the peer comparison gives every compressor (ratio 4, threshold -20 dB, attack
// 5 ms, release 80 ms), and prints the time per stereo frame of the fastest of
// ROUNDS passes. "straightforward" evaluates the formulas one sample at a time
// instead; "gain" runs a plain gain of 1 in the same blocks over the same
// buffers, the floor that the engine's figures are taken net of (as SC4's are of
// a plain LADSPA gain). Under callgrind, run with ROUNDS 1. "settings" runs the
// engine with another attack, release (ms) and threshold (dB), ratio 4.
//   engine_run IN.wav ROUNDS [straightforward|gain|settings ATT REL THRESH]
//   engine_run math         names the vector mathematics chosen
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_settings.h"
#include "dravel.h"
#include "fp_mode.h"
#include "signals.h"
#include "vmath/vmath.h"
#include "wav.h"

namespace {

volatile float g_one = 1.0f;  // read at run time: a multiply, not a copy

// Out of line, as the engine's compute is: the call is part of the floor.
[[gnu::noinline]] void plain_gain(int count, float** inputs, float** outputs) {
    const float g = g_one;
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    for (int i = 0; i < count; ++i) {
        const float x0 = in0[i];
        const float x1 = in1[i];
        out0[i] = x0 * g;
        out1[i] = g * x1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "math") == 0) {
        std::printf("%s\n", dravel_vmath::functions().name);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: engine_run IN.wav ROUNDS [straightforward|gain|settings ATT REL THRESH] | engine_run math\n");
        return 2;
    }
    set_fast_math();  // the plug-in's floating-point mode, on x86 and ARM alike
    testsig::Stereo in;
    if (!testsig::read_wav(argv[1], in)) {
        std::fprintf(stderr, "engine_run: cannot read %s\n", argv[1]);
        return 1;
    }
    const int rounds = std::atoi(argv[2]);
    const bool straightforward = argc > 3 && std::strcmp(argv[3], "straightforward") == 0;
    const bool gain = argc > 3 && std::strcmp(argv[3], "gain") == 0;
    const bool settings = argc > 3 && std::strcmp(argv[3], "settings") == 0;
    if (settings && argc != 7) {
        std::fprintf(stderr, "engine_run: settings takes ATT REL THRESH\n");
        return 2;
    }
    const int rate = 48000, frames = in.size();
    std::vector<float> out0(frames), out1(frames);
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        if (straightforward) {
            bench::run_straightforward(rate, in, out0.data(), out1.data());
        } else if (gain) {
            for (int at = 0; at + 64 <= frames; at += 64) {
                float* ins[2] = {in.left.data() + at, in.right.data() + at};
                float* outs[2] = {out0.data() + at, out1.data() + at};
                plain_gain(64, ins, outs);
            }
        } else {
            dravel e;
            e.init(rate);
            bench::apply_settings(e);
            if (settings) {
                e.att = static_cast<float>(std::atof(argv[4]));
                e.rel = static_cast<float>(std::atof(argv[5]));
                e.thresh = static_cast<float>(std::atof(argv[6]));
            }
            for (int at = 0; at + 64 <= frames; at += 64) {
                float* ins[2] = {in.left.data() + at, in.right.data() + at};
                float* outs[2] = {out0.data() + at, out1.data() + at};
                e.compute(64, ins, outs);
            }
        }
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        if (ns < best) best = ns;
    }
    std::printf("%.3f\n", best / frames);
    return out0[frames / 2] == 12345.0f;  // keeps the output alive
}
