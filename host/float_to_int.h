#pragma once

#include <climits>

// Truncation toward zero; INT_MIN for a value that does not fit or is not a
// number (a plain cast would be undefined there).
inline int float_to_int(float v) {
    if (v >= -2147483648.0f && v < 2147483648.0f) {
        return static_cast<int>(v);
    }
    return INT_MIN;
}
