// Inside the array mathematics: the table the engine calls, and what fills it
// (select_*.cpp); tests/vmath/vmath_testing.cpp fills it too.
#pragma once

#include "scalar.h"
#include "vmath.h"

namespace dravel_vmath {

inline constexpr Functions kSystemFunctions = {log10_system_array, exp10_system_array, Kind::system, Isa::scalar,
                                               "system log10f and powf"};

// Puts f into the table functions() returns.
inline void install(const Functions& f) { g_functions = f; }

// Whether the processor has AVX2 (x86-64 only; false elsewhere).
bool has_avx2();
bool has_neon();  // Advanced SIMD, from AT_HWCAP (ARM)

// Whether this processor runs a variant of the instruction set.
inline bool usable(Isa isa) { return (isa != Isa::avx2 || has_avx2()) && (isa != Isa::neon || has_neon()); }

// The first variant of the kind in the family that this processor runs, or nullptr.
template <int N>
const Functions* first_usable(const Functions (&family)[N], Kind kind) {
    for (const Functions& v : family) {
        if (v.kind == kind && usable(v.isa)) return &v;
    }
    return nullptr;
}

}  // namespace dravel_vmath
