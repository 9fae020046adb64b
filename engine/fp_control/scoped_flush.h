// The mode for a scope, on any processor family: included by that family's
// fp_control.h after its read, write and kFlushed.
#pragma once

namespace fp_control {

// For its lifetime, the flush bits as given (0 or kFlushed), the others as they were.
class ScopedFlush {
public:
    explicit ScopedFlush(Word bits) : saved_(read()) { write((saved_ & ~kFlushed) | bits); }
    ~ScopedFlush() { write(saved_); }
    ScopedFlush(const ScopedFlush&) = delete;
    ScopedFlush& operator=(const ScopedFlush&) = delete;

private:
    Word saved_;
};

}  // namespace fp_control
