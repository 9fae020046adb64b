// dravel's compute. Every value is the one the formulas give when evaluated one
// sample at a time in the order written (the engine tests pin that down bit for
// bit); the work is arranged so that it costs less:
//  - the formulas run in passes over chunks of samples; the logarithms and
//    powers of a chunk are taken between its recurrences, over arrays, by the
//    vector functions of vmath/ where they are proven to give the platform's bits;
//  - an exponential is recomputed only when its smoother has moved, and once all
//    four smoothers have stopped moving their coefficients are constants;
//  - the logarithms of a chunk are skipped where its envelope provably cannot
//    exceed the threshold (see kSkipMargin and kQuietMargin), the powers of a
//    chunk whose gain stays at exactly 0 dB;
//  - silence with a settled gain of 0 dB skips the envelope and gain recurrences,
//    and a chunk below the threshold the gain recurrence;
//  - with settled coefficients and a gain at work, the detector's and the gain
//    computer's recurrences run side by side, the gain a stretch behind;
//  - below the threshold with settled coefficients, the detector's direction
//    is decided from the envelope a few samples back wherever that is certain,
//    so that the recurrence does not wait for a mispredicted branch;
//  - the level and output stages go four samples at a time on x86 (chunk_ops.h).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <new>

#include "chunk_ops.h"
#include "dravel.h"
#include "engine_rest.h"
#include "math_fns.h"
#include "vmath/vmath.h"

namespace {

constexpr int kChunk = 256;  // samples per pass; the passes keep arrays of this size

// An envelope at or below kSkipMargin * 10^(t/20) cannot give over > 0 for any
// threshold t at or above that chunk's lowest: 20 log10(0.99) = -0.0873 dB, while
// log10f's error (2 ulp) and the two roundings after it stay below 0.002 dB for
// |t| up to 6000 dB. Thresholds beyond that make the bound 0 (only a zero
// envelope skipped, whose logarithm is -inf) or cap it at FLT_MAX (above 771 dB
// no finite envelope reaches the threshold). Infinite and NaN envelopes are
// never skipped.
constexpr double kSkipMargin = 0.99;

// Controls as compute uses them: values that would drive the smoothers or the
// gain term to infinity are read as harmless ones; the cells stay untouched.
float usable_time(float ms) { return ms >= 0.0f ? ms : 0.0f; }
float usable_ratio(float r) { return r > 0.0f ? r : 1.0f; }

float finite_or(float v, float rest) { return std::isfinite(v) ? v : rest; }

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// One smoother step: 0.1 % of the remaining way, the input being weight x control.
float smooth(float s, float in) { return (0.999f * s) + in; }

// The detector's direction from the envelope kLookBack samples back; the
// bounds' margin for rounding (see quiet_settled_pass).
constexpr int kLookBack = 3;
constexpr double kBoundSlack = 1.0 / 2048;
constexpr float kAboveMargin = 16 * FLT_MIN;
constexpr float kBelowMargin = 0x1p-100f;
constexpr float kBelowScale = 1.0f - 1.0f / 2048;

struct Loop {
    // per call: smoother inputs and periods
    float a, b, t, q, T, T2;
    // the state, as the formulas carry it
    float s_att, s_rel, env, s_thr, s_rat, g_db;
    bool settled = false;  // all four smoothers at their fixed points
    dravel::Derived& d;

    explicit Loop(dravel::Derived& derived) : d(derived) {}

    void update_coefficients() {
        if (!d.have_k || bits(s_att) != d.k_of[0] || bits(T) != d.k_of[1] || bits(T2) != d.k_of[2]) {
            d.k = dravel_math::exp(-(T2 / s_att));  // gain smoother
            d.ka = dravel_math::exp(-(T / s_att));  // detector, attack
            d.k_of[0] = bits(s_att);
            d.k_of[1] = bits(T);
            d.k_of[2] = bits(T2);
            d.have_k = true;
        }
        if (!d.have_kr || bits(s_rel) != d.kr_of[0] || bits(T) != d.kr_of[1]) {
            d.kr = dravel_math::exp(-(T / s_rel));  // detector, release
            d.kr_of[0] = bits(s_rel);
            d.kr_of[1] = bits(T);
            d.have_kr = true;
        }
        if (!d.have_c || bits(s_rat) != d.c_of[0] || bits(d.k) != d.c_of[1]) {
            d.c = ((1.0f / s_rat) - 1.0f) * (1.0f - d.k);
            d.c_of[0] = bits(s_rat);
            d.c_of[1] = bits(d.k);
            d.have_c = true;
        }
    }

