// The processor's floating-point mode while the plug-in runs: flush-to-zero, and
// denormals-are-zero where the target sets it. The mode belongs to a thread.
#pragma once

// At load, on the loading thread.
void set_fast_math();
// At the start of every block, on the audio thread.
void set_block_fp_mode();
