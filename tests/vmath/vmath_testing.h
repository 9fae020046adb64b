// For tests and benchmarks only, never in the plug-in: every variant of the
// array mathematics this engine chooses from (engine/vmath/variants.h), the
// scalar ones among them, and forcing one into the table the engine calls.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vmath/midpoint_table.h"
#include "vmath/vmath.h"

namespace dravel_vmath {

// GoogleTest prints these by name in failures and parameters.
inline void PrintTo(Kind kind, std::ostream* os) { *os << name_of(kind); }
inline void PrintTo(Isa isa, std::ostream* os) { *os << name_of(isa); }
inline void PrintTo(const Functions& f, std::ostream* os) { *os << f.name; }
inline void PrintTo(ViaFunction f, std::ostream* os) {
    *os << (f == ViaFunction::exp ? "exp" : f == ViaFunction::exp10 ? "exp10" : "log10");
}

namespace testing {

// The variants of this engine's family, the system's functions first where
// they are among them, whether or not this processor runs each.
const std::vector<Functions>& family();

// Each variant of family() in each floating-point mode, as test parameters.
struct InMode {
    Functions v;
    bool flushed;  // the plug-in's mode (denormals flushed), or the default
};
std::vector<InMode> family_in_both_modes();
// "fdlibm_avx2_flush_to_zero"
std::string param_name(const InMode& p);
inline void PrintTo(const InMode& p, std::ostream* os) { *os << p.v.name << (p.flushed ? ", flush-to-zero" : ", default"); }

// The variant, or nullptr where this build or processor does not have it.
const Functions* variant(Kind kind, Isa isa);

// Whether this build and processor have the variant.
inline bool available(Kind kind, Isa isa) { return variant(kind, isa) != nullptr; }

// Fills the engine's table with the variant, unchecked. False if it is not available.
bool force(Kind kind, Isa isa);

// Whether the variant is available and confirmed (vmath.h).
bool confirmed(Kind kind, Isa isa);

// fdlibm's log10f and glibc's powf(10, x) with the multiply-adds of the other
// policy than this platform's libm (algorithms.h: fused where it is unfused,
// and the other way round), one float at a time: what a build wired to the
// wrong policy would give, for the load check to refuse.
void log10_fdlibm_other_policy(const float* x, float* y, int n);
void exp10_pow_other_policy(const float* x, float* y, int n);

}  // namespace testing
}  // namespace dravel_vmath
