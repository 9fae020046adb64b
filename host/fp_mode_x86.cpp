// The floating-point mode on x86: MXCSR's flush-to-zero and denormals-are-zero.
#include "fp_mode.h"

#include <xmmintrin.h>

#if defined(_WIN32)
#include <cpuid.h>

#include <cstdint>
#include <cstring>
#endif

namespace {
constexpr unsigned kFlushToZero = 0x8000;       // MXCSR bit 15
constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR bit 6
}  // namespace

#if defined(_WIN32)

// 32-bit x86 may lack SSE, and early SSE processors lack denormals-are-zero:
// ask CPUID, and the FXSAVE mask, before touching MXCSR. x86-64 always has SSE2
// and FXSAVE; only the mask is asked there.
void set_fast_math() {
#if defined(_WIN64)
    const bool fxsave = true;
#else
    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid_max(0, nullptr) == 0) {  // also 0 when there is no CPUID at all
        return;
    }
    __cpuid(1, eax, ebx, ecx, edx);
    if (!(edx & (1u << 25))) {  // SSE
        return;
    }
    const bool fxsave = (edx & (1u << 24)) != 0;
#endif
    unsigned mxcsr;
    if (fxsave) {
        alignas(16) unsigned char image[512];
        std::memset(image, 0, sizeof image);
        __asm__ __volatile__("fxsave %0" : "=m"(image));
        std::uint32_t mask;
        std::memcpy(&mxcsr, image + 24, 4);
        std::memcpy(&mask, image + 28, 4);
        if (mask & kDenormalsAreZero) {
            mxcsr |= kDenormalsAreZero;
        }
    } else {
        mxcsr = _mm_getcsr();
    }
    _mm_setcsr(mxcsr | kFlushToZero);
}

void set_block_fp_mode() {
    const unsigned mode = _mm_getcsr();
    if ((mode & kFlushToZero) != kFlushToZero) _mm_setcsr(mode | kFlushToZero);  // writing is the slow part
}

#else

void set_fast_math() { _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero); }

void set_block_fp_mode() {
    const unsigned mode = _mm_getcsr();
    const unsigned wanted = kFlushToZero | kDenormalsAreZero;
    if ((mode & wanted) != wanted) _mm_setcsr(mode | wanted);  // writing is the slow part
}

#endif
