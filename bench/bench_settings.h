// The settings every benchmark and the peer comparison give a compressor.
#pragma once

#include "dravel.h"
#include "reference.h"
#include "signals.h"

namespace bench {

constexpr float kAtt = 5, kRel = 80, kRatio = 4, kThresh = -20;

inline void apply_settings(dravel& e) {
    e.att = kAtt;
    e.rel = kRel;
    e.ratio = kRatio;
    e.thresh = kThresh;
}

// The formulas one sample at a time, with these settings: the baseline.
inline void run_straightforward(int rate, const testsig::Stereo& in, float* out0, float* out1) {
    Reference ref(rate);
    for (int i = 0; i < in.size(); ++i) {
        ref.step(kAtt, kRel, kRatio, kThresh, in.left[i], in.right[i], out0[i], out1[i]);
    }
}

}  // namespace bench
