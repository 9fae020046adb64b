// With settled coefficients the detector's direction is decided from the
// envelope E three updates back wherever bounds make it certain
// (engine/recurrences.h, DirectionAhead, which states them); these probes run
// below the threshold, where every target decides so. They sit
// where the bounds are tightest: the envelope moved as far as it can in three
// updates, then a level one ulp on the far side of where it got to, so that the
// true direction is the one a bound without its margins would rule out.
//  - release side: a level, three zeros (the envelope falls by kr^3, less the
//    roundings), then a level one ulp above the envelope reached: an attack;
//  - attack side: an empty envelope (instant release), three samples at the
//    chunk's peak (it rises by nearly 3 (1 - ka) peak), then a level one ulp
//    below the envelope reached: a release.
// Each in normal numbers, near FLT_MIN and among denormals, in both
// floating-point modes, with E taken inside a chunk and at a chunk's start.
// The envelope is compared after every probe.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "default_fp_mode.h"
#include "dravel.h"
#include "flushing.h"
#include "fp_mode.h"
#include "reference.h"

namespace {

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// How the envelope moves in the three updates after E, and which side of it
// the probe then takes.
enum class Move {
    zeros,          // three zero levels: it falls by kr^3, less the roundings; probe above it
    held,           // three levels equal to the envelope (attacks that may round down); probe above it
    peaks,          // from E = 0 (instant release), three levels at the peak; probe below it
    nudged,         // three levels one ulp above the envelope (attacks that may round up); probe below it
};
// Where E lies: inside the probe's chunk (blocks of 5: the move and the probe
// after a first sample), or at its start (a block of 1, then the move and the
// probe in a block of 4: E is the envelope the chunk starts from).
enum class Layout { within, chunk_start };
void PrintTo(Layout l, std::ostream* os) { *os << (l == Layout::within ? "within" : "chunk_start"); }

struct ProbeCase {
    const char* name;
    float att, rel;     // ms; the threshold is far above every level
    Move move;
    float from, to;     // the levels setting E (or the peaks), geometrically spaced
    bool fast;          // the plug-in's floating-point mode (denormals flushed), or the default
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name << (c.fast ? " flush-to-zero" : " default"); }

constexpr int kRate = 48000;
constexpr float kThresh = 100;  // dB: every level here is far below it
constexpr int kProbes = 1500;

struct ProbeRun {
    dravel engine;
    Reference ref{kRate};
    const ProbeCase& p;
    long first_bad = -1;
    long at = 0;
    std::vector<float> want_out0, want_out1;  // the formulas' outputs, sample by sample

    explicit ProbeRun(const ProbeCase& c) : p(c) {
        engine.init(kRate);
        engine.att = p.att;
        engine.rel = p.rel;
        engine.ratio = 4;
        engine.thresh = kThresh;
    }

    // The next sample's level, as the formulas will see it.
    float step_ref(float x) {
        float y0, y1;
        ref.step(p.att, p.rel, 4, kThresh, x, 0.0f, y0, y1);
        want_out0.push_back(y0);
        want_out1.push_back(y1);
        return ref.env;
    }

    // One block: the engine against the formulas, and its envelope after it
    // against the formulas' (want).
    void block(const std::vector<float>& x, float want) {
        if (first_bad >= 0) return;
        std::vector<float> zero(x.size(), 0.0f), out0(x.size()), out1(x.size());
        float* ins[2] = {const_cast<float*>(x.data()), zero.data()};
        float* outs[2] = {out0.data(), out1.data()};
        engine.compute(static_cast<int>(x.size()), ins, outs);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const std::size_t j = static_cast<std::size_t>(at) + i;
            if (bits(out0[i]) != bits(want_out0[j]) || bits(out1[i]) != bits(want_out1[j])) {
                first_bad = static_cast<long>(j);
                return;
            }
        }
        if (first_bad < 0 && bits(engine.envelope) != bits(want)) first_bad = at + static_cast<long>(x.size()) - 1;
        at += static_cast<long>(x.size());
    }
};

// The next level from v towards `to` as the engine reads it: with denormals
// flushed, the next one that does not read as 0.
float next_level(float v, float to, bool fast) {
    const float next = std::nextafter(v, to);
    if (!fast || next == 0.0f || next >= FLT_MIN) return next;
    return to > v ? FLT_MIN : 0.0f;
}

