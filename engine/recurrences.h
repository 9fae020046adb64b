// The engine's two recurrences, one sample a step: the detector's envelope
// (both candidates formed, or the direction decided ahead where it is
// certain) and the gain computer's smoothed gain in dB. dravel_compute.cpp
// runs them over chunks; bench/bench_engine.cpp times each alone. Every value
// is the one the formulas give (tests/engine/reference.h).
#pragma once

#include <cfloat>
#include <cmath>

#include "chunk_ops.h"
#include "math_fns.h"

namespace recurrences {

using chunk_ops::Lane;

// The detector's direction from the envelope kLookBack updates back, and the
// margins of its bounds (DirectionAhead states them): kBoundSlack, relative,
// for the roundings; kAboveMargin and kBelowMargin, absolute, for the values
// lost to underflow or read as zero, and the errors among denormals.
constexpr int kLookBack = 3;
static_assert(kLookBack == 3, "the direction bound takes kr^kLookBack as dravel_math::cube");
constexpr double kBoundSlack = 1.0 / 2048;
constexpr float kAboveMargin = 16 * FLT_MIN;
constexpr float kBelowMargin = 0x1p-100f;
constexpr float kBelowScale = static_cast<float>(1.0 - kBoundSlack);
static_assert(static_cast<double>(kBelowScale) == 1.0 - kBoundSlack, "1 - 2^-11 is exact in float");

// The scales of the direction bounds (DirectionAhead), from ka and kr in [0, 1].
struct DirectionScales {
    float above_scale, below_weight;
};
inline DirectionScales direction_scales(float ka, float kr) {
    const double least = dravel_math::cube(kr);  // kr^kLookBack
    const double above = least > 0.0 ? (1.0 + kBoundSlack) / least : INFINITY;
    return {above <= static_cast<double>(FLT_MAX) ? static_cast<float>(above) : INFINITY,
            static_cast<float>((1.0 - static_cast<double>(ka)) * (1.0 + kBoundSlack))};
}

// The detector's envelope update. Both candidate updates are formed, so that
// the comparison is not on the recurrence's critical path.
inline Lane envelope_step(Lane env, Lane level, Lane da, Lane dr, Lane one) {
    const Lane attack = (da * env) + (level * (one - da));
    const Lane release = (dr * env) + (level * (one - dr));
    return chunk_ops::select_greater(env, level, release, attack);
}

// Marks one arm of a branch so that the compiler keeps the branch: left to
// itself it selects without one, which puts the comparison and the select on
// the recurrence's critical path.
inline void keep_branch() {
#if defined(__GNUC__)
    __asm__ volatile("");
#endif
}

// The envelope recurrence with the direction of each update decided ahead
// where it is certain, below the threshold and on the loud path. A branch on
// env > level waits for the envelope just computed, so each misprediction
// stalls the recurrence; here the branch waits only for `back`, the envelope
// kLookBack updates before the current one (past[i]), known long before, and the
// direction it picks goes in as a select off the recurrence's path.
//
// Sample i's update has env, the envelope after the updates back + 1 .. i - 1:
// kLookBack of them, or fewer for a chunk's first samples (i < kLookBack), where
// back is the envelope the chunk starts from; fewer updates only tighten both
// bounds below. Its direction is certain when its level is far enough from back:
//  - release (env > level): a release keeps at least kr env, an attack at least
//    env (its level is at least env), each with three roundings, a factor of
//    (1 - 2^-24)^3, and at most 3 FLT_MIN lost where a value underflows or reads
//    as 0: env >= back kr^3 (1 - 2^-24)^9 - 9 FLT_MIN, so
//      back > (level + kAboveMargin) * above_scale,  above_scale = (1 + kBoundSlack) / kr^3,
//    makes env > level, with a level that is 0 or a normal number;
//  - attack (env <= level): a release does not raise the envelope, an attack
//    raises it by at most (1 - ka) times its level, each with three roundings of
//    2^-24 and absolute errors of 2^-150 at most, and every level of the chunk is
//    at most peak: env <= back + 3 (1 - ka) peak, with those errors, so
//      back < (level - below_margin) * kBelowScale,  kBelowScale = 1 - kBoundSlack,
//      below_margin = 3 peak below_weight + kBelowMargin,  below_weight = (1 - ka) (1 + kBoundSlack),
//    makes env <= level, with a level that is a normal number.
// kBoundSlack is far more than the roundings of the bounds' own arithmetic; an
// overflow makes a bound infinite, and no direction certain. Where neither
// holds (under 1 % of music), the update forms both candidates as detector_pass
// does. Each value is the one the formulas give, in either floating-point mode.
// Both bounds need back >= 0 and ka, kr in [0, 1] (direction_scales), finite
// levels, at most peak, and a finite start: back is the envelope kLookBack
// updates before env (or the chunk's start).
class DirectionAhead {
public:
    DirectionAhead(float ka, float kr, DirectionScales scales, float peak)
        : ka_(Lane::of(ka)),
          kr_(Lane::of(kr)),
          one_(Lane::of(1.0f)),
          // the update's coefficient by direction (release where the mask is
          // set), and 1 minus it formed once, as the formulas form it
          coefficient_(chunk_ops::Choice::of(kr, ka)),
          rest_(chunk_ops::Choice::of(1.0f - kr, 1.0f - ka)),
          above_margin_(Lane::of(kAboveMargin)),
          above_scale_(Lane::of(scales.above_scale)),
          below_margin_(Lane::of((peak * static_cast<float>(kLookBack)) * scales.below_weight + kBelowMargin)),
          below_scale_(Lane::of(kBelowScale)) {}

    [[gnu::always_inline]] Lane step(Lane env, Lane level, Lane back) const {
        const chunk_ops::Mask release = chunk_ops::greater(back, (level + above_margin_) * above_scale_);
        const chunk_ops::Mask attack = chunk_ops::less(back, (level - below_margin_) * below_scale_);
        if (chunk_ops::either(release, attack)) {  // certain: no select on the recurrence
            return (coefficient_(release) * env) + (level * rest_(release));
        }
        keep_branch();
        return envelope_step(env, level, ka_, kr_, one_);
    }

private:
    Lane ka_, kr_, one_;
    chunk_ops::Choice coefficient_, rest_;
    Lane above_margin_, above_scale_, below_margin_, below_scale_;
};

// The smoothed gain in dB, one sample. kPlain where k is not 0 and c is below
// 0 (a ratio above 1), where neither rare case below can arise: then the
// update is c over + k g_db with no test at all, which leaves a loop of
// both recurrences one block of straight code that an in-order processor's
// schedule can interleave.
template <bool kPlain = false>
inline float gain_update(float g_db, float c, float over, float k) {
    if (kPlain) return (c * over) + (k * g_db);
    // An infinite excess (a bad level) never drives the gain up: c is 0 at
    // ratio 1, where 0 x inf would be a NaN gain, and positive at ratios between
    // 0 and 1, where it would be +inf; no change instead. (Written as a rare
    // branch after the product: GCC then keeps the common case straight, where
    // the one expression cost a jump a sample.)
    float term = c * over;
    if (over > FLT_MAX && c >= 0.0f) term = 0.0f;
    // k is 0 for attacks far shorter than a sample (low rates, just after
    // init): a gain muted by an infinite excess stays muted, not NaN
    const float kept = k == 0.0f && g_db < -FLT_MAX ? g_db : k * g_db;
    return term + kept;
}

// Whether gain_update<true> gives gain_update's values for these k and c.
inline bool gain_is_plain(float k, float c) { return k != 0.0f && c < 0.0f; }

}  // namespace recurrences
