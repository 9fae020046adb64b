// Inside the array mathematics: the table the engine calls, and what fills it
// (select_*.cpp); tests/vmath/vmath_testing.cpp fills it too.
#pragma once

#include "scalar.h"
#include "vmath.h"

namespace dravel_vmath {

inline constexpr Functions kSystemFunctions = {log10_system_array, exp10_system_array, Kind::system, Isa::scalar,
                                               "system log10f and powf"};

// Puts f into the table functions() returns.
void install(const Functions& f);

// Whether the processor has AVX2 (x86-64 only; false elsewhere).
bool has_avx2();
bool has_neon();  // Advanced SIMD, from AT_HWCAP (ARM)

// Whether select() may choose the fast variant this libc's release calls for
// on this target: one checked on every float against a glibc of the map.
bool target_proven();

}  // namespace dravel_vmath
