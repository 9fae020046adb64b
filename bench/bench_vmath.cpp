// The array mathematics per float: the Windows build's functions (via_double.h)
// beside the glibc replicas and the correctly rounded log10f the Linux build
// takes, on the inputs the engine gives them (envelopes 1/100 to 1, gains in
// dB / 20 from -2 to 0), in blocks of 64 as the engine calls them.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vmath/kernels.h"
#include "vmath/via_double.h"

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

bool avx2() { return __builtin_cpu_supports("avx2"); }

void register_all() {
    struct Entry {
        const char* name;
        Array f;
        bool log, needs_avx2;
    };
    using namespace dravel_vmath;
    const Entry entries[] = {
        {"log10/replica/sse2", log10_old_sse2, true, false},   {"log10/replica/avx2", log10_old_avx2, true, true},
        {"log10/cr/avx2", log10_cr_avx2, true, true},          {"log10/via_double/scalar", log10_via_double_scalar, true, false},
        {"log10/via_double/sse2", log10_via_double_sse2, true, false},
        {"log10/via_double/avx2", log10_via_double_avx2, true, true},
        {"exp10/replica/sse2", exp10_pow_sse2, false, false},  {"exp10/replica/avx2", exp10_pow_avx2, false, true},
        {"exp10/via_double/scalar", exp10_via_double_scalar, false, false},
        {"exp10/via_double/sse2", exp10_via_double_sse2, false, false},
        {"exp10/via_double/avx2", exp10_via_double_avx2, false, true},
    };
    for (const Entry& e : entries) {
        if (e.needs_avx2 && !avx2()) continue;
        benchmark::RegisterBenchmark(e.name, run, e.f, e.log);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
