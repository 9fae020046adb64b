// The system allocator, as the registry and the host object use it. The product
// links sys_alloc.cpp (plain malloc and friends); tests may link another
// definition of these four to make chosen allocations fail.
#pragma once

#include <cstddef>

void* sys_malloc(std::size_t size);
void* sys_realloc(void* block, std::size_t size);
char* sys_strdup(const char* text);
void sys_free(void* block);
