#pragma once

#include <climits>

// A number from the host rounded to the nearest float: a 64-bit-float Pd sends
// doubles, and every check and conversion after this sees what a 32-bit-float
// Pd would have sent (1e39 becomes inf). IEEE conversion: out of range gives an
// infinity.
inline float nearest_float(double v) { return static_cast<float>(v); }

// Truncation toward zero; INT_MIN for a value that does not fit or is not a
// number (a plain cast would be undefined there).
inline int float_to_int(float v) {
    if (v >= -2147483648.0f && v < 2147483648.0f) {
        return static_cast<int>(v);
    }
    return INT_MIN;
}
