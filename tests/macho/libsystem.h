// What a Mach-O image's imports from libSystem are bound to in a Linux process:
// glibc's functions where they behave as Darwin's, else stand-ins (Darwin's
// errno and stderr, its ctype table, the marker words of statically
// initialised pthread objects, ...).
#pragma once

namespace macho {

// The address for the Mach-O symbol name (with its leading underscore), or null
// when no stand-in is known, which makes the load fail.
void* libsystem_symbol(const char* name);

}  // namespace macho
