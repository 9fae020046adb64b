// Version strings as gnu_get_libc_version() gives them (glibc's VERSION: "2.36"
// on a release and its distributions' builds, "2.42.9000" between releases),
// and strings it must never take for a release. Expected variants: glibc's
// sources compared release by release (docs/vmath.md).
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "vmath/glibc_release.h"

namespace {

using dravel_vmath::Kind;

struct Case {
    const char* version;
    bool release;  // parses as MAJOR.MINOR
    int major, minor;
    Kind kind;
};
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << (c.version ? c.version : "(null)") << '"'; }

constexpr Kind kFdlibm = Kind::fdlibm, kCr = Kind::correctly_rounded, kSys = Kind::system;

class GlibcRelease : public ::testing::TestWithParam<Case> {};

TEST_P(GlibcRelease, ParsedAndMapped) {
    const Case& c = GetParam();
    int major = -1, minor = -1;
    EXPECT_EQ(dravel_vmath::parse_glibc_release(c.version, &major, &minor), c.release);
    EXPECT_EQ(major, c.release ? c.major : -1);
    EXPECT_EQ(minor, c.release ? c.minor : -1);
    EXPECT_EQ(dravel_vmath::glibc_release_variant(c.version), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, GlibcRelease,
    ::testing::Values(
        // the releases compared, at both ends of each era
        Case{"2.31", true, 2, 31, kFdlibm}, Case{"2.35", true, 2, 35, kFdlibm}, Case{"2.36", true, 2, 36, kFdlibm},
        Case{"2.40", true, 2, 40, kFdlibm}, Case{"2.41", true, 2, 41, kCr}, Case{"2.42", true, 2, 42, kCr},
        Case{"2.43", true, 2, 43, kCr},
        // releases not compared: before, after, another major version
        Case{"2.30", true, 2, 30, kSys}, Case{"2.44", true, 2, 44, kSys}, Case{"2.3", true, 2, 3, kSys},
        Case{"2.0", true, 2, 0, kSys}, Case{"2.999", true, 2, 999, kSys}, Case{"3.0", true, 3, 0, kSys},
        Case{"3.36", true, 3, 36, kSys}, Case{"1.41", true, 1, 41, kSys},
        // development snapshots between releases, point releases of old
        Case{"2.39.9000", false, 0, 0, kSys}, Case{"2.42.9000", false, 0, 0, kSys},
        Case{"2.36.1", false, 0, 0, kSys},
        // a package's version or the banner's words, not VERSION
        Case{"2.35-0ubuntu3", false, 0, 0, kSys}, Case{"2.36-9+deb12u15", false, 0, 0, kSys},
        Case{"Debian GLIBC 2.36", false, 0, 0, kSys}, Case{"stable", false, 0, 0, kSys},
        // malformed
        Case{nullptr, false, 0, 0, kSys}, Case{"", false, 0, 0, kSys}, Case{"2", false, 0, 0, kSys},
        Case{"2.", false, 0, 0, kSys}, Case{".36", false, 0, 0, kSys}, Case{"2..36", false, 0, 0, kSys},
        Case{"2,36", false, 0, 0, kSys}, Case{" 2.36", false, 0, 0, kSys}, Case{"2.36 ", false, 0, 0, kSys},
        Case{"2.36\n", false, 0, 0, kSys}, Case{"2.3a", false, 0, 0, kSys}, Case{"2.a36", false, 0, 0, kSys},
        Case{"v2.36", false, 0, 0, kSys}, Case{"2.+36", false, 0, 0, kSys}, Case{"2.-36", false, 0, 0, kSys},
        Case{"2.036", false, 0, 0, kSys}, Case{"02.36", false, 0, 0, kSys},
        // overlong numbers, among them ones that wrap to a known release in 32 or 64 bits
        Case{"2.1000", false, 0, 0, kSys}, Case{"2.4294967332", false, 0, 0, kSys},
        Case{"2.18446744073709551652", false, 0, 0, kSys}, Case{"4294967298.36", false, 0, 0, kSys}));

// The build scripts' reading of the table (cmake/glibc_release.cmake, for the
// tests in real Pd), release 2.0 to 2.99, against the code's own.
TEST(GlibcReleaseTable, BuildScriptsReadItAsTheCodeDoes) {
    std::istringstream cmake(DRAVEL_CMAKE_GLIBC_MATH);
    std::string word;
    for (int minor = 0; minor < 100; ++minor) {
        ASSERT_TRUE(std::getline(cmake, word, ',')) << minor;
        const std::string version = "2." + std::to_string(minor);
        const Kind k = dravel_vmath::glibc_release_variant(version.c_str());
        EXPECT_EQ(word, dravel_vmath::name_of(k)) << version;
    }
    EXPECT_FALSE(std::getline(cmake, word, ','));
}

}  // namespace
