// The lock kept in front: another program's topmost window that takes the foreground lies above
// this program's topmost window, unless the keeper watches; then this program's is raised above it
// again. The other program is this test binary started again with the disabled case below.
#include "platform/win32/Win32FrontKeeper.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brivak::platform {
namespace {

// The class name is shared by both processes; Window finds the other program's window by this
// class together with its title.
constexpr wchar_t kClass[] = L"BrivakFrontKeeperTest";
constexpr wchar_t kForeignTitle[] = L"Brivak front keeper test: the other program";
// A named event. The parent creates it, and the child opens it by this name and ends when it is
// set.
constexpr wchar_t kDoneEvent[] = L"BrivakFrontKeeperTestDone";

// Creates a black 300×200 popup at (100,100) that is topmost and a tool window. SetWindowPos puts
// it at the top of the topmost windows again and shows it.
HWND TopmostWindow(const wchar_t* title) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kClass;
  ::RegisterClassExW(&windowClass);
  const HWND window =
      ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass, title, WS_POPUP | WS_VISIBLE, 100, 100, 300,
                        200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  return window;
}

// Drains the message queue without waiting.
void PumpMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

// Takes messages until `done` holds, at most `timeout`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // With no handles, MsgWaitForMultipleObjects waits up to 20 ms or until input arrives; the queue
  // is then drained before done is checked again.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    PumpMessages();
  }
  return true;
}

// Whether `upper` lies above `lower` among the top-level windows.
bool Above(HWND upper, HWND lower) {
  // Walks the top-level windows from the top of the z-order; whichever of the two comes first lies
  // above. If neither is found, the result is false.
  for (HWND window = ::GetTopWindow(nullptr); window != nullptr; window = ::GetWindow(window, GW_HWNDNEXT)) {
    if (window == upper) return true;
    if (window == lower) return false;
  }
  return false;
}

// The other program: this binary running the disabled case; ended through the done event.
class ForeignProgram {
 public:
  ForeignProgram() {
    // A manual-reset event, created unset before the child starts, so the child's OpenEventW finds
    // it.
    done_ = ::CreateEventW(nullptr, TRUE, FALSE, kDoneEvent);
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The quoted path of this binary, with flags that run only the disabled case.
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests "
                           L"--gtest_filter=Win32FrontKeeper.DISABLED_ForeignTopmostWindowTakesTheForeground";
    // Its test report is not this run's: it goes nowhere.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // An inheritable handle to NUL, which becomes the child's standard handles because
    // CreateProcessW is called with inheritance on.
    nowhere_ = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nowhere_;
    startup.hStdOutput = nowhere_;
    startup.hStdError = nowhere_;
    // command.data() is passed because CreateProcessW may write into its command line buffer.
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process_) != FALSE;
  }
  // Sets the done event so the child stops waiting, then gives it up to 10 s to exit before its
  // handles are closed.
  ~ForeignProgram() {
    ::SetEvent(done_);
    if (started_) {
      ::WaitForSingleObject(process_.hProcess, 10000);
      ::CloseHandle(process_.hThread);
      ::CloseHandle(process_.hProcess);
    }
    ::CloseHandle(done_);
    if (nowhere_ != INVALID_HANDLE_VALUE) ::CloseHandle(nowhere_);
  }
  bool Started() const { return started_; }
  HWND Window() const { return ::FindWindowW(kClass, kForeignTitle); }

 private:
  HANDLE done_ = nullptr;
  HANDLE nowhere_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// Runs only in the child. It shows its topmost window, takes the foreground, and pumps messages
// until the done event is set or 30 s pass.
TEST(Win32FrontKeeper, DISABLED_ForeignTopmostWindowTakesTheForeground) {
  const HWND window = TopmostWindow(kForeignTitle);
  ::SetForegroundWindow(window);
  // SYNCHRONIZE is the right needed to wait on the event.
  const HANDLE done = ::OpenEventW(SYNCHRONIZE, FALSE, kDoneEvent);
  ASSERT_NE(done, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::MsgWaitForMultipleObjects(1, &done, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0 &&
         std::chrono::steady_clock::now() < deadline) {
    PumpMessages();
  }
  ::CloseHandle(done);
  ::DestroyWindow(window);
}

TEST(Win32FrontKeeper, AnotherProgramsTopmostWindowStaysBelowOnlyWhileTheKeeperWatches) {
  const HWND ours = TopmostWindow(L"Brivak front keeper test: the lock");
  ASSERT_NE(ours, nullptr);
  PumpMessages();
  Win32FrontKeeper keeper;
  // The first pass runs without the keeper and expects the foreign window above. The second starts
  // the keeper before the child is launched.
  for (const bool watching : {false, true}) {
    if (watching) {
      keeper.Start();
      ASSERT_TRUE(keeper.Started());
      keeper.Pump();
    }
    // Declared inside the loop, so each pass's child is ended by the destructor before the next
    // pass begins.
    ForeignProgram other;
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(PumpUntil([&] { return other.Window() != nullptr; }, std::chrono::seconds(20)));
    if (watching) {
      EXPECT_TRUE(PumpUntil([&] { return Above(ours, other.Window()); }, std::chrono::seconds(10)))
          << "the keeper raises ours above the other program's window";
      // The keeper's Pump must report at least one after it has raised our window.
      EXPECT_GE(keeper.Pump(), 1);
    } else {
      EXPECT_TRUE(PumpUntil([&] { return Above(other.Window(), ours); }, std::chrono::seconds(10)))
          << "without the keeper the other program's window lies above";
    }
  }
  // After Stop, Started must report false.
  keeper.Stop();
  EXPECT_FALSE(keeper.Started());
  ::DestroyWindow(ours);
}

}  // namespace
}  // namespace brivak::platform
