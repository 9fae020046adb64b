// Writes the benchmark signals, 48 kHz stereo 16-bit (the format every peer
// reads): make_signal music|quiet|silence SECONDS OUT.wav [THRESHOLD]
// quiet: the music 34 dB lower, under a threshold of THRESHOLD dB throughout
// (default -20): scaled by 0.02 x 10^((THRESHOLD + 20) / 20).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "signals.h"
#include "wav.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: make_signal music|quiet|silence SECONDS OUT.wav [THRESHOLD]\n");
        return 2;
    }
    const int rate = 48000, frames = rate * std::atoi(argv[2]);
    const std::string kind = argv[1];
    testsig::Stereo s = kind == "silence" ? testsig::constant(frames, 0, 0) : testsig::music(frames, rate);
    if (kind == "quiet") {  // 34 dB below the music: under a -20 dB threshold throughout
        const double threshold = argc == 5 ? std::atof(argv[4]) : -20.0;
        const float scale = static_cast<float>(0.02 * std::pow(10.0, (threshold + 20.0) / 20.0));
        for (int i = 0; i < frames; ++i) s.left[i] *= scale, s.right[i] *= scale;
    }
    return testsig::write_wav16(argv[3], s, rate) ? 0 : 1;
}
