// Which of the vector variants gives a glibc release's log10f and powf(10, x),
// from its version string (gnu_get_libc_version()).
#pragma once

#include "vmath.h"

namespace dravel_vmath {

// A plain release "MAJOR.MINOR" (each 1 to 3 digits, no sign, no leading zero,
// nothing before or after). Anything else (a development snapshot's
// "2.42.9000", an empty string, letters, a distribution's suffix) is not a
// release: false, and *major and *minor are left alone.
bool parse_glibc_release(const char* version, int* major, int* minor);

// The variant whose results equal that release's functions on x86-64 (docs/vmath.md,
// "Vector logarithms and powers"); Kind::system for a version that is not a
// release we compared, or nullptr.
Kind glibc_release_variant(const char* version);

}  // namespace dravel_vmath
