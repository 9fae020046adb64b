// Runs the engine once over a signal, for instruction counts under callgrind:
// engine_run music|quiet|silence SECONDS [straightforward]
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dravel.h"
#include "reference.h"
#include "signals.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: engine_run music|quiet|silence SECONDS [straightforward]\n");
        return 2;
    }
    _mm_setcsr(_mm_getcsr() | 0x8040);  // the plug-in's floating-point mode
    const int rate = 48000;
    const int frames = rate * std::atoi(argv[2]);
    const std::string kind = argv[1];
    testsig::Stereo in = kind == "silence" ? testsig::constant(frames, 0, 0) : testsig::music(frames, rate);
    if (kind == "quiet") {
        for (int i = 0; i < frames; ++i) in.left[i] *= 0.02f, in.right[i] *= 0.02f;
    }
    std::vector<float> out0(frames), out1(frames);
    if (argc > 3 && std::strcmp(argv[3], "straightforward") == 0) {
        Reference ref(rate);
        for (int i = 0; i < frames; ++i) ref.step(5, 80, 4, -20, in.left[i], in.right[i], out0[i], out1[i]);
    } else {
        dravel e;
        e.init(rate);
        e.ratio = 4;
        e.thresh = -20;
        e.att = 5;
        e.rel = 80;
        for (int at = 0; at + 64 <= frames; at += 64) {
            float* ins[2] = {in.left.data() + at, in.right.data() + at};
            float* outs[2] = {out0.data() + at, out1.data() + at};
            e.compute(64, ins, outs);
        }
    }
    double sum = 0;
    for (int i = 0; i < frames; ++i) sum += out0[i];
    std::printf("%g\n", sum);
    return 0;
}
