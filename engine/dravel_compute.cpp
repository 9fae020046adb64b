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
//  - below the threshold with settled coefficients, and on x86 above it too,
//    the detector's direction is decided from the envelope a few samples back
//    wherever that is certain, so that the recurrence does not wait for a
//    mispredicted branch or a select (recurrences.h);
//  - the element-wise stages (levels, excess, output, the silence test) go four
//    samples at a time where the processor has vectors (chunk_ops.h);
//  - on x86 processors with AVX2 the same code runs in VEX encodings
//    (compute_vex; GCC's builds).
#include <algorithm>
#include <cassert>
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
#include "recurrences.h"
#include "vmath/vmath.h"

// The formulas this computes, one sample at a time: tests/engine/reference.h.
namespace {

using namespace recurrences;

constexpr int kChunk = 256;  // samples per pass; the passes keep arrays of this size

// An envelope at or below kSkipMargin * 10^(t/20) cannot give over > 0 for any
// threshold t at or above that chunk's lowest: 20 log10(0.99) = -0.0873 dB. Of
// the log10f the engine takes, fdlibm's is the least exact, within 2 ulp of
// the correctly rounded one on every float (tests/vmath/scan_neighbours.cpp),
// so within 2.5 ulp of log10; with the rounding of the product by 20 (the
// subtraction cannot turn a negative difference positive) over's error is at
// most 3 * 2^-23 |t| dB, below 0.003 dB for |t| up to 6470 dB, where
// 10^(t/20) leaves double's range. Thresholds below that make the bound 0
// (only a zero envelope skipped, whose logarithm is -inf); above 771 dB it is
// capped at FLT_MAX (no finite envelope reaches the threshold). A system
// log10f on another target would need an error above 100 ulp to break it.
// Infinite and NaN envelopes are never skipped.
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

// One call of compute: its fixed inputs, the state as the formulas carry it, and
// the values derived from the state (cache), which only save recomputation.
struct Call {
    // each smoother's input per sample: weight times control, fixed for the call
    float att_in, rel_in, thr_in, ratio_in;
    float period, twice_period;  // seconds
    // the state, as the formulas carry it
    float s_att, s_rel, env, s_thr, s_rat, g_db;
    bool settled = false;  // all four smoothers at their fixed points
    dravel::Derived& cache;

    explicit Call(dravel::Derived& derived) : cache(derived) {}

