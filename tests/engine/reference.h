// A straightforward, independent evaluation of the compressor's formulas, one
// sample at a time, in the order they are written, with the engine's additions:
// the smoothed ratio rests at 1, a magnitude of 2^65 or more counts as infinite,
// a level that is not a number counts as +inf, the gain term is 0 where an
// infinite excess over the threshold meets a factor of 0 or more (ratio 1, or
// between 0 and 1), a gain of -inf dB stays so where the smoother's coefficient
// is 0, and non-finite state is restarted at the end of each block (end_block). The
// engine must match it bit for bit on finite input with controls inside their
// ranges. Its single-precision functions are those the engine is built with:
// the C library's, or on Windows and macOS our own (the double-precision
// function correctly rounded, then rounded to float).
#pragma once

#include <cmath>

#if defined(_WIN32) || defined(DRAVEL_VMATH_VIA_DOUBLE)
#include "vmath/via_double.h"
namespace reference_math {
inline float exp(float x) { return dravel_vmath::exp_via_double(x); }
inline float log10(float x) { return dravel_vmath::log10_via_double(x); }
inline float exp10(float x) { return dravel_vmath::exp10_via_double(x); }
}  // namespace reference_math
#else
namespace reference_math {
inline float exp(float x) { return expf(x); }
inline float log10(float x) { return log10f(x); }
inline float exp10(float x) { return powf(10.0f, x); }
}  // namespace reference_math
#endif

struct Reference {
    float period, twice_period;
    float s_att = 0, s_rel = 0, env = 0, s_thr = 0, s_rat = 1, g_db = 0;  // s_rat: rest at 1

    explicit Reference(int rate) {
        float r = static_cast<float>(rate);
        r = r > 1.0f ? (r < 192000.0f ? r : 192000.0f) : 1.0f;
        period = 1.0f / r;
        twice_period = 2.0f / r;
    }

    // |x|, with every magnitude of 2^65 or more (a float whose two top exponent
    // bits are both set) counted as an infinite one.
    static float magnitude(float x) {
        const float m = fabsf(x);
        return m >= 36893488147419103232.0f ? INFINITY : m;  // 2^65
    }

    // One sample with the controls as read at the start of its block.
    void step(float att, float rel, float ratio, float thresh, float x0, float x1, float& y0,
              float& y1) {
        s_att = 0.999f * s_att + att * 0.000001f;
        float k = reference_math::exp(-(twice_period / s_att));
        float level = magnitude(x0) + magnitude(x1);
        if (std::isnan(level)) level = INFINITY;
        s_rel = 0.999f * s_rel + 0.000001f * rel;
        float d = env > level ? reference_math::exp(-(period / s_rel)) : reference_math::exp(-(period / s_att));
        s_thr = 0.999f * s_thr + thresh * 0.001f;
        env = d * env + level * (1.0f - d);
        s_rat = 0.999f * s_rat + 0.001f * ratio;
        float over = reference_math::log10(env) * 20.0f - s_thr;
        if (!(over > 0.0f)) over = 0.0f;
        const float c = (1.0f / s_rat - 1.0f) * (1.0f - k);
        const float term = (std::isinf(over) && c >= 0.0f) ? 0.0f : c * over;  // not 0 x inf, nor +inf
        const float kept = (k == 0.0f && std::isinf(g_db) && g_db < 0.0f) ? g_db : k * g_db;  // not 0 x -inf
        g_db = term + kept;
        float g = reference_math::exp10(g_db * 0.05f);
        y0 = x0 * g;
        y1 = g * x1;
    }

    // After the last sample of a block: state that is no longer finite starts
    // again from rest, as an engine does at the end of each compute.
    void end_block() {
        auto restart = [](float& v, float rest) {
            if (!std::isfinite(v)) v = rest;
        };
        restart(s_att, 0.0f);
        restart(s_rel, 0.0f);
        restart(env, 0.0f);
        restart(s_thr, 0.0f);
        restart(s_rat, 1.0f);
        restart(g_db, 0.0f);
    }
};
