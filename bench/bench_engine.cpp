// The engine's compute, in ns per stereo frame, on the signals that matter:
// music-like at three block sizes, below the threshold, silence, and controls
// that change every block. "Straightforward" is the formulas evaluated one
// sample at a time, the baseline in the same run. BM_Stage/* time each stage
// of the loud path alone on the same music in blocks of 64 (the recurrences,
// the array mathematics per float, the element-wise loops), and
// BM_StagesInSequence all of them one after another, each over the whole
// block: the engine's BM_Music/64 against their sum and their slowest.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bench_settings.h"
#include "chunk_ops.h"
#include "dravel.h"
#include "recurrences.h"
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

// The loud path's stages alone. Their inputs are the music's own values at the
// benchmark's settings, formed once: levels, envelopes, logarithms, excess and
// gains, with coefficients from the settings (the smoothers' fixed points give
// the engine's to within a rounding, which only shifts a few decisions).
struct StageData {
    static constexpr int kBlock = 64;
    std::vector<float> level, env, over, g_db20, gain;
    std::vector<float> peak;  // of each block's levels
    float ka, kr, k, c;
    recurrences::DirectionScales scales;
    int frames;
};

const StageData& stage_data() {
    static const StageData d = [] {
        const testsig::Stereo& in = music();
        StageData s;
        s.frames = in.size() - in.size() % StageData::kBlock;
        const auto n = static_cast<std::size_t>(s.frames);
        s.level.resize(n), s.env.resize(n), s.over.resize(n), s.g_db20.resize(n), s.gain.resize(n);
        const float period = 1.0f / kRate;
        s.ka = std::exp(-(period / (bench::kAtt * 0.001f)));
        s.kr = std::exp(-(period / (bench::kRel * 0.001f)));
        s.k = std::exp(-(2.0f * period / (bench::kAtt * 0.001f)));
        s.c = ((1.0f / bench::kRatio) - 1.0f) * (1.0f - s.k);
        float env = 0.0f, g_db = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
            s.level[i] = std::fabs(in.left[i]) + std::fabs(in.right[i]);
            const float a = env > s.level[i] ? s.kr : s.ka;
            env = (a * env) + (s.level[i] * (1.0f - a));
            s.env[i] = env;
            const float o = 20.0f * std::log10(env) - bench::kThresh;
            s.over[i] = o > 0.0f ? o : 0.0f;
            g_db = (s.c * s.over[i]) + (s.k * g_db);
            s.g_db20[i] = g_db * 0.05f;
            s.gain[i] = std::pow(10.0f, s.g_db20[i]);
        }
        for (std::size_t at = 0; at < n; at += StageData::kBlock) {
            s.peak.push_back(*std::max_element(s.level.begin() + at, s.level.begin() + at + StageData::kBlock));
        }
        s.scales = recurrences::direction_scales(s.ka, s.kr);
        return s;
    }();
    return d;
}

// Runs body(at) for every block of 64 of the music per iteration.
void over_blocks(benchmark::State& state, const std::function<void(int)>& body) {
    const StageData& d = stage_data();
    long frames = 0;
    for (auto _ : state) {
        for (int at = 0; at < d.frames; at += StageData::kBlock) body(at);
        frames += d.frames;
    }
    set_frames(state, frames);
}

using chunk_ops::Lane;

// The detector's recurrence over one block, both candidates at every sample.
float detector_both(const StageData& d, int at, float env_start, float* env_out) {
    const Lane one = Lane::of(1.0f), ka = Lane::of(d.ka), kr = Lane::of(d.kr);
    Lane env = Lane::of(env_start);
    for (int i = 0; i < StageData::kBlock; ++i) {  // detector
        env = recurrences::envelope_step(env, Lane::load(d.level.data() + at + i), ka, kr, one);
        env.store(env_out + i);
    }
    return env.value();
}

// The same with the direction decided ahead where it is certain.
float detector_ahead(const StageData& d, int at, float env_start, float* past) {
    using namespace recurrences;
    const DirectionAhead ahead(d.ka, d.kr, d.scales, d.peak[at / StageData::kBlock]);
    for (int j = 0; j <= kLookBack; ++j) past[j] = env_start;
    Lane env = Lane::of(env_start);
    for (int i = 0; i < StageData::kBlock; ++i) {  // detector
        env = ahead.step(env, Lane::load(d.level.data() + at + i), Lane::load(past + i));
        env.store(past + kLookBack + 1 + i);
    }
    return env.value();
}

float gain_recurrence(const StageData& d, int at, float g_db, float* g_out) {
    for (int i = 0; i < StageData::kBlock; ++i) {  // gain computer
        g_db = recurrences::gain_update<true>(g_db, d.c, d.over[at + i], d.k);
        g_out[i] = g_db * 0.05f;
    }
    return g_db;
}

