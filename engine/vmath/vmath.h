// The engine's logarithms and powers of ten over arrays. They give exactly the
// bits of the platform's log10f and powf(10, x): a fast variant is installed
// only for a libc whose functions it is known to reproduce, and only after a
// check against those functions at load; otherwise the table holds calls of
// the system's functions. (Forcing a variant, and the scalar ones, are for
// tests only: tests/vmath/vmath_testing.h.)
#pragma once

namespace dravel_vmath {

// What a variant computes, and with which instruction set.
enum class Kind { system, replica, correctly_rounded, via_double };
enum class Isa { scalar, sse2, avx2, neon };

struct Functions {
    void (*log10)(const float* x, float* y, int n);  // y[i] = log10f(x[i]); y may be x
    void (*exp10)(const float* x, float* y, int n);  // y[i] = powf(10, x[i]); y may be x
    Kind kind;
    Isa isa;
    const char* name;  // the choice in a few words, for people
};

// The table the engine calls, filled when the library loads.
const Functions& functions();

// The choice made at load, for the given libc version ("2.36"; nullptr for a
// libc that is not glibc): the variant for that version, if it is confirmed,
// else the system's functions. Returns the name of the choice.
const char* select(const char* libc_version);

// The libc version select() is given at load; nullptr if not glibc.
const char* libc_version();

// Whether the functions' results on a set of discriminating inputs equal the
// system's functions in both floating-point modes (default, and flush-to-zero
// with denormals-are-zero, the mode processing runs in).
bool confirmed(const Functions& f);

}  // namespace dravel_vmath
