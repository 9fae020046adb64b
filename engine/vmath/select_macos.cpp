// The choice on macOS for Apple Silicon: the Windows build's functions
// (via_double.h), our own, since Apple's libm cannot be run where the tests
// are. Only their scalar form exists for ARM; it gives the Windows build's
// bits, and macOS on Intel takes select_windows.cpp's choice, so both slices of
// the plug-in give the same output as every Windows build.
#include "load_check.h"
#include "table.h"
#include "via_double.h"
#include "vmath.h"

namespace dravel_vmath {

namespace {

constexpr Functions kViaDoubleScalar = {log10_via_double_scalar, exp10_via_double_scalar, Kind::via_double,
                                        Isa::scalar, "log10 and 10^x correctly rounded in double, then to float, scalar"};

Functions g_table = kViaDoubleScalar;

}  // namespace

void install(const Functions& f) { g_table = f; }

const Functions& functions() { return g_table; }

// The functions are checked on all 2^32 floats against MPFR (scripts/verify-math).
bool target_proven() { return true; }

bool has_avx2() { return false; }
bool has_neon() { return false; }  // the scalar form is the only one here

// No system function computes these values: a variant is held to the scalar functions.
bool confirmed(const Functions& f) { return agrees_with(f, log10_via_double, exp10_via_double); }

const char* libc_version() { return nullptr; }

const char* select(const char*) {
    install(kViaDoubleScalar);
    return g_table.name;
}

}  // namespace dravel_vmath
