// Every float through pairs of functions a variant could be confused with, in
// the default mode: fdlibm's log10f and glibc's powf(10, x) under both
// multiply-add policies (algorithms.h: this platform's libm's and the other),
// fdlibm's log10f against the correctly rounded one, and the correctly rounded
// log10f and powf(10, x) against their forms via double. Prints how many results differ and the first of them, the inputs
// the load check takes (engine/vmath/load_check.cpp) so that it refuses a
// variant with the wrong one.
//   scan_neighbours [threads]
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernels.h"
#include "scalar.h"
#include "via_double.h"
#include "vmath_testing.h"

using namespace dravel_vmath;

namespace {

using Array = void (*)(const float*, float*, int);

struct Pair {
    const char* name;
    Array platform, other;
};
const Pair kPairs[] = {
    {"log10 fdlibm / cr", log10_fdlibm_scalar, log10_cr_scalar},
    {"log10 fdlibm", log10_fdlibm_scalar, testing::log10_fdlibm_other_policy},
    {"exp10 pow", exp10_pow_scalar, testing::exp10_pow_other_policy},
    {"log10 cr / via double", log10_cr_scalar, log10_via_double_scalar},
    {"exp10 pow / via double", exp10_pow_scalar, exp10_via_double_scalar},
};
constexpr int kShown = 8;  // the first differences printed

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
    const char* only = argc > 2 ? argv[2] : nullptr;  // one pair by its name
    constexpr std::uint64_t kBlock = 1 << 16;
    for (const Pair& p : kPairs) {
        if (only != nullptr && std::string(only) != p.name) continue;
        std::atomic<std::uint64_t> next{0};
        std::mutex lock;
        std::uint64_t count = 0;
        std::int64_t widest = 0;  // the largest difference in ulps between finite results
        std::vector<std::uint32_t> first;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                std::vector<float> x(kBlock), a(kBlock), b(kBlock);
                for (std::uint64_t s; (s = next.fetch_add(kBlock)) < (std::uint64_t{1} << 32);) {
                    for (std::uint64_t i = 0; i < kBlock; ++i) x[i] = float_of(static_cast<std::uint32_t>(s + i));
                    p.platform(x.data(), a.data(), kBlock);
                    p.other(x.data(), b.data(), kBlock);
                    std::lock_guard<std::mutex> g(lock);
                    for (std::uint64_t i = 0; i < kBlock; ++i) {
                        if (bits_of(a[i]) == bits_of(b[i])) continue;
                        ++count;
                        first.push_back(bits_of(x[i]));
                        if (std::isfinite(a[i]) && std::isfinite(b[i]) && std::signbit(a[i]) == std::signbit(b[i])) {
                            const std::int64_t d = std::int64_t{bits_of(a[i])} - std::int64_t{bits_of(b[i])};
                            widest = std::max(widest, d < 0 ? -d : d);
                        }
                    }
                }
            });
        }
        for (std::thread& t : pool) t.join();
        std::sort(first.begin(), first.end());
        std::printf("%s: %llu of 2^32 differ, by %lld ulp at most; the first:", p.name,
                    static_cast<unsigned long long>(count), static_cast<long long>(widest));
        for (std::size_t i = 0; i < first.size() && i < kShown; ++i) std::printf(" 0x%08x", first[i]);
        // and the first negative ones, where the engine's gains lie
        const auto negative = std::lower_bound(first.begin(), first.end(), 0x80000000u);
        std::printf("; the first below 0:");
        for (auto i = negative; i != first.end() && i - negative < kShown; ++i) std::printf(" 0x%08x", *i);
        std::printf("\n");
    }
    return 0;
}
