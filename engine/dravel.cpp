#include "dravel.h"

#include "engine_rest.h"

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
    smooth_ratio = kSmoothRatioRest;
    gain_db = 0.0f;
}

dsp* dravel::clone() { return new dravel(); }
