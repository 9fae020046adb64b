// The failing allocator's controls, exported from the test build of the DLL.
#include "fault_alloc.h"

extern "C" __declspec(dllexport) void dravel_fault_fail_call(int n) { fault_alloc::fail_call(n); }
extern "C" __declspec(dllexport) int dravel_fault_calls() { return fault_alloc::calls(); }
extern "C" __declspec(dllexport) long dravel_fault_live_blocks() { return fault_alloc::live_blocks(); }
extern "C" __declspec(dllexport) void dravel_fault_arm(int on) { fault_alloc::arm(on != 0); }
