// Calls log10f as the engine does (math_fns.h): linked against a glibc that has
// both log10f symbols, it shows which one a build binds.
#include <cstdio>

#include "math_fns.h"

int main(int argc, char**) {
    std::printf("%a\n", static_cast<double>(dravel_math::log10(static_cast<float>(argc))));
    return 0;
}
