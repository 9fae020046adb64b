// Below the threshold, with settled coefficients, the detector's direction is
// decided from the envelope E three updates back wherever bounds make it
// certain (engine/dravel_compute.cpp, quiet_settled_pass). These probes sit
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
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dravel.h"
#include "fp_mode.h"
#include "reference.h"

namespace {

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

enum class Side { release, attack };
// Where E lies: inside the probe's chunk (blocks of 5: the move and the probe
// after a first sample), or at its start (a block of 1, then the move and the
// probe in a block of 4: E is the envelope the chunk starts from).
enum class Layout { within, chunk_start };

struct ProbeCase {
    const char* name;
    float att, rel;     // ms; the threshold is far above every level
    Side side;
    float from, to;     // the levels (release) or peaks (attack), geometrically spaced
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

class DirectionBounds : public ::testing::TestWithParam<std::tuple<ProbeCase, Layout>> {};

TEST_P(DirectionBounds, ProbesAtTheBoundsMatchTheFormulas) {
    const ProbeCase& p = std::get<0>(GetParam());
    const Layout layout = std::get<1>(GetParam());
    std::fenv_t saved;
    std::fegetenv(&saved);
    std::fesetenv(FE_DFL_ENV);
    if (p.fast) set_fast_math();
    ProbeRun run(p);
    // a second for the control smoothers to settle: the decision ahead is taken only then
    std::vector<float> settle(kRate, p.from);
    float env = 0.0f;
    for (float x : settle) env = run.step_ref(x);
    run.block(settle, env);
    const double ratio = std::pow(static_cast<double>(p.to) / p.from, 1.0 / (kProbes - 1));
    for (int k = 0; k < kProbes && run.first_bad < 0; ++k) {
        const float v = static_cast<float>(p.from * std::pow(ratio, k));
        std::vector<float> x = p.side == Side::release ? std::vector<float>{v, 0.0f, 0.0f, 0.0f}
                                                       : std::vector<float>{0.0f, v, v, v};
        const float e = run.step_ref(x[0]);  // E
        for (int i = 1; i < 4; ++i) env = run.step_ref(x[i]);
        // the probe: above the envelope reached (an attack), or below it (a release)
        x.push_back(std::nextafter(env, p.side == Side::release ? INFINITY : 0.0f));
        env = run.step_ref(x[4]);
        if (layout == Layout::within) {
            run.block(x, env);
        } else {
            run.block({x[0]}, e);
            run.block({x[1], x[2], x[3], x[4]}, env);
        }
    }
    std::fesetenv(&saved);
    EXPECT_EQ(run.first_bad, -1) << "settling for the first " << kRate << " samples, then probes of 5";
}

const ProbeCase kProbeCases[] = {
    // normal levels: the slack for the roundings decides
    {"release_normal", 1, 20, Side::release, 1e-3f, 0.5f, false},
    {"release_normal", 1, 20, Side::release, 1e-3f, 0.5f, true},
    {"release_fast_normal", 1, 0.05f, Side::release, 1e-3f, 0.5f, false},
    {"release_fast_normal", 1, 0.05f, Side::release, 1e-3f, 0.5f, true},
    {"attack_slowest_normal", 1e6f, 0, Side::attack, 1e-3f, 0.5f, false},
    {"attack_slowest_normal", 1e6f, 0, Side::attack, 1e-3f, 0.5f, true},
    {"attack_slow_normal", 1000, 0, Side::attack, 1e-3f, 0.5f, false},
    {"attack_slow_normal", 1000, 0, Side::attack, 1e-3f, 0.5f, true},
    // near FLT_MIN, where flush-to-zero loses whole values
    {"release_near_flt_min", 1, 0.05f, Side::release, 1.2e-38f, 1e-36f, false},
    {"release_near_flt_min", 1, 0.05f, Side::release, 1.2e-38f, 1e-36f, true},
    {"attack_near_flt_min", 0.05f, 0, Side::attack, 1.2e-38f, 1e-36f, true},
    {"attack_slowest_near_flt_min", 1e6f, 0, Side::attack, 1.2e-38f, 1e-36f, true},
    // denormals, where each rounding is an absolute 2^-150
    {"release_denormal", 1, 0.05f, Side::release, 1e-44f, 1e-38f, false},
    {"release_slow_denormal", 1, 20, Side::release, 1e-44f, 1e-38f, false},
    {"attack_denormal", 0.05f, 0, Side::attack, 1e-44f, 1e-38f, false},
    {"attack_slowest_denormal", 1e6f, 0, Side::attack, 1e-44f, 1e-38f, false},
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
