// The object's per-block routine in its three states, at block size 64, through
// the test host: processing, crossfading (reversed before it ends), bypassed;
// and a plain copy in the same harness, the floor for the bypass.
#include <benchmark/benchmark.h>

#include <cstring>

#include "florn.h"
#include "signals.h"
#include "test_host.h"

namespace {

constexpr int kBlock = 64;

enum class Mode { Processing, Crossfading, Bypassed, PlainCopy };

void run(benchmark::State& state, Mode mode) {
    static bool setup = false;
    if (!setup) dravel_tilde_setup();
    setup = true;
    const testsig::Stereo in = testsig::music(48000 * 2, 48000);
    void* x = th::create(mode == Mode::PlainCopy ? "copy~" : "dravel~", {th::F(48000)});
    th::send(x, "ratio", {th::F(4)});
    th::send(x, "thresh", {th::F(-20)});
    if (mode == Mode::Bypassed) th::send(x, "active", {th::F(0)});
    th::start_audio({x}, 48000, kBlock);
    for (int b = 0; b < 200; ++b) th::run_block();  // past any crossfade
    long frames = 0;
    int at = 0;
    float* left = th::input(x, 0);
    float* right = th::input(x, 1);
    for (auto _ : state) {
        // Each switch reverses the direction: a repeated one would leave the
        // fade to end and the blocks after it bypassed.
        if (mode == Mode::Crossfading && static_cast<t_florn*>(x)->fade_remaining < 2) {
            th::send(x, "active", {th::F(static_cast<t_florn*>(x)->active != 0 ? 0.0f : 1.0f)});
        }
        std::memcpy(left, in.left.data() + at, sizeof(float) * kBlock);
        std::memcpy(right, in.right.data() + at, sizeof(float) * kBlock);
        th::run_block();
        at = (at + kBlock) % (in.size() - kBlock);
        frames += kBlock;
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(frames) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    th::stop_audio();
    th::destroy(x);
}

void BM_PlainCopy(benchmark::State& state);

void BM_ObjectProcessing(benchmark::State& state) { run(state, Mode::Processing); }
void BM_ObjectCrossfading(benchmark::State& state) { run(state, Mode::Crossfading); }
void BM_ObjectBypassed(benchmark::State& state) { run(state, Mode::Bypassed); }
BENCHMARK(BM_ObjectProcessing);
BENCHMARK(BM_ObjectCrossfading);
BENCHMARK(BM_ObjectBypassed);

// The floor for a bypass: a minimal object of the same shape, registered with
// the test host like dravel~ and run through the same chain, whose perform
// routine copies each input to its output.
struct CopyObject {
    pd_object_header header;
    float* in[2];
    float* out[2];
};
_class* copy_class = nullptr;

pd_word* copy_perform(pd_word* w) {
    CopyObject* c = reinterpret_cast<CopyObject*>(w[1]);
    const int n = static_cast<int>(w[2]);
    std::memcpy(c->out[0], c->in[0], sizeof(float) * n);
    std::memcpy(c->out[1], c->in[1], sizeof(float) * n);
    return w + 3;
}

void copy_dsp(CopyObject* c, _signal** sp) {
    for (int i = 0; i < 2; ++i) c->in[i] = sp[1 + i]->vec, c->out[i] = sp[3 + i]->vec;
    dsp_add(copy_perform, 2, c, static_cast<pd_word>(sp[0]->n));
}

void* copy_new(_symbol*, int, _atom*) {
    CopyObject* c = static_cast<CopyObject*>(pd_new(copy_class));
    for (int i = 0; i < 2; ++i) inlet_new(c, c, gensym("signal"), gensym("signal"));
    outlet_new(c, nullptr);
    for (int i = 0; i < 2; ++i) outlet_new(c, gensym("signal"));
    return c;
}

void copy_free(CopyObject*) {}

void BM_PlainCopy(benchmark::State& state) {
    if (copy_class == nullptr) {
        copy_class = class_new(gensym("copy~"), reinterpret_cast<pd_newmethod>(reinterpret_cast<pd_method>(copy_new)),
                               reinterpret_cast<pd_method>(copy_free), sizeof(CopyObject), 0, PD_A_GIMME, PD_A_NULL);
        class_addmethod(copy_class, reinterpret_cast<pd_method>(copy_dsp), gensym("dsp"), PD_A_CANT, PD_A_NULL);
        class_addmethod(copy_class, nullfn, gensym("signal"), PD_A_NULL);
    }
    run(state, Mode::PlainCopy);
}
BENCHMARK(BM_PlainCopy);

}  // namespace

BENCHMARK_MAIN();