    bool at_fixed_point() const {
        return bits(smooth(s_att, a)) == bits(s_att) && bits(smooth(s_rel, b)) == bits(s_rel) &&
               bits(smooth(s_thr, t)) == bits(s_thr) && bits(smooth(s_rat, q)) == bits(s_rat);
    }

    // Coefficients that keep a zero envelope and a +0 dB gain exactly where they
    // are: with 0 <= ka <= 1 both products of the attack update are zeros and
    // their sum is +0; with finite c and k >= 0, c * 0 + k * (+0) is +0.
    bool coefficients_hold_zero() const {
        return d.ka >= 0.0f && d.ka <= 1.0f && d.k >= 0.0f && std::isfinite(d.k) && std::isfinite(d.c);
    }

    // The scales of the detector's direction bounds (see quiet_settled_pass),
    // from the settled ka and kr; false where they are not both in [0, 1].
    bool direction_scales() {
        if (!(d.ka >= 0.0f && d.ka <= 1.0f && d.kr >= 0.0f && d.kr <= 1.0f)) return false;
        if (!d.have_directions || bits(d.ka) != d.directions_of[0] || bits(d.kr) != d.directions_of[1]) {
            const double least = std::pow(static_cast<double>(d.kr), kLookBack);
            const double above = least > 0.0 ? (1.0 + kBoundSlack) / least : INFINITY;
            d.above_scale = above <= static_cast<double>(FLT_MAX) ? static_cast<float>(above) : INFINITY;
            d.below_weight = static_cast<float>((1.0 - static_cast<double>(d.ka)) * (1.0 + kBoundSlack));
            d.directions_of[0] = bits(d.ka);
            d.directions_of[1] = bits(d.kr);
            d.have_directions = true;
        }
        return true;
    }

