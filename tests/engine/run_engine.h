// Drives an engine over a whole signal in blocks of chosen sizes.
#pragma once

#include <algorithm>
#include <vector>

#include "dsp.h"
#include "signals.h"

// sizes are used in turn, cycling, until the signal is used up
inline testsig::Stereo run_in_blocks(dsp& engine, const testsig::Stereo& in,
                                     const std::vector<int>& sizes) {
    testsig::Stereo out;
    out.left.assign(in.left.size(), 0.0f);
    out.right.assign(in.right.size(), 0.0f);
    int at = 0;
    for (std::size_t k = 0; at < in.size(); ++k) {
        const int n = std::min(sizes[k % sizes.size()], in.size() - at);
        float* ins[2] = {const_cast<float*>(in.left.data()) + at,
                         const_cast<float*>(in.right.data()) + at};
        float* outs[2] = {out.left.data() + at, out.right.data() + at};
        engine.compute(n, ins, outs);
        at += n;
    }
    return out;
}
