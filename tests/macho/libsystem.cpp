#include "libsystem.h"

#include <pthread.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace macho {

namespace {

// Darwin's statically initialised pthread objects start with a marker word
// (PTHREAD_MUTEX_INITIALIZER's, PTHREAD_COND_INITIALIZER's, PTHREAD_ONCE_INIT's);
// glibc's start as zeros. Darwin's objects are larger than glibc's, so glibc's
// lives inside: the marker is cleared at first use.
constexpr long kMutexMarker = 0x32AAABA7, kCondMarker = 0x3CB0B1BB, kOnceMarker = 0x30B1BCBA;
std::mutex g_markers;  // the first use of an object may race with another

template <class T>
T* glibc_object(void* darwin_object, long marker) {
    auto* sig = static_cast<long*>(darwin_object);
    {
        std::lock_guard<std::mutex> lock(g_markers);
        if (*sig == marker) *sig = 0;
    }
    return static_cast<T*>(darwin_object);
}

int darwin_mutex_lock(void* m) { return pthread_mutex_lock(glibc_object<pthread_mutex_t>(m, kMutexMarker)); }
int darwin_mutex_unlock(void* m) { return pthread_mutex_unlock(glibc_object<pthread_mutex_t>(m, kMutexMarker)); }
int darwin_cond_wait(void* c, void* m) {
    return pthread_cond_wait(glibc_object<pthread_cond_t>(c, kCondMarker), glibc_object<pthread_mutex_t>(m, kMutexMarker));
}
int darwin_cond_broadcast(void* c) { return pthread_cond_broadcast(glibc_object<pthread_cond_t>(c, kCondMarker)); }

// Darwin's pthread_once_t: the marker, then a word that we use as "done".
int darwin_once(void* once, void (*fn)()) {
    static std::recursive_mutex running;
    std::lock_guard<std::recursive_mutex> lock(running);
    auto* words = static_cast<long*>(once);
    if (words[0] == kOnceMarker) {
        words[0] = 0;
        fn();
    }
    return 0;
}

// pthread_key_t is 8 bytes on Darwin, 4 in glibc.
int darwin_key_create(unsigned long* key, void (*destructor)(void*)) {
    pthread_key_t k;
    const int r = pthread_key_create(&k, destructor);
    *key = k;
    return r;
}
void* darwin_getspecific(unsigned long key) { return pthread_getspecific(static_cast<pthread_key_t>(key)); }
int darwin_setspecific(unsigned long key, const void* v) { return pthread_setspecific(static_cast<pthread_key_t>(key), v); }
unsigned darwin_mach_thread_np(pthread_t) { return static_cast<unsigned>(syscall(SYS_gettid)); }

FILE* g_stderrp = stderr;  // Darwin's ___stderrp: a variable holding the stream
int* darwin_error() { return &errno; }

// Darwin's _RuneLocale as far as the ctype macros read it: its class masks of
// the 256 byte values (__runetype, after the 60 bytes of name, encoding,
// function pointers and invalid rune), in the C locale.
constexpr std::uint32_t kAlpha = 0x100, kControl = 0x200, kDigit = 0x400, kGraph = 0x800, kLower = 0x1000,
                        kPunct = 0x2000, kSpace = 0x4000, kUpper = 0x8000, kHex = 0x10000, kBlank = 0x20000,
                        kPrint = 0x40000;
struct RuneLocale {
    unsigned char head[60];
    std::uint32_t runetype[256];
};
static_assert(sizeof(RuneLocale::head) % alignof(std::uint32_t) == 0, "the class table follows the head directly");
RuneLocale make_rune_locale() {
    RuneLocale r{};
    std::memcpy(r.head, "RuneMagi", 8);
    std::memcpy(r.head + 8, "NONE", 4);
    for (int c = 0; c < 128; ++c) {
        std::uint32_t m = 0;
        if (std::isalpha(c)) m |= kAlpha;
        if (std::iscntrl(c)) m |= kControl;
        if (std::isdigit(c)) m |= kDigit;
        if (std::isgraph(c)) m |= kGraph;
        if (std::islower(c)) m |= kLower;
        if (std::ispunct(c)) m |= kPunct;
        if (std::isspace(c)) m |= kSpace;
        if (std::isupper(c)) m |= kUpper;
        if (std::isxdigit(c)) m |= kHex;
        if (std::isblank(c)) m |= kBlank;
        if (std::isprint(c)) m |= kPrint;
        r.runetype[c] = m;
    }
    return r;
}
RuneLocale g_rune_locale = make_rune_locale();
int darwin_maskrune(int, unsigned long) { return 0; }  // beyond ASCII: no class in the C locale

void* no_dlopen(const char*, int) { return nullptr; }
void* no_dlsym(void*, const char*) { return nullptr; }

[[noreturn]] void unsupported() {
    std::fprintf(stderr, "macho loader: the image called what the loader does not provide (an exception's unwinding)\n");
    std::abort();
}

#if defined(__aarch64__)
// Apple's arm64 va_list is a pointer to 8-byte slots, not Linux's record: the
// image's vfprintf (its abort messages) is written as far as the format shows.
int darwin_vfprintf(FILE* f, const char* fmt, void*) { return std::fputs(fmt, f); }
// Its variadic arguments are on the stack, where glibc's snprintf would not
// find them; nothing of the plug-in calls it, so a call stops the run.
[[noreturn]] void darwin_snprintf() {
    std::fprintf(stderr, "macho loader: the arm64 image called snprintf, whose arguments the loader does not convert\n");
    std::abort();
}
#define SNPRINTF {"_snprintf", reinterpret_cast<void*>(&darwin_snprintf)}
#else
void* const darwin_vfprintf = reinterpret_cast<void*>(&vfprintf);  // the same va_list on x86_64
#define SNPRINTF SAME(snprintf)  // and the same variadic calls
#endif

struct Entry {
    const char* name;
    void* address;
};

#define SAME(fn) {"_" #fn, reinterpret_cast<void*>(&::fn)}
const Entry kEntries[] = {
    SAME(abort), SAME(aligned_alloc), SAME(calloc), SAME(free), SAME(malloc), SAME(realloc),
    SAME(memcmp), SAME(memcpy), SAME(memmove), SAME(memset), SAME(strcmp), SAME(strdup), SAME(strlen),
    SAME(strncmp), SNPRINTF, SAME(fputc), SAME(fwrite), SAME(fputs), SAME(pthread_self),
    {"_memchr", reinterpret_cast<void*>(static_cast<const void* (*)(const void*, int, std::size_t)>(&::memchr))},
    {"_bzero", reinterpret_cast<void*>(&bzero)},
    {"___bzero", reinterpret_cast<void*>(&bzero)},
    {"_vfprintf", reinterpret_cast<void*>(darwin_vfprintf)},
    {"___stderrp", &g_stderrp},
    {"___error", reinterpret_cast<void*>(&darwin_error)},
    {"__DefaultRuneLocale", &g_rune_locale},
    {"___maskrune", reinterpret_cast<void*>(&darwin_maskrune)},
    {"_pthread_mutex_lock", reinterpret_cast<void*>(&darwin_mutex_lock)},
    {"_pthread_mutex_unlock", reinterpret_cast<void*>(&darwin_mutex_unlock)},
    {"_pthread_cond_wait", reinterpret_cast<void*>(&darwin_cond_wait)},
    {"_pthread_cond_broadcast", reinterpret_cast<void*>(&darwin_cond_broadcast)},
    {"_pthread_once", reinterpret_cast<void*>(&darwin_once)},
    {"_pthread_key_create", reinterpret_cast<void*>(&darwin_key_create)},
    {"_pthread_getspecific", reinterpret_cast<void*>(&darwin_getspecific)},
    {"_pthread_setspecific", reinterpret_cast<void*>(&darwin_setspecific)},
    {"_pthread_mach_thread_np", reinterpret_cast<void*>(&darwin_mach_thread_np)},
    {"_dlopen", reinterpret_cast<void*>(&no_dlopen)},
    {"_dlsym", reinterpret_cast<void*>(&no_dlsym)},
    // the unwinder: only an exception thrown inside the image calls it
    {"__Unwind_RaiseException", reinterpret_cast<void*>(&unsupported)},
    {"__Unwind_Resume", reinterpret_cast<void*>(&unsupported)},
    {"__Unwind_DeleteException", reinterpret_cast<void*>(&unsupported)},
    {"__Unwind_GetIP", reinterpret_cast<void*>(&unsupported)},
    {"__Unwind_GetLanguageSpecificData", reinterpret_cast<void*>(&unsupported)},
    {"__Unwind_GetRegionStart", reinterpret_cast<void*>(&unsupported)},
    {"__Unwind_SetGR", reinterpret_cast<void*>(&unsupported)},
    {"__Unwind_SetIP", reinterpret_cast<void*>(&unsupported)},
    // the lazy pointers are bound at load, so the stubs never call dyld's binder
    {"dyld_stub_binder", reinterpret_cast<void*>(&unsupported)},
};
#undef SAME
#undef SNPRINTF

}  // namespace

void* libsystem_symbol(const char* name) {
    for (const Entry& e : kEntries) {
        if (std::strcmp(e.name, name) == 0) return e.address;
    }
    return nullptr;
}

}  // namespace macho
