// The few functions and records of the Pd host that the plug-in uses, declared
// here from the host's public interface. Sizes and offsets are checked below for
// every target Pd runs on: Linux amd64, arm64 and armhf, Windows i386 and x86-64,
// each with 32-bit floats, and the Linux ones with 64-bit floats too.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
struct _symbol;
struct _class;
struct _outlet;
typedef void* (*pd_newmethod)();
typedef void (*pd_method)();
}

// The host's float and sample types and the class registration that goes with
// them: host/float32/ or host/float64/, as cmake/target.cmake picks.
#include "pd_float.h"

// What the host's records measure on each target, as Pd 0.53 is built there
// (32-bit floats) and as Debian 13's puredata-dev 0.55.2 declares them with
// PD_FLOATSIZE=64. A double in the atom's value only changes 32-bit ARM, where
// it takes the atom from 8 bytes to 16, its value aligned at 8.
namespace pd_layout {
constexpr bool kDoubles = sizeof(pd_float) == 8;
#if defined(_WIN64)
typedef long long word;  // LLP64: long is only 32 bits
constexpr std::size_t kHeader = 56, kAtom = 16, kAtomValue = 8, kSignalVec = 8, kSignalRate = 16;
#elif defined(_WIN32)
typedef long word;
constexpr std::size_t kHeader = 32, kAtom = 8, kAtomValue = 4, kSignalVec = 4, kSignalRate = 8;
#elif defined(__x86_64__) || defined(__aarch64__)
typedef long word;
constexpr std::size_t kHeader = 48, kAtom = 16, kAtomValue = 8, kSignalVec = 8, kSignalRate = 16;
#elif defined(__arm__)
typedef long word;
constexpr std::size_t kHeader = 28, kAtom = kDoubles ? 16 : 8, kAtomValue = kDoubles ? 8 : 4, kSignalVec = 4,
                      kSignalRate = 8;
#else
#error "no host record layout for this target"
#endif
}  // namespace pd_layout

extern "C" {

typedef pd_layout::word pd_word;  // the host's pointer-sized integer

struct _symbol {
    const char* name;
    void* host_private[2];
};

enum {
    PD_A_NULL = 0,  // ends a signature
    PD_A_FLOAT = 1,
    PD_A_SYMBOL = 2,
    PD_A_DEFFLOAT = 6,
    PD_A_DEFSYM = 7,
    PD_A_GIMME = 10,  // selector, count and every argument as atoms
    PD_A_CANT = 11,   // a method that messages from a patch cannot call
};

struct _atom {
    int type;
    union {
        pd_float f;
        _symbol* s;
        void* p;
    } value;
};

// The host sets it up and owns every field; we never read or write one. Only
// its size and alignment matter, and they come from its shape: five pointers,
// three shorts and a 2-bit field. Windows compilers give that last field a word
// of its own (mingw's default -mms-bitfields, as Pd for Windows is built), which
// makes the header 56 bytes on x86-64 rather than 48.
struct pd_object_header {
    void* host_pointers[5];
    short host_shorts[3];
    unsigned host_bits : 2;
};

struct _signal {
    int n;           // block size
    pd_sample* vec;  // samples
    pd_float sr;     // sample rate
    // further fields belong to the host and grow between versions
};

typedef pd_word* (*pd_perfroutine)(pd_word* w);

void class_addmethod(_class* c, pd_method fn, _symbol* sel, int arg1, ...);
void class_addanything(_class* c, pd_method fn);
_symbol* gensym(const char* text);
void* pd_new(_class* c);
void* inlet_new(void* owner, void* dest, _symbol* s1, _symbol* s2);
_outlet* outlet_new(void* owner, _symbol* s);
void outlet_anything(_outlet* o, _symbol* s, int argc, _atom* argv);
void dsp_add(pd_perfroutine f, int n, ...);
void post(const char* fmt, ...);
void pd_error(const void* object, const char* fmt, ...);
pd_float atom_getfloat(const _atom* a);
void nullfn(void);

}  // extern "C"

static_assert(sizeof(pd_word) == sizeof(void*), "pointer-sized host integer");
static_assert((sizeof(pd_float) == 4 || sizeof(pd_float) == 8) && sizeof(pd_sample) == sizeof(pd_float),
              "the host's float and sample: both 32 or both 64 bits");
static_assert(sizeof(_symbol) == 3 * sizeof(void*) && offsetof(_symbol, name) == 0, "symbol record");
static_assert(sizeof(_atom) == pd_layout::kAtom && offsetof(_atom, value) == pd_layout::kAtomValue,
              "atom record");
static_assert(offsetof(_signal, n) == 0 && offsetof(_signal, vec) == pd_layout::kSignalVec &&
                  offsetof(_signal, sr) == pd_layout::kSignalRate,
              "signal record");
static_assert(sizeof(pd_object_header) == pd_layout::kHeader &&
                  alignof(pd_object_header) == alignof(void*),
              "object header (on Windows, keep mingw's default -mms-bitfields)");
