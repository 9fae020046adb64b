// The few parts of the Mach-O format the loader and the structural checks read,
// declared here from the format's documentation (Apple's open-source dyld and
// cctools describe it): numbers in the file are little-endian except the fat
// header's, which is big-endian.
#pragma once

#include <cstdint>

namespace macho {

constexpr std::uint32_t kFatMagic = 0xcafebabe;  // as read big-endian
constexpr std::uint32_t kMagic64 = 0xfeedfacf;
constexpr std::uint32_t kCpuX86_64 = 0x01000007;
constexpr std::uint32_t kCpuArm64 = 0x0100000c;
constexpr std::uint32_t kFileBundle = 8;  // MH_BUNDLE

struct FatArch {  // big-endian
    std::uint32_t cputype, cpusubtype, offset, size, align;
};

struct Header64 {
    std::uint32_t magic, cputype, cpusubtype, filetype, ncmds, sizeofcmds, flags, reserved;
};

struct LoadCommand {
    std::uint32_t cmd, cmdsize;
};

// load command kinds
constexpr std::uint32_t kLcSegment64 = 0x19;
constexpr std::uint32_t kLcSymtab = 0x2;
constexpr std::uint32_t kLcDysymtab = 0xb;
constexpr std::uint32_t kLcLoadDylib = 0xc;
constexpr std::uint32_t kLcLoadWeakDylib = 0x80000018;
constexpr std::uint32_t kLcReexportDylib = 0x8000001f;
constexpr std::uint32_t kLcLazyLoadDylib = 0x20;
constexpr std::uint32_t kLcDyldInfoOnly = 0x80000022;
constexpr std::uint32_t kLcCodeSignature = 0x1d;
constexpr std::uint32_t kLcBuildVersion = 0x32;
constexpr std::uint32_t kLcDyldChainedFixups = 0x80000034;
constexpr std::uint32_t kLcDyldExportsTrie = 0x80000033;

struct Segment64 {
    std::uint32_t cmd, cmdsize;
    char segname[16];
    std::uint64_t vmaddr, vmsize, fileoff, filesize;
    std::uint32_t maxprot, initprot, nsects, flags;
};

struct Section64 {
    char sectname[16], segname[16];
    std::uint64_t addr, size;
    std::uint32_t offset, align, reloff, nreloc, flags, reserved1, reserved2, reserved3;
};
constexpr std::uint32_t kSectionTypeMask = 0xff;
constexpr std::uint32_t kModInitFuncPointers = 0x9;
constexpr std::uint32_t kThreadLocalVariables = 0x13;

struct DyldInfo {
    std::uint32_t cmd, cmdsize;
    std::uint32_t rebase_off, rebase_size, bind_off, bind_size, weak_bind_off, weak_bind_size;
    std::uint32_t lazy_bind_off, lazy_bind_size, export_off, export_size;
};

struct Dylib {  // LC_LOAD_DYLIB and its kin; the name follows at name_offset
    std::uint32_t cmd, cmdsize, name_offset, timestamp, current_version, compatibility_version;
};

struct LinkeditData {  // LC_CODE_SIGNATURE and others: a range of __LINKEDIT
    std::uint32_t cmd, cmdsize, dataoff, datasize;
};

struct BuildVersion {
    std::uint32_t cmd, cmdsize, platform, minos, sdk, ntools;
};
constexpr std::uint32_t kPlatformMacos = 1;

struct Symtab {
    std::uint32_t cmd, cmdsize, symoff, nsyms, stroff, strsize;
};
struct Nlist64 {
    std::uint32_t strx;
    std::uint8_t type, sect;
    std::uint16_t desc;
    std::uint64_t value;
};
constexpr std::uint8_t kNExt = 0x01, kNTypeMask = 0x0e, kNUndef = 0x0, kNStab = 0xe0;

// rebase and bind opcodes: the high nibble is the opcode, the low one an immediate
constexpr std::uint8_t kOpcodeMask = 0xf0, kImmediateMask = 0x0f;
namespace rebase {
constexpr std::uint8_t kDone = 0x00, kSetType = 0x10, kSetSegmentAndOffset = 0x20, kAddAddr = 0x30,
                       kAddAddrImmScaled = 0x40, kDoImmTimes = 0x50, kDoUlebTimes = 0x60, kDoAddAddr = 0x70,
                       kDoUlebTimesSkipping = 0x80;
}
namespace bind {
constexpr std::uint8_t kDone = 0x00, kSetDylibOrdinalImm = 0x10, kSetDylibOrdinalUleb = 0x20,
                       kSetDylibSpecialImm = 0x30, kSetSymbol = 0x40, kSetType = 0x50, kSetAddend = 0x60,
                       kSetSegmentAndOffset = 0x70, kAddAddr = 0x80, kDo = 0x90, kDoAddAddrUleb = 0xa0,
                       kDoAddAddrImmScaled = 0xb0, kDoUlebTimesSkipping = 0xc0;
constexpr int kFlatLookup = -2;  // BIND_SPECIAL_DYLIB_FLAT_LOOKUP
}

// The code signature: a superblob of big-endian blobs; the code directory
// hashes each page of the file up to its code limit.
constexpr std::uint32_t kSuperBlobMagic = 0xfade0cc0;
constexpr std::uint32_t kCodeDirectoryMagic = 0xfade0c02;
constexpr std::uint32_t kSlotCodeDirectory = 0;
constexpr std::uint8_t kHashSha256 = 2;
struct CodeDirectory {  // big-endian, the fields up to the ones this test reads
    std::uint32_t magic, length, version, flags, hash_offset, ident_offset, n_special_slots, n_code_slots,
        code_limit;
    std::uint8_t hash_size, hash_type, platform, page_size_log2;
};

}  // namespace macho
