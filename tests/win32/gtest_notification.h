// GoogleTest's thread start signal, which it builds on std::mutex; mingw's
// default (win32) thread model has none. GoogleTest uses it only to start threads
// of its own, which our tests never make; a flag is enough. Forced into every
// file of the Windows GoogleTest build, before GoogleTest's own headers.
#pragma once

#include <atomic>

namespace testing {
namespace internal {

class Notification {
public:
    void Notify() { notified_.store(true); }
    void WaitForNotification() {
        while (!notified_.load()) {
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
