// The Windows build's own mathematics (vmath/via_double.h), on every target:
// each function gives the float of the double nearest f(x), in the default
// mode and in the processing mode (flush-to-zero, denormals-are-zero), and
// every array variant the same bits as the scalar function. Every float is
// checked against MPFR by scripts/verify-math; these are the inputs where a
// fault would show first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../vmath/via_double_digest.h"
#include "../vmath/via_double_hard_inputs.h"
#include "../vmath/via_double_subset.h"
#include "default_fp_mode.h"
#include "fp_mode.h"
#include "vmath/dd.h"
#include "vmath/midpoint_table.h"
#include "vmath/scalar.h"
#include "vmath/via_double.h"

namespace {

using dravel_vmath::bits_of;
using dravel_vmath::float_of;

enum Function { kExp, kExp10, kLog10 };
const char* const kNames[] = {"exp", "exp10", "log10"};

float call(Function f, float x) {
    switch (f) {
        case kExp: return dravel_vmath::exp_via_double(x);
        case kExp10: return dravel_vmath::exp10_via_double(x);
        case kLog10: return dravel_vmath::log10_via_double(x);
    }
    return 0.0f;
}

using Array = void (*)(const float*, float*, int);
struct Variant {
    const char* name;
    Array exp10, log10;
};

// The array variants this build and processor have.
std::vector<Variant> variants() {
    std::vector<Variant> v = {
        {"scalar", dravel_vmath::exp10_via_double_scalar, dravel_vmath::log10_via_double_scalar}};
#if defined(__i386__) || defined(__x86_64__)
    v.push_back({"sse2", dravel_vmath::exp10_via_double_sse2, dravel_vmath::log10_via_double_sse2});
    if (__builtin_cpu_supports("avx2")) v.push_back({"avx2", dravel_vmath::exp10_via_double_avx2, dravel_vmath::log10_via_double_avx2});
#endif
    return v;
}

// The mode for the body of a test, and the default one again after it.
struct Mode {
    explicit Mode(bool processing) {
        set_default_fp_mode();
        if (processing) set_fast_math();
    }
    ~Mode() { set_default_fp_mode(); }
};

std::string hex(std::uint32_t u) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%08x", u);
    return s;
}

// Expected values: MPFR's exp, exp10 and log10 at 53 bits, rounded to float by
// the processor in each mode (or exact: powers of ten, special values).
struct Case {
    Function f;
    float x;
    float want_default, want_processing;
};
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = float_of(0x7fc00000u);          // the positive quiet NaN, log10 of a negative
const float kPayload = float_of(0x7fc12345u);      // a quiet NaN with a payload
const float kSignalling = float_of(0x7f812345u);   // quiets to kPayload

const Case kCases[] = {
    // special values
    {kExp, kInf, kInf, kInf},
    {kExp, -kInf, 0.0f, 0.0f},
    {kExp, kPayload, kPayload, kPayload},
    {kExp, kSignalling, kPayload, kPayload},
    {kExp, 0.0f, 1.0f, 1.0f},
    {kExp, -0.0f, 1.0f, 1.0f},
    {kExp10, kInf, kInf, kInf},
    {kExp10, -kInf, 0.0f, 0.0f},
    {kExp10, kSignalling, kPayload, kPayload},
    {kExp10, -0.0f, 1.0f, 1.0f},
    {kLog10, 0.0f, -kInf, -kInf},
    {kLog10, -0.0f, -kInf, -kInf},
    {kLog10, -1.0f, kNaN, kNaN},
    {kLog10, -kInf, kNaN, kNaN},
    {kLog10, kInf, kInf, kInf},
    {kLog10, kSignalling, kPayload, kPayload},
    // exact results
    {kLog10, 1.0f, 0.0f, 0.0f},
    {kLog10, 10.0f, 1.0f, 1.0f},
    {kLog10, 1e10f, 10.0f, 10.0f},
    {kExp10, 1.0f, 10.0f, 10.0f},
    {kExp10, 10.0f, 1e10f, 1e10f},
    // ordinary values (MPFR)
    {kExp, 1.0f, 0x1.5bf0a8p+1f, 0x1.5bf0a8p+1f},
    {kExp, -1.0f, 0x1.78b564p-2f, 0x1.78b564p-2f},
    {kExp, 10.0f, 0x1.5829dcp+14f, 0x1.5829dcp+14f},
    {kExp10, -1.0f, 0x1.99999ap-4f, 0x1.99999ap-4f},
    // the last finite result and the first infinite one
    {kExp, 0x1.62e42ep+6f, 0x1.ffff08p+127f, 0x1.ffff08p+127f},
    {kExp, 0x1.62e43p+6f, kInf, kInf},
    {kExp10, 0x1.344134p+5f, 0x1.ffff66p+127f, 0x1.ffff66p+127f},
    {kExp10, 0x1.344136p+5f, kInf, kInf},
    // results about the smallest normal float: flush-to-zero keeps a double
    // that rounds to it at 24 bits, and flushes one below
    {kExp, -0x1.5d589ep+6f, 0x1.00004cp-126f, 0x1.00004cp-126f},
    {kExp, -0x1.5d58ap+6f, 0x1.ffff98p-127f, 0.0f},
    {kExp10, -0x1.2f703p+5f, 0x1.00001p-126f, 0x1.00001p-126f},
    {kExp10, -0x1.2f7032p+5f, 0x1.fffef8p-127f, 0.0f},
    // subnormal results, the last nonzero one, and 0 below it
    {kExp, -100.0f, 0x1.bp-145f, 0.0f},
    {kExp, -0x1.9fe368p+6f, 0x1p-149f, 0.0f},
    {kExp, -0x1.9fe36ap+6f, 0.0f, 0.0f},
    {kExp10, -40.0f, 0x1.16c2p-133f, 0.0f},
    {kExp10, -0x1.693c6ap+5f, 0x1p-149f, 0.0f},
    {kExp10, -0x1.693c6cp+5f, 0.0f, 0.0f},
    // denormal inputs: read as 0 in the processing mode
    {kLog10, 0x1p-149f, -0x1.66d3e8p+5f, -kInf},
    {kLog10, 0x1.fffffcp-127f, -0x1.2f703p+5f, -kInf},
    {kLog10, -0x1p-149f, kNaN, -kInf},
    {kExp, 0x1p-149f, 1.0f, 1.0f},
    {kExp10, -0x1.fffffcp-127f, 1.0f, 1.0f},
    {kLog10, 0x1.fffffep+127f, 0x1.344136p+5f, 0x1.344136p+5f},
    // a midpoint whose tie rounds otherwise than log10 x: the table's double,
    // -0x1.d33a45p+4, to even; the nearest float is -0x1.d33a46p+4
    {kLog10, 0x1.fddcf4p-98f, -0x1.d33a44p+4f, -0x1.d33a44p+4f},
};

