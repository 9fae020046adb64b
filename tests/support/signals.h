// Deterministic test signals, shared by tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace testsig {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    int size() const { return static_cast<int>(left.size()); }
};

// Music-like: a sustained three-note chord, drum-like decaying bursts of noise and
// tone four times a second with varying strength, and a low noise floor. Levels
// sweep from well below to well above a -20 dB threshold.
Stereo music(int frames, int rate, std::uint32_t seed = 1);

// Both channels held at one value.
Stereo constant(int frames, float left, float right);

}  // namespace testsig
