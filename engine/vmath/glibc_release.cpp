// glibc's releases and the variant that reproduces each one's log10f and
// powf(10, x). The table below is also read by cmake/glibc_release.cmake (one
// "{MINOR, Kind::NAME}," a line), so that the tests in real Pd expect what the
// plug-in chooses.
#include "glibc_release.h"

namespace dravel_vmath {

namespace {

struct Release {
    int minor;  // of glibc 2.MINOR
    Kind kind;
};

// From glibc's sources, release by release (docs/vmath.md): 2.31 to 2.40 have the
// old log10f over the same logf, 2.41 on the correctly rounded one; every one
// has the same powf algorithm, whose 2.43 rework of the overflow edge gives no
// other result for a power of ten. Earlier and later releases are unknown.
constexpr Release kReleases[] = {
    {31, Kind::fdlibm},
    {32, Kind::fdlibm},
    {33, Kind::fdlibm},
    {34, Kind::fdlibm},
    {35, Kind::fdlibm},
    {36, Kind::fdlibm},
    {37, Kind::fdlibm},
    {38, Kind::fdlibm},
    {39, Kind::fdlibm},
    {40, Kind::fdlibm},
    {41, Kind::correctly_rounded},
    {42, Kind::correctly_rounded},
    {43, Kind::correctly_rounded},
};

constexpr int kMaxDigits = 3;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One number of 1 to kMaxDigits digits without a leading zero (a lone "0" is
// fine), from *p; advances *p past it.
bool number(const char** p, int* value) {
    const char* s = *p;
    if (!is_digit(s[0]) || (s[0] == '0' && is_digit(s[1]))) return false;
    int v = 0, n = 0;
    for (; is_digit(s[n]); ++n) {
        if (n == kMaxDigits) return false;  // before it could overflow
        v = v * 10 + (s[n] - '0');
    }
    *p = s + n;
    *value = v;
    return true;
}

}  // namespace

bool parse_glibc_release(const char* version, int* major, int* minor) {
    if (version == nullptr) return false;
    const char* p = version;
    int a = 0, b = 0;
    if (!number(&p, &a) || *p++ != '.' || !number(&p, &b) || *p != '\0') return false;
    *major = a;
    *minor = b;
    return true;
}

Kind glibc_release_variant(const char* version) {
    int major = 0, minor = 0;
    if (!parse_glibc_release(version, &major, &minor) || major != 2) return Kind::system;
    for (const Release& r : kReleases) {
        if (r.minor == minor) return r.kind;
    }
    return Kind::system;
}

}  // namespace dravel_vmath
