// Levels of the demo's input and output, 10 ms windows, for the picture:
// time (s), input level, output level, gain change (dB). The level is the
// peak of |left| + |right| in the window, the quantity the detector follows.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "wav.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: demo_levels in.wav out.wav rate\n");
        return 2;
    }
    testsig::Stereo in, out;
    if (!testsig::read_wav(argv[1], in) || !testsig::read_wav(argv[2], out) || in.size() != out.size()) {
        std::fprintf(stderr, "demo_levels: cannot read two stereo float WAV files of one length\n");
        return 1;
    }
    const int rate = std::atoi(argv[3]);
    const int window = rate / 100;
    auto db = [](float v) { return 20.0 * std::log10(v > 1e-6f ? v : 1e-6f); };
    for (int at = 0; at + window <= in.size(); at += window) {
        float a = 0, b = 0;
        for (int i = at; i < at + window; ++i) {
            a = std::fmax(a, std::fabs(in.left[i]) + std::fabs(in.right[i]));
            b = std::fmax(b, std::fabs(out.left[i]) + std::fabs(out.right[i]));
        }
        std::printf("%.3f %.2f %.2f %.2f\n", static_cast<double>(at) / rate, db(a), db(b), db(b) - db(a));
    }
    return 0;
}