    void update_coefficients() {
        dravel::Derived& d = cache;
        if (!d.have_k || bits(s_att) != d.k_of[0] || bits(period) != d.k_of[1] || bits(twice_period) != d.k_of[2]) {
            d.k = dravel_math::exp(-(twice_period / s_att));  // gain smoother
            d.ka = dravel_math::exp(-(period / s_att));        // detector, attack
            d.k_of[0] = bits(s_att);
            d.k_of[1] = bits(period);
            d.k_of[2] = bits(twice_period);
            d.have_k = true;
        }
        if (!d.have_kr || bits(s_rel) != d.kr_of[0] || bits(period) != d.kr_of[1]) {
            d.kr = dravel_math::exp(-(period / s_rel));  // detector, release
            d.kr_of[0] = bits(s_rel);
            d.kr_of[1] = bits(period);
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
        return bits(smooth(s_att, att_in)) == bits(s_att) && bits(smooth(s_rel, rel_in)) == bits(s_rel) &&
               bits(smooth(s_thr, thr_in)) == bits(s_thr) && bits(smooth(s_rat, ratio_in)) == bits(s_rat);
    }

    // Coefficients that keep a zero envelope and a +0 dB gain exactly where they
    // are: with 0 <= ka <= 1 both products of the attack update are zeros and
    // their sum is +0; with finite c and k >= 0, c * 0 + k * (+0) is +0.
    bool coefficients_hold_zero() const {
        const dravel::Derived& d = cache;
        return d.ka >= 0.0f && d.ka <= 1.0f && d.k >= 0.0f && std::isfinite(d.k) && std::isfinite(d.c);
    }

    // The scales of the detector's direction bounds (DirectionAhead, recurrences.h),
    // from the settled ka and kr. Both are exp(-(period / s)) with period > 0 and
    // s >= 0 (usable_time), so in [0, 1], which the bounds need.
    void update_direction_scales() {
        dravel::Derived& d = cache;
        assert(d.ka >= 0.0f && d.ka <= 1.0f && d.kr >= 0.0f && d.kr <= 1.0f);
        if (!d.have_directions || bits(d.ka) != d.directions_of[0] || bits(d.kr) != d.directions_of[1]) {
            const DirectionScales scales = direction_scales(d.ka, d.kr);
            d.above_scale = scales.above_scale;
            d.below_weight = scales.below_weight;
            d.directions_of[0] = bits(d.ka);
            d.directions_of[1] = bits(d.kr);
            d.have_directions = true;
        }
    }

    double skip_bound(float lowest_threshold) {
        dravel::Derived& d = cache;
        if (!d.have_bound || bits(lowest_threshold) != d.bound_of) {
            const double bound = dravel_math::exp10_double(static_cast<double>(lowest_threshold) / 20.0) * kSkipMargin;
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

// x86 builds by GCC (Linux, Windows) keep a second copy of compute in VEX
// encodings (compute_vex); clang's (the macOS x86-64 slice) ran slower than
// its single copy (bench/RESULTS.md, "The same code in VEX encodings"), so it
// keeps one, as ARM does.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
#define DRAVEL_VEX_COPY 1
#else
#define DRAVEL_VEX_COPY 0
#endif

// A pass inlined into each of the two copies of compute (compute_vex says
// why); where there is one, the compiler decides.
#if DRAVEL_VEX_COPY
#define DRAVEL_IN_BOTH_COPIES [[gnu::always_inline]] inline
#else
#define DRAVEL_IN_BOTH_COPIES
#endif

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
float smoothers_pass(Call& call, Chunk& ch, int n) {
    float lowest = INFINITY;
    for (int i = 0; i < n; ++i) {
        call.s_att = smooth(call.s_att, call.att_in);
        call.s_rel = smooth(call.s_rel, call.rel_in);
        call.s_thr = smooth(call.s_thr, call.thr_in);
        call.s_rat = smooth(call.s_rat, call.ratio_in);
        call.update_coefficients();
        ch.k[i] = call.cache.k;
        ch.ka[i] = call.cache.ka;
        ch.kr[i] = call.cache.kr;
        ch.c[i] = call.cache.c;
        ch.thr[i] = call.s_thr;
        if (ch.thr[i] < lowest) lowest = ch.thr[i];
    }
    return lowest;
}

// A coefficient of sample i: the constant once settled, else the chunk's array.
template <bool kSettled>
float coefficient_at(const float* per_sample, int i, float constant) {
    return kSettled ? constant : per_sample[i];
}

// The element-wise loops and the detector's lane come from the processor's
// chunk_ops.h. all_zero judges silence by the bits, so that every level is 0
// whatever the floating-point mode (a denormal may read as 0 too, but then the
// general path gives the same result).
using chunk_ops::all_zero;
using chunk_ops::Lane;

template <bool kSettled>
Lane coefficient_at(const float* per_sample, int i, Lane constant) {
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
// with the huge magnitudes as infinities, and a level that is not a number
// counted as +inf too: a NaN then does what an infinity does (above ratio 1 the
// rest of its block muted), where a NaN envelope would read as no excess and
// let the gain relax. Returns the largest.
[[gnu::noinline]] float bad_levels(Chunk& ch, const float* in0, const float* in1, int n) {
    float largest = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float sum = usable_magnitude(in0[i]) + usable_magnitude(in1[i]);
        const float l = sum == sum ? sum : INFINITY;
        ch.level[i] = l;
        largest = l > largest ? l : largest;
    }
    return largest;
}

// level = |x0| + |x1|; returns the largest. A sum is at least each of its
// magnitudes, so a peak below 2^65 leaves no huge one to find; a NaN level makes
// the fast loop's peak NaN, and the chunk takes bad_levels too.
float level_pass(Chunk& ch, const float* in0, const float* in1, int n) {
    const float peak = chunk_ops::levels(ch.level, in0, in1, n);
    if (peak < kHugeMagnitude) return peak;
    return bad_levels(ch, in0, in1, n);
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

// Below the threshold throughout, coefficients still moving: the envelope
// recurrence alone (over is 0). The detector's comparison is predictable enough
// here that a branch beats forming both candidates: the envelope then waits only
// for one multiply and one add per sample (measured on music 34 dB below the
// threshold: a quarter less time than the compiler's branch-free select, and
// than envelope_step).
void quiet_detector_pass(Call& call, Chunk& ch, int n) {
    float env = call.env;
    for (int i = 0; i < n; ++i) {  // detector
        const float level = ch.level[i];
        float coefficient;
        if (env > level) {
            coefficient = ch.kr[i];
        } else {
            keep_branch();
            coefficient = ch.ka[i];
        }
        env = (coefficient * env) + (level * (1.0f - coefficient));
    }
    call.env = env;
}

// Below the threshold with settled coefficients: the envelope recurrence, the
// direction of each update decided ahead where it is certain (DirectionAhead,
// recurrences.h), the output at +0 dB in the same loop where kWriteUnity.
template <bool kWriteUnity>
DRAVEL_IN_BOTH_COPIES void quiet_settled_pass(Call& call, Chunk& ch, float peak, const float* in0, const float* in1,
                                              float* out0, float* out1, int n) {
    const float one = g_unity;
    const DirectionScales scales{call.cache.above_scale, call.cache.below_weight};
    const DirectionAhead ahead(call.cache.ka, call.cache.kr, scales, peak);
    float* past = ch.past_env;  // past[i]: back for sample i
    for (int j = 0; j <= kLookBack; ++j) past[j] = call.env;  // a chunk's first samples: the start
    Lane env = Lane::of(call.env);
#pragma GCC unroll 2
    for (int i = 0; i < n; ++i) {  // detector, below the threshold
        env = ahead.step(env, Lane::load(ch.level + i), Lane::load(past + i));
        env.store(past + kLookBack + 1 + i);
        if (kWriteUnity) unity_sample(in0, in1, out0, out1, i, one);  // output
    }
    call.env = env.value();
}

// The first half of the gain computer over [from, to): dB above the threshold,
// from the envelopes' logarithms. Returns whether any sample is over.
template <bool kSettled>
DRAVEL_IN_BOTH_COPIES bool excess_pass(const Call& call, Chunk& ch, const float* env, int from, int to) {
    dravel_vmath::functions().log10(env + from, ch.over + from, to - from);
    // gain computer: the excess, 0 where not above (NaN too). An infinite
    // envelope (an infinite or NaN level, a huge magnitude, or two whose
    // magnitudes sum past FLT_MAX) gives an infinite over: above ratio 1 the gain
    // computer then mutes the rest of the block (gain_update), and the restart
    // at the end of compute clears it.
    return chunk_ops::excess(ch.over + from, kSettled ? nullptr : ch.thr + from, call.s_thr, to - from);
}

// Detector, then the first half of the gain computer: dB above the threshold.
// The logarithms do not feed back into the envelope recurrence, so they are
// taken over the whole chunk between the two loops, several at a time.
// Returns whether any sample is over.
template <bool kSettled>
DRAVEL_IN_BOTH_COPIES bool detector_pass(Call& call, Chunk& ch, int n) {
    const Lane one = Lane::of(1.0f);
    const Lane ka = Lane::of(call.cache.ka);
    const Lane kr = Lane::of(call.cache.kr);
    Lane env = Lane::of(call.env);
    for (int i = 0; i < n; ++i) {  // detector
        env = envelope_step(env, Lane::load(ch.level + i), coefficient_at<kSettled>(ch.ka, i, ka),
                            coefficient_at<kSettled>(ch.kr, i, kr), one);
        env.store(ch.env + i);
    }
    call.env = env.value();

    return excess_pass<kSettled>(call, ch, ch.env, 0, n);
}

// Second half of the gain computer, the smoothed gain in dB, and its power of
// ten, taken over the whole chunk after the recurrence (the powers do not feed
// back either; 10^0 is exactly 1, as powf gives it).
template <bool kSettled>
void gain_pass(Call& call, Chunk& ch, int n) {
    float g_db = call.g_db;
    const float c = call.cache.c;  // locals: the stores to ch.g could alias the members
    const float k = call.cache.k;
    for (int i = 0; i < n; ++i) {
        g_db = gain_update(g_db, coefficient_at<kSettled>(ch.c, i, c), ch.over[i], coefficient_at<kSettled>(ch.k, i, k));
        ch.g[i] = g_db * 0.05f;
    }
    call.g_db = g_db;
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
//
// The stretch: each call of the table's logarithms spills the loop's
// registers, and a longer stretch leaves the recurrences less time side by
// side. Measured best on music: on x86-64 32 samples with the direction
// decided ahead, 16 with the select; on ARM 32 (fewer instructions a frame).
template <bool kAhead>
constexpr int kStagger = kAhead || !chunk_ops::direction_ahead_when_loud() ? 32 : 16;

// With finite levels and a finite start (kAhead, as for quiet_settled_pass),
// the detector's direction is decided ahead (DirectionAhead); otherwise both
// candidates are formed at every sample (envelope_step). kPlain: the gain's
// update without its tests (gain_is_plain). The envelopes go to
// past_env, where the one kLookBack updates back is at hand.
template <bool kAhead, bool kPlain>
void staggered_pass(Call& call, Chunk& ch, float peak, int n) {
    const Lane one = Lane::of(1.0f);
    const Lane ka = Lane::of(call.cache.ka);
    const Lane kr = Lane::of(call.cache.kr);
    const float c = call.cache.c;  // locals: the stores to the arrays could alias the members
    const float k = call.cache.k;
    const DirectionScales scales{call.cache.above_scale, call.cache.below_weight};
    const DirectionAhead ahead(call.cache.ka, call.cache.kr, scales, peak);  // kAhead only
    float* past = ch.past_env;                  // past[i]: back for sample i
    float* envs = ch.past_env + kLookBack + 1;  // envs[i]: the envelope after sample i
    for (int j = 0; j <= kLookBack; ++j) past[j] = call.env;  // a chunk's first samples: the start
    Lane env = Lane::of(call.env);
    float g_db = call.g_db;
    const auto detector = [&](int i) {  // detector, one sample
        const Lane level = Lane::load(ch.level + i);
        env = kAhead ? ahead.step(env, level, Lane::load(past + i)) : envelope_step(env, level, ka, kr, one);
        env.store(envs + i);
    };
    constexpr int stretch = kStagger<kAhead>;
    int detector_at = n < stretch ? n : stretch;  // samples the detector has done
    for (int i = 0; i < detector_at; ++i) detector(i);  // the first stretch, detector alone
    excess_pass<true>(call, ch, envs, 0, detector_at);
    int gain_at = 0;  // samples the gain computer has done: a stretch behind while the detector runs
    while (detector_at < n) {
        const int m = n - detector_at < stretch ? n - detector_at : stretch;
        for (int j = 0; j < m; ++j) {
            // read before the detector's store, which the compiler cannot tell
            // apart from it: an in-order processor then has it in time
            const float over = ch.over[gain_at + j];
            detector(detector_at + j);
            g_db = gain_update<kPlain>(g_db, c, over, k);  // gain computer, beside the detector
            ch.g[gain_at + j] = g_db * 0.05f;
        }
        excess_pass<true>(call, ch, envs, detector_at, detector_at + m);
        detector_at += m;
        gain_at += m;
    }
    for (; gain_at < n; ++gain_at) {  // gain computer
        g_db = gain_update<kPlain>(g_db, c, ch.over[gain_at], k);
        ch.g[gain_at] = g_db * 0.05f;
    }
    call.env = env.value();
    call.g_db = g_db;
    dravel_vmath::functions().exp10(ch.g, ch.g, n);
}

// Deciding the direction ahead pays where few updates are uncertain: each
// uncertain one is a mispredicted branch. The attack's bound leaves a band of
// 3 (1 - ka) peak uncertain, a wide one for short attacks: at 1 ms (1 - ka =
// 0.02 at 48 kHz) music ran slower with it than with the select, at any
// release from 1 to 50 ms; from 5 ms (0.004) on faster at every release.
constexpr float kLeastAheadKa = 0.99f;

// The settled loud path's form, by whether the directions can be decided
// ahead and whether the gain's update is a plain one.
void loud_settled_pass(Call& call, Chunk& ch, float peak, bool ahead, int n) {
    const bool plain = gain_is_plain(call.cache.k, call.cache.c);
    if (ahead) {
        if (plain) {
            staggered_pass<true, true>(call, ch, peak, n);
        } else {
            staggered_pass<true, false>(call, ch, peak, n);
        }
    } else if (plain) {
        staggered_pass<false, true>(call, ch, peak, n);
    } else {
        staggered_pass<false, false>(call, ch, peak, n);
    }
}

// output, both inputs read before the outputs are written, since an output may
// be another channel's input
void output_pass(const Chunk& ch, const float* in0, const float* in1, float* out0, float* out1,
                 int n, bool unity) {
    chunk_ops::apply_gain(unity ? nullptr : ch.g, g_unity, in0, in1, out0, out1, n);
}

// The passes a chunk takes, by the one Path chosen for it. Settled: all four
// smoothers at their fixed points, so the coefficients are constants. Resting:
// settled, with a gain of exactly +0 dB and coefficients that keep a zero
// envelope and that gain where they are (coefficients_hold_zero). Quiet: no
// envelope of the chunk can reach the threshold (kSkipMargin, kQuietMargin), so
// the excess is 0 throughout and the logarithms are skipped.
//
//   path           condition                        passes
//   silence        resting, envelope 0, inputs 0    output x 1
//   quiet_resting  resting, quiet                   levels; detector, directions ahead, with output x 1
//                                                   (in the detector's loop, or apart: chunk_ops.h)
//   quiet_settled  settled, not resting, quiet      levels; detector, directions ahead; gain; output x g
//   loud_resting   resting, not quiet               levels; detector; logarithms and excess; where any
//                                                   sample is over: gain, output x g; else output x 1
//   loud_settled   settled, not resting, not quiet  levels; detector and gain side by side; output x g
//   quiet_moving   not settled, quiet               levels; smoothers; detector; gain; output x g
//   loud_moving    not settled, not quiet           levels; smoothers; detector; logarithms and excess;
//                                                   gain; output x g
//
// Silence keeps a resting gain and a zero envelope exactly (+0 stays +0), and a
// quiet chunk keeps a resting gain at +0 dB, so the output is then the input
// times 1.
enum class Path { silence, quiet_resting, quiet_settled, loud_resting, loud_settled, quiet_moving, loud_moving };

// Each envelope update is a weighted mean of the previous envelope and the
// level, so the envelope stays within their maximum M, but for rounding: three
// roundings a step, at most M (1 + 2^-24)^3, and (1 + 2^-24)^768 < 1 + 5e-5 over
// a chunk of 256 samples. kQuietMargin covers that.
constexpr double kQuietMargin = 1.0001;
static_assert(kChunk <= 256, "kQuietMargin holds for chunks of up to 256 samples");

// Whether no envelope of the chunk can exceed the threshold (the lowest one of
// the chunk); false for a NaN level or envelope.
bool is_quiet(Call& call, float peak, float lowest_threshold) {
    const double bound = call.skip_bound(lowest_threshold);
    const double env = call.env;
    const double most = env > peak ? env : peak;  // a compare, where fmax is a call
    // a NaN level or envelope makes it false, whichever one most took
    return peak == peak && call.env == call.env && most * kQuietMargin <= bound;
}

void run_chunk(Call& call, Chunk& ch, const float* in0, const float* in1, float* out0, float* out1,
               int n) {
    const bool resting = call.settled && bits(call.g_db) == 0 && call.coefficients_hold_zero();
    float peak = 0.0f;
    Path path = Path::silence;
    if (!(resting && call.env == 0.0f && all_zero(in0, in1, n))) {
        peak = level_pass(ch, in0, in1, n);
        const float lowest = call.settled ? call.s_thr : smoothers_pass(call, ch, n);
        const bool quiet = is_quiet(call, peak, lowest);
        if (!call.settled) {
            path = quiet ? Path::quiet_moving : Path::loud_moving;
        } else if (resting) {
            path = quiet ? Path::quiet_resting : Path::loud_resting;
        } else {
            path = quiet ? Path::quiet_settled : Path::loud_settled;
        }
    }
    // the loud path decides directions ahead where every level is a finite one
    // and the envelope starts finite (a bad level makes its chunk take the
    // other form)
    const bool loud_ahead = chunk_ops::direction_ahead_when_loud() && path == Path::loud_settled &&
                            peak < kHugeMagnitude && call.env <= FLT_MAX && call.cache.ka >= kLeastAheadKa;
    if (path == Path::quiet_resting || path == Path::quiet_settled || loud_ahead) {
        // Levels are at least 0 and ka, kr in [0, 1], so a start at 0 or above
        // keeps the envelope there: the direction bounds hold.
        assert(call.env >= 0.0f);
        call.update_direction_scales();
    }
    switch (path) {
        case Path::silence:
            call.env = 0.0f;
            output_pass(ch, in0, in1, out0, out1, n, true);
            break;
        case Path::quiet_resting:
            if (chunk_ops::unity_in_detector_loop()) {
                quiet_settled_pass<true>(call, ch, peak, in0, in1, out0, out1, n);
            } else {
                quiet_settled_pass<false>(call, ch, peak, in0, in1, out0, out1, n);
                output_pass(ch, in0, in1, out0, out1, n, true);
            }
            break;
        case Path::quiet_settled:
            quiet_settled_pass<false>(call, ch, peak, in0, in1, out0, out1, n);
            std::fill(ch.over, ch.over + n, 0.0f);
            gain_pass<true>(call, ch, n);
            output_pass(ch, in0, in1, out0, out1, n, false);
            break;
        case Path::loud_resting: {
            const bool any_over = detector_pass<true>(call, ch, n);
            if (any_over) gain_pass<true>(call, ch, n);
            output_pass(ch, in0, in1, out0, out1, n, !any_over);
            break;
        }
        case Path::loud_settled:
            loud_settled_pass(call, ch, peak, loud_ahead, n);
            output_pass(ch, in0, in1, out0, out1, n, false);
            break;
        case Path::quiet_moving:
            quiet_detector_pass(call, ch, n);
            std::fill(ch.over, ch.over + n, 0.0f);
            gain_pass<false>(call, ch, n);
            output_pass(ch, in0, in1, out0, out1, n, false);
            break;
        case Path::loud_moving:
            detector_pass<false>(call, ch, n);
            gain_pass<false>(call, ch, n);
            output_pass(ch, in0, in1, out0, out1, n, false);
            break;
    }
}

// Where the chunk's arrays go. A load waits for an earlier store whose address
// has the same low 12 bits (4 KiB aliasing) until it is known to be another
// address, so a pass that stores into one array while reading ahead in another
// slows down several times when the two lie just so, modulo 4 KiB: the input
// and the levels (level pass), the levels and the output (the quiet passes,
// which write the output in their loop), the gains and the output (output
// pass). The host's buffers lie where they lie; the arrays are placed, per
// chunk, at one of kPage / kPlacementStep = 16 offsets in a buffer 4 KiB larger
// than they need, the first that keeps such pairs apart. The gains lie a whole
// number of pages after the levels (checked below), so a placement that keeps
// the levels apart from an output keeps the gains apart from it too: four pairs
// to check, (in0, level), (in1, level), (level, out0), (level, out1). Each rules
// out the offsets in an open window of kAliasWindow bytes, at most 2 of the 16,
// so at least 8 are left.
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kAliasWindow = 512;  // how far loads may run ahead of stores, with room
constexpr std::uintptr_t kPlacementStep = 256;
constexpr std::size_t kChunkSpace = sizeof(Chunk) + kPage;
static_assert((offsetof(Chunk, g) - offsetof(Chunk, level)) % kPage == 0,
              "the gains alias the output exactly where the levels do");
static_assert(kAliasWindow <= 2 * kPlacementStep && 4 * 2 < kPage / kPlacementStep,
              "four pairs, each ruling out at most 2 offsets, leave one");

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
        if (!loads_wait(in0, level) && !loads_wait(in1, level)         // level pass
            && !loads_wait(level, out0) && !loads_wait(level, out1)) {  // quiet passes; output pass (g)
            placement = static_cast<unsigned>(s);
            break;
        }
    }
    return *new (space + placement) Chunk;
}

// The whole of compute, inlined into each copy below (e: the engine, d: its
// derived values).
[[gnu::always_inline]] inline void compute_blocks(dravel& e, dravel::Derived& d, int count, float** inputs,
                                                  float** outputs) {
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];

    Call call(d);
    // Per block: each smoother's input weight times its control. 0.000001 is
    // 1e-6 itself (weight 0.001 times ms -> s), not 0.001f * 0.001f.
    call.att_in = usable_time(e.att) * 0.000001f;
    call.rel_in = 0.000001f * usable_time(e.rel);
    call.thr_in = e.thresh * 0.001f;
    call.ratio_in = 0.001f * usable_ratio(e.ratio);
    call.period = e.period;
    call.twice_period = e.twice_period;
    call.s_att = e.smooth_att;
    call.s_rel = e.smooth_rel;
    call.env = e.envelope;
    call.s_thr = e.smooth_thresh;
    call.s_rat = e.smooth_ratio;
    call.g_db = e.gain_db;

    alignas(64) unsigned char space[kChunkSpace];
    for (int at = 0; at < count; at += kChunk) {
        const int n = count - at < kChunk ? count - at : kChunk;
        Chunk& ch = place_chunk(space, d.placement, in0 + at, in1 + at, out0 + at, out1 + at);
        if (!call.settled && call.at_fixed_point()) {
            call.settled = true;  // and stays so: the controls are fixed for this call
            call.update_coefficients();
        }
        run_chunk(call, ch, in0 + at, in1 + at, out0 + at, out1 + at, n);
    }

    // One NaN or inf sample would otherwise poison the state for good.
    e.smooth_att = finite_or(call.s_att, 0.0f);
    e.smooth_rel = finite_or(call.s_rel, 0.0f);
    e.envelope = finite_or(call.env, 0.0f);
    e.smooth_thresh = finite_or(call.s_thr, 0.0f);
    e.smooth_ratio = finite_or(call.s_rat, kSmoothRatioRest);
    e.gain_db = finite_or(call.g_db, 0.0f);
}

#if DRAVEL_VEX_COPY
// The same code in VEX encodings, for processors with AVX2: the same scalar and
// 128-bit operations with the same results, but most take a third register
// where SSE overwrites one of two, so the recurrences' loops need fewer copies
// between registers and leave the processor more room to overlap them with
// the rest (bench/RESULTS.md, "The same code in VEX encodings").
// Taken where the array mathematics chosen at load is an AVX2 variant, which
// says the processor and the system have AVX2. No 256-bit vectors: GCC is
// asked not to make any (64-bit Windows does not align the stack for them),
// and nothing of this file has any. No fused multiply-adds: AVX2 does not
// enable them. flatten inlines the calls into the copy, so that it is built
// for the target, but not a function GCC has already cloned for the
// baseline's calls: the passes it would keep out of line (quiet_settled_pass,
// detector_pass, excess_pass) are always_inline (DRAVEL_IN_BOTH_COPIES). What
// stays out of line (bad_levels, and any header function a build leaves out
// of line) is the baseline's own code, so the linker can never give the
// baseline a function built for AVX2.
[[gnu::target("avx2,prefer-vector-width=128"), gnu::flatten]] void compute_vex(dravel& e, dravel::Derived& d,
                                                                               int count, float** inputs,
                                                                               float** outputs) {
    compute_blocks(e, d, count, inputs, outputs);
}
// The baseline as a function of its own, so that compute only chooses: with
// it inlined, compute would set up the baseline's frame (its chunk space, its
// saved registers) before either copy runs, which silence notices.
[[gnu::noinline]] void compute_base(dravel& e, dravel::Derived& d, int count, float** inputs, float** outputs) {
    compute_blocks(e, d, count, inputs, outputs);
}
bool vex_encoded() { return dravel_vmath::functions().isa == dravel_vmath::Isa::avx2; }
#endif

}  // namespace

void dravel::compute(int count, float** inputs, float** outputs) {
    if (count <= 0) {
        return;
    }
#if DRAVEL_VEX_COPY
    if (vex_encoded()) {
        compute_vex(*this, derived_, count, inputs, outputs);
    } else {
        compute_base(*this, derived_, count, inputs, outputs);
    }
#else
    compute_blocks(*this, derived_, count, inputs, outputs);
#endif
}
