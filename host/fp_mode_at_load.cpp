#include "fp_mode.h"

namespace {
// Runs when the plug-in file is loaded, before the host calls setup.
__attribute__((constructor)) void at_load() { set_fast_math(); }
}  // namespace
