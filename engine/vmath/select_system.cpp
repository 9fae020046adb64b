// Targets without a proven fast variant (other processors, other C
// libraries, Windows): the system's functions.
#include "table.h"
#include "vmath.h"

namespace dravel_vmath {

Functions g_functions = kSystemFunctions;

bool has_avx2() { return false; }
bool has_neon() { return false; }

// Only the system's functions are the system's here.
bool confirmed(const Functions& f) { return f.kind == Kind::system; }

const char* libc_version() { return nullptr; }

const char* select(const char*) {
    install(kSystemFunctions);
    return g_functions.name;
}

}  // namespace dravel_vmath
