// The floating-point control register on x86, MXCSR (Intel SDM vol. 1,
// 10.2.3): reading and writing it, and its two bits of the mode processing runs
// in. The one home of these for the engine (the choice at load checks each
// variant in both modes) and the host (host/fp_mode_x86.cpp sets the mode),
// picked by the processor family as arm/fp_control.h is (cmake/target.cmake).
#pragma once

#include <xmmintrin.h>

namespace fp_control {

using Word = unsigned;
constexpr Word kFlushToZero = 1u << 15;     // results below the smallest normal become 0
constexpr Word kDenormalsAreZero = 1u << 6;  // denormal operands read as 0
// The bits of the mode processing runs in: denormals flushed as results and as operands.
constexpr Word kFlushed = kFlushToZero | kDenormalsAreZero;

inline Word read() { return _mm_getcsr(); }
inline void write(Word mode) { _mm_setcsr(mode); }

}  // namespace fp_control

#include "../scoped_flush.h"  // on this family's read, write and kFlushed
