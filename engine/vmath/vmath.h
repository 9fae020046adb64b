// The engine's logarithms and powers of ten over arrays. They give exactly the
// bits of the platform's log10f and powf(10, x): a fast variant is installed
// only for a libc whose functions it is known to reproduce, and only after a
// check against those functions at load; otherwise the table holds calls of
// the system's functions. (Forcing a variant, and the scalar ones, are for
// tests only: tests/vmath/vmath_testing.h.)
#pragma once

namespace dravel_vmath {

// What a variant computes, and with which instruction set. The kinds: the
// system's own functions; fdlibm's log10f over glibc's logf, as glibc 2.31 to
// 2.40 give it; the correctly rounded log10f of glibc 2.41 on (functions
// *_cr_*); our own functions via double (via_double.h). The fdlibm and
// correctly rounded kinds take glibc's powf(10, x) (exp10_pow_*).
enum class Kind { system, fdlibm, correctly_rounded, via_double };
enum class Isa { scalar, sse2, avx2, neon };

// The names above, as code and CMake spell them ("correctly_rounded", "neon").
constexpr const char* name_of(Kind kind) {
    switch (kind) {
        case Kind::system: return "system";
        case Kind::fdlibm: return "fdlibm";
        case Kind::correctly_rounded: return "correctly_rounded";
        case Kind::via_double: return "via_double";
    }
    return "?";
}
constexpr const char* name_of(Isa isa) {
    switch (isa) {
        case Isa::scalar: return "scalar";
        case Isa::sse2: return "sse2";
        case Isa::avx2: return "avx2";
        case Isa::neon: return "neon";
    }
    return "?";
}

struct Functions {
    void (*log10)(const float* x, float* y, int n);  // y[i] = log10f(x[i]); y may be x
    void (*exp10)(const float* x, float* y, int n);  // y[i] = powf(10, x[i]); y may be x
    Kind kind;
    Isa isa;
    const char* name;  // the choice in a few words, for people
};

// The table the engine calls, filled when the library loads; defined by the
// target's select_*.cpp. Read inline: the engine asks it on every block.
extern Functions g_functions;
inline const Functions& functions() { return g_functions; }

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
