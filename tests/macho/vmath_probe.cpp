// The engine's own mathematics (the Windows build's functions, via_double.h) as
// compiled for one target, behind one C function: built into a test-only macOS
// bundle from the macOS build's engine (tests/macho/probe) and compared with the
// Linux build's by vmath_same.cpp, which runs it through our loader.
#include "vmath/table.h"
#include "vmath/via_double.h"
#include "vmath_probe.h"

extern "C" __attribute__((visibility("default"))) int dravel_vmath_probe(int variant, const float* x, float* y,
                                                                          int n) {
    using namespace dravel_vmath;
    switch (variant) {
        case kProbeLog10Scalar: log10_via_double_scalar(x, y, n); return 0;
        case kProbeExp10Scalar: exp10_via_double_scalar(x, y, n); return 0;
#if defined(__x86_64__)
        case kProbeLog10Sse2: log10_via_double_sse2(x, y, n); return 0;
        case kProbeExp10Sse2: exp10_via_double_sse2(x, y, n); return 0;
        case kProbeLog10Avx2:
            if (!has_avx2()) return 1;
            log10_via_double_avx2(x, y, n);
            return 0;
        case kProbeExp10Avx2:
            if (!has_avx2()) return 1;
            exp10_via_double_avx2(x, y, n);
            return 0;
#endif
        default: return 1;  // not on this processor
    }
}
