// The named constants of the three algorithms (algorithms.h), each with where
// it comes from. The tables are in glibc_data.h (Arm's optimized-routines, as
// glibc uses them) and log10_table.h (ours, made with MPFR).
#pragma once

#include <cstdint>

namespace dravel_vmath {

// IEEE single precision, by its bits.
constexpr std::uint32_t kMantissaBits = 0x007fffffu;
constexpr std::uint32_t kSignAndExponentBits = 0xff800000u;
constexpr std::uint32_t kInfinityBits = 0x7f800000u;
constexpr std::uint32_t kOneBits = 0x3f800000u;
constexpr std::uint32_t kLargestFiniteBits = 0x7f7fffffu;
constexpr int kExponentBias = 127;
constexpr int kMantissaWidth = 23;

// glibc's logf (sysdeps/ieee754/flt-32/e_logf.c; optimized-routines math/logf.c):
// OFF, the bits where its reduced argument z in [0x1.66p-1, 0x1.66p+0) starts,
// and LOGF_TABLE_BITS, 16 cells of z.
constexpr std::uint32_t kLogfOff = 0x3f330000u;
constexpr int kLogfTableBits = 4;

// fdlibm's single-precision log10f (glibc's e_log10f.c up to 2.40; Sun's notice is
// in LICENSE): 2^25, and the three constants its result is rounded with.
constexpr float kTwo25 = 0x1p25f;
constexpr float kIvln10 = 0x1.bcb7b2p-2f;    // 0x3ede5bd9, 1 / ln 10
constexpr float kLog10Of2Hi = 0x1.344100p-2f;  // 0x3e9a2080
constexpr float kLog10Of2Lo = 0x1.a84fb6p-21f; // 0x355427db

// glibc's powf (e_powf.c) on its way to 2^(y log2 x): the bound beyond which
// exp2's result over- or underflows (|y log2 x| >= 126 takes its slow path), the
// overflow threshold, the underflow ones, and __math_may_uflow's tiny value
// (math_err.c), whose square rounds in the caller's mode.
constexpr double kPowfExp2Bound = 126.0;
constexpr double kPowfOverflow = 0x1.fffffffd1d571p+6;
constexpr double kPowfUnderflow = -150.0;
constexpr double kPowfMayUnderflow = -149.0;
constexpr float kPowfTiny = 0x1.4p-75f;
// exp2f's table size (EXP2F_TABLE_BITS, e_exp2f_data.c)
constexpr int kExp2fTableBits = 5;

// Our correctly rounded log10f: the reduced argument starts where logf's does
// (kLogfOff), in 128 cells of 2^16 float steps (tests/vmath/gen_log10_table.cpp),
// and the fast path trusts its sum to kLog10FastError relative to the size of
// its terms (the polynomial's error, below 2^-60 for |r| < 2^-7, and the roundings
// of the sum, with room to spare); the inputs it cannot round with that go to
// the double-double path (tests/engine/log10_hard_cases.h lists all of them).
constexpr int kLog10TableBits = 7;
constexpr double kLog10FastError = 0x1p-49;

}  // namespace dravel_vmath

// Our exp and 10^x (via_double.cpp): 1.5 * 2^52, added to and taken from a
// double below 2^51 to round it to an integer, which its low bits then hold
// (the usual shift, as glibc's exp uses it); the fast path trusts its result
// to kExpFastError relative (its error is below 2^-51.5: the table's and
// three roundings, the polynomial's 2^-54.5 for |t| <= 1/2), which is at most
// kExpFastUlps ulps of the double; from |x| = kExp10VectorBound (below 126
// log10 2 = 37.93, where 10^x may leave the normal floats) the vector path
// leaves a lane to the scalar function, whose result may over- or underflow.
constexpr double kExpRoundShift = 0x1.8p52;
constexpr double kExpFastError = 0x1p-49;
constexpr int kExpFastUlps = 16;  // 2^-49 of a double in [2^e, 2^(e+1)): at most 2^4 of its ulps, 2^(e-52)
constexpr float kExp10VectorBound = 37.5f;
