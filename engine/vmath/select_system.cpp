// Targets without a proven fast variant (other processors, other C
// libraries, Windows): the system's functions.
#include "table.h"
#include "vmath.h"

namespace dravel_vmath {

namespace {
Functions g_table = kSystemFunctions;
}  // namespace

void install(const Functions& f) { g_table = f; }

const Functions& functions() { return g_table; }

bool has_avx2() { return false; }
bool has_neon() { return false; }

// Only the system's functions are the system's here.
bool confirmed(const Functions& f) { return f.kind == Kind::system; }

const char* libc_version() { return nullptr; }

const char* select(const char*) {
    install(kSystemFunctions);
    return g_table.name;
}

}  // namespace dravel_vmath
