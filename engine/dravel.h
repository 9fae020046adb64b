// dravel: stereo feed-forward compressor. One detector follows |left| + |right|,
// one smoothed gain in decibels is applied to both channels.
#pragma once

#include "dsp.h"

class dravel : public dsp {
public:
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
};
