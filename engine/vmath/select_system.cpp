// Targets without a proven fast variant (other processors, other C
// libraries, Windows): the system's functions, and the portable scalar
// replicas for the tests.
#include "scalar.h"
#include "vmath.h"

namespace dravel_vmath {

namespace {
Functions g_table = {log10_system_array, exp10_system_array, "system log10f and powf"};
}  // namespace

const Functions& functions() { return g_table; }

bool available(Kind kind, Isa isa) { return isa == Isa::scalar && kind == Kind::system; }

bool force(Kind kind, Isa isa) {
    if (!available(kind, isa)) return false;
    g_table = {log10_system_array, exp10_system_array, "system log10f and powf"};
    return true;
}

bool confirmed(Kind kind, Isa isa) { return available(kind, isa); }

const char* libc_version() { return nullptr; }

const char* select(const char*) { return g_table.name; }

}  // namespace dravel_vmath
