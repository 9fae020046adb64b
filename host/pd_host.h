// The few functions and records of the Pd host that the plug-in uses, declared
// here from the host's public interface. Sizes and offsets are checked below for
// the two targets (x86-64 Linux, 32-bit Windows).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef std::intptr_t pd_word;  // the host's pointer-sized integer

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
        float f;
        _symbol* s;
        void* p;
    } value;
};

// Opaque to us; the host sets it up. Only its size and alignment matter.
struct pd_object_header {
    alignas(void*) unsigned char opaque[sizeof(void*) == 8 ? 48 : 32];
};

struct _signal {
    int n;       // block size
    float* vec;  // samples
    float sr;    // sample rate
    // further fields belong to the host and grow between versions
};

struct _class;
struct _outlet;

typedef void* (*pd_newmethod)();
typedef void (*pd_method)();
typedef pd_word* (*pd_perfroutine)(pd_word* w);

_class* class_new(_symbol* name, pd_newmethod newmethod, pd_method freemethod, std::size_t size,
                  int flags, int arg1, ...);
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
float atom_getfloat(const _atom* a);
void nullfn(void);

}  // extern "C"

static_assert(sizeof(pd_word) == sizeof(void*), "pointer-sized host integer");
static_assert(sizeof(_symbol) == 3 * sizeof(void*), "symbol record");
static_assert(offsetof(_atom, value) == sizeof(void*) && sizeof(_atom) == 2 * sizeof(void*),
              "atom record");
static_assert(offsetof(_signal, vec) == sizeof(void*) && offsetof(_signal, sr) == 2 * sizeof(void*),
              "signal record");
static_assert(sizeof(pd_object_header) == (sizeof(void*) == 8 ? 48 : 32) &&
                  alignof(pd_object_header) == alignof(void*),
              "object header");