void register_stages() {
    using Body = std::function<void(benchmark::State&)>;
    auto add = [](const std::string& name, Body body) {
        benchmark::RegisterBenchmark(("BM_Stage/" + name).c_str(), body)->Unit(benchmark::kMillisecond);
    };
    constexpr int kB = StageData::kBlock;
    add("detector_both_candidates", [](benchmark::State& state) {
        const StageData& d = stage_data();
        float env = 0.0f, out[kB];
        over_blocks(state, [&](int at) { env = detector_both(d, at, env, out); });
        benchmark::DoNotOptimize(env);
    });
    add("detector_direction_ahead", [](benchmark::State& state) {
        const StageData& d = stage_data();
        float env = 0.0f, past[recurrences::kLookBack + 1 + kB];
        over_blocks(state, [&](int at) { env = detector_ahead(d, at, env, past); });
        benchmark::DoNotOptimize(env);
    });
    add("gain_recurrence", [](benchmark::State& state) {
        const StageData& d = stage_data();
        float g_db = 0.0f, out[kB];
        over_blocks(state, [&](int at) { g_db = gain_recurrence(d, at, g_db, out); });
        benchmark::DoNotOptimize(g_db);
    });
    add("log10", [](benchmark::State& state) {
        const StageData& d = stage_data();
        float out[kB];
        over_blocks(state, [&](int at) { dravel_vmath::functions().log10(d.env.data() + at, out, kB); });
        benchmark::DoNotOptimize(out);
    });
    add("exp10", [](benchmark::State& state) {
        const StageData& d = stage_data();
        float out[kB];
        over_blocks(state, [&](int at) { dravel_vmath::functions().exp10(d.g_db20.data() + at, out, kB); });
        benchmark::DoNotOptimize(out);
    });
    add("levels", [](benchmark::State& state) {
        const testsig::Stereo& in = music();
        float out[kB];
        float peak = 0.0f;
        over_blocks(state, [&](int at) { peak += chunk_ops::levels(out, in.left.data() + at, in.right.data() + at, kB); });
        benchmark::DoNotOptimize(peak);
    });
    add("excess", [](benchmark::State& state) {
        const StageData& d = stage_data();
        std::vector<float> logs(d.env.size());
        dravel_vmath::functions().log10(d.env.data(), logs.data(), static_cast<int>(logs.size()));
        float out[kB];
        bool any = false;
        over_blocks(state, [&](int at) {
            std::copy(logs.begin() + at, logs.begin() + at + kB, out);  // in place: a copy of 64 floats first
            any = chunk_ops::excess(out, nullptr, bench::kThresh, kB) != any;
        });
        benchmark::DoNotOptimize(any);
    });
    add("output", [](benchmark::State& state) {
        const testsig::Stereo& in = music();
        const StageData& d = stage_data();
        std::vector<float> out0(in.size()), out1(in.size());
        over_blocks(state, [&](int at) {
            chunk_ops::apply_gain(d.gain.data() + at, 1.0f, in.left.data() + at, in.right.data() + at, out0.data() + at,
                                  out1.data() + at, kB);
        });
        benchmark::DoNotOptimize(out0.data());
    });
    benchmark::RegisterBenchmark("BM_StagesInSequence", [](benchmark::State& state) {
        // levels, detector (direction ahead), log10, excess, gain, exp10, output: each over the block
        const testsig::Stereo& in = music();
        const StageData& d = stage_data();
        std::vector<float> out0(in.size()), out1(in.size());
        float level[kB], past[recurrences::kLookBack + 1 + kB], over[kB], g[kB];
        float env = 0.0f, g_db = 0.0f;
        over_blocks(state, [&](int at) {
            chunk_ops::levels(level, in.left.data() + at, in.right.data() + at, kB);
            env = detector_ahead(d, at, env, past);
            dravel_vmath::functions().log10(past + recurrences::kLookBack + 1, over, kB);
            chunk_ops::excess(over, nullptr, bench::kThresh, kB);
            g_db = gain_recurrence(d, at, g_db, g);
            dravel_vmath::functions().exp10(g, g, kB);
            chunk_ops::apply_gain(g, 1.0f, in.left.data() + at, in.right.data() + at, out0.data() + at, out1.data() + at,
                                  kB);
        });
        benchmark::DoNotOptimize(out0.data());
    })->Unit(benchmark::kMillisecond);
}

}  // namespace

// Flush-to-zero and denormals-are-zero, as the plug-in runs the engine.
int main(int argc, char** argv) {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    register_stages();
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("vector_math", dravel_vmath::functions().name);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
