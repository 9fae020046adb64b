// The object's per-block routine in its three states, at block size 64, through
// the test host: processing, crossfading (restarted before it ends), bypassed.
#include <benchmark/benchmark.h>

#include <cstring>

#include "florn.h"
#include "signals.h"
#include "test_host.h"

namespace {

constexpr int kBlock = 64;

enum class Mode { Processing, Crossfading, Bypassed };

void run(benchmark::State& state, Mode mode) {
    static bool setup = false;
    if (!setup) dravel_tilde_setup();
    setup = true;
    const testsig::Stereo in = testsig::music(48000 * 2, 48000);
    void* x = th::create("dravel~", {th::F(48000)});
    th::send(x, "ratio", {th::F(4)});
    th::send(x, "thresh", {th::F(-20)});
    if (mode == Mode::Bypassed) th::send(x, "active", {th::F(0)});
    th::start_audio({x}, 48000, kBlock);
    for (int b = 0; b < 200; ++b) th::run_block();  // past any crossfade
    long frames = 0;
    int at = 0;
    for (auto _ : state) {
        if (mode == Mode::Crossfading && static_cast<t_florn*>(x)->fade_remaining < 2) {
            th::send(x, "active", {th::F(static_cast<float>(frames & 1))});
        }
        std::memcpy(th::input(x, 0), in.left.data() + at, sizeof(float) * kBlock);
        std::memcpy(th::input(x, 1), in.right.data() + at, sizeof(float) * kBlock);
        th::run_block();
        at = (at + kBlock) % (in.size() - kBlock);
        frames += kBlock;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    th::stop_audio();
    th::destroy(x);
}

void BM_ObjectProcessing(benchmark::State& state) { run(state, Mode::Processing); }
void BM_ObjectCrossfading(benchmark::State& state) { run(state, Mode::Crossfading); }
void BM_ObjectBypassed(benchmark::State& state) { run(state, Mode::Bypassed); }
BENCHMARK(BM_ObjectProcessing);
BENCHMARK(BM_ObjectCrossfading);
BENCHMARK(BM_ObjectBypassed);

// The same two input copies and two output copies a bypassed block makes, alone.
void BM_CopyTwoChannels(benchmark::State& state) {
    float in[2][kBlock] = {}, scratch[2][kBlock], out[2][kBlock];
    long frames = 0;
    for (auto _ : state) {
        for (int ch = 0; ch < 2; ++ch) std::memcpy(scratch[ch], in[ch], sizeof in[ch]);
        for (int ch = 0; ch < 2; ++ch) std::memcpy(out[ch], scratch[ch], sizeof in[ch]);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        frames += kBlock;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyTwoChannels);

}  // namespace

BENCHMARK_MAIN();
