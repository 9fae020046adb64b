// dravel: stereo feed-forward compressor. One detector follows |left| + |right|,
// one smoothed gain in decibels is applied to both channels.
#pragma once

#include <cstdint>

#include "dsp.h"

class dravel : public dsp {
public:
    // Inputs and outputs alike, fixed when the plug-in is built; the host's setup
    // announces them before any engine exists.
    static constexpr int kChannels = 2;

    // Fields in this order; the four controls are cells whose addresses the
    // registry keeps for the engine's whole life.
    int given_rate = 0;
    float twice_period = 0;  // 2 / clamped rate, seconds
    float att = 0;           // control: attack, ms
    float smooth_att = 0;    // attack, seconds, smoothed
    float period = 0;        // 1 / clamped rate, seconds
    float rel = 0;           // control: release, ms
    float smooth_rel = 0;    // release, seconds, smoothed
    float envelope = 0;      // detector output, linear, on the |l| + |r| scale
    float thresh = 0;        // control: threshold, dB
    float smooth_thresh = 0;
    float ratio = 0;  // control
    float smooth_ratio = 0;
    float gain_db = 0;  // gain applied to both channels, dB, smoothed

    int getNumInputs() override;
    int getNumOutputs() override;
    void buildUserInterface(UI* ui) override;
    int getSampleRate() override;
    void init(int sample_rate) override;
    void instanceInit(int sample_rate) override;
    void instanceConstants(int sample_rate) override;
    void instanceResetUserInterface() override;
    void instanceClear() override;
    dsp* clone() override;
    void metadata(Meta* m) override;
    using dsp::compute;
    void compute(int count, float** inputs, float** outputs) override;
    int getInputRate(int channel) override;
    int getOutputRate(int channel) override;

    // Values derived from the state, kept from one call to the next only so as
    // not to recompute them: each is used only while what it was derived from is
    // the same, bit for bit, so it never changes a result. Not state: a new
    // engine starts with none.
    struct Derived {
        float k, ka;       // gain smoother and detector attack, from smooth_att and the periods
        float kr;          // detector release, from smooth_rel and the period
        float c;           // (1 / smooth_ratio - 1) * (1 - k)
        double bound;      // envelope below which the logarithm is skipped
        float above_scale, below_weight;  // the detector's direction bounds, from ka and kr
        std::uint32_t k_of[3], kr_of[2], c_of[2], bound_of, directions_of[2];
        bool have_k, have_kr, have_c, have_bound, have_directions;
        unsigned placement;  // where the last chunk's arrays went, which place_chunk tries first
    };

private:
    Derived derived_{};
};
