// The audio runs that the Windows DLL must reproduce: the Linux build writes
// the input and its own output for each, the Windows runner compares.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fade_lengths.h"
#include "signals.h"
#include "test_host.h"

namespace scenario {

constexpr int kBlock = 64;
constexpr int kBlocks = 1500;

struct Timed {
    int block;
    const char* selector;
    float value;
};

struct Run {
    const char* name;
    int rate;
    std::vector<th::Arg> args;
    int fade_blocks;  // the crossfade: kFadeSeconds in whole blocks, rounded down
    bool denormals;   // input: denormals of both signs and zeros, else music
};

inline std::vector<Run> runs() {
    return {{"r44100", 44100, {}, fade::ordinary_blocks(44100, kBlock), false},
            {"r48000_argument", 48000, {th::F(48000)}, fade::ordinary_blocks(48000, kBlock), false},
            {"denormals", 48000, {}, fade::ordinary_blocks(48000, kBlock), true}};
}

inline testsig::Stereo input(const Run& run) {
    const int frames = kBlock * kBlocks;
    if (!run.denormals) return testsig::music(frames, run.rate, 5);
    // Made from bits: arithmetic on denormals in the plug-in's mode gives zeros.
    auto denormal = [](std::uint32_t k) {
        const std::uint32_t bits = (k * 2654435761u >> 9) | (k & 1u) << 31;  // any mantissa, either sign
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    };
    testsig::Stereo s;
    for (int i = 0; i < frames; ++i) {
        s.left.push_back(denormal(static_cast<std::uint32_t>(i)));
        s.right.push_back(denormal(static_cast<std::uint32_t>(i) + 7u));
    }
    return s;
}

// The second switch reverses the first mid-fade where their distance is less
// than the run's fade_blocks.
constexpr int kSwitchOff = 150, kSwitchOn = 190;
inline std::vector<Timed> schedule() {
    return {{0, "ratio", 4},    {0, "thresh", -20},  {0, "att", 5},       {0, "rel", 80},
            {kSwitchOff, "active", 0}, {kSwitchOn, "active", 1}, {300, "active", 1},  // a reversal mid-fade, a repeat
            {400, "thresh", -30}, {700, "ratio", 8}};
}

// The object through the test host, block by block, messages before their block;
// into `gains`, if given, its answer to gain after each block (NaN for none).
inline testsig::Stereo process(const Run& run, const testsig::Stereo& in, std::vector<float>* gains = nullptr) {
    testsig::Stereo out;
    void* object = th::create("dravel~", run.args);
    th::start_audio({object}, static_cast<float>(run.rate), kBlock, th::Buffers::Crossed);
    for (int b = 0; b < kBlocks; ++b) {
        for (const Timed& m : schedule()) {
            if (m.block == b) th::send(object, m.selector, {th::F(m.value)});
        }
        for (int j = 0; j < kBlock; ++j) {
            th::input(object, 0)[j] = in.left[b * kBlock + j];
            th::input(object, 1)[j] = in.right[b * kBlock + j];
        }
        th::run_block();
        for (int j = 0; j < kBlock; ++j) {
            out.left.push_back(th::output(object, 0)[j]);
            out.right.push_back(th::output(object, 1)[j]);
        }
        if (gains != nullptr) {
            th::sent().clear();
            th::send(object, "gain");
            const bool one = th::sent().size() == 1 && th::sent()[0].args.size() == 1;
            gains->push_back(one ? static_cast<float>(th::sent()[0].args[0].f) : NAN);
        }
    }
    th::stop_audio();
    th::destroy(object);
    return out;
}

}  // namespace scenario
