// The engine's compute, in ns per stereo frame, on the signals that matter:
// music-like at three block sizes, below the threshold, silence, and controls
// that change every block. "Straightforward" is the formulas evaluated one
// sample at a time, the baseline in the same run.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <algorithm>

#include "bench_settings.h"
#include "dravel.h"
#include "signals.h"
#include "vmath/vmath.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = kRate * 10;

const testsig::Stereo& music() {
    static const testsig::Stereo s = testsig::music(kFrames, kRate);
    return s;
}

void set_frames(benchmark::State& state, long frames) {
    // a rate of frames per 1e9 seconds, inverted: ns per frame
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void run(benchmark::State& state, const testsig::Stereo& in, int block, bool change_controls) {
    dravel e;
    e.init(kRate);
    bench::apply_settings(e);
    std::vector<float> out0(in.size()), out1(in.size());
    long frames = 0;
    int k = 0;
    for (auto _ : state) {
        for (int at = 0; at < in.size(); at += block) {
            const int n = std::min(block, in.size() - at);
            if (change_controls) {
                e.thresh = -20.0f - static_cast<float>(++k % 7);
                e.att = 5.0f + static_cast<float>(k % 3);
            }
            float* ins[2] = {const_cast<float*>(in.left.data()) + at, const_cast<float*>(in.right.data()) + at};
            float* outs[2] = {out0.data() + at, out1.data() + at};
            e.compute(n, ins, outs);
        }
        benchmark::DoNotOptimize(out0.data());
        frames += in.size();
    }
    set_frames(state, frames);
}

void BM_Music(benchmark::State& state) { run(state, music(), static_cast<int>(state.range(0)), false); }
BENCHMARK(BM_Music)->Arg(1)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_BelowThreshold(benchmark::State& state) {
    static const testsig::Stereo quiet = [] {
        testsig::Stereo s = music();
        for (int i = 0; i < s.size(); ++i) s.left[i] *= 0.02f, s.right[i] *= 0.02f;  // about -34 dB
        return s;
    }();
    run(state, quiet, 64, false);
}
BENCHMARK(BM_BelowThreshold)->Unit(benchmark::kMillisecond);

void BM_Silence(benchmark::State& state) {
    static const testsig::Stereo silence = testsig::constant(kFrames, 0, 0);
    run(state, silence, 64, false);
}
BENCHMARK(BM_Silence)->Unit(benchmark::kMillisecond);

void BM_ControlsEveryBlock(benchmark::State& state) { run(state, music(), 64, true); }
BENCHMARK(BM_ControlsEveryBlock)->Unit(benchmark::kMillisecond);

// Runs body once per iteration over the whole music signal and counts its frames.
template <typename Body>
void over_music(benchmark::State& state, Body body) {
    const testsig::Stereo& in = music();
    std::vector<float> out0(in.size()), out1(in.size());
    long frames = 0;
    for (auto _ : state) {
        body(in, out0.data(), out1.data());
        benchmark::DoNotOptimize(out0.data());
        frames += in.size();
    }
    set_frames(state, frames);
}

void BM_Straightforward(benchmark::State& state) {
    over_music(state, [](const testsig::Stereo& in, float* out0, float* out1) {
        bench::run_straightforward(kRate, in, out0, out1);
    });
}
BENCHMARK(BM_Straightforward)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& state) {
    over_music(state, [](const testsig::Stereo& in, float* out0, float* out1) {
        for (int at = 0; at < in.size(); at += 64) {
            std::copy(in.left.begin() + at, in.left.begin() + at + 64, out0 + at);
            std::copy(in.right.begin() + at, in.right.begin() + at + 64, out1 + at);
        }
    });
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

// Flush-to-zero and denormals-are-zero, as the plug-in runs the engine.
int main(int argc, char** argv) {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("vector_math", dravel_vmath::functions().name);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
