// PdUI: the table of every control an engine declares, with its kind, its path
// ("/dravel/att"), the address of its value cell and its declared range.
//
// Out of memory: only the constructor throws (std::bad_alloc, copying the id).
// Every other operation contains the failure: a control whose record or path
// cannot be made is left out of the table (a failed path copy alone leaves a
// record without path), and the controls inside a group whose path cannot be
// built are left out; the groups still nest and close as declared.
#pragma once

#include <string>

#include "dsp.h"

enum ControlKind {
    kButton = 0,
    kCheckbox = 1,
    kVSlider = 2,
    kHSlider = 3,
    kNEntry = 4,
    kVBargraph = 5,
    kHBargraph = 6,
};

struct ControlEntry {
    int kind;      // a ControlKind
    char* path;    // owned; null only when copying it ran out of memory
    float* cell;   // the engine's, not owned
    float initial;
    float minimum;
    float maximum;
    float step;
};

class PdUI : public UI {
public:
    const char* name;   // stands in for an empty label at level 0; not owned, never null
    int entry_count;
    int level;              // groups opened and not yet closed
    int lost_groups;        // of those, the ones opened while their path could not be built
    ControlEntry* entries;  // entry_count records, declaration order; owned
    std::string group_path; // path of the innermost open group, never normalised

    PdUI();
    PdUI(const char* name, const char* id);
    ~PdUI() override;
    PdUI(const PdUI&) = delete;
    PdUI& operator=(const PdUI&) = delete;

    void openTabBox(const char* label) override;
    void openHorizontalBox(const char* label) override;
    void openVerticalBox(const char* label) override;
    void closeBox() override;

    void addButton(const char* label, float* cell) override;
    void addCheckButton(const char* label, float* cell) override;
    void addVerticalSlider(const char* label, float* cell, float initial, float minimum,
                           float maximum, float step) override;
    void addHorizontalSlider(const char* label, float* cell, float initial, float minimum,
                             float maximum, float step) override;
    void addNumEntry(const char* label, float* cell, float initial, float minimum,
                     float maximum, float step) override;
    void addHorizontalBargraph(const char* label, float* cell, float minimum,
                               float maximum) override;
    void addVerticalBargraph(const char* label, float* cell, float minimum,
                             float maximum) override;
    void addSoundfile(const char* label, const char* url, Soundfile** slot) override;

    virtual void run();

private:
    void openGroup(const char* label);
    void addControl(ControlKind kind, const char* label, float* cell, float initial,
                    float minimum, float maximum, float step);
};
