// The shipped macOS file, read as macOS's loader and kernel would: one
// universal file with an x86_64 and an arm64 slice, each a Pd bundle whose one
// library is libSystem, whose Pd functions are left to the host's flat lookup,
// which exports the setup function alone, is for macOS 11.0 on, and whose ad
// hoc signature holds a SHA-256 hash of every page.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "loader.h"
#include "macho_format.h"
#include "sha256.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Slice {
    const char* name;
    std::uint32_t cpu;
};
// GoogleTest finds this by argument-dependent lookup and prints the slice's name as the parameter;
// without it a failure would show the struct's raw bytes.
void PrintTo(const Slice& s, std::ostream* os) { *os << s.name; }
const Slice kSlices[] = {{"x86_64", macho::kCpuX86_64}, {"arm64", macho::kCpuArm64}};
constexpr std::uint32_t kMinimumMacos = 11u << 16;  // 11.0.0 as X.Y.Z in nibbles xxxx.yy.zz
const char* const kLibSystem = "/usr/lib/libSystem.B.dylib";

// The universal header and the code signature store numbers with the high byte first, unlike the
// load commands, which are read in place as native structs. Bytes 00 00 00 02 give 2. Four bytes
// must be readable at p.
std::uint32_t be(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Every load command of a slice, by kind.
std::vector<const macho::LoadCommand*> commands(const Bytes& s, std::uint32_t kind) {
    // These pointers lead into s, so they hold only while s lives and keeps its buffer.
    std::vector<const macho::LoadCommand*> out;
    const auto* h = reinterpret_cast<const macho::Header64*>(s.data());
    const unsigned char* p = s.data() + sizeof(macho::Header64);
    for (std::uint32_t i = 0; i < h->ncmds; ++i) {
        const auto* lc = reinterpret_cast<const macho::LoadCommand*>(p);
        if (lc->cmd == kind) out.push_back(lc);
        // Commands differ in length, so the walk steps by the command's own size, also over kinds
        // that were not asked for.
        p += lc->cmdsize;
    }
    return out;
}

// The host functions of host/pd.def that a 32-bit-float plug-in may import.
std::set<std::string> pd_functions() {
    std::ifstream in(DRAVEL_PD_DEF);
    std::set<std::string> names;
    std::string line;
    bool exports = false;
    while (std::getline(in, line)) {
        if (line.rfind("EXPORTS", 0) == 0) exports = true;
        std::istringstream words(line);
        std::string w;
        // Only lines indented by a space after EXPORTS count, and only their first word. A file
        // that cannot be opened gives an empty set, which the import test catches by asking for
        // two known names.
        if (exports && line.size() > 0 && line[0] == ' ' && (words >> w)) names.insert(w);
    }
    // With this name gone, an import of it is not taken for a host function, and the import test
    // would expect it from library 1.
    names.erase("class_new64");
    return names;
}

// Whether every page's SHA-256 in the code directory matches the slice's bytes.
std::string signature_problem(const Bytes& s) {
    const auto sig = commands(s, macho::kLcCodeSignature);
    if (sig.size() != 1) return "no code signature";
    const auto* cs = reinterpret_cast<const macho::LinkeditData*>(sig[0]);
    // The sum is made in 64 bits, so two large 32-bit fields cannot wrap round and pass.
    if (std::uint64_t{cs->dataoff} + cs->datasize > s.size()) return "signature beyond the slice";
    const unsigned char* blob = s.data() + cs->dataoff;
    if (be(blob) != macho::kSuperBlobMagic) return "no superblob";
    const std::uint32_t count = be(blob + 8);
    const unsigned char* cd = nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The index starts at byte 12 with 8 bytes per entry, a slot type and then an offset from
        // the superblob's start: entry 1 has its type at 20 and its offset at 24.
        if (be(blob + 12 + 8 * i) == macho::kSlotCodeDirectory) cd = blob + be(blob + 16 + 8 * i);
    }
    if (cd == nullptr || be(cd) != macho::kCodeDirectoryMagic) return "no code directory";
    const std::uint32_t hash_offset = be(cd + 16), slots = be(cd + 28), limit = be(cd + 32);
    const std::uint8_t hash_size = cd[36], hash_type = cd[37], page_log2 = cd[39];
    if (hash_type != macho::kHashSha256 || hash_size != 32) return "not SHA-256";
    // The signature cannot hash itself, so the hashed range must end exactly where it begins; a
    // lower limit would leave bytes uncovered.
    if (limit != cs->dataoff) return "the hashes stop short of the signature";
    const std::size_t page = std::size_t{1} << page_log2;
    // Rounds up, so a partial last page needs a hash too: 10000 bytes in pages of 4096 take 3
    // slots, the last covering 10000 - 8192 = 1808 bytes.
    if (slots != (limit + page - 1) / page) return "not one hash per page";
    for (std::uint32_t i = 0; i < slots; ++i) {
        const std::size_t from = i * page, size = std::min<std::size_t>(page, limit - from);
        const auto h = macho::sha256(s.data() + from, size);
        if (std::memcmp(h.data(), cd + hash_offset + 32 * i, 32) != 0) return "page " + std::to_string(i) + " differs";
    }
    return "";
}

