// The array mathematics per float: the Windows build's functions (via_double.h)
// beside the variants of glibc's functions the Linux build takes, on the inputs the engine gives them (envelopes 1/100 to 1, gains in
// dB / 20 from -2 to 0), in blocks of 64 as the engine calls them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "vmath/table.h"
#include "vmath/variants.h"

namespace {

using Array = void (*)(const float*, float*, int);

void run(benchmark::State& state, Array f, bool log) {
    std::mt19937 random(22);
    std::vector<float> x(1 << 14), y(x.size());
    for (float& v : x) {
        const float u = static_cast<float>(random() % 100000) / 100000.0f;
        v = log ? 0.01f + u : -2.0f * u;
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); i += 64) f(x.data() + i, y.data() + i, 64);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["ns_per_float"] = benchmark::Counter(static_cast<double>(x.size()),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// Every variant of the lists (variants.h) this processor runs; each function
// once (the kinds of glibc's share powf).
void register_all() {
    using namespace dravel_vmath;
    std::vector<Array> seen;
    auto add = [&](const char* function, const Functions& v, Array f, bool log) {
        if (!usable(v.isa) || std::find(seen.begin(), seen.end(), f) != seen.end()) return;
        seen.push_back(f);
        const std::string name = std::string(function) + "/" + name_of(v.kind) + "/" + name_of(v.isa);
        benchmark::RegisterBenchmark(name.c_str(), run, f, log);
    };
    for (const Functions& v : kGlibcVariants) add("log10", v, v.log10, true);
    for (const Functions& v : kViaDoubleVariants) add("log10", v, v.log10, true);
    for (const Functions& v : kGlibcVariants) add("exp10", v, v.exp10, false);
    for (const Functions& v : kViaDoubleVariants) add("exp10", v, v.exp10, false);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
