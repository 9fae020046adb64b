// Whether the thread's floating-point mode flushes denormals, judged by what it
// does to arithmetic rather than by register bits, so that one check serves
// every processor. 1e-40 is below the smallest normal float (1.2e-38).
#pragma once

inline bool denormal_operands_read_as_zero() {
    volatile float denormal = 1e-40f;
    volatile float one = 1.0f;
    return denormal * one == 0.0f;
}

inline bool denormal_results_flush() {
    volatile float a = 1e-20f;
    volatile float b = 1e-20f;
    return a * b == 0.0f;
}
