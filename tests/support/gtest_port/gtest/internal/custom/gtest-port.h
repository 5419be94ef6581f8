// GoogleTest's hook for platform customisation, used by the Windows build.
//
// mingw-w64's win32 thread model has no std::mutex or std::condition_variable,
// which GoogleTest's Notification (a helper for its own thread tests) is
// written with. This provides the same class over a Windows event object.
#pragma once

#if defined(_WIN32)
#include <windows.h>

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

#define GTEST_HAS_NOTIFICATION_ 1
#endif
