// The settings every benchmark and the peer comparison give a compressor.
#pragma once

#include "dravel.h"

namespace bench {

constexpr float kAtt = 5, kRel = 80, kRatio = 4, kThresh = -20;

inline void apply_settings(dravel& e) {
    e.att = kAtt;
    e.rel = kRel;
    e.ratio = kRatio;
    e.thresh = kThresh;
}

}  // namespace bench
