// The floating-point mode on ARM: the one flush-to-zero bit, FZ
// (fp_control.h).
#include "fp_mode.h"

#include "fp_control.h"

void set_fast_math() { fp_control::write(fp_control::read() | fp_control::kFlushToZero); }

void set_block_fp_mode() {
    const fp_control::Word mode = fp_control::read();
    if ((mode & fp_control::kFlushToZero) == 0) fp_control::write(mode | fp_control::kFlushToZero);  // write only when it changes
}
