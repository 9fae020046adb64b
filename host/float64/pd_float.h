// A Pd built with 64-bit floats (PD_FLOATSIZE=64; Debian's puredata64): its
// float, its sample and the number in an atom are doubles, and a class is
// registered with class_new64, the one registration such a Pd accepts (a
// 32-bit-float Pd refuses it). deken tells the two flavours apart by that import.
#pragma once

#include <cstddef>

typedef double pd_float;   // the host's number (Pd's t_float and t_floatarg)
typedef double pd_sample;  // the host's audio sample (t_sample)

extern "C" _class* class_new64(_symbol* name, pd_newmethod newmethod, pd_method freemethod, std::size_t size,
                               int flags, int arg1, ...);
constexpr auto pd_class_new = &class_new64;
