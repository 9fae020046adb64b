// The default floating-point mode, denormals kept. FE_DFL_ENV alone does not
// give it everywhere: mingw's leaves SSE's flush-to-zero and
// denormals-are-zero bits as they were, so a test that ran in the plug-in's
// mode before would go on in it.
#pragma once

#include <cfenv>
#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

inline void set_default_fp_mode() {
    std::fesetenv(FE_DFL_ENV);
#if defined(__SSE2__) || defined(_M_X64)
    _mm_setcsr(_mm_getcsr() & ~0x8040u);  // flush-to-zero, denormals-are-zero off
#endif
}
