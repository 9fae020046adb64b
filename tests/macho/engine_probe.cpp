// The engine behind engine_probe.h: built into the test-only macOS bundle from
// the macOS build's engine (tests/macho/probe), and into engine_same.cpp from the
// Linux engine with the same mathematics, which compares the two.
#include "engine_probe.h"

#include <algorithm>

#include "dravel.h"

extern "C" __attribute__((visibility("default"))) int dravel_engine_probe(int rate, float att, float rel, float ratio,
                                                                           float thresh, int block, const float* in0,
                                                                           const float* in1, float* out0, float* out1,
                                                                           int frames) {
    dravel e;
    e.init(rate);
    e.att = att;
    e.rel = rel;
    e.ratio = ratio;
    e.thresh = thresh;
    for (int at = 0; at < frames; at += block) {
        const int n = std::min(block, frames - at);
        float* ins[2] = {const_cast<float*>(in0) + at, const_cast<float*>(in1) + at};
        float* outs[2] = {out0 + at, out1 + at};
        e.compute(n, ins, outs);
    }
    return 0;
}
