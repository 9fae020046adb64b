// Constants of the algorithms that glibc's logf and powf use: Arm's
// optimized-routines, Copyright (c) 2017-2018 Arm Limited, MIT licence (see
// glibc_data.cpp and LICENSE).
#pragma once

#include <cstdint>

namespace dravel_vmath {

struct InvcLogc {
    double invc, logc;
};

// logf: 16 cells of the reduced argument, ln 2, and the polynomial A[0..2]
extern const InvcLogc kLogfCells[16];
extern const double kLogfLn2;
extern const double kLogfPoly[3];

// powf's log2 step at x = 10 needs one cell (13) and its polynomial; in the
// header, so that log2(10) is a constant before anything runs
constexpr InvcLogc kPowfLog2Cell13 = {0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2};
constexpr double kPowfLog2Poly[5] = {0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
                                     -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp0};

// exp2f: tab[i] = bits(2^(i/32)) - (i << 47), the shift and the polynomial
extern const std::uint64_t kExp2fTable[32];
extern const double kExp2fShift;
extern const double kExp2fPoly[3];

}  // namespace dravel_vmath
