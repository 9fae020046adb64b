// The processor's floating-point mode while the plug-in runs: denormals flushed
// to zero, as operands and as results (MXCSR's flush-to-zero and, where the
// processor has it, denormals-are-zero on x86; the one FZ bit on ARM). One file
// per processor family implements it (fp_mode_x86.cpp, fp_mode_arm.cpp). The
// mode belongs to a thread.
#pragma once

// At load, on the loading thread.
void set_fast_math();
// At the start of every block, on the audio thread.
void set_block_fp_mode();
