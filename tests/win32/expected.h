// What the object must give for a scenario run, from its parts: the formulas one
// sample at a time (the engine tests' reference, built for this target and so
// with its own single-precision functions) and the crossfade, a weight f on the
// signal fading out that starts at r/F in each block and falls by 1/(F n) per
// sample. A switch of direction starts it, or, mid-fade, turns it back from the
// mix reached so far; a setting that keeps the direction leaves it alone. While
// bypassed the formulas do not run. Into `gains`, if given, the answer to gain
// after each block: the formulas' gain state, or 0 once bypassed with no fade left.
#pragma once

#include <string>

#include "reference.h"
#include "scenario.h"

namespace scenario {

inline testsig::Stereo expected(const Run& run, const testsig::Stereo& in, std::vector<float>* gains = nullptr) {
    Reference formulas(run.rate);
    float att = 1, rel = 1, ratio = 1, thresh = 0;  // the controls' initial values
    bool active = true;
    int remaining = 0;
    testsig::Stereo out;
    out.left.resize(in.left.size());
    out.right.resize(in.right.size());
    for (int b = 0; b < kBlocks; ++b) {
        for (const Timed& m : schedule()) {
            if (m.block != b) continue;
            const std::string sel = m.selector;
            if (sel == "active") {
                const bool to = m.value != 0;
                if (to != active) remaining = remaining > 0 ? run.fade_blocks - remaining : run.fade_blocks;
                active = to;
            }
            if (sel == "att") att = m.value;
            if (sel == "rel") rel = m.value;
            if (sel == "ratio") ratio = m.value;
            if (sel == "thresh") thresh = m.value;
        }
        const int at = b * kBlock;
        const bool fading = remaining > 0 && run.fade_blocks > 0;
        const float s = 1.0f / static_cast<float>(run.fade_blocks);
        float f = static_cast<float>(remaining) * s;
        const float d = s / static_cast<float>(kBlock);
        if (fading) --remaining;
        for (int j = at; j < at + kBlock; ++j) {
            const float x0 = in.left[j], x1 = in.right[j];
            if (!fading && !active) {
                out.left[j] = x0, out.right[j] = x1;
                continue;
            }
            float y0, y1;
            formulas.step(att, rel, ratio, thresh, x0, x1, y0, y1);
            if (fading) {
                const float g = 1.0f - f;
                y0 = active ? x0 * f + y0 * g : y0 * f + x0 * g;
                y1 = active ? x1 * f + y1 * g : y1 * f + x1 * g;
                f = f - d;
            }
            out.left[j] = y0, out.right[j] = y1;
        }
        if (fading || active) formulas.end_block();
        if (gains != nullptr) gains->push_back(active || remaining > 0 ? formulas.g_db : 0.0f);
    }
    return out;
}

}  // namespace scenario
