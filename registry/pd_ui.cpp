#include "pd_ui.h"

#include <cctype>
#include <cstring>

#include "sys_alloc.h"

namespace {

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// One path component from a label: alphanumerics kept, each inner run of other
// bytes (UTF-8 included) becomes one "-", leading and trailing runs vanish.
std::string mangle(const char* name, int level, const char* label) {
    std::string result;
    if (label == nullptr) {
        return result;
    }
    const char* text = label;
    if (label[0] == '\0' || std::strcmp(label, "0x00") == 0) {
        if (level != 0) {
            return result;
        }
        text = name;  // an unnamed top group takes the registry's name
    }
    bool in_run = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (is_alnum(*p)) {
            if (in_run && !result.empty()) {
                result += '-';
            }
            in_run = false;
            result += *p;
        } else {
            in_run = true;
        }
    }
    return result;
}

std::string normpath(std::string text) {
    text.insert(0, 1, '/');
    for (std::size_t at = text.find("//"); at != std::string::npos; at = text.find("//")) {
        text.erase(at, 1);
    }
    if (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string pathcat(std::string head, std::string tail) {
    if (head.empty()) {
        return normpath(tail);
    }
    if (tail.empty()) {
        return normpath(head);
    }
    return normpath(head + "/" + tail);
}

}  // namespace

PdUI::PdUI() : PdUI(nullptr, nullptr) {}

PdUI::PdUI(const char* name_text, const char* id)
    : name(name_text != nullptr ? name_text : ""),
      entry_count(0),
      level(0),
      lost_groups(0),
      entries(nullptr),
      group_path(id != nullptr ? id : "") {}

PdUI::~PdUI() {
    if (entries != nullptr) {
        for (int i = 0; i < entry_count; ++i) {
            if (entries[i].path != nullptr) {
                sys_free(entries[i].path);
            }
        }
        sys_free(entries);
    }
}

void PdUI::openGroup(const char* label) {
    // The "/" goes in even when the component turns out empty, so closeBox,
    // which cuts at the last "/", restores the path exactly.
    if (lost_groups == 0) {
        const std::size_t before = group_path.size();
        try {
            if (!group_path.empty()) {
                group_path += '/';
            }
            group_path += mangle(name, level, label);
        } catch (...) {  // out of memory: the path stays the parent's
            group_path.resize(before);
            ++lost_groups;
        }
    } else {
        ++lost_groups;  // inside a lost group, lost too
    }
    ++level;
}

void PdUI::openTabBox(const char* label) { openGroup(label); }
void PdUI::openHorizontalBox(const char* label) { openGroup(label); }
void PdUI::openVerticalBox(const char* label) { openGroup(label); }

void PdUI::closeBox() {
    if (lost_groups > 0) {  // the innermost open group is a lost one: no path to cut
        --lost_groups;
        --level;
        return;
    }
    const std::size_t slash = group_path.rfind('/');
    if (slash != std::string::npos) {
        group_path.erase(slash);
    } else {
        group_path.clear();
    }
    --level;
}

void PdUI::addControl(ControlKind kind, const char* label, float* cell, float initial,
                      float minimum, float maximum, float step) {
    // On any failure before the record is filled in, the control is left out
    // and the table holds what it held.
    if (lost_groups > 0) {
        return;  // its group has no path
    }
    std::string path;
    try {
        path = pathcat(group_path, mangle(name, level, label));
    } catch (...) {  // out of memory
        return;
    }
    // Grow by exactly one record.
    void* grown = sys_realloc(entries, sizeof(ControlEntry) * (entry_count + 1));
    if (grown == nullptr) {
        return;
    }
    entries = static_cast<ControlEntry*>(grown);
    ControlEntry& e = entries[entry_count];
    e.kind = kind;
    e.path = sys_strdup(path.c_str());  // null on failure; readers skip such records
    e.cell = cell;
    e.initial = initial;
    e.minimum = minimum;
    e.maximum = maximum;
    e.step = step;
    ++entry_count;
}

void PdUI::addButton(const char* label, float* cell) {
    addControl(kButton, label, cell, 0.0f, 0.0f, 1.0f, 1.0f);
}
void PdUI::addCheckButton(const char* label, float* cell) {
    addControl(kCheckbox, label, cell, 0.0f, 0.0f, 1.0f, 1.0f);
}
void PdUI::addVerticalSlider(const char* label, float* cell, float initial, float minimum,
                             float maximum, float step) {
    addControl(kVSlider, label, cell, initial, minimum, maximum, step);
}
void PdUI::addHorizontalSlider(const char* label, float* cell, float initial, float minimum,
                               float maximum, float step) {
    addControl(kHSlider, label, cell, initial, minimum, maximum, step);
}
void PdUI::addNumEntry(const char* label, float* cell, float initial, float minimum,
                       float maximum, float step) {
    addControl(kNEntry, label, cell, initial, minimum, maximum, step);
}
void PdUI::addHorizontalBargraph(const char* label, float* cell, float minimum, float maximum) {
    addControl(kHBargraph, label, cell, 0.0f, minimum, maximum, 0.0f);
}
void PdUI::addVerticalBargraph(const char* label, float* cell, float minimum, float maximum) {
    addControl(kVBargraph, label, cell, 0.0f, minimum, maximum, 0.0f);
}

void PdUI::addSoundfile(const char*, const char*, Soundfile**) {}

void PdUI::run() {}
