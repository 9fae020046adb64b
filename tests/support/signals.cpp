#include "signals.h"

#include <cmath>

namespace testsig {

namespace {

// A small LCG: same numbers on every platform and compiler.
struct Lcg {
    std::uint32_t state;
    double next() {  // uniform in [-1, 1)
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

}  // namespace

Stereo music(int frames, int rate, std::uint32_t seed) {
    Stereo s;
    s.left.resize(frames);
    s.right.resize(frames);
    Lcg noise{seed};
    const double two_pi = 6.283185307179586;
    const double chord[3] = {220.0, 277.18, 329.63};
    const int beat = rate / 4;
    double burst_gain = 0.0;
    double burst_decay = 0.0;
    double burst_pitch = 0.0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        if (i % beat == 0) {
            const int n = i / beat;
            burst_gain = 0.2 + 0.8 * ((n * 7) % 5) / 4.0;  // five strengths in turn
            burst_decay = std::exp(-1.0 / (0.02 + 0.03 * (n % 3)) / rate);
            burst_pitch = 60.0 + 40.0 * (n % 4);
        }
        // the chord swells and fades every four seconds
        const double swell = 0.05 + 0.25 * (0.5 - 0.5 * std::cos(two_pi * t / 4.0));
        double pad = 0.0;
        for (double f : chord) {
            pad += std::sin(two_pi * f * t);
        }
        pad *= swell / 3.0;
        const double hit = burst_gain * (0.6 * noise.next() + 0.4 * std::sin(two_pi * burst_pitch * t));
        burst_gain *= burst_decay;
        const double floor_noise = 0.003 * noise.next();
        s.left[i] = static_cast<float>(pad + hit + floor_noise);
        s.right[i] = static_cast<float>(0.8 * pad + 0.9 * hit - floor_noise);
    }
    return s;
}

Stereo constant(int frames, float left, float right) {
    Stereo s;
    s.left.assign(frames, left);
    s.right.assign(frames, right);
    return s;
}

}  // namespace testsig
