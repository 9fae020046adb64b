// The three interfaces between a signal engine, the receiver of its control
// declarations and the receiver of its metadata. The order of the virtual
// operations is part of the contract: keep it.
#pragma once

struct Soundfile;  // named by addSoundfile only; nothing here looks inside

template <typename REAL>
class UIReal {
public:
    virtual ~UIReal() {}

    // groups of controls, nested in pairs
    virtual void openTabBox(const char* label) = 0;
    virtual void openHorizontalBox(const char* label) = 0;
    virtual void openVerticalBox(const char* label) = 0;
    virtual void closeBox() = 0;

    // active controls
    virtual void addButton(const char* label, REAL* cell) = 0;
    virtual void addCheckButton(const char* label, REAL* cell) = 0;
    virtual void addVerticalSlider(const char* label, REAL* cell, REAL initial, REAL minimum,
                                   REAL maximum, REAL step) = 0;
    virtual void addHorizontalSlider(const char* label, REAL* cell, REAL initial, REAL minimum,
                                     REAL maximum, REAL step) = 0;
    virtual void addNumEntry(const char* label, REAL* cell, REAL initial, REAL minimum,
                             REAL maximum, REAL step) = 0;

    // passive controls
    virtual void addHorizontalBargraph(const char* label, REAL* cell, REAL minimum,
                                       REAL maximum) = 0;
    virtual void addVerticalBargraph(const char* label, REAL* cell, REAL minimum,
                                     REAL maximum) = 0;

    virtual void addSoundfile(const char* label, const char* url, Soundfile** slot) = 0;

    // descriptions attached to a control; ignored unless a receiver wants them
    virtual void declare(REAL* cell, const char* key, const char* value) {
        (void)cell;
        (void)key;
        (void)value;
    }
};

class UI : public UIReal<float> {
public:
    ~UI() override {}
};

class Meta {
public:
    virtual ~Meta() {}
    virtual void declare(const char* key, const char* value) = 0;
};

class dsp {
public:
    virtual ~dsp() {}

    virtual int getNumInputs() = 0;
    virtual int getNumOutputs() = 0;
    virtual void buildUserInterface(UI* ui) = 0;
    virtual int getSampleRate() = 0;
    virtual void init(int sample_rate) = 0;
    virtual void instanceInit(int sample_rate) = 0;
    virtual void instanceConstants(int sample_rate) = 0;
    virtual void instanceResetUserInterface() = 0;
    virtual void instanceClear() = 0;
    virtual dsp* clone() = 0;
    virtual void metadata(Meta* m) = 0;
    virtual void compute(int count, float** inputs, float** outputs) = 0;
    // The time stamp is for engines that schedule control changes; ours do not.
    virtual void compute(double date_usec, int count, float** inputs, float** outputs) {
        (void)date_usec;
        compute(count, inputs, outputs);
    }
    virtual int getInputRate(int channel) = 0;
    virtual int getOutputRate(int channel) = 0;
};
