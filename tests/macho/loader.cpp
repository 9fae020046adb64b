/*
 * Reads a Mach-O bundle and runs it inside a Linux process, doing the work that dyld does on
 * macOS. load picks the slice for the running processor, then parses, maps, rebases, binds and
 * initialises it in that order, and looks the wanted symbol up in the export trie. The steps share
 * one Image, whose parsed pointers lead into its own copy of the slice. imports_of and exports_of
 * stop after parsing and only read the tables, so they also serve slices for another processor. A
 * failing step prints its reason and returns false, which load turns into null.
 */
#include "loader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "libsystem.h"
#include "macho_format.h"
#include "variadic.h"

namespace macho {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kOwnCpu = kCpuX86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kOwnCpu = kCpuArm64;
#else
#error "the loader runs x86_64 or arm64 slices only"
#endif

std::uint32_t big_endian(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Returns false so that a caller can report and give up in one return statement.
bool fail(const std::string& what) {
    std::fprintf(stderr, "macho loader: %s\n", what.c_str());
    return false;
}

// A stream of opcodes with its LEB128 numbers.
struct Reader {
    const unsigned char* p;
    const unsigned char* end;
    bool more() const { return p < end; }
    // Seven bits per byte, lowest group first, with the top bit set while more follow: 0x80 0x02
    // gives 0 + (2 << 7) = 256. At the stream's end it returns what it has gathered.
    std::uint64_t uleb() {
        std::uint64_t v = 0;
        for (int shift = 0; p < end; shift += 7) {
            const unsigned char b = *p++;
            v |= std::uint64_t{b & 0x7fu} << shift;
            if (!(b & 0x80)) break;
        }
        return v;
    }
    std::int64_t sleb() {
        std::int64_t v = 0;
        int shift = 0;
        unsigned char b = 0;
        do {
            b = *p++;
            v |= std::int64_t{b & 0x7f} << shift;
            shift += 7;
        } while ((b & 0x80) && p < end);
        // Bit 0x40 of the last byte is the sign and is spread over the higher bits: 0x78 gives
        // 120, then 120 - 128 = -8.
        if (shift < 64 && (b & 0x40)) v |= -(std::int64_t{1} << shift);
        return v;
    }
    // The result points into the stream, not to a copy, and p ends up behind the terminating zero,
    // ready for the number or opcode that follows.
    const char* string() {
        const char* s = reinterpret_cast<const char*>(p);
        while (p < end && *p) ++p;
        ++p;
        return s;
    }
};

// header, segments and info point into file's buffer. Moving an Image hands that buffer over and
// keeps them valid; a copy would still point into the source's buffer.
struct Image {
    std::vector<unsigned char> file;  // the slice
    const Header64* header = nullptr;
    std::vector<const Segment64*> segments;
    const DyldInfo* info = nullptr;
    unsigned char* base = nullptr;  // where vmaddr 0 is mapped
    std::size_t size = 0;
};

bool parse(Image& im) {
    if (im.file.size() < sizeof(Header64)) return fail("no slice for this processor");
    im.header = reinterpret_cast<const Header64*>(im.file.data());
    if (im.header->magic != kMagic64) return fail("not a 64-bit Mach-O slice");
    if (im.header->filetype != kFileBundle) return fail("not a bundle");
    const unsigned char* cmd = im.file.data() + sizeof(Header64);
    for (std::uint32_t i = 0; i < im.header->ncmds; ++i) {
        const auto* lc = reinterpret_cast<const LoadCommand*>(cmd);
        // Segments are kept in file order because the rebase and bind streams name them by index.
        if (lc->cmd == kLcSegment64) im.segments.push_back(reinterpret_cast<const Segment64*>(cmd));
        if (lc->cmd == kLcDyldInfoOnly) im.info = reinterpret_cast<const DyldInfo*>(cmd);
        // Chained fixups keep their work in another form than the opcode streams read below, so
        // such an image is refused rather than run with unfixed pointers.
        if (lc->cmd == kLcDyldChainedFixups) return fail("chained fixups are not read here");
        cmd += lc->cmdsize;
    }
    if (im.info == nullptr) return fail("no dyld information");
    return true;
}

bool map_segments(Image& im) {
    std::uint64_t top = 0;
    for (const Segment64* s : im.segments) top = std::max(top, s->vmaddr + s->vmsize);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with pages of 0x1000, a top of 0x8123 gives 0x9000.
    im.size = (top + page - 1) / page * page;
    // One mapping for the whole image keeps the distances between segments, on which the code's
    // relative addresses depend. It starts zeroed, so the part of a segment beyond its file bytes
    // needs no clearing. It stays writable until the fixups are done.
    void* m = mmap(nullptr, im.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return fail("mmap");
    im.base = static_cast<unsigned char*>(m);
    for (const Segment64* s : im.segments) {
        if (s->fileoff + s->filesize > im.file.size()) return fail("a segment beyond the slice's end");
        std::memcpy(im.base + s->vmaddr, im.file.data() + s->fileoff, s->filesize);
    }
    return true;
}

std::uint64_t* slot(Image& im, std::uint64_t segment, std::uint64_t offset) {
    // The whole 8-byte pointer must fit: in a segment of 0x1000 bytes, 0xff8 is the last offset
    // accepted.
    if (segment >= im.segments.size() || offset + 8 > im.segments[segment]->vmsize) return nullptr;
    return reinterpret_cast<std::uint64_t*>(im.base + im.segments[segment]->vmaddr + offset);
}

bool apply_rebases(Image& im) {
    Reader r{im.file.data() + im.info->rebase_off, im.file.data() + im.info->rebase_off + im.info->rebase_size};
    const std::uint64_t slide = reinterpret_cast<std::uint64_t>(im.base);
    std::uint64_t segment = 0, offset = 0;
    auto one = [&]() {
        std::uint64_t* p = slot(im, segment, offset);
        // The pointer in the file is an address for an image at 0, so adding the base makes it
        // real. This adds to the slot while binding overwrites it, so rebasing must come first and
        // run once only.
        if (p == nullptr) return fail("a rebase outside its segment");
        *p += slide;
        offset += 8;
        return true;
    };
    while (r.more()) {
        // One byte carries both the opcode and a small operand; larger operands follow as LEB128
        // numbers.
        const std::uint8_t b = *r.p++, op = b & kOpcodeMask, imm = b & kImmediateMask;
        switch (op) {
            case rebase::kDone: return true;
            case rebase::kSetType: break;  // pointers only in a 64-bit bundle
            case rebase::kSetSegmentAndOffset: segment = imm, offset = r.uleb(); break;
            case rebase::kAddAddr: offset += r.uleb(); break;
            // The operand counts pointers, not bytes: 3 moves on by 24.
            case rebase::kAddAddrImmScaled: offset += imm * 8u; break;
            case rebase::kDoImmTimes:
                for (int i = 0; i < imm; ++i) if (!one()) return false;
                break;
            case rebase::kDoUlebTimes:
                for (std::uint64_t i = 0, n = r.uleb(); i < n; ++i) if (!one()) return false;
                break;
            case rebase::kDoAddAddr:
                if (!one()) return false;
                offset += r.uleb();
                break;
            case rebase::kDoUlebTimesSkipping: {
                // The count comes before the skip in the stream, and the two declarators are
                // evaluated in that order. The skip is added to the 8 bytes that one() already
                // moves, so a skip of 16 puts the pointers 24 bytes apart.
                const std::uint64_t n = r.uleb(), skip = r.uleb();
                for (std::uint64_t i = 0; i < n; ++i) {
                    if (!one()) return false;
                    offset += skip;
                }
                break;
            }
            default: return fail("unknown rebase opcode");
        }
    }
    return true;
}

// An import's address: libSystem's from glibc or a stand-in, the host's from
// this process (through the variadic conversion on arm64).
void* resolve(int ordinal, const char* name) {
    if (ordinal == bind::kFlatLookup) {
        if (name[0] != '_') return nullptr;
        // The converter is asked first, since dlsym would find the host's own function and pass
        // the arguments on unconverted. Both take the C name, so _post is looked up as post.
        if (void* v = variadic_converter(name + 1)) return v;
        return dlsym(RTLD_DEFAULT, name + 1);
    }
    return libsystem_symbol(name);
}

// Calls bind(ordinal, name, segment, offset, addend) for every bind of a stream.
template <class Bind>
bool walk_binds(const unsigned char* start, std::uint32_t size, Bind bind) {
    Reader r{start, start + size};
    // These values persist from one bind to the next, as an opcode changes only its own part: one
    // symbol can be set once and then bound at several places.
    std::uint64_t segment = 0, offset = 0;
    std::int64_t addend = 0;
    int ordinal = 0;
    const char* name = "";
    auto one = [&]() {
        if (!bind(ordinal, name, segment, offset, addend)) return false;
        offset += 8;
        return true;
    };
    while (r.more()) {
        const std::uint8_t b = *r.p++, op = b & kOpcodeMask, imm = b & kImmediateMask;
        switch (op) {
            case bind::kDone: break;  // the lazy stream separates its entries so
            case bind::kSetDylibOrdinalImm: ordinal = imm; break;
            case bind::kSetDylibOrdinalUleb: ordinal = static_cast<int>(r.uleb()); break;
            // Special ordinals are small negative numbers of which only the low four bits are
            // stored: 0xe becomes 0xfe, which is -2 as a signed byte. Zero stays zero.
            case bind::kSetDylibSpecialImm: ordinal = imm == 0 ? 0 : static_cast<std::int8_t>(0xf0 | imm); break;
            case bind::kSetSymbol: name = r.string(); break;
            case bind::kSetType: break;  // pointers only
            case bind::kSetAddend: addend = r.sleb(); break;
            case bind::kSetSegmentAndOffset: segment = imm, offset = r.uleb(); break;
            case bind::kAddAddr: offset += r.uleb(); break;
            case bind::kDo:
                if (!one()) return false;
                break;
            case bind::kDoAddAddrUleb:
                if (!one()) return false;
                offset += r.uleb();
                break;
            case bind::kDoAddAddrImmScaled:
                if (!one()) return false;
                offset += imm * 8u;
                break;
            case bind::kDoUlebTimesSkipping: {
                const std::uint64_t n = r.uleb(), skip = r.uleb();
                for (std::uint64_t i = 0; i < n; ++i) {
                    if (!one()) return false;
                    offset += skip;
                }
                break;
            }
            default: return fail("unknown bind opcode");
        }
    }
    return true;
}

bool bind_stream(Image& im, std::uint32_t off, std::uint32_t size) {
    return walk_binds(im.file.data() + off, size,
                      [&](int ordinal, const char* name, std::uint64_t segment, std::uint64_t offset, std::int64_t addend) {
                          std::uint64_t* p = slot(im, segment, offset);
                          if (p == nullptr) return fail("a bind outside its segment");
                          void* target = resolve(ordinal, name);
                          // Lazy binds come through here too, so a function that the image might
                          // never call still has to be found, or the load fails.
                          if (target == nullptr) return fail(std::string("nothing to bind ") + name + " to");
                          *p = reinterpret_cast<std::uint64_t>(target) + static_cast<std::uint64_t>(addend);
                          return true;
                      });
}

void all_exports(const unsigned char* trie, const unsigned char* node, const unsigned char* end,
                 const std::string& prefix, std::vector<std::string>& out) {
    Reader r{node, end};
    const std::uint64_t terminal = r.uleb();
    if (terminal != 0) out.push_back(prefix);
    // Steps over the flags and address of a terminal node to reach its children; for a node that
    // ends no name, terminal is 0 and nothing is skipped.
    r.p += terminal;
    const unsigned children = r.more() ? *r.p++ : 0;
    for (unsigned i = 0; i < children; ++i) {
        const std::string edge = r.string();
        const std::uint64_t child = r.uleb();
        // Child offsets count from the trie's start, not from this node, so trie is passed down
        // unchanged.
        if (trie + child < end) all_exports(trie, trie + child, end, prefix + edge, out);
    }
}

// The export trie: edges spell the name; a terminal node holds flags and the
// symbol's offset from the image's start.
void* find_export(const Image& im, const std::string& name) {
    const unsigned char* trie = im.file.data() + im.info->export_off;
    const unsigned char* end = trie + im.info->export_size;
    std::size_t matched = 0;
    const unsigned char* node = trie;
    while (node < end) {
        Reader r{node, end};
        const std::uint64_t terminal = r.uleb();
        // The whole name is used up, so this node decides: without terminal data the name is
        // merely a prefix of longer exports and counts as not found.
        if (matched == name.size()) {
            if (terminal == 0) return nullptr;
            r.uleb();  // flags: a regular symbol
            return im.base + r.uleb();
        }
        r.p += terminal;
        const unsigned children = *r.p++;
        const unsigned char* next = nullptr;
        for (unsigned i = 0; i < children && next == nullptr; ++i) {
            const char* edge = r.string();
            const std::uint64_t child = r.uleb();
            const std::size_t len = std::strlen(edge);
            // An edge may hold several characters and must match in full. If less of the name is
            // left than the edge is long, the comparison fails.
            if (name.compare(matched, len, edge) == 0) {
                matched += len;
                next = trie + child;
            }
        }
        if (next == nullptr) return nullptr;
        node = next;
    }
    return nullptr;
}

bool protect_and_initialise(Image& im) {
    for (const Segment64* s : im.segments) {
        // __LINKEDIT keeps its first protection; the tables in it are read from the slice's copy,
        // not from the mapping.
        if (s->vmsize == 0 || std::strncmp(s->segname, "__LINKEDIT", 16) == 0) continue;
        // Protection comes after the fixups, which write into segments that may become read-only
        // here. The bits translate one by one: 5 gives read and execute.
        int prot = 0;
        if (s->initprot & 1) prot |= PROT_READ;
        if (s->initprot & 2) prot |= PROT_WRITE;
        if (s->initprot & 4) prot |= PROT_EXEC;
        if (mprotect(im.base + s->vmaddr, s->vmsize, prot) != 0) return fail("mprotect");
    }
    // The code was written as data, and on arm64 the instruction cache may not see it without
    // this.
    __builtin___clear_cache(reinterpret_cast<char*>(im.base), reinterpret_cast<char*>(im.base + im.size));
    for (const Segment64* s : im.segments) {
        // The section records follow directly behind their segment command.
        const auto* sections = reinterpret_cast<const Section64*>(s + 1);
        for (std::uint32_t i = 0; i < s->nsects; ++i) {
            const std::uint32_t type = sections[i].flags & kSectionTypeMask;
            if (type == kThreadLocalVariables) return fail("thread-local variables are not set up here");
            if (type != kModInitFuncPointers) continue;
            auto** init = reinterpret_cast<void (**)()>(im.base + sections[i].addr);
            // The section is an array of 8-byte function pointers, so a size of 16 means two
            // calls. They were rebased earlier and may call imports, hence their place after
            // binding and protection.
            for (std::uint64_t k = 0; k < sections[i].size / 8; ++k) init[k]();
        }
    }
    return true;
}

}  // namespace

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which slice_of turns into an empty slice
    // and parse then refuses.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> slice_of(const std::vector<unsigned char>& file, std::uint32_t cpu) {
    if (file.size() < 8) return {};
    if (big_endian(file.data()) != kFatMagic) {
        const auto* h = reinterpret_cast<const Header64*>(file.data());
        // A file with a single architecture is its own slice, returned whole if the processor
        // matches.
        return file.size() >= sizeof(Header64) && h->magic == kMagic64 && h->cputype == cpu ? file
                                                                                            : std::vector<unsigned char>{};
    }
    const std::uint32_t n = big_endian(&file[4]);
    // The entries are 20 bytes each behind an 8-byte header, so the second one is read only if the
    // file has at least 48 bytes.
    for (std::uint32_t i = 0; i < n && 8 + 20 * (i + 1) <= file.size(); ++i) {
        const unsigned char* a = &file[8 + 20 * i];
        const std::uint32_t offset = big_endian(a + 8), size = big_endian(a + 12);
        if (big_endian(a) == cpu && std::uint64_t{offset} + size <= file.size()) {
            // The slice is cut out because the offsets inside it count from its own start, not
            // from the universal file's.
            return std::vector<unsigned char>(file.begin() + offset, file.begin() + offset + size);
        }
    }
    return {};
}

bool imports_of(const std::vector<unsigned char>& slice, std::vector<Import>& out) {
    Image im;
    im.file = slice;
    if (!parse(im)) return false;
    auto record = [&](int ordinal, const char* name, std::uint64_t, std::uint64_t, std::int64_t) {
        // Appends to out without clearing it, one record per bind, so a symbol bound at two places
        // appears twice.
        out.push_back({name, ordinal});
        return true;
    };
    const unsigned char* f = im.file.data();
    return walk_binds(f + im.info->bind_off, im.info->bind_size, record) &&
           walk_binds(f + im.info->lazy_bind_off, im.info->lazy_bind_size, record);
}

bool exports_of(const std::vector<unsigned char>& slice, std::vector<std::string>& out) {
    Image im;
    im.file = slice;
    if (!parse(im)) return false;
    const unsigned char* trie = im.file.data() + im.info->export_off;
    // An image without exports has no trie to walk; that is a success with no names added.
    if (im.info->export_size != 0) all_exports(trie, trie, trie + im.info->export_size, "", out);
    return true;
}

bool is_macho(const std::string& path) {
    unsigned char m[4] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(m), 4);
    const std::uint32_t le = std::uint32_t{m[3]} << 24 | std::uint32_t{m[2]} << 16 | std::uint32_t{m[1]} << 8 | m[0];
    // The universal magic is stored high byte first and the 64-bit one low byte first, so both
    // readings are tried. A file shorter than four bytes leaves the stream failed and gives false.
    return in && (big_endian(m) == kFatMagic || le == kMagic64);
}

void* load(const std::string& path, const std::string& symbol) {
    static std::map<std::string, Image> loaded;  // a second load is the same image, as dlopen's
    auto it = loaded.find(path);
    if (it == loaded.end()) {
        Image im;
        im.file = slice_of(read_file(path), kOwnCpu);
        // The chain stops at the first failing step. Only a fully initialised image enters the
        // map, so a failed path is tried afresh next time, while a loaded one does not run its
        // initialisers again.
        if (!parse(im) || !map_segments(im) || !apply_rebases(im) ||
            !bind_stream(im, im.info->bind_off, im.info->bind_size) ||
            !bind_stream(im, im.info->lazy_bind_off, im.info->lazy_bind_size) || !protect_and_initialise(im)) {
            return nullptr;
        }
        it = loaded.emplace(path, std::move(im)).first;
    }
    // The caller gives the C name; the trie holds it with a leading underscore. Null here means
    // that the image loaded but does not export the symbol.
    return find_export(it->second, "_" + symbol);
}

}  // namespace macho
