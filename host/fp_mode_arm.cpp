// The floating-point mode on ARM: the one flush-to-zero bit, FZ (bit 24) of
// FPCR on arm64 and of FPSCR on 32-bit ARM. It flushes denormal operands and
// results alike, as flush-to-zero and denormals-are-zero together do on x86.
// (32-bit ARM's NEON always flushes; with FZ set, VFP code agrees with it.)
#include "fp_mode.h"

#include <cstdint>

namespace {

constexpr std::uint32_t kFlushToZero = 1u << 24;

#if defined(__aarch64__)
std::uint32_t read_mode() {
    std::uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return static_cast<std::uint32_t>(fpcr);  // the upper half is reserved
}
void write_mode(std::uint32_t mode) {
    const std::uint64_t fpcr = mode;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
}
#else
std::uint32_t read_mode() {
    std::uint32_t fpscr;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
    return fpscr;
}
void write_mode(std::uint32_t mode) { __asm__ __volatile__("vmsr fpscr, %0" : : "r"(mode)); }
#endif

}  // namespace

void set_fast_math() { write_mode(read_mode() | kFlushToZero); }

void set_block_fp_mode() {
    const std::uint32_t mode = read_mode();
    if ((mode & kFlushToZero) == 0) write_mode(mode | kFlushToZero);  // write only when it changes
}
