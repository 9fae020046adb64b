// The default floating-point mode, denormals kept. FE_DFL_ENV alone does not
// give it everywhere: mingw's leaves SSE's flush-to-zero and
// denormals-are-zero bits as they were, so a test that ran in the plug-in's
// mode before would go on in it.
#pragma once

#include <cfenv>

#include "fp_control.h"

inline void set_default_fp_mode() {
    std::fesetenv(FE_DFL_ENV);
    fp_control::write(fp_control::read() & ~fp_control::kFlushed);
}

// Flush-to-zero (and, where the processor has it, denormals-are-zero) on or off,
// the rest of the mode as it was.
inline void set_flushing(bool on) {
    fp_control::write((fp_control::read() & ~fp_control::kFlushed) | (on ? fp_control::kFlushed : 0));
}
