// The floating-point control register on ARM, FPCR on arm64 and FPSCR on
// 32-bit ARM (Arm ARM, FPCR.FZ and FPSCR.FZ): reading and writing it, and its
// one bit of the mode processing runs in. The one home of these for the engine
// (the choice at load checks each variant in both modes; armhf's element loops
// ask the mode) and the host (host/fp_mode_arm.cpp sets it), picked by the
// processor family as x86/fp_control.h is (cmake/target.cmake).
#pragma once

#include <cstdint>

namespace fp_control {

using Word = std::uint32_t;
// FZ, bit 24: denormal operands and results flushed to zero alike, as
// flush-to-zero and denormals-are-zero together do on x86. (32-bit ARM's NEON
// always flushes; with FZ set, VFP code agrees with it.)
constexpr Word kFlushToZero = 1u << 24;
// The bits of the mode processing runs in.
constexpr Word kFlushed = kFlushToZero;

#if defined(__aarch64__)
inline Word read() {
    std::uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return static_cast<Word>(fpcr);  // the upper half is reserved
}
inline void write(Word mode) {
    const std::uint64_t fpcr = mode;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
}
#else
inline Word read() {
    Word fpscr;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
    return fpscr;
}
inline void write(Word mode) { __asm__ __volatile__("vmsr fpscr, %0" : : "r"(mode)); }
#endif

}  // namespace fp_control

#include "../scoped_flush.h"  // on this family's read, write and kFlushed
