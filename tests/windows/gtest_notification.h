// GoogleTest's Notification for the win32-threads mingw runtime, which has no
// std::mutex or std::condition_variable: a manual-reset Win32 event instead.
// GoogleTest uses a Notification of its user's when GTEST_HAS_NOTIFICATION_ is
// set; the build puts this header in front of every GoogleTest source and test.
#ifndef TESTS_WINDOWS_GTEST_NOTIFICATION_H
#define TESTS_WINDOWS_GTEST_NOTIFICATION_H

#ifdef __cplusplus
#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { CloseHandle(event_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { SetEvent(event_); }
    void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

}  // namespace internal
}  // namespace testing
#endif

#endif
