// Writes the benchmark signals, 48 kHz stereo 16-bit (the format every peer
// reads): make_signal music|quiet|silence SECONDS OUT.wav
#include <cstdio>
#include <cstdlib>
#include <string>

#include "signals.h"
#include "wav.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_signal music|quiet|silence SECONDS OUT.wav\n");
        return 2;
    }
    const int rate = 48000, frames = rate * std::atoi(argv[2]);
    const std::string kind = argv[1];
    testsig::Stereo s = kind == "silence" ? testsig::constant(frames, 0, 0) : testsig::music(frames, rate);
    if (kind == "quiet") {  // 34 dB below the music: under a -20 dB threshold throughout
        for (int i = 0; i < frames; ++i) s.left[i] *= 0.02f, s.right[i] *= 0.02f;
    }
    return testsig::write_wav16(argv[3], s, rate) ? 0 : 1;
}