class DirectionBounds : public ::testing::TestWithParam<std::tuple<ProbeCase, Layout>> {};

TEST_P(DirectionBounds, ProbesAtTheBoundsMatchTheFormulas) {
    const ProbeCase& p = std::get<0>(GetParam());
    const Layout layout = std::get<1>(GetParam());
    struct BackToDefault {  // the mode tests start in, after a return from an assertion too
        ~BackToDefault() { set_default_fp_mode(); }
    } back_to_default;
    set_default_fp_mode();
    if (p.fast) set_fast_math();
    ASSERT_EQ(denormal_operands_read_as_zero(), p.fast) << "not in the mode the case is for";
    ProbeRun run(p);
    // a second for the control smoothers to settle: the decision ahead is taken only then
    std::vector<float> settle(kRate, p.from);
    float env = 0.0f;
    for (float x : settle) env = run.step_ref(x);
    run.block(settle, env);
    const double ratio = std::pow(static_cast<double>(p.to) / p.from, 1.0 / (kProbes - 1));
    for (int k = 0; k < kProbes && run.first_bad < 0; ++k) {
        const float v = static_cast<float>(p.from * std::pow(ratio, k));
        std::vector<float> x = {p.move == Move::peaks ? 0.0f : v};
        const float e = run.step_ref(x[0]);  // E
        env = e;
        for (int i = 1; i < 4; ++i) {
            switch (p.move) {
                case Move::zeros: x.push_back(0.0f); break;
                case Move::held: x.push_back(env); break;
                case Move::peaks: x.push_back(v); break;
                case Move::nudged: x.push_back(next_level(env, INFINITY, p.fast)); break;
            }
            env = run.step_ref(x[i]);
        }
        // the probe: above the envelope reached (an attack), or below it (a release)
        const bool above = p.move == Move::zeros || p.move == Move::held;
        x.push_back(next_level(env, above ? INFINITY : 0.0f, p.fast));
        env = run.step_ref(x[4]);
        if (layout == Layout::within) {
            run.block(x, env);
        } else {
            run.block({x[0]}, e);
            run.block({x[1], x[2], x[3], x[4]}, env);
        }
    }
    EXPECT_EQ(run.first_bad, -1) << "settling for the first " << kRate << " samples, then probes of 5";
}

