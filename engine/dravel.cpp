#include "dravel.h"

#include <cmath>

#include "math_fns.h"

namespace {

constexpr int kChannels = 2;

// Smoothed ratio after a reset: 1 means "no gain change" while the smoother
// rises, where 0 would make 1/ratio - 1 huge and boost the first samples.
constexpr float kRatioRest = 1.0f;

// Controls as compute uses them: values that would drive the smoothers or the
// gain term to infinity are read as harmless ones; the cells stay untouched.
float usable_time(float ms) { return ms >= 0.0f ? ms : 0.0f; }
float usable_ratio(float r) { return r > 0.0f ? r : 1.0f; }

float finite_or(float v, float rest) { return std::isfinite(v) ? v : rest; }

}  // namespace

int dravel::getNumInputs() { return kChannels; }
int dravel::getNumOutputs() { return kChannels; }

int dravel::getInputRate(int channel) {
    // unsigned compare: negative channel numbers are out of range too
    return static_cast<unsigned>(channel) < static_cast<unsigned>(kChannels) ? 1 : -1;
}
int dravel::getOutputRate(int channel) {
    return static_cast<unsigned>(channel) < static_cast<unsigned>(kChannels) ? 1 : -1;
}

void dravel::buildUserInterface(UI* ui) {
    ui->openVerticalBox("dravel");
    ui->addVerticalSlider("att", &att, 1.0f, 1.0f, 10000.0f, 1.0f);
    ui->addVerticalSlider("ratio", &ratio, 1.0f, 1.0f, 100.0f, 0.1f);
    ui->addVerticalSlider("rel", &rel, 1.0f, 1.0f, 10000.0f, 1.0f);
    ui->addVerticalSlider("thresh", &thresh, 0.0f, -1000.0f, 0.0f, 0.1f);
    ui->closeBox();
}

int dravel::getSampleRate() { return given_rate; }

void dravel::init(int sample_rate) { instanceInit(sample_rate); }

void dravel::instanceInit(int sample_rate) {
    instanceConstants(sample_rate);
    instanceResetUserInterface();
    instanceClear();
}

void dravel::instanceConstants(int sample_rate) {
    given_rate = sample_rate;
    float r = static_cast<float>(sample_rate);
    if (!(r > 1.0f)) {
        r = 1.0f;
    } else if (!(r < 192000.0f)) {
        r = 192000.0f;
    }
    period = 1.0f / r;
    twice_period = 2.0f / r;
}

void dravel::instanceResetUserInterface() {
    att = 1.0f;
    rel = 1.0f;
    thresh = 0.0f;
    ratio = 1.0f;
}

void dravel::instanceClear() {
    smooth_att = 0.0f;
    smooth_rel = 0.0f;
    envelope = 0.0f;
    smooth_thresh = 0.0f;
    smooth_ratio = kRatioRest;
    gain_db = 0.0f;
}

dsp* dravel::clone() { return new dravel(); }

void dravel::compute(int count, float** inputs, float** outputs) {
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    if (count <= 0) {
        return;
    }

    // Per block: each smoother's input weight times its control. 0.000001 is
    // 1e-6 itself (weight 0.001 times ms -> s), not 0.001f * 0.001f.
    const float a = usable_time(att) * 0.000001f;
    const float b = 0.000001f * usable_time(rel);
    const float t = thresh * 0.001f;
    const float q = 0.001f * usable_ratio(ratio);
    const float T = period;
    const float T2 = twice_period;

    float s_att = smooth_att;
    float s_rel = smooth_rel;
    float env = envelope;
    float s_thr = smooth_thresh;
    float s_rat = smooth_ratio;
    float g_db = gain_db;

    for (int i = 0; i < count; ++i) {
        const float x0 = in0[i];
        const float x1 = in1[i];

        // control smoothers and the gain smoother's coefficient
        s_att = (0.999f * s_att) + a;
        const float k = dravel_math::exp(-(T2 / s_att));

        // detector: one-pole follower of |x0| + |x1|, attack unless falling
        const float level = std::fabs(x0) + std::fabs(x1);
        s_rel = (0.999f * s_rel) + b;
        const float d = env > level ? dravel_math::exp(-(T / s_rel))
                                    : dravel_math::exp(-(T / s_att));
        s_thr = (0.999f * s_thr) + t;
        env = (d * env) + (level * (1.0f - d));
        s_rat = (0.999f * s_rat) + q;

        // gain computer: dB above the threshold, 1/ratio of it kept
        float over = (dravel_math::log10(env) * 20.0f) - s_thr;
        if (!(over > 0.0f)) {  // also catches log10(0) = -inf and NaN
            over = 0.0f;
        }
        g_db = (((1.0f / s_rat) - 1.0f) * (1.0f - k)) * over + (k * g_db);

        // output
        const float g = dravel_math::pow(10.0f, g_db * 0.05f);
        out0[i] = x0 * g;
        out1[i] = g * x1;
    }

    // One NaN or inf sample would otherwise poison the state for good.
    smooth_att = finite_or(s_att, 0.0f);
    smooth_rel = finite_or(s_rel, 0.0f);
    envelope = finite_or(env, 0.0f);
    smooth_thresh = finite_or(s_thr, 0.0f);
    smooth_ratio = finite_or(s_rat, kRatioRest);
    gain_db = finite_or(g_db, 0.0f);
}
