/*
 * Runs the UI thread's message loop together with a queue of closures. Post and PostAfter enqueue
 * under mutex_ and post a wake message to a message-only window, whose procedure runs the due
 * tasks even inside modal loops not driven here. RunUntil repeats three steps: RunDueTasks, a wait
 * bounded by the next delayed task and the deadline, and DispatchWaiting, which offers each
 * message to the filters newest first before translating and dispatching it. Quit, or WM_QUIT met
 * while dispatching, sets quit_; after that RunDueTasks runs nothing and RunUntil returns false.
 */
#include "proj/win32ui/Win32MainLoop.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace brivak::win32ui {

namespace {
constexpr const wchar_t* kWakeClass = L"BrivakMainLoopWake";
// A private message in the WM_APP range; only WindowProc treats it as a wake-up, so extra posts
// cost one pass over an empty queue.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kDueTimer = 1;  // wakes a loop not our own for the next delayed task
}  // namespace

Win32MainLoop::Win32MainLoop() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32MainLoop::WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWakeClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when registered before
  // With parent HWND_MESSAGE the window is never shown; it exists only to receive the wake message
  // and the timer on the creating thread.
  wake_ = ::CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance,
                            nullptr);
  // The pointer is stored after creation, so messages sent during CreateWindowExW find no instance
  // and go to DefWindowProcW through the null check in WindowProc.
  if (wake_ != nullptr) ::SetWindowLongPtrW(wake_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32MainLoop::~Win32MainLoop() {
  if (wake_ != nullptr) ::DestroyWindow(wake_);
}

// The tasks also run while a loop that is not ours dispatches (a message box's, a menu's): the wake
// message and the timer of the next delayed task reach this window there too.
LRESULT CALLBACK Win32MainLoop::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32MainLoop*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // The wake and the due timer are handled alike: run everything due, then re-arm the timer for
  // what remains. Example: a next task 3 ms away sets the timer to USER_TIMER_MINIMUM (10 ms),
  // since Windows allows no shorter timer.
  if (self != nullptr && (message == kWakeMessage || (message == WM_TIMER && wParam == kDueTimer))) {
    const DWORD wait = self->RunDueTasks();
    if (wait == INFINITE) {
      ::KillTimer(window, kDueTimer);
    } else {
      ::SetTimer(window, kDueTimer, wait > USER_TIMER_MINIMUM ? wait : USER_TIMER_MINIMUM, nullptr);
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// Callable from any thread; the wake is posted after the lock is released, so the UI thread can
// take the lock at once.
void Win32MainLoop::Post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ::PostMessageW(wake_, kWakeMessage, 0, 0);
}

void Win32MainLoop::PostAfter(std::chrono::milliseconds delay, Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The multimap keeps the earliest due time at begin(); tasks with equal times run in the order
    // they were added.
    delayed_.emplace(Clock::now() + delay, std::move(task));
  }
  ::PostMessageW(wake_, kWakeMessage, 0, 0);  // the wait is shortened to the new time
}

// Pending and delayed tasks are dropped, not run, and quit_ stops any task posted later, because
// RunDueTasks returns before taking one.
void Win32MainLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    queue_.clear();
    delayed_.clear();
  }
  ::PostMessageW(wake_, kWakeMessage, 0, 0);
}

// Keeps an exception from a task or filter from leaving the loop or a window procedure; with no
// handler set, the exception is dropped.
void Win32MainLoop::Guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    if (onError_) onError_(e.what());
  } catch (...) {
    if (onError_) onError_("unknown exception");
  }
}

// Takes one task per lock hold and runs it with the lock released, so a task may itself Post or
// PostAfter. Immediate tasks go before due delayed ones.
DWORD Win32MainLoop::RunDueTasks() {
  for (;;) {
    Task task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return INFINITE;
      const auto now = Clock::now();
      if (!queue_.empty()) {
        task = std::move(queue_.front());
        queue_.pop_front();
      } else if (!delayed_.empty() && delayed_.begin()->first <= now) {
        task = std::move(delayed_.begin()->second);
        delayed_.erase(delayed_.begin());
      } else if (delayed_.empty()) {
        return INFINITE;
      } else {
        // Rounding up keeps the wait from ending before the due time. Example: a task due in 2.3
        // ms gives a wait of 3.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(delayed_.begin()->first - now).count();
        return static_cast<DWORD>(wait);
      }
    }
    if (task) Guarded(task);
  }
}

// PeekMessageW does not block, so this drains only what is already queued. WM_QUIT is consumed
// here and becomes quit_, which ends RunUntil.
void Win32MainLoop::DispatchWaiting() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      return;
    }
    bool handled = false;
    // Newest first; a filter may remove itself (or another) while it runs.
    std::vector<int> ids;
    // Inserting at the front reverses the map's ascending ids, so the newest filter sees the
    // message first. The ids are copied first so that a filter may remove filters without breaking
    // this iteration.
    for (const auto& entry : filters_) ids.insert(ids.begin(), entry.first);
    for (int id : ids) {
      auto it = filters_.find(id);
      if (it == filters_.end()) continue;
      // A copy, so a filter that removes itself does not destroy the std::function while it runs.
      Filter filter = it->second;
      Guarded([&] { handled = filter(msg); });
      if (handled) break;
    }
    if (handled) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void Win32MainLoop::ProcessPending() {
  DispatchWaiting();
  RunDueTasks();
}

void Win32MainLoop::Run() {
  RunUntil([] { return false; }, std::chrono::milliseconds::max());
}

// The max timeout marks no deadline. Each pass runs the due tasks, checks quit and done, clamps
// the wait to the deadline, blocks until input arrives or the wait ends, and then dispatches.
// MWMO_INPUTAVAILABLE also wakes for input already queued. Example: 50 ms left with no delayed
// task turns INFINITE into a 50 ms wait.
bool Win32MainLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const bool forever = timeout == std::chrono::milliseconds::max();
  const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
  for (;;) {
    DWORD wait = RunDueTasks();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (quit_) return false;
    }
    if (done()) return true;
    if (!forever) {
      const auto now = Clock::now();
      if (now >= deadline) return false;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      if (wait == INFINITE || static_cast<long long>(wait) > left) wait = static_cast<DWORD>(left);
    }
    ::MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    DispatchWaiting();
  }
}

int Win32MainLoop::AddFilter(Filter filter) {
  const int id = nextFilter_++;
  filters_.emplace(id, std::move(filter));
  return id;
}

void Win32MainLoop::RemoveFilter(int id) {
  filters_.erase(id);
}

}  // namespace brivak::win32ui