const ProbeCase kProbeCases[] = {
    {"zeros_att1_rel0p02_normal", 1.0f, 0.02f, Move::zeros, 1e-3f, 0.5f, false},
    {"zeros_att1_rel0p02_normal", 1.0f, 0.02f, Move::zeros, 1e-3f, 0.5f, true},
    {"zeros_att1_rel0p02_near_flt_min", 1.0f, 0.02f, Move::zeros, 1.2e-38f, 1e-36f, false},
    {"zeros_att1_rel0p02_near_flt_min", 1.0f, 0.02f, Move::zeros, 1.2e-38f, 1e-36f, true},
    {"zeros_att1_rel0p02_denormal", 1.0f, 0.02f, Move::zeros, 1e-45f, 1e-38f, false},
    {"zeros_att1_rel0p05_normal", 1.0f, 0.05f, Move::zeros, 1e-3f, 0.5f, false},
    {"zeros_att1_rel0p05_normal", 1.0f, 0.05f, Move::zeros, 1e-3f, 0.5f, true},
    {"zeros_att1_rel0p05_near_flt_min", 1.0f, 0.05f, Move::zeros, 1.2e-38f, 1e-36f, false},
    {"zeros_att1_rel0p05_near_flt_min", 1.0f, 0.05f, Move::zeros, 1.2e-38f, 1e-36f, true},
    {"zeros_att1_rel0p05_denormal", 1.0f, 0.05f, Move::zeros, 1e-45f, 1e-38f, false},
    {"zeros_att1_rel1_normal", 1.0f, 1.0f, Move::zeros, 1e-3f, 0.5f, false},
    {"zeros_att1_rel1_normal", 1.0f, 1.0f, Move::zeros, 1e-3f, 0.5f, true},
    {"zeros_att1_rel1_near_flt_min", 1.0f, 1.0f, Move::zeros, 1.2e-38f, 1e-36f, false},
    {"zeros_att1_rel1_near_flt_min", 1.0f, 1.0f, Move::zeros, 1.2e-38f, 1e-36f, true},
    {"zeros_att1_rel1_denormal", 1.0f, 1.0f, Move::zeros, 1e-45f, 1e-38f, false},
    {"zeros_att1_rel20_normal", 1.0f, 20.0f, Move::zeros, 1e-3f, 0.5f, false},
    {"zeros_att1_rel20_normal", 1.0f, 20.0f, Move::zeros, 1e-3f, 0.5f, true},
    {"zeros_att1_rel20_near_flt_min", 1.0f, 20.0f, Move::zeros, 1.2e-38f, 1e-36f, false},
    {"zeros_att1_rel20_near_flt_min", 1.0f, 20.0f, Move::zeros, 1.2e-38f, 1e-36f, true},
    {"zeros_att1_rel20_denormal", 1.0f, 20.0f, Move::zeros, 1e-45f, 1e-38f, false},
    {"zeros_att1_rel1000_normal", 1.0f, 1000.0f, Move::zeros, 1e-3f, 0.5f, false},
    {"zeros_att1_rel1000_normal", 1.0f, 1000.0f, Move::zeros, 1e-3f, 0.5f, true},
    {"zeros_att1_rel1000_near_flt_min", 1.0f, 1000.0f, Move::zeros, 1.2e-38f, 1e-36f, false},
    {"zeros_att1_rel1000_near_flt_min", 1.0f, 1000.0f, Move::zeros, 1.2e-38f, 1e-36f, true},
    {"zeros_att1_rel1000_denormal", 1.0f, 1000.0f, Move::zeros, 1e-45f, 1e-38f, false},
    {"held_att0p02_rel0p05_normal", 0.02f, 0.05f, Move::held, 1e-3f, 0.5f, false},
    {"held_att0p02_rel0p05_normal", 0.02f, 0.05f, Move::held, 1e-3f, 0.5f, true},
    {"held_att0p02_rel0p05_near_flt_min", 0.02f, 0.05f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att0p02_rel0p05_near_flt_min", 0.02f, 0.05f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att0p02_rel0p05_denormal", 0.02f, 0.05f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att0p02_rel20_normal", 0.02f, 20.0f, Move::held, 1e-3f, 0.5f, false},
    {"held_att0p02_rel20_normal", 0.02f, 20.0f, Move::held, 1e-3f, 0.5f, true},
    {"held_att0p02_rel20_near_flt_min", 0.02f, 20.0f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att0p02_rel20_near_flt_min", 0.02f, 20.0f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att0p02_rel20_denormal", 0.02f, 20.0f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att0p02_rel1000_normal", 0.02f, 1000.0f, Move::held, 1e-3f, 0.5f, false},
    {"held_att0p02_rel1000_normal", 0.02f, 1000.0f, Move::held, 1e-3f, 0.5f, true},
    {"held_att0p02_rel1000_near_flt_min", 0.02f, 1000.0f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att0p02_rel1000_near_flt_min", 0.02f, 1000.0f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att0p02_rel1000_denormal", 0.02f, 1000.0f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att0p05_rel0p05_normal", 0.05f, 0.05f, Move::held, 1e-3f, 0.5f, false},
    {"held_att0p05_rel0p05_normal", 0.05f, 0.05f, Move::held, 1e-3f, 0.5f, true},
    {"held_att0p05_rel0p05_near_flt_min", 0.05f, 0.05f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att0p05_rel0p05_near_flt_min", 0.05f, 0.05f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att0p05_rel0p05_denormal", 0.05f, 0.05f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att0p05_rel20_normal", 0.05f, 20.0f, Move::held, 1e-3f, 0.5f, false},
    {"held_att0p05_rel20_normal", 0.05f, 20.0f, Move::held, 1e-3f, 0.5f, true},
    {"held_att0p05_rel20_near_flt_min", 0.05f, 20.0f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att0p05_rel20_near_flt_min", 0.05f, 20.0f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att0p05_rel20_denormal", 0.05f, 20.0f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att0p05_rel1000_normal", 0.05f, 1000.0f, Move::held, 1e-3f, 0.5f, false},
    {"held_att0p05_rel1000_normal", 0.05f, 1000.0f, Move::held, 1e-3f, 0.5f, true},
    {"held_att0p05_rel1000_near_flt_min", 0.05f, 1000.0f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att0p05_rel1000_near_flt_min", 0.05f, 1000.0f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att0p05_rel1000_denormal", 0.05f, 1000.0f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att1_rel0p05_normal", 1.0f, 0.05f, Move::held, 1e-3f, 0.5f, false},
    {"held_att1_rel0p05_normal", 1.0f, 0.05f, Move::held, 1e-3f, 0.5f, true},
    {"held_att1_rel0p05_near_flt_min", 1.0f, 0.05f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att1_rel0p05_near_flt_min", 1.0f, 0.05f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att1_rel0p05_denormal", 1.0f, 0.05f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att1_rel20_normal", 1.0f, 20.0f, Move::held, 1e-3f, 0.5f, false},
    {"held_att1_rel20_normal", 1.0f, 20.0f, Move::held, 1e-3f, 0.5f, true},
    {"held_att1_rel20_near_flt_min", 1.0f, 20.0f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att1_rel20_near_flt_min", 1.0f, 20.0f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att1_rel20_denormal", 1.0f, 20.0f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att1_rel1000_normal", 1.0f, 1000.0f, Move::held, 1e-3f, 0.5f, false},
    {"held_att1_rel1000_normal", 1.0f, 1000.0f, Move::held, 1e-3f, 0.5f, true},
    {"held_att1_rel1000_near_flt_min", 1.0f, 1000.0f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att1_rel1000_near_flt_min", 1.0f, 1000.0f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att1_rel1000_denormal", 1.0f, 1000.0f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att1000_rel0p05_normal", 1000.0f, 0.05f, Move::held, 1e-3f, 0.5f, false},
    {"held_att1000_rel0p05_normal", 1000.0f, 0.05f, Move::held, 1e-3f, 0.5f, true},
    {"held_att1000_rel0p05_near_flt_min", 1000.0f, 0.05f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att1000_rel0p05_near_flt_min", 1000.0f, 0.05f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att1000_rel0p05_denormal", 1000.0f, 0.05f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att1000_rel20_normal", 1000.0f, 20.0f, Move::held, 1e-3f, 0.5f, false},
    {"held_att1000_rel20_normal", 1000.0f, 20.0f, Move::held, 1e-3f, 0.5f, true},
    {"held_att1000_rel20_near_flt_min", 1000.0f, 20.0f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att1000_rel20_near_flt_min", 1000.0f, 20.0f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att1000_rel20_denormal", 1000.0f, 20.0f, Move::held, 1e-45f, 1e-38f, false},
    {"held_att1000_rel1000_normal", 1000.0f, 1000.0f, Move::held, 1e-3f, 0.5f, false},
    {"held_att1000_rel1000_normal", 1000.0f, 1000.0f, Move::held, 1e-3f, 0.5f, true},
    {"held_att1000_rel1000_near_flt_min", 1000.0f, 1000.0f, Move::held, 1.2e-38f, 1e-36f, false},
    {"held_att1000_rel1000_near_flt_min", 1000.0f, 1000.0f, Move::held, 1.2e-38f, 1e-36f, true},
    {"held_att1000_rel1000_denormal", 1000.0f, 1000.0f, Move::held, 1e-45f, 1e-38f, false},
    {"peaks_att0p02_rel0_normal", 0.02f, 0.0f, Move::peaks, 1e-3f, 0.5f, false},
    {"peaks_att0p02_rel0_normal", 0.02f, 0.0f, Move::peaks, 1e-3f, 0.5f, true},
    {"peaks_att0p02_rel0_near_flt_min", 0.02f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, false},
    {"peaks_att0p02_rel0_near_flt_min", 0.02f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, true},
    {"peaks_att0p02_rel0_denormal", 0.02f, 0.0f, Move::peaks, 1e-45f, 1e-38f, false},
    {"peaks_att0p05_rel0_normal", 0.05f, 0.0f, Move::peaks, 1e-3f, 0.5f, false},
    {"peaks_att0p05_rel0_normal", 0.05f, 0.0f, Move::peaks, 1e-3f, 0.5f, true},
    {"peaks_att0p05_rel0_near_flt_min", 0.05f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, false},
    {"peaks_att0p05_rel0_near_flt_min", 0.05f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, true},
    {"peaks_att0p05_rel0_denormal", 0.05f, 0.0f, Move::peaks, 1e-45f, 1e-38f, false},
    {"peaks_att1_rel0_normal", 1.0f, 0.0f, Move::peaks, 1e-3f, 0.5f, false},
    {"peaks_att1_rel0_normal", 1.0f, 0.0f, Move::peaks, 1e-3f, 0.5f, true},
    {"peaks_att1_rel0_near_flt_min", 1.0f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, false},
    {"peaks_att1_rel0_near_flt_min", 1.0f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, true},
    {"peaks_att1_rel0_denormal", 1.0f, 0.0f, Move::peaks, 1e-45f, 1e-38f, false},
    {"peaks_att1000_rel0_normal", 1000.0f, 0.0f, Move::peaks, 1e-3f, 0.5f, false},
    {"peaks_att1000_rel0_normal", 1000.0f, 0.0f, Move::peaks, 1e-3f, 0.5f, true},
    {"peaks_att1000_rel0_near_flt_min", 1000.0f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, false},
    {"peaks_att1000_rel0_near_flt_min", 1000.0f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, true},
    {"peaks_att1000_rel0_denormal", 1000.0f, 0.0f, Move::peaks, 1e-45f, 1e-38f, false},
    {"peaks_att1e06_rel0_normal", 1e6f, 0.0f, Move::peaks, 1e-3f, 0.5f, false},
    {"peaks_att1e06_rel0_normal", 1e6f, 0.0f, Move::peaks, 1e-3f, 0.5f, true},
    {"peaks_att1e06_rel0_near_flt_min", 1e6f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, false},
    {"peaks_att1e06_rel0_near_flt_min", 1e6f, 0.0f, Move::peaks, 1.2e-38f, 1e-36f, true},
    {"peaks_att1e06_rel0_denormal", 1e6f, 0.0f, Move::peaks, 1e-45f, 1e-38f, false},
    {"nudged_att0p02_rel0p05_normal", 0.02f, 0.05f, Move::nudged, 1e-3f, 0.5f, false},
    {"nudged_att0p02_rel0p05_normal", 0.02f, 0.05f, Move::nudged, 1e-3f, 0.5f, true},
    {"nudged_att0p02_rel0p05_near_flt_min", 0.02f, 0.05f, Move::nudged, 1.2e-38f, 1e-36f, false},
    {"nudged_att0p02_rel0p05_near_flt_min", 0.02f, 0.05f, Move::nudged, 1.2e-38f, 1e-36f, true},
    {"nudged_att0p02_rel0p05_denormal", 0.02f, 0.05f, Move::nudged, 1e-45f, 1e-38f, false},
    {"nudged_att0p02_rel20_normal", 0.02f, 20.0f, Move::nudged, 1e-3f, 0.5f, false},
    {"nudged_att0p02_rel20_normal", 0.02f, 20.0f, Move::nudged, 1e-3f, 0.5f, true},
    {"nudged_att0p02_rel20_near_flt_min", 0.02f, 20.0f, Move::nudged, 1.2e-38f, 1e-36f, false},
    {"nudged_att0p02_rel20_near_flt_min", 0.02f, 20.0f, Move::nudged, 1.2e-38f, 1e-36f, true},
    {"nudged_att0p02_rel20_denormal", 0.02f, 20.0f, Move::nudged, 1e-45f, 1e-38f, false},
    {"nudged_att0p05_rel0p05_normal", 0.05f, 0.05f, Move::nudged, 1e-3f, 0.5f, false},
    {"nudged_att0p05_rel0p05_normal", 0.05f, 0.05f, Move::nudged, 1e-3f, 0.5f, true},
    {"nudged_att0p05_rel0p05_near_flt_min", 0.05f, 0.05f, Move::nudged, 1.2e-38f, 1e-36f, false},
    {"nudged_att0p05_rel0p05_near_flt_min", 0.05f, 0.05f, Move::nudged, 1.2e-38f, 1e-36f, true},
    {"nudged_att0p05_rel0p05_denormal", 0.05f, 0.05f, Move::nudged, 1e-45f, 1e-38f, false},
    {"nudged_att0p05_rel20_normal", 0.05f, 20.0f, Move::nudged, 1e-3f, 0.5f, false},
    {"nudged_att0p05_rel20_normal", 0.05f, 20.0f, Move::nudged, 1e-3f, 0.5f, true},
    {"nudged_att0p05_rel20_near_flt_min", 0.05f, 20.0f, Move::nudged, 1.2e-38f, 1e-36f, false},
    {"nudged_att0p05_rel20_near_flt_min", 0.05f, 20.0f, Move::nudged, 1.2e-38f, 1e-36f, true},
    {"nudged_att0p05_rel20_denormal", 0.05f, 20.0f, Move::nudged, 1e-45f, 1e-38f, false},
    {"nudged_att1000_rel0p05_normal", 1000.0f, 0.05f, Move::nudged, 1e-3f, 0.5f, false},
    {"nudged_att1000_rel0p05_normal", 1000.0f, 0.05f, Move::nudged, 1e-3f, 0.5f, true},
    {"nudged_att1000_rel0p05_near_flt_min", 1000.0f, 0.05f, Move::nudged, 1.2e-38f, 1e-36f, false},
    {"nudged_att1000_rel0p05_near_flt_min", 1000.0f, 0.05f, Move::nudged, 1.2e-38f, 1e-36f, true},
    {"nudged_att1000_rel0p05_denormal", 1000.0f, 0.05f, Move::nudged, 1e-45f, 1e-38f, false},
    {"nudged_att1000_rel20_normal", 1000.0f, 20.0f, Move::nudged, 1e-3f, 0.5f, false},
    {"nudged_att1000_rel20_normal", 1000.0f, 20.0f, Move::nudged, 1e-3f, 0.5f, true},
    {"nudged_att1000_rel20_near_flt_min", 1000.0f, 20.0f, Move::nudged, 1.2e-38f, 1e-36f, false},
    {"nudged_att1000_rel20_near_flt_min", 1000.0f, 20.0f, Move::nudged, 1.2e-38f, 1e-36f, true},
    {"nudged_att1000_rel20_denormal", 1000.0f, 20.0f, Move::nudged, 1e-45f, 1e-38f, false},
    {"nudged_att1e06_rel0p05_normal", 1e6f, 0.05f, Move::nudged, 1e-3f, 0.5f, false},
    {"nudged_att1e06_rel0p05_normal", 1e6f, 0.05f, Move::nudged, 1e-3f, 0.5f, true},
    {"nudged_att1e06_rel0p05_near_flt_min", 1e6f, 0.05f, Move::nudged, 1.2e-38f, 1e-36f, false},
    {"nudged_att1e06_rel0p05_near_flt_min", 1e6f, 0.05f, Move::nudged, 1.2e-38f, 1e-36f, true},
    {"nudged_att1e06_rel0p05_denormal", 1e6f, 0.05f, Move::nudged, 1e-45f, 1e-38f, false},
    {"nudged_att1e06_rel20_normal", 1e6f, 20.0f, Move::nudged, 1e-3f, 0.5f, false},
    {"nudged_att1e06_rel20_normal", 1e6f, 20.0f, Move::nudged, 1e-3f, 0.5f, true},
    {"nudged_att1e06_rel20_near_flt_min", 1e6f, 20.0f, Move::nudged, 1.2e-38f, 1e-36f, false},
    {"nudged_att1e06_rel20_near_flt_min", 1e6f, 20.0f, Move::nudged, 1.2e-38f, 1e-36f, true},
    {"nudged_att1e06_rel20_denormal", 1e6f, 20.0f, Move::nudged, 1e-45f, 1e-38f, false},
};

INSTANTIATE_TEST_SUITE_P(
    Probes, DirectionBounds, ::testing::Combine(::testing::ValuesIn(kProbeCases),
                                                ::testing::Values(Layout::within, Layout::chunk_start)),
    [](const ::testing::TestParamInfo<std::tuple<ProbeCase, Layout>>& info) {
        const ProbeCase& p = std::get<0>(info.param);
        return std::string(p.name) + (p.fast ? "_flush_to_zero" : "_default") +
               (std::get<1>(info.param) == Layout::within ? "_within_a_chunk" : "_at_a_chunk_start");
    });

}  // namespace