class Bundle : public ::testing::TestWithParam<Slice> {
protected:
    void SetUp() override {
        file_ = macho::read_file(DRAVEL_MACOS_PLUGIN);
        slice_ = macho::slice_of(file_, GetParam().cpu);
        // A fatal failure in SetUp keeps the test body from running, so header() is not used on an
        // empty slice.
        ASSERT_FALSE(slice_.empty()) << "no " << GetParam().name << " slice";
    }
    const macho::Header64& header() const { return *reinterpret_cast<const macho::Header64*>(slice_.data()); }
    Bytes file_, slice_;
};

TEST(Universal, HoldsExactlyTheTwoSlices) {
    const Bytes f = macho::read_file(DRAVEL_MACOS_PLUGIN);
    ASSERT_GE(f.size(), 8u);
    ASSERT_EQ(be(f.data()), macho::kFatMagic);
    ASSERT_EQ(be(f.data() + 4), 2u);
    // The architecture entries are 20 bytes long from byte 8 and begin with the processor type,
    // hence 8 and 28. A set ignores their order, yet two equal types would collapse into one and
    // fail.
    std::set<std::uint32_t> cpus = {be(f.data() + 8), be(f.data() + 28)};
    EXPECT_EQ(cpus, (std::set<std::uint32_t>{macho::kCpuX86_64, macho::kCpuArm64}));
}

TEST_P(Bundle, IsABundle) { EXPECT_EQ(header().filetype, macho::kFileBundle); }

TEST_P(Bundle, LinksLibSystemAlone) {
    std::vector<std::string> libraries;
    for (std::uint32_t kind : {macho::kLcLoadDylib, macho::kLcLoadWeakDylib, macho::kLcReexportDylib,
                               macho::kLcLazyLoadDylib}) {
        for (const macho::LoadCommand* lc : commands(slice_, kind)) {
            const auto* d = reinterpret_cast<const macho::Dylib*>(lc);
            // The name lies inside the load command, at an offset counted from the command's
            // start.
            libraries.push_back(reinterpret_cast<const char*>(lc) + d->name_offset);
        }
    }
    EXPECT_EQ(libraries, std::vector<std::string>{kLibSystem});
}

TEST_P(Bundle, LeavesEveryPdFunctionToTheHostsFlatLookup) {
    std::vector<macho::Import> imports;
    ASSERT_TRUE(macho::imports_of(slice_, imports));
    const std::set<std::string> pd = pd_functions();
    ASSERT_TRUE(pd.count("class_new") && pd.count("dsp_add")) << "host/pd.def read";
    std::set<std::string> flat;
    for (const macho::Import& i : imports) {
        const std::string c = i.name.substr(1);  // without the underscore
        const bool host = i.name[0] == '_' && pd.count(c) != 0;
        // Ordinal 1 is the first linked library, which LinksLibSystemAlone shows to be libSystem.
        // A name without the underscore, such as dyld_stub_binder, is never taken for the host's.
        EXPECT_EQ(i.ordinal, host ? macho::bind::kFlatLookup : 1) << i.name;
        if (host) flat.insert(c);
    }
    // Guards against an empty pass: with no host imports the loop above would have nothing to
    // object to.
    EXPECT_TRUE(flat.count("class_new") && flat.count("post") && flat.count("dsp_add"));
    EXPECT_FALSE(flat.count("class_new64"));
}

TEST_P(Bundle, ExportsTheSetupFunctionAlone) {
    std::vector<std::string> names;
    ASSERT_TRUE(macho::exports_of(slice_, names));
    EXPECT_EQ(names, std::vector<std::string>{"_dravel_tilde_setup"});
}

TEST_P(Bundle, IsForMacos11On) {
    const auto v = commands(slice_, macho::kLcBuildVersion);
    ASSERT_EQ(v.size(), 1u);
    const auto* b = reinterpret_cast<const macho::BuildVersion*>(v[0]);
    EXPECT_EQ(b->platform, macho::kPlatformMacos);
    EXPECT_EQ(b->minos, kMinimumMacos);
}

TEST_P(Bundle, SignatureHoldsEveryPagesHash) { EXPECT_EQ(signature_problem(slice_), ""); }

// One changed byte in the code: the page's hash no longer matches.
TEST_P(Bundle, SignatureFailsWhenAByteChanges) {
    ASSERT_EQ(signature_problem(slice_), "");
    Bytes changed = slice_;
    // 0x1000 + 123 is 4219, and 4219 / 4096 is 1, so with pages of 4096 bytes the expected text
    // names page 1, counted from 0.
    const std::size_t at = 0x1000 + 123;  // in the code, on the second page
    ASSERT_LT(at, changed.size());
    changed[at] ^= 0x01;
    EXPECT_EQ(signature_problem(changed), "page 1 differs");
}

INSTANTIATE_TEST_SUITE_P(Slices, Bundle, ::testing::ValuesIn(kSlices),
                         [](const ::testing::TestParamInfo<Slice>& i) { return std::string(i.param.name); });

}  // namespace
