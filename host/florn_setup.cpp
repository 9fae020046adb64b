#include <cstdio>

#include "dravel.h"
#include "florn.h"

_class* florn_class = nullptr;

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
    // Once per process. A host running several Pd instances may call setup
    // again: libpd 0.53 does when two of its instances first create the object
    // at once, since its list of loaded files holds one instance's symbols. The
    // class made first already serves every instance, and what setup set stays
    // as it was.
    if (florn_class != nullptr) return;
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
    // The left inlet takes a signal. gensym gives the host's own "signal" record,
    // so the plug-in imports no data from the host. With several Pd instances,
    // the host marks the main inlet as a signal inlet once for the class, when
    // the selector is its current instance's "signal" (the loading instance's
    // here), and keeps the method per instance, interning the selector in each
    // instance, those made later too.
    class_addmethod(florn_class, nullfn, gensym("signal"), PD_A_NULL);
    post("[florn] %s: %d inputs, %d outputs", "dravel~", dravel::kChannels, dravel::kChannels);
}
