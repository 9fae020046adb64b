// The engine as the macOS build compiled it (the test-only bundle of
// tests/macho/probe) against this build's engine with the same mathematics,
// bit for bit: rates, settings from the controls' ends, music, denormals and
// bad samples (infinities, NaN), Pd's block and an odd one, in the default
// floating-point mode and in the one processing runs in (denormals flushed).
//   macho_engine_same PROBE_BUNDLE
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>


#include "engine_probe.h"
#include "default_fp_mode.h"
#include "loader.h"
#include "signals.h"

namespace {

using Probe = decltype(&dravel_engine_probe);

struct Settings {
    float att, rel, ratio, thresh;
};
// the controls' initial values, the peers' settings, and their ranges' ends
const Settings kSettings[] = {{1, 1, 1, 0}, {5, 80, 4, -20}, {1, 1, 100, -60}, {10000, 10000, 2, -1000}};
const int kRates[] = {44100, 48000, 96000};
const int kBlocks[] = {64, 1000};
enum class Input { music, denormals, bad_samples };

testsig::Stereo input(Input kind, int frames, int rate) {
    testsig::Stereo s = testsig::music(frames, rate, 7);
    if (kind == Input::denormals) {
        for (int i = 0; i < frames; ++i) {
            const std::uint32_t bits = (static_cast<std::uint32_t>(i) * 2654435761u >> 9) | (i & 1u) << 31;
            std::memcpy(&s.left[i], &bits, sizeof(float));
            s.right[i] = s.left[i] * 0.5f;
        }
    }
    if (kind == Input::bad_samples) {
        s.left[frames / 4] = INFINITY;
        s.right[frames / 3] = -INFINITY;
        s.left[frames / 2] = NAN;
        s.right[frames / 2 + 1] = NAN;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: macho_engine_same PROBE_BUNDLE\n");
        return 2;
    }
    const auto theirs = reinterpret_cast<Probe>(macho::load(argv[1], "dravel_engine_probe"));
    if (theirs == nullptr) return 1;
    int cases = 0, failed = 0;
    for (int rate : kRates) {
        const int frames = rate / 4;
        for (Input kind : {Input::music, Input::denormals, Input::bad_samples}) {
            const testsig::Stereo in = input(kind, frames, rate);
            for (const Settings& s : kSettings) {
                for (int block : kBlocks) {
                    for (bool flushing : {false, true}) {
                        std::vector<float> a0(frames), a1(frames), b0(frames), b1(frames);
                        set_flushing(flushing);
                        dravel_engine_probe(rate, s.att, s.rel, s.ratio, s.thresh, block, in.left.data(),
                                            in.right.data(), a0.data(), a1.data(), frames);
                        theirs(rate, s.att, s.rel, s.ratio, s.thresh, block, in.left.data(), in.right.data(),
                               b0.data(), b1.data(), frames);
                        set_flushing(false);
                        const bool same = std::memcmp(a0.data(), b0.data(), frames * sizeof(float)) == 0 &&
                                          std::memcmp(a1.data(), b1.data(), frames * sizeof(float)) == 0;
                        ++cases;
                        if (!same) {
                            ++failed;
                            std::printf("FAILED: rate %d, input %d, att %g rel %g ratio %g thresh %g, block %d, %s\n",
                                        rate, static_cast<int>(kind), s.att, s.rel, s.ratio, s.thresh, block,
                                        flushing ? "flushing" : "default mode");
                        }
                    }
                }
            }
        }
    }
    std::printf("%d of %d cases bit for bit the Linux engine with the same mathematics\n", cases - failed, cases);
    return failed == 0 && cases > 0 ? 0 : 1;
}
