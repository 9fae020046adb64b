// A loader of macOS bundles into a Linux process, for tests only: it runs the
// real code of the shipped dravel~.d_fat (the slice for this processor) with the
// test host as Pd. It maps the segments, applies the rebase and bind opcodes
// (lazy binds at once), runs the initialisers and finds an export. libSystem's
// functions are bound to glibc's, with stand-ins where Darwin differs
// (libsystem.h); every other import to the function of that name in this
// process (the test host's), through the variadic conversion on arm64
// (variadic.h). Unwinding a C++ exception inside the image is not supported:
// the unwinder would need the image's unwind tables registered.
#pragma once

#include <string>

namespace macho {

// The address of the exported C function `symbol` of the slice of the file at
// path for this processor, the image mapped and initialised; loaded once per
// path. Null on any failure, with the reason on stderr.
void* load(const std::string& path, const std::string& symbol);

// Whether the file starts as a Mach-O file (thin or fat) does.
bool is_macho(const std::string& path);

}  // namespace macho