    double skip_bound(float lowest_threshold) {
        if (!d.have_bound || bits(lowest_threshold) != d.bound_of) {
            const double bound =
                std::pow(10.0, static_cast<double>(lowest_threshold) / 20.0) * kSkipMargin;
            d.bound = bound < static_cast<double>(FLT_MAX) ? bound : static_cast<double>(FLT_MAX);
            d.bound_of = bits(lowest_threshold);
            d.have_bound = true;
        }
        return d.bound;
    }
};

// The gain of 1 goes through a real multiply: the compiler would drop x * 1.0,
// but with denormals-are-zero on the product of a denormal is 0.
volatile float g_unity = 1.0f;

// Per-sample values of one chunk.
struct Chunk {
    float level[kChunk];
    float k[kChunk], ka[kChunk], kr[kChunk], c[kChunk], thr[kChunk];  // unsettled only
    float env[kChunk];
    float over[kChunk];  // log10(env) first, then the excess over the threshold
    float g[kChunk];     // gain in dB / 20 first, then its power of ten
    // below the threshold, settled: the envelope after sample i at
    // past_env[kLookBack + 1 + i], the start before that
    float past_env[kLookBack + 1 + kChunk];
};

// Control smoothers sample by sample, with their coefficients; returns the
// chunk's lowest smoothed threshold.
float smoothers_pass(Loop& L, Chunk& ch, int n) {
    float lowest = INFINITY;
    for (int i = 0; i < n; ++i) {
        L.s_att = smooth(L.s_att, L.a);
        L.s_rel = smooth(L.s_rel, L.b);
        L.s_thr = smooth(L.s_thr, L.t);
        L.s_rat = smooth(L.s_rat, L.q);
        L.update_coefficients();
        ch.k[i] = L.d.k;
        ch.ka[i] = L.d.ka;
        ch.kr[i] = L.d.kr;
        ch.c[i] = L.d.c;
        ch.thr[i] = L.s_thr;
        if (ch.thr[i] < lowest) lowest = ch.thr[i];
    }
    return lowest;
}

template <bool kSettled>
float pick(const float* per_sample, int i, float constant) {
    return kSettled ? constant : per_sample[i];
}

// The element-wise loops and the detector's lane come from the processor's
// chunk_ops.h. all_zero judges silence by the bits, so that every level is 0
// whatever the floating-point mode (a denormal may read as 0 too, but then the
// general path gives the same result).
using chunk_ops::all_zero;
using chunk_ops::Lane;

template <bool kSettled>
Lane pick(const float* per_sample, int i, Lane constant) {
    return kSettled ? constant : Lane::load(per_sample + i);
}

// A magnitude at or above 2^65 is no usable signal value (Pd's own rule for
// floats whose two top exponent bits are both set): only a broken patch makes
// one, on its way to infinity. It counts as an infinite magnitude, so that the
// sample does no more harm than the infinity it heads for (the rest of its
// block muted, the restart at the end of compute), not the seconds of release
// a finite level of 1e38 would take.
constexpr float kHugeMagnitude = 0x1p65f;

float usable_magnitude(float x) {
    const float m = std::fabs(x);
    return m >= kHugeMagnitude ? INFINITY : m;
}

// The levels of a chunk that holds a NaN or a magnitude of 2^65 or more, again,
// with the huge magnitudes as infinities; returns the largest, or NaN if any is.
[[gnu::noinline]] float huge_levels(Chunk& ch, const float* in0, const float* in1, int n) {
    bool nan = false;
    float largest = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float l = usable_magnitude(in0[i]) + usable_magnitude(in1[i]);
        ch.level[i] = l;
        nan = nan || l != l;
        largest = l > largest ? l : largest;
    }
    return nan ? NAN : largest;
}

// level = |x0| + |x1|; returns the largest, or NaN if any is NaN. A sum is at
// least each of its magnitudes, so a peak below 2^65 leaves no huge one to find.
float level_pass(Chunk& ch, const float* in0, const float* in1, int n) {
    const float peak = chunk_ops::levels(ch.level, in0, in1, n);
    if (peak < kHugeMagnitude) return peak;
    return huge_levels(ch, in0, in1, n);
}

