// The floating-point mode on x86: MXCSR's flush-to-zero and denormals-are-zero.
#include "fp_mode.h"

#include "fp_control.h"

#if defined(_WIN32)
#include <cpuid.h>

#include <cstdint>
#include <cstring>
#endif

namespace {
using fp_control::kDenormalsAreZero;
using fp_control::kFlushToZero;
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
        mxcsr = fp_control::read();
    }
    fp_control::write(mxcsr | kFlushToZero);
}

void set_block_fp_mode() {
    const unsigned mode = fp_control::read();
    if ((mode & kFlushToZero) != kFlushToZero) fp_control::write(mode | kFlushToZero);  // writing is the slow part
}

#else

void set_fast_math() { fp_control::write(fp_control::read() | fp_control::kFlushed); }

void set_block_fp_mode() {
    const unsigned mode = fp_control::read();
    const unsigned wanted = fp_control::kFlushed;
    if ((mode & wanted) != wanted) fp_control::write(mode | wanted);  // writing is the slow part
}

#endif
