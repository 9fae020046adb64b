// A Pd built with 32-bit floats (every Pd but the one below): its float, its
// sample and the number in an atom are the engine's own float, and a class is
// registered with class_new, which a 64-bit-float Pd refuses.
#pragma once

#include <cstddef>

typedef float pd_float;   // the host's number (Pd's t_float and t_floatarg)
typedef float pd_sample;  // the host's audio sample (t_sample)

extern "C" _class* class_new(_symbol* name, pd_newmethod newmethod, pd_method freemethod, std::size_t size,
                             int flags, int arg1, ...);
constexpr auto pd_class_new = &class_new;
