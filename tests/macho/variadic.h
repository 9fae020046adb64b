// Apple's arm64 calling convention passes every variadic argument on the stack,
// each in an 8-byte slot; Linux's passes them as named ones. The host's
// variadic functions are bound, for an arm64 image, to converters that read
// the slots and call the host's function as Linux expects.
#pragma once

namespace macho {

// The converter for host function `name` (without underscore), or null when the
// function takes no variadic arguments (or this is not arm64).
void* variadic_converter(const char* name);

}  // namespace macho
