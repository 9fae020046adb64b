// The variants dravel_vmath_probe(variant, x, y, n) computes: y[i] = f(x[i]),
// returning 0, or 1 where the variant is not on this processor.
#pragma once

enum ProbeVariant {
    kProbeLog10Scalar,
    kProbeExp10Scalar,
    kProbeLog10Sse2,
    kProbeExp10Sse2,
    kProbeLog10Avx2,
    kProbeExp10Avx2,
    kProbeVariants
};

extern "C" int dravel_vmath_probe(int variant, const float* x, float* y, int n);
