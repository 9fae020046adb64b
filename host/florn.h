// The dravel~ object record and the routines the host calls on it.
#pragma once

#include <string>

#include "dsp.h"
#include "pd_host.h"
#include "pd_ui.h"

struct t_florn {
    pd_object_header header;  // first: the record is a host object
    dsp* engine;              // null only after a failed creation
    PdUI* registry;
    std::string* label;  // "dravel~" or "dravel~ ID", for console lines
    int active;          // nonzero: processing
    int fade_remaining;  // blocks left in the running crossfade (finer units after a block size change)
    int fade_blocks;     // crossfade length for the current block size (the same units)
    int rate;            // creation rate; below 1: adopt the host's at start of audio
    int input_count;
    int output_count;
    pd_sample** inputs;   // host input vectors of the current chain
    pd_sample** outputs;  // host output vectors of the current chain
    float** scratch;      // scratch_slots blocks: the engine writes here, never to the host
    _outlet* message_outlet;
};

// Where the host's samples are not the engine's floats (a 64-bit-float Pd), each
// input block is converted into a scratch slot after the outputs' before the
// engine reads it. Every slot holds a block of host samples, which the bypass
// may need for more channels than it copies directly.
constexpr bool kConvertsSamples = sizeof(pd_sample) != sizeof(float);
inline int scratch_slots(const t_florn* x) { return x->output_count + (kConvertsSamples ? x->input_count : 0); }

// Plug-in-wide, set once at setup and only read after. No symbol is kept: a
// host may run several Pd instances in one process, each with symbols of its
// own, and calls every routine with the object's instance current, so each
// routine takes the symbols it needs from gensym when it needs them.
extern _class* florn_class;

// The routines the host calls. The host is C: no exception leaves any of them.
// Creation and the audio and message methods contain what their parts throw
// (std::bad_alloc from a string) and fall back to the states of a failed
// allocation: an inert object with one console line; a control left out of the
// table; no scratch (silence), made again at the next start of audio. Freeing
// and the per-block routine allocate nothing.
extern "C" void dravel_tilde_setup(void);

void* florn_new(_symbol* selector, int argc, _atom* argv);
void florn_free(t_florn* x) noexcept;
void florn_dsp(t_florn* x, _signal** sp);
pd_word* florn_perform(pd_word* w) noexcept;
void florn_any(t_florn* x, _symbol* s, int argc, _atom* argv);
