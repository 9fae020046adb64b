// The macOS slice's mathematics (tests/macho/probe's bundle, built from the
// macOS build's engine) against this build's, the same functions compiled for
// Linux: every variant this processor has, on every STRIDE-th float (all signs,
// denormals, infinities and NaNs among them), in the default floating-point
// mode and in the one processing runs in (denormals flushed), bit for bit.
//   macho_vmath_same PROBE_BUNDLE STRIDE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>


#include "default_fp_mode.h"
#include "loader.h"
#include "vmath/table.h"
#include "vmath/via_double.h"
#include "vmath_probe.h"

namespace {

using Probe = int (*)(int, const float*, float*, int);

// This build's functions for the same variants; null where not on this processor.
using Array = void (*)(const float*, float*, int);
Array own(int variant) {
    using namespace dravel_vmath;
    switch (variant) {
        case kProbeLog10Scalar: return log10_via_double_scalar;
        case kProbeExp10Scalar: return exp10_via_double_scalar;
#if defined(__x86_64__)
        case kProbeLog10Sse2: return log10_via_double_sse2;
        case kProbeExp10Sse2: return exp10_via_double_sse2;
        case kProbeLog10Avx2: return has_avx2() ? log10_via_double_avx2 : nullptr;
        case kProbeExp10Avx2: return has_avx2() ? exp10_via_double_avx2 : nullptr;
#endif
        default: return nullptr;
    }
}

const char* const kNames[kProbeVariants] = {"log10 scalar", "10^x scalar", "log10 SSE2",
                                            "10^x SSE2",    "log10 AVX2",  "10^x AVX2"};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: macho_vmath_same PROBE_BUNDLE STRIDE\n");
        return 2;
    }
    const auto probe = reinterpret_cast<Probe>(macho::load(argv[1], "dravel_vmath_probe"));
    if (probe == nullptr) return 1;
    const std::uint64_t stride = std::strtoull(argv[2], nullptr, 10);
    std::vector<float> x;
    for (std::uint64_t b = 0; b <= 0xffffffffu; b += stride) {
        const auto bits = static_cast<std::uint32_t>(b);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        x.push_back(v);
    }
    const int n = static_cast<int>(x.size());
    std::vector<float> mine(x.size()), theirs(x.size());
    int failed = 0, compared = 0;
    for (int variant = 0; variant < kProbeVariants; ++variant) {
        const Array f = own(variant);
        for (bool flushing : {false, true}) {
            set_flushing(flushing);
            const int absent = probe(variant, x.data(), theirs.data(), n);
            if (f != nullptr) f(x.data(), mine.data(), n);
            set_flushing(false);
            if ((f == nullptr) != (absent != 0)) {
                std::printf("FAILED: %s is on one side only\n", kNames[variant]);
                ++failed;
                continue;
            }
            if (f == nullptr) continue;
            long differ = 0;
            for (int i = 0; i < n; ++i) differ += std::memcmp(&mine[i], &theirs[i], sizeof(float)) != 0;
            ++compared;
            std::printf("%s: %s, %s mode, %d inputs: %ld differ\n", differ ? "FAILED" : "ok", kNames[variant],
                        flushing ? "flushing" : "default", n, differ);
            failed += differ != 0;
        }
    }
    if (compared < 4) {
        std::printf("FAILED: only %d comparisons\n", compared);
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