// The detector's envelope update. Both candidate updates are formed, so that
// the comparison is not on the recurrence's critical path.
Lane envelope_step(Lane env, Lane level, Lane da, Lane dr, Lane one) {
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

// One output sample at +0 dB, inside a recurrence's loop, which leaves room for
// it: both inputs read before either output is written (an output may be
// another channel's input).
inline void unity_sample(const float* in0, const float* in1, float* out0, float* out1, int i, float one) {
    const float x0 = in0[i];
    const float x1 = in1[i];
    out0[i] = x0 * one;
    out1[i] = one * x1;
}

// Below the threshold throughout: the envelope recurrence alone (over is 0).
// The detector's comparison is predictable enough here that a branch beats
// forming both candidates: the envelope then waits only for one multiply and
// one add per sample (measured on music 34 dB below the threshold: a quarter
// less time than the compiler's branch-free select, and than envelope_step).
// When the gain rests at +0 dB the output, the input times 1, is written in the
// same loop: the recurrence leaves room.
template <bool kSettled, bool kWriteUnity>
void quiet_detector_pass(Loop& L, Chunk& ch, const float* in0, const float* in1, float* out0,
                         float* out1, int n) {
    const float one = g_unity;
    const float ka = L.d.ka;  // locals: the stores to the output could alias the members
    const float kr = L.d.kr;
    float env = L.env;
    for (int i = 0; i < n; ++i) {  // detector
        const float level = ch.level[i];
        float d;
        if (env > level) {
            d = pick<kSettled>(ch.kr, i, kr);
        } else {
            keep_branch();
            d = pick<kSettled>(ch.ka, i, ka);
        }
        env = (d * env) + (level * (1.0f - d));
        if (kWriteUnity) unity_sample(in0, in1, out0, out1, i, one);  // output
    }
    L.env = env;
}

// Below the threshold with settled coefficients: the envelope recurrence, the
// direction of each update decided ahead where it is certain. The branch on
// env > level that quiet_detector_pass takes waits for the envelope just
// computed, so each misprediction stalls the recurrence; here the branch waits
// only for the envelope E from kLookBack updates back, known long before, and
// the direction it picks goes in as a select off the recurrence's path. It is
// certain when the level is far enough from E:
//  - a release keeps at least kr env, an attack at least env (the level is at
//    least env), each with three roundings, that is a factor of (1 - 2^-24)^3
//    and at most 3 FLT_MIN lost where a value underflows or reads as 0: the
//    envelope now is at least E kr^3 (1 - 2^-24)^9 - 9 FLT_MIN, so
//    E > (level + 16 FLT_MIN) (1 + slack) / kr^3 means release, against an
//    envelope that is a normal number;
//  - a release does not raise the envelope, an attack raises it by at most
//    (1 - ka) level, each with three roundings of 2^-24 and absolute errors of
//    2^-150 at most, and the levels between are at most the chunk's peak:
//    E < (level - (3 (1 - ka) (1 + slack) peak + 2^-100)) (1 - slack) means
//    attack, against a level that is a normal number.
// slack (kBoundSlack) is far more than the roundings of the bounds' own
// arithmetic; an overflow makes a bound infinite, and no direction certain.
// Where neither holds (under 1 % of music), the update forms both candidates as
// detector_pass does. Each value is the one the formulas give, in either
// floating-point mode.
template <bool kWriteUnity>
void quiet_settled_pass(Loop& L, Chunk& ch, float peak, const float* in0, const float* in1, float* out0,
                        float* out1, int n) {
    const float one = g_unity;
    const Lane lane_one = Lane::of(1.0f);
    const Lane ka = Lane::of(L.d.ka);
    const Lane kr = Lane::of(L.d.kr);
    // d, and 1 - d formed once, as the formulas form it
    const chunk_ops::Pick pick_d = chunk_ops::Pick::of(L.d.kr, L.d.ka);
    const chunk_ops::Pick pick_rest = chunk_ops::Pick::of(1.0f - L.d.kr, 1.0f - L.d.ka);
    const Lane above_margin = Lane::of(kAboveMargin);
    const Lane above_scale = Lane::of(L.d.above_scale);
    const Lane below_margin = Lane::of((peak * static_cast<float>(kLookBack)) * L.d.below_weight + kBelowMargin);
    const Lane below_scale = Lane::of(kBelowScale);
    float* past = ch.past_env;  // past[i]: the envelope kLookBack updates before sample i's
    for (int j = 0; j <= kLookBack; ++j) past[j] = L.env;  // before the chunk: E is the start
    Lane env = Lane::of(L.env);
#pragma GCC unroll 2
    for (int i = 0; i < n; ++i) {  // detector
        const Lane level = Lane::load(ch.level + i);
        const Lane back = Lane::load(past + i);
        const chunk_ops::Mask release = chunk_ops::greater(back, (level + above_margin) * above_scale);
        const chunk_ops::Mask attack = chunk_ops::less(back, (level - below_margin) * below_scale);
        if (chunk_ops::either(release, attack)) {
            env = (pick_d(release) * env) + (level * pick_rest(release));
        } else {
            keep_branch();
            env = envelope_step(env, level, ka, kr, lane_one);
        }
        env.store(past + kLookBack + 1 + i);
        if (kWriteUnity) unity_sample(in0, in1, out0, out1, i, one);  // output
    }
    L.env = env.value();
}

// The first half of the gain computer over [from, to): dB above the threshold,
// from the envelopes' logarithms. Returns whether any sample is over.
template <bool kSettled>
bool excess_pass(const Loop& L, Chunk& ch, int from, int to) {
    dravel_vmath::functions().log10(ch.env + from, ch.over + from, to - from);
    const float thr = L.s_thr;  // a local: the stores to ch.over could alias the member
    bool any = false;
    for (int i = from; i < to; ++i) {  // gain computer: the excess
        float over = (ch.over[i] * 20.0f) - pick<kSettled>(ch.thr, i, thr);
        if (!(over > 0.0f)) {  // also catches NaN
            over = 0.0f;
        }
        // An infinite envelope (an infinite input, or two whose magnitudes sum
        // past FLT_MAX) gives an infinite over: the gain computer then mutes the
        // rest of the block, and the restart at the end of compute clears it.
        ch.over[i] = over;
        any = any || over != 0.0f;
    }
    return any;
}

// Detector, then the first half of the gain computer: dB above the threshold.
// The logarithms do not feed back into the envelope recurrence, so they are
// taken over the whole chunk between the two loops, several at a time.
// Returns whether any sample is over.
template <bool kSettled>
bool detector_pass(Loop& L, Chunk& ch, int n) {
    const Lane one = Lane::of(1.0f);
    const Lane ka = Lane::of(L.d.ka);
    const Lane kr = Lane::of(L.d.kr);
    Lane env = Lane::of(L.env);
    for (int i = 0; i < n; ++i) {  // detector
        env = envelope_step(env, Lane::load(ch.level + i), pick<kSettled>(ch.ka, i, ka),
                            pick<kSettled>(ch.kr, i, kr), one);
        env.store(ch.env + i);
    }
    L.env = env.value();

    return excess_pass<kSettled>(L, ch, 0, n);
}

// The smoothed gain in dB, one sample.
float gain_update(float g_db, float c, float over, float k) {
    // c is 0 at ratio 1, where 0 x inf would be a NaN gain: no change instead
    const float term = over > FLT_MAX && c == 0.0f ? 0.0f : c * over;
    // k is 0 for attacks far shorter than a sample (low rates, just after
    // init): a gain muted by an infinite excess stays muted, not NaN
    const float kept = k == 0.0f && g_db < -FLT_MAX ? g_db : k * g_db;
    return term + kept;
}

// Second half of the gain computer, the smoothed gain in dB, and its power of
// ten, taken over the whole chunk after the recurrence (the powers do not feed
// back either; 10^0 is exactly 1, as powf gives it).
template <bool kSettled>
void gain_pass(Loop& L, Chunk& ch, int n) {
    float g_db = L.g_db;
    const float c = L.d.c;  // locals: the stores to ch.g could alias the members
    const float k = L.d.k;
    for (int i = 0; i < n; ++i) {
        g_db = gain_update(g_db, pick<kSettled>(ch.c, i, c), ch.over[i], pick<kSettled>(ch.k, i, k));
        ch.g[i] = g_db * 0.05f;
    }
    L.g_db = g_db;
    dravel_vmath::functions().exp10(ch.g, ch.g, n);
}

// The detector and the gain computer over a chunk with settled coefficients,
// the two recurrences in step: each sample of either waits for a multiply and
// an add (and the detector's select), so run one after the other they cost the
// sum of their latencies, run side by side about the larger. The gain of a
// stretch needs its excess, which needs the logarithms of its envelopes, so the
// gain runs one stretch of kStagger samples behind the detector, the
// logarithms and the excess of each stretch taken in between. Every value is
// the one detector_pass and gain_pass give.
constexpr int kStagger = 16;

void staggered_pass(Loop& L, Chunk& ch, int n) {
    const Lane one = Lane::of(1.0f);
    const Lane ka = Lane::of(L.d.ka);
    const Lane kr = Lane::of(L.d.kr);
    const float c = L.d.c;  // locals: the stores to the arrays could alias the members
    const float k = L.d.k;
    Lane env = Lane::of(L.env);
    float g_db = L.g_db;
    int d = n < kStagger ? n : kStagger;  // the detector has reached d
    for (int i = 0; i < d; ++i) {  // detector
        env = envelope_step(env, Lane::load(ch.level + i), ka, kr, one);
        env.store(ch.env + i);
    }
    excess_pass<true>(L, ch, 0, d);
    int g = 0;  // the gain has reached g; d - g stays kStagger while d < n
    while (d < n) {
        const int m = n - d < kStagger ? n - d : kStagger;
        for (int j = 0; j < m; ++j) {
            env = envelope_step(env, Lane::load(ch.level + d + j), ka, kr, one);  // detector
            env.store(ch.env + d + j);
            g_db = gain_update(g_db, c, ch.over[g + j], k);  // gain computer
            ch.g[g + j] = g_db * 0.05f;
        }
        excess_pass<true>(L, ch, d, d + m);
        d += m;
        g += m;
    }
    for (; g < n; ++g) {  // gain computer
        g_db = gain_update(g_db, c, ch.over[g], k);
        ch.g[g] = g_db * 0.05f;
    }
    L.env = env.value();
    L.g_db = g_db;
    dravel_vmath::functions().exp10(ch.g, ch.g, n);
}

// output, both inputs read before the outputs are written, since an output may
// be another channel's input
void output_pass(const Chunk& ch, const float* in0, const float* in1, float* out0, float* out1,
                 int n, bool unity) {
    chunk_ops::apply_gain(unity ? nullptr : ch.g, g_unity, in0, in1, out0, out1, n);
}

// Each envelope update is a weighted mean of the previous envelope and the
// level, so the envelope stays within their maximum M, but for rounding: three
// roundings a step, at most M (1 + 2^-24)^3, and (1 + 2^-24)^768 < 1 + 5e-5 over
// a chunk of 256 samples. kQuietMargin covers that.
constexpr double kQuietMargin = 1.0001;
static_assert(kChunk <= 256, "kQuietMargin holds for chunks of up to 256 samples");

template <bool kSettled>
void run_chunk(Loop& L, Chunk& ch, const float* in0, const float* in1, float* out0, float* out1,
               int n) {
    // With settled coefficients that hold zero and a gain of exactly +0 dB:
    // silence keeps the envelope at +0, and no sample over the threshold keeps
    // the gain at +0 dB; the output is then the input times 1.
    const bool gain_rests = kSettled && bits(L.g_db) == 0 && L.coefficients_hold_zero();
    if (gain_rests && L.env == 0.0f && all_zero(in0, in1, n)) {
        L.env = 0.0f;
        output_pass(ch, in0, in1, out0, out1, n, true);
        return;
    }
    const float peak = level_pass(ch, in0, in1, n);
    const float lowest = kSettled ? L.s_thr : smoothers_pass(L, ch, n);
    const double bound = L.skip_bound(lowest);
    const double env = L.env;
    const double most = env > peak ? env : peak;  // a compare, where fmax is a call
    // a NaN level or envelope makes it false, whichever one most took
    const bool quiet = peak == peak && L.env == L.env && most * kQuietMargin <= bound;
    bool any_over = false;
    // the direction bounds hold for envelopes of at least 0 and ka, kr in [0, 1]
    const bool ahead = kSettled && quiet && L.env >= 0.0f && L.direction_scales();
    if (quiet && gain_rests) {
        if (ahead) {
            quiet_settled_pass<true>(L, ch, peak, in0, in1, out0, out1, n);
        } else {
            quiet_detector_pass<kSettled, true>(L, ch, in0, in1, out0, out1, n);
        }
        return;
    }
    if (kSettled && !quiet && !gain_rests) {  // the gain is applied in any case
        staggered_pass(L, ch, n);
        output_pass(ch, in0, in1, out0, out1, n, false);
        return;
    }
    if (ahead) {
        quiet_settled_pass<false>(L, ch, peak, in0, in1, out0, out1, n);
    } else if (quiet) {
        quiet_detector_pass<kSettled, false>(L, ch, in0, in1, out0, out1, n);
    } else {
        any_over = detector_pass<kSettled>(L, ch, n);
    }
    const bool unity = !any_over && gain_rests;
    if (!unity) {
        if (quiet) std::fill(ch.over, ch.over + n, 0.0f);
        gain_pass<kSettled>(L, ch, n);
    }
    output_pass(ch, in0, in1, out0, out1, n, unity);
}

// Where the chunk's arrays go. A load waits for an earlier store whose address
// has the same low 12 bits (4 KiB aliasing) until it is known to be another
// address, so a pass that stores into one array while reading ahead in another
// slows down several times when the two lie just so, modulo 4 KiB: the input
// and the levels, the gains and the output. The host's buffers lie where they
// lie; the arrays are placed, per chunk, at one of 16 offsets in a buffer 4 KiB
// larger than they need, the first that keeps such pairs apart. Each pair rules
// out a window of kAliasWindow bytes, at most 3 of the 16 offsets; six pairs
// leave some.
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kAliasWindow = 512;  // how far loads may run ahead of stores, with room
constexpr std::uintptr_t kPlacementStep = 256;
constexpr std::size_t kChunkSpace = sizeof(Chunk) + kPage;

// Whether loads from loaded[j] can wait for stores to stored[i], i < j, of the same pass.
bool loads_wait(const void* loaded, const void* stored) {
    const std::uintptr_t r =
        (reinterpret_cast<std::uintptr_t>(loaded) - reinterpret_cast<std::uintptr_t>(stored)) % kPage;
    return r > kPage - kAliasWindow;
}

Chunk& place_chunk(unsigned char* space, unsigned& placement, const float* in0, const float* in1,
                   const float* out0, const float* out1) {
    for (std::uintptr_t tried = 0; tried < kPage; tried += kPlacementStep) {
        const std::uintptr_t s = (placement + tried) % kPage;
        const unsigned char* level = space + s + offsetof(Chunk, level);
        const unsigned char* g = space + s + offsetof(Chunk, g);
        if (!loads_wait(in0, level) && !loads_wait(in1, level)               // level pass
            && !loads_wait(level, out0) && !loads_wait(level, out1)           // quiet pass, writing
            && !loads_wait(g, out0) && !loads_wait(g, out1)) {               // output pass
            placement = static_cast<unsigned>(s);
            break;
        }
    }
    return *new (space + placement) Chunk;
}

}  // namespace

