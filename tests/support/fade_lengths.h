// The crossfade lengths the tests expect, derived from the object's constants
// (host/crossfade.h), and the line a failed premise adds: a case whose
// schedule no longer falls where its name says (a change inside the fade, a
// reversal before its end) fails naming the constant, not with a weight that
// is merely off.
#pragma once

#include <cmath>
#include <sstream>
#include <string>

#include "crossfade.h"

namespace fade {

// The ordinary length at block size n: kFadeSeconds in whole blocks, rounded
// down (in exact arithmetic), at least one.
inline int ordinary_blocks(int rate, int n) {
    const int blocks = static_cast<int>(std::floor(static_cast<double>(rate) * kFadeSeconds / n));
    return blocks < 1 ? 1 : blocks;
}

// The length at creation, before the block size is known: in blocks of 64,
// rounded down, so none at all at rates below one such block's worth.
inline int creation_blocks(int rate) {
    return static_cast<int>(std::floor(static_cast<double>(rate) * kFadeSeconds / 64.0));
}

// A point in a crossfade of F blocks where a schedule changes something:
// blocks into it, a part of it (rounded up), or blocks before its end.
struct Point {
    int num, den, offset;
    int in(int f) const { return (f * num + den - 1) / den + offset; }
    bool from_end() const { return offset < 0; }
};
constexpr Point blocks_in(int k) { return {0, 1, k}; }
constexpr Point part_of(int num, int den) { return {num, den, 0}; }
constexpr Point before_end(int k) { return {1, 1, -k}; }

// "premise: WHAT (kFadeSeconds = 0.1 s: 68 blocks of 64 at 44100 Hz)", for the
// message of the assertion that checks it.
inline std::string premise(const std::string& what, int rate, int n) {
    std::ostringstream s;
    s << "premise: " << what << " (kFadeSeconds = " << kFadeSeconds << " s: " << ordinary_blocks(rate, n)
      << " blocks of " << n << " at " << rate << " Hz)";
    return s.str();
}

}  // namespace fade
