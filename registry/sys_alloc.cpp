#include "sys_alloc.h"

#include <cstdlib>
#include <cstring>

void* sys_malloc(std::size_t size) { return std::malloc(size); }
void* sys_realloc(void* block, std::size_t size) { return std::realloc(block, size); }
char* sys_strdup(const char* text) { return ::strdup(text); }
void sys_free(void* block) { std::free(block); }
