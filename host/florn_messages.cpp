#include <cmath>
#include <cstring>

#include "dravel.h"
#include "float_to_int.h"
#include "florn.h"

namespace {

bool is_number(const _atom& a) { return a.type == PD_A_FLOAT || a.type == PD_A_DEFFLOAT; }

// A report's first word, in the symbols of the object's instance, so that a
// [route vslider] beside it knows the word.
_symbol* kind_word(int kind) {
    switch (kind) {
        case kButton: return gensym("button");
        case kCheckbox: return gensym("checkbox");
        case kVSlider: return gensym("vslider");
        case kHSlider: return gensym("hslider");
        case kNEntry: return gensym("nentry");
        case kVBargraph: return gensym("vbargraph");
        case kHBargraph: return gensym("hbargraph");
        default: return nullptr;
    }
}

_atom float_atom(float f) {
    _atom a;
    a.type = PD_A_FLOAT;
    a.value.f = f;
    return a;
}

void report_all(t_florn* x) {
    const PdUI* ui = x->registry;
    for (int i = 0; i < ui->entry_count; ++i) {
        const ControlEntry& e = ui->entries[i];
        _symbol* word = kind_word(e.kind);
        if (e.path == nullptr || e.cell == nullptr || word == nullptr) continue;
        _atom report[6];
        report[0].type = PD_A_SYMBOL;
        report[0].value.s = gensym(e.path);
        report[1] = float_atom(*e.cell);
        report[2] = float_atom(e.initial);
        report[3] = float_atom(e.minimum);
        report[4] = float_atom(e.maximum);
        report[5] = float_atom(e.step);
        outlet_anything(x->message_outlet, word, 6, report);
    }
}

// A selector names a control by its whole path ("/dravel/att") or by whole
// trailing components ("att", "dravel/att"); the empty selector names them all.
bool path_matches(const char* sel, std::size_t s, const char* path) {
    if (path == nullptr) return false;
    if (s == 0) return true;
    if (sel[0] == '/') return std::strcmp(path, sel) == 0;
    const std::size_t p = std::strlen(path);
    return p > s && path[p - s - 1] == '/' && std::strcmp(path + (p - s), sel) == 0;
}

// Returns how many controls the message was handled for.
int handle_controls(t_florn* x, _symbol* s, int argc, _atom* argv) {
    const PdUI* ui = x->registry;
    const std::size_t len = std::strlen(s->name);
    int handled = 0;
    for (int i = 0; i < ui->entry_count; ++i) {
        const ControlEntry& e = ui->entries[i];
        if (!path_matches(s->name, len, e.path)) continue;
        if (argc == 0) {
            if (e.cell != nullptr) {
                _atom value = float_atom(*e.cell);
                outlet_anything(x->message_outlet, gensym(e.path), 1, &value);
            }
            ++handled;
        } else if (argc == 1 && is_number(argv[0]) && e.cell != nullptr &&
                   std::isfinite(nearest_float(atom_getfloat(&argv[0])))) {
            *e.cell = nearest_float(atom_getfloat(&argv[0]));  // unclamped, as the patch sent it
            ++handled;
        } else {
            pd_error(x, "[florn] %s: bad control argument: %s", x->label->c_str(), s->name);
        }
    }
    return handled;
}

void handle_active(t_florn* x, int argc, _atom* argv) {
    if (argc == 0) {
        _atom value = float_atom(static_cast<float>(x->active));
        outlet_anything(x->message_outlet, gensym("active"), 1, &value);
    } else if (argc == 1 && is_number(argv[0])) {
        const int value = float_to_int(nearest_float(atom_getfloat(&argv[0])));
        const bool reverses = (value != 0) != (x->active != 0);
        x->active = value;
        if (!reverses) return;  // same direction: the mix goes on as it was
        // A reversal mid-fade goes back from the mix reached so far: the weight
        // r/F on the side fading out becomes (F - r)/F on the other side.
        const int r = x->fade_remaining;
        x->fade_remaining = r > 0 ? x->fade_blocks - r : x->fade_blocks;
    }
}

// The gain the output carries, dB: the engine's as its last block left it,
// read from its state (no cell, nothing per block). Bypassed with no crossfade
// running the output is all dry, so 0, whatever the frozen state holds; the
// test is the per-block routine's own.
float applied_gain_db(const t_florn* x) {
    const bool fading = x->fade_remaining > 0 && x->fade_blocks > 0;
    if (x->active == 0 && !fading) return 0.0f;
    return static_cast<const dravel*>(x->engine)->gain_db;  // the only engine florn_new makes
}

void handle_gain(t_florn* x, int argc) {
    if (argc != 0) return;  // takes no argument: ignored, as active with a bad one is
    _atom value = float_atom(applied_gain_db(x));
    outlet_anything(x->message_outlet, gensym("gain"), 1, &value);
}

void dispatch(t_florn* x, _symbol* s, int argc, _atom* argv) {
    if (s == gensym("bang")) {  // the bang of the instance that sent it
        report_all(x);
        return;
    }
    if (handle_controls(x, s, argc, argv) > 0) {
        return;
    }
    if (std::strcmp(s->name, "active") == 0) {
        handle_active(x, argc, argv);
    } else if (std::strcmp(s->name, "gain") == 0) {
        handle_gain(x, argc);
    }
}

}  // namespace

void florn_any(t_florn* x, _symbol* s, int argc, _atom* argv) {
    if (x->engine == nullptr) {
        return;
    }
    try {
        dispatch(x, s, argc, argv);
    } catch (...) {  // the rest of the message is dropped
    }
}
