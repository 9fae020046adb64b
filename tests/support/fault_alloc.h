// A replacement for the system allocator seam (registry/sys_alloc.h) and for
// operator new, that counts allocations and makes a chosen one fail. Linked
// into tests instead of sys_alloc.cpp.
//
// Only allocations made while the allocator is armed are counted and may fail:
// a test arms it around the calls into the object's own code (the test host
// does so through its hooks, see test_host.h), so that the test's and the
// host's own allocations are neither counted nor failed.
#pragma once

namespace fault_alloc {

// From now on, the n-th armed allocation (malloc, realloc, strdup, operator new
// in both its throwing and its nothrow form; counted from 1) fails; 0 means none
// fails. Resets the count.
void fail_call(int n);
// Armed allocations since the last fail_call.
int calls();
// Counting and failing on or off; off at the start.
void arm(bool on);
bool armed();
// Blocks handed out by the sys_* functions and not yet freed, over the whole run.
long live_blocks();
// Calls of the throwing operator new, armed or not, over the whole run (any
// code in the test).
long operator_new_calls();

// Armed for its scope.
class Armed {
public:
    Armed() : was_(armed()) { arm(true); }
    ~Armed() { arm(was_); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

private:
    bool was_;
};

}  // namespace fault_alloc
