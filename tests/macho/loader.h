// A loader of macOS bundles into a Linux process, for tests only: it runs the
// real code of the shipped dravel~.d_fat (the slice for this processor) with the
// test host as Pd. It maps the segments, applies the rebase and bind opcodes
// (lazy binds at once), runs the initialisers and finds an export. libSystem's
// functions are bound to glibc's, with stand-ins where Darwin differs
// (libsystem.h); every other import to the function of that name in this
// process (the test host's), through the variadic conversion on arm64
// (variadic.h). Unwinding a C++ exception inside the image is not supported:
// the image describes its frames in compact unwind tables (__unwind_info),
// which only Darwin's unwinder reads, so its unwinding imports abort.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace macho {

// The address of the exported C function `symbol` of the slice of the file at
// path for this processor, the image mapped and initialised; loaded once per
// path. Null on any failure, with the reason on stderr.
void* load(const std::string& path, const std::string& symbol);

// Whether the file starts as a Mach-O file (thin or fat) does.
bool is_macho(const std::string& path);

// For reading a file without loading it (the structural checks): its bytes;
// the 64-bit slice for a CPU type (macho_format.h) of a thin or fat file, or
// none; a slice's binds, normal and lazy, each with its library ordinal (1 the
// first library, bind::kFlatLookup a lookup in the host); its exported names.
struct Import {
    std::string name;
    int ordinal;
};
std::vector<unsigned char> read_file(const std::string& path);
std::vector<unsigned char> slice_of(const std::vector<unsigned char>& file, std::uint32_t cpu);
bool imports_of(const std::vector<unsigned char>& slice, std::vector<Import>& out);
bool exports_of(const std::vector<unsigned char>& slice, std::vector<std::string>& out);

}  // namespace macho