class ViaDoubleCases : public testing::TestWithParam<bool> {};

TEST_P(ViaDoubleCases, GiveTheFloatOfTheNearestDouble) {
    const Mode mode(GetParam());
    for (const Case& c : kCases) {
        const std::uint32_t want = bits_of(GetParam() ? c.want_processing : c.want_default);
        EXPECT_EQ(hex(bits_of(call(c.f, c.x))), hex(want)) << kNames[c.f] << "(" << c.x << ")";
    }
}

// The table's inputs give the float of its double in each mode, and that is
// the only place the result is not the correctly rounded log10f.
TEST_P(ViaDoubleCases, MidpointTableInputsGiveTheTiesFloat) {
    const Mode mode(GetParam());
    ASSERT_GT(dravel_vmath::kMidpointCount, 0);
    for (int i = 0; i < dravel_vmath::kMidpointCount; ++i) {
        const dravel_vmath::Midpoint& p = dravel_vmath::kMidpoints[i];
        const Function f = p.function == dravel_vmath::ViaFunction::exp     ? kExp
                           : p.function == dravel_vmath::ViaFunction::exp10 ? kExp10
                                                                            : kLog10;
        const volatile double rn53 = p.rn53;
        EXPECT_EQ(hex(bits_of(call(f, float_of(p.x)))), hex(bits_of(static_cast<float>(rn53)))) << hex(p.x);
    }
    EXPECT_NE(bits_of(dravel_vmath::log10_cr(0x1.fddcf4p-98f)), bits_of(dravel_vmath::log10_via_double(0x1.fddcf4p-98f)));
}

// Every input the fast paths leave (the double-double paths, with their exact
// products, and the table), against MPFR, through every variant.
TEST_P(ViaDoubleCases, HardInputsThroughEveryVariant) {
    const Mode mode(GetParam());
    for (const ViaDoubleHardInput& h : kViaDoubleHardInputs) {
        const float x = float_of(h.x);
        const std::string want = hex(GetParam() ? h.y_ftz_daz : h.y_default);
        const Function f = static_cast<Function>(h.function);
        EXPECT_EQ(hex(bits_of(call(f, x))), want) << kNames[f] << "(" << hex(h.x) << ")";
        if (f == kExp) continue;  // e^x has no array form
        for (const Variant& v : variants()) {
            float in[9], out[9];
            for (float& i : in) i = 1.0f;
            in[5] = x;  // a vector lane, and the tail for the four-wide ones
            (f == kExp10 ? v.exp10 : v.log10)(in, out, 9);
            EXPECT_EQ(hex(bits_of(out[5])), want) << v.name << " " << kNames[f] << "(" << hex(h.x) << ")";
        }
    }
}