void dravel::compute(int count, float** inputs, float** outputs) {
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    if (count <= 0) {
        return;
    }

    Loop L(derived_);
    // Per block: each smoother's input weight times its control. 0.000001 is
    // 1e-6 itself (weight 0.001 times ms -> s), not 0.001f * 0.001f.
    L.a = usable_time(att) * 0.000001f;
    L.b = 0.000001f * usable_time(rel);
    L.t = thresh * 0.001f;
    L.q = 0.001f * usable_ratio(ratio);
    L.T = period;
    L.T2 = twice_period;
    L.s_att = smooth_att;
    L.s_rel = smooth_rel;
    L.env = envelope;
    L.s_thr = smooth_thresh;
    L.s_rat = smooth_ratio;
    L.g_db = gain_db;

    alignas(64) unsigned char space[kChunkSpace];
    for (int at = 0; at < count; at += kChunk) {
        const int n = count - at < kChunk ? count - at : kChunk;
        Chunk& ch = place_chunk(space, derived_.placement, in0 + at, in1 + at, out0 + at, out1 + at);
        if (!L.settled && L.at_fixed_point()) {
            L.settled = true;  // and stays so: the controls are fixed for this call
            L.update_coefficients();
        }
        if (L.settled) {
            run_chunk<true>(L, ch, in0 + at, in1 + at, out0 + at, out1 + at, n);
        } else {
            run_chunk<false>(L, ch, in0 + at, in1 + at, out0 + at, out1 + at, n);
        }
    }

    // One NaN or inf sample would otherwise poison the state for good.
    smooth_att = finite_or(L.s_att, 0.0f);
    smooth_rel = finite_or(L.s_rel, 0.0f);
    envelope = finite_or(L.env, 0.0f);
    smooth_thresh = finite_or(L.s_thr, 0.0f);
    smooth_ratio = finite_or(L.s_rat, kSmoothRatioRest);
    gain_db = finite_or(L.g_db, 0.0f);
}
