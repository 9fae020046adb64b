// A replacement for the system allocator seam (registry/sys_alloc.h) that counts
// calls and makes a chosen one fail. Linked into tests instead of sys_alloc.cpp.
#pragma once

namespace fault_alloc {

// From now on, the n-th allocating call (malloc, realloc, strdup; counted from 1)
// fails; 0 means none fails. Resets the count.
void fail_call(int n);
// Allocating calls since the last fail_call.
int calls();
// Blocks handed out and not yet freed, over the whole run.
long live_blocks();
// Calls of the ordinary operator new, over the whole run (any code in the test).
long operator_new_calls();

}  // namespace fault_alloc