// The vector paths and the lanes they hand on, against the scalar function:
// special values, both ends of the ranges, the engine's usual ranges, random
// bit patterns; in place and not, lengths with tails.
TEST_P(ViaDoubleCases, ArrayVariantsAsTheScalarFunction) {
    const Mode mode(GetParam());
    std::vector<float> x;
    for (const Case& c : kCases) x.push_back(c.x);
    for (const ViaDoubleHardInput& h : kViaDoubleHardInputs) x.push_back(float_of(h.x));
    std::mt19937 random(22);
    for (int i = 0; i < 20000; ++i) {
        x.push_back(float_of(static_cast<std::uint32_t>(random())));
        x.push_back(std::ldexp(static_cast<float>(random() % 100000) - 50000.0f, -10));  // -49 to 49
        x.push_back(std::ldexp(static_cast<float>(random() % 100000), -17));             // 0 to 0.76
    }
    const int n = static_cast<int>(x.size()) - 3;  // a tail of every width
    std::string names;
    for (const Variant& v : variants()) names += std::string(" ") + v.name;
    RecordProperty("variants", names);
    std::printf("variants:%s\n", names.c_str());
    for (const Variant& v : variants()) {
        for (const Function f : {kExp10, kLog10}) {
            std::vector<float> got(x.size()), in_place = x;
            (f == kExp10 ? v.exp10 : v.log10)(x.data(), got.data(), n);
            (f == kExp10 ? v.exp10 : v.log10)(in_place.data(), in_place.data(), n);
            int wrong = 0;
            for (int i = 0; i < n; ++i) {
                const std::uint32_t want = bits_of(call(f, x[i]));
                if (bits_of(got[i]) != want || bits_of(in_place[i]) != want) {
                    if (++wrong <= 5) ADD_FAILURE() << v.name << " " << kNames[f] << "(" << hex(bits_of(x[i])) << ")";
                }
            }
            EXPECT_EQ(wrong, 0) << v.name << " " << kNames[f];
            EXPECT_EQ(bits_of(got[n]), 0u) << "wrote past the end";
        }
    }
}

// A 128-bit unsigned integer, for the exact product of two significands
// (32-bit limbs: the 32-bit build has no 128-bit type).
struct U128 {
    std::uint64_t hi, lo;
    bool operator==(const U128& o) const { return hi == o.hi && lo == o.lo; }
};
U128 multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffffu)};
}
U128 shifted(std::uint64_t m, int n) {  // m 2^n, 0 < n < 64
    return {m >> (64 - n), m << n};
}
U128 plus(U128 v, std::int64_t e) {
    const std::uint64_t lo = v.lo + static_cast<std::uint64_t>(e);
    const std::uint64_t carry = lo < v.lo ? 1 : 0;
    return {v.hi + carry - (e < 0 ? 1 : 0), lo};  // a negative e: its two's complement, less 2^64
}

// The double-double paths' exact product: p + e must be a b, checked in
// integers on random 53-bit significands. (The Windows runtime's std::fma, a
// software routine, misses it for some.)
TEST(ViaDoubleProduct, IsExact) {
    std::mt19937_64 random(22);
    int wrong = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t a = (random() >> 11) | (std::uint64_t{1} << 52), b = (random() >> 11) | (std::uint64_t{1} << 52);
        const int ea = static_cast<int>(random() % 200) - 150, eb = static_cast<int>(random() % 200) - 100;
        const dravel_vmath::dd::DD r =
            dravel_vmath::dd::two_product(std::ldexp(static_cast<double>(a), ea), std::ldexp(static_cast<double>(b), eb));
        // at the scale of a b (2^(ea + eb)): p = mp 2^n, n 52 or 53, e an integer below 2^52
        const std::uint64_t u = bits_of(r.hi);
        const std::uint64_t mp = (u & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        const int n = static_cast<int>((u >> 52) & 0x7ff) - 1075 - ea - eb;
        const double e = std::ldexp(r.lo, -ea - eb);
        const bool exact = (n == 52 || n == 53) && e == std::trunc(e) &&
                           plus(shifted(mp, n), static_cast<std::int64_t>(e)) == multiply(a, b);
        if (!exact && ++wrong <= 5) {
            ADD_FAILURE() << std::hexfloat << std::ldexp(static_cast<double>(a), ea) << " * "
                          << std::ldexp(static_cast<double>(b), eb) << " = " << r.hi << " + " << r.lo;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The stratified subset (via_double_subset.h) through the scalar function and
// every array variant, against the digest of MPFR's results made on Linux:
// under wine, the Windows builds' code and compiler against the proof's.
TEST_P(ViaDoubleCases, StratifiedSubsetAsMpfrDigest) {
    for (const Function f : {kExp, kExp10, kLog10}) {
        const std::vector<float> x = via_double_subset::inputs(static_cast<via_double_subset::Function>(f));
        const ViaDoubleDigest& want = kViaDoubleDigests[f];
        ASSERT_EQ(x.size(), want.inputs);
        const std::uint64_t want_digest = GetParam() ? want.processing_mode : want.default_mode;
        const Mode mode(GetParam());
        std::vector<float> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = call(f, x[i]);
        EXPECT_EQ(via_double_subset::digest(y), want_digest) << kNames[f] << ", the scalar function";
        if (f == kExp) continue;
        for (const Variant& v : variants()) {
            (f == kExp10 ? v.exp10 : v.log10)(x.data(), y.data(), static_cast<int>(x.size()));
            EXPECT_EQ(via_double_subset::digest(y), want_digest) << kNames[f] << ", " << v.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ViaDoubleCases, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "processing" : "default"; });

}  // namespace
