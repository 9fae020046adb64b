#include <cstdio>

#include "dravel.h"
#include "florn.h"

_class* florn_class = nullptr;
_symbol* s_button = nullptr;
_symbol* s_checkbox = nullptr;
_symbol* s_vslider = nullptr;
_symbol* s_hslider = nullptr;
_symbol* s_nentry = nullptr;
_symbol* s_vbargraph = nullptr;
_symbol* s_hbargraph = nullptr;
// The host's own "signal" and "bang": gensym gives the very same records, and
// the plug-in then needs no data imports from the host.
_symbol* sym_signal = nullptr;
_symbol* sym_bang = nullptr;

namespace {
// The host calls methods through untyped pointers; going through void (*)(void)
// is the one cast between function types the compiler accepts without a warning.
template <typename F>
pd_method as_method(F* f) {
    return reinterpret_cast<pd_method>(f);
}
}  // namespace

#if defined(_WIN32)
#define DRAVEL_EXPORT __declspec(dllexport)
#else
#define DRAVEL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" DRAVEL_EXPORT void dravel_tilde_setup(void) {
    sym_signal = gensym("signal");
    sym_bang = gensym("bang");
    florn_class = pd_class_new(gensym("dravel~"), reinterpret_cast<pd_newmethod>(as_method(florn_new)),
                               as_method(florn_free), sizeof(t_florn), 0,
                               PD_A_GIMME, PD_A_NULL);
    // A Pd of the other float size refuses the class and says so itself; with
    // no class there is nothing to set up or announce.
    if (florn_class == nullptr) return;
    // PD_A_CANT: the host calls "dsp" with its signal array; a "dsp" message
    // typed into a patch must not reach the method without one.
    class_addmethod(florn_class, as_method(florn_dsp), gensym("dsp"), PD_A_CANT,
                    PD_A_NULL);
    class_addanything(florn_class, as_method(florn_any));
    class_addmethod(florn_class, nullfn, sym_signal, PD_A_NULL);  // left inlet takes a signal
    s_button = gensym("button");
    s_checkbox = gensym("checkbox");
    s_vslider = gensym("vslider");
    s_hslider = gensym("hslider");
    s_nentry = gensym("nentry");
    s_vbargraph = gensym("vbargraph");
    s_hbargraph = gensym("hbargraph");
    post("[florn] %s: %d inputs, %d outputs", "dravel~", dravel::kChannels, dravel::kChannels);
}
