#include <new>

#include "crossfade.h"
#include "dravel.h"
#include "float_to_int.h"
#include "florn.h"
#include "sys_alloc.h"

namespace {

// Inert: nothing owned, no outlets; every method then returns at once.
void* florn_fail(t_florn* x, const char* id) {
    florn_free(x);
    x->engine = nullptr;
    x->registry = nullptr;
    x->label = nullptr;
    x->inputs = nullptr;
    x->outputs = nullptr;
    x->scratch = nullptr;
    pd_error(x, "[florn] dravel~%s%s: out of memory, the object could not be created",
             id != nullptr ? " " : "", id != nullptr ? id : "");
    return x;
}

// Everything creation allocates; false when any of it could not be had. The
// label's text and the registry's id copy are standard strings: they throw
// std::bad_alloc, which the caller contains.
bool florn_make_parts(t_florn* x, const char* id, int start_rate) {
    x->label = new (std::nothrow) std::string("dravel~");
    x->engine = new (std::nothrow) dravel();
    x->registry = new (std::nothrow) PdUI("dravel", id);
    if (x->engine == nullptr || x->label == nullptr || x->registry == nullptr) {
        return false;
    }
    if (id != nullptr) {
        *x->label += ' ';
        *x->label += id;
    }
    x->input_count = x->engine->getNumInputs();
    x->output_count = x->engine->getNumOutputs();
    if (x->input_count > 0) {
        x->inputs = static_cast<pd_sample**>(sys_malloc(sizeof(pd_sample*) * x->input_count));
    }
    if (x->output_count > 0) {
        x->outputs = static_cast<pd_sample**>(sys_malloc(sizeof(pd_sample*) * x->output_count));
        x->scratch = static_cast<float**>(sys_malloc(sizeof(float*) * scratch_slots(x)));
    }
    // Null the scratch slots before any failure path: florn_free frees them.
    if (x->scratch != nullptr) {
        for (int i = 0; i < scratch_slots(x); ++i) {
            x->scratch[i] = nullptr;
        }
    }
    if ((x->input_count > 0 && x->inputs == nullptr) ||
        (x->output_count > 0 && (x->outputs == nullptr || x->scratch == nullptr))) {
        return false;
    }
    x->engine->init(start_rate);
    x->engine->buildUserInterface(x->registry);  // the registry contains its own failures
    return true;
}

}  // namespace

void* florn_new(_symbol*, int argc, _atom* argv) {
    t_florn* x = static_cast<t_florn*>(pd_new(florn_class));
    x->active = 1;

    // Last number: the rate; last symbol: the instance id.
    int rate = -1;
    const char* id = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (argv[i].type == PD_A_FLOAT || argv[i].type == PD_A_DEFFLOAT) {
            rate = float_to_int(nearest_float(argv[i].value.f));
        } else if (argv[i].type == PD_A_SYMBOL || argv[i].type == PD_A_DEFSYM) {
            id = argv[i].value.s->name;
        }
    }
    x->rate = rate;
    int start_rate = kDefaultRate;
    x->fade_blocks = kDefaultFadeBlocks;
    if (rate > 0) {
        start_rate = rate;
        x->fade_blocks = static_cast<int>(static_cast<float>(rate) * kFadeBlocksPerHz);
    }
    x->fade_remaining = 0;
    x->engine = nullptr;
    x->registry = nullptr;
    x->label = nullptr;
    x->inputs = nullptr;
    x->outputs = nullptr;
    x->scratch = nullptr;

    bool made = false;
    try {
        made = florn_make_parts(x, id, start_rate);
    } catch (...) {  // out of memory in a string: it must not unwind into the host
        made = false;
    }
    if (!made) {
        return florn_fail(x, id);
    }

    // The host tells a signal inlet or outlet by its current instance's "signal",
    // which is the object's own instance here.
    _symbol* const signal = gensym("signal");
    for (int i = 0; i < x->input_count; ++i) {
        inlet_new(x, x, signal, signal);
    }
    x->message_outlet = outlet_new(x, nullptr);
    for (int i = 0; i < x->output_count; ++i) {
        outlet_new(x, signal);
    }
    return x;
}

// Mirrors florn_new; every member may be absent.
void florn_free(t_florn* x) noexcept {
    delete x->label;
    delete x->engine;
    delete x->registry;
    if (x->inputs != nullptr) {
        sys_free(x->inputs);
    }
    if (x->outputs != nullptr) {
        sys_free(x->outputs);
    }
    if (x->scratch != nullptr) {
        for (int i = 0; i < scratch_slots(x); ++i) {
            if (x->scratch[i] != nullptr) {
                sys_free(x->scratch[i]);
            }
        }
        sys_free(x->scratch);
    }
}
