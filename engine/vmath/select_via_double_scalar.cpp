// The choice where our own functions via double have only their scalar form
// (macOS on Apple Silicon: Apple's libm cannot be run where the tests are, so
// none of it is called). The same functions as every Windows build, so the
// same bits; macOS on Intel takes select_via_double.cpp's choice.
#include "load_check.h"
#include "table.h"
#include "variants.h"
#include "via_double.h"
#include "vmath.h"

namespace dravel_vmath {

Functions g_functions = kViaDoubleVariants[0];

namespace {

static_assert(sizeof kViaDoubleVariants / sizeof kViaDoubleVariants[0] == 1, "one form here: nothing to choose");

}  // namespace

bool has_avx2() { return false; }
bool has_neon() { return false; }  // no NEON form of these functions

// No system function computes these values: a variant is held to the scalar functions.
bool confirmed(const Functions& f) { return agrees_with(f, log10_via_double, exp10_via_double); }

const char* libc_version() { return nullptr; }

// Every float is checked against MPFR (scripts/verify-math).
const char* select(const char*) {
    install(kViaDoubleVariants[0]);
    return g_functions.name;
}

}  // namespace dravel_vmath
