#include "fault_alloc.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "sys_alloc.h"

namespace {
int g_fail_at = 0;
int g_calls = 0;
bool g_armed = false;
long g_live = 0;
long g_new_calls = 0;

bool should_fail() {
    if (!g_armed) return false;
    ++g_calls;
    return g_calls == g_fail_at;
}
}  // namespace

namespace fault_alloc {
void fail_call(int n) {
    g_fail_at = n;
    g_calls = 0;
}
int calls() { return g_calls; }
void arm(bool on) { g_armed = on; }
bool armed() { return g_armed; }
long live_blocks() { return g_live; }
long operator_new_calls() { return g_new_calls; }
}  // namespace fault_alloc

void* sys_malloc(std::size_t size) {
    if (should_fail()) {
        return nullptr;
    }
    void* p = std::malloc(size);
    g_live += p != nullptr;
    return p;
}

void* sys_realloc(void* block, std::size_t size) {
    if (should_fail()) {
        return nullptr;
    }
    void* p = std::realloc(block, size);
    g_live += (block == nullptr && p != nullptr);
    return p;
}

char* sys_strdup(const char* text) {
    if (should_fail()) {
        return nullptr;
    }
    char* p = ::strdup(text);
    g_live += p != nullptr;
    return p;
}

void sys_free(void* block) {
    g_live -= block != nullptr;
    std::free(block);
}

// Every throwing operator new is counted, so a test can show that a stretch of
// code allocates nothing at all; armed, it fails as the standard library's does,
// by throwing. The block comes from malloc, as in the standard library.
void* operator new(std::size_t size) {
    ++g_new_calls;
    if (should_fail()) throw std::bad_alloc();
    if (void* p = std::malloc(size > 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

// The object's engine, registry and label are made with new (std::nothrow);
// those fail by returning null. Any operator delete matches: both take malloc's blocks.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (should_fail()) {
        return nullptr;
    }
    return std::malloc(size > 0 ? size : 1);
}
// Called when a constructor throws after new (std::nothrow) gave its block.
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
