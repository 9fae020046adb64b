// A number as part of a test case's name, which GoogleTest allows only letters,
// digits and underscores: 0.9999 -> 0p9999, -20 -> m20, 1e-14 -> 1em14.
#pragma once

#include <cstdio>
#include <string>

inline std::string case_number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    std::string name;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '.') {
            name += 'p';
        } else if (*c == '-') {
            name += 'm';
        } else if (*c != '+') {
            name += *c;
        }
    }
    return name;
}
