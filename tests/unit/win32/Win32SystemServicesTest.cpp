// The Windows system services of the tray controller: the power and volume broadcasts as the system
// sends them to the hidden windows, the monitors' SC_MONITORPOWER broadcast as another window sees
// it, and stand-by and the network's release and renew with recording stand-ins for SetSuspendState
// and the IP Helper (nothing here sleeps the machine or touches its network).
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/Win32MediaWatch.h"
#include "platform/win32/Win32MonitorPower.h"
#include "platform/win32/Win32NetworkSwitch.h"
#include "platform/win32/Win32PowerActions.h"
#include "platform/win32/Win32PowerEvents.h"
#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

using namespace std::chrono_literals;

// The UI thread's queue of a test: the services post their answers here; Run takes them in order.
class PostedTasks {
 public:
  // The poster captures `this`, so this queue must outlive every service that holds it. Tasks may
  // be pushed from a worker thread; each push is made under the mutex and then wakes a waiting
  // RunUntil.
  win32::BoundedCall::Post Poster() {
    return [this](std::function<void()> task) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
      }
      // Notifying after the lock is released lets the woken RunUntil take the mutex at once.
      changed_.notify_all();
    };
  }
  // Runs the posted tasks until `done` holds; false when it does not within `timeout`.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The deadline is fixed once, so `timeout` bounds the whole run and not each wait: with 5 s
    // and a first task at 4 s, the next wait has about 1 s left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_until gives false only when the deadline passes with the queue still empty. `done`
        // is then asked once more, so an outcome already reached still counts as success.
        if (!changed_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return done();
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // The task runs outside the lock, so a task that posts another one does not block on mutex_.
      task();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
};

// The table covers every code the mapping handles. A status change counts as BatteryLow only when
// batteryBecameLow is true. PBT_POWERSETTINGCHANGE and 0 give no event.
TEST(Win32PowerEvents, EachBroadcastCodeGivesItsEvent) {
  struct Case {
    WPARAM code;
    bool batteryBecameLow;
    std::optional<PowerEvent> event;
  };
  for (const Case& c : {Case{PBT_APMQUERYSUSPENDFAILED, false, PowerEvent::SuspendFailed},
                        Case{PBT_APMSUSPEND, false, PowerEvent::Suspending},
                        Case{PBT_APMRESUMECRITICAL, false, PowerEvent::ResumedCritical},
                        Case{PBT_APMRESUMESUSPEND, false, PowerEvent::Resumed},
                        Case{PBT_APMBATTERYLOW, false, PowerEvent::BatteryLow},
                        Case{PBT_APMPOWERSTATUSCHANGE, false, PowerEvent::PowerSourceChanged},
                        Case{PBT_APMPOWERSTATUSCHANGE, true, PowerEvent::BatteryLow},
                        Case{PBT_APMRESUMEAUTOMATIC, false, PowerEvent::ResumedAutomatically},
                        Case{PBT_POWERSETTINGCHANGE, false, std::nullopt}, Case{0, false, std::nullopt}}) {
    // Streaming the code names the failing case in the report.
    EXPECT_EQ(PowerEventOfBroadcast(c.code, c.batteryBecameLow), c.event) << c.code;
  }
}

TEST(Win32PowerEvents, TheHiddenWindowReportsTheSystemsBroadcasts) {
  Win32PowerEvents power;
  std::vector<PowerEvent> seen;
  std::vector<std::string> notes;
  // The second callback collects notes from Start; the test expects it to receive none.
  power.Start([&](PowerEvent event) { seen.push_back(event); },
              [&](const std::string& note) { notes.push_back(note); });
  ASSERT_NE(power.Window(), nullptr);
  EXPECT_TRUE(notes.empty());
  // A top-level window (message-only windows get no broadcasts), never shown.
  EXPECT_EQ(::GetParent(power.Window()), nullptr);
  EXPECT_FALSE(::IsWindowVisible(power.Window()));
  for (WPARAM code : {PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_APMRESUMESUSPEND, PBT_POWERSETTINGCHANGE}) {
    // Each broadcast must be answered TRUE, even PBT_POWERSETTINGCHANGE, which yields no event.
    EXPECT_EQ(::SendMessageW(power.Window(), WM_POWERBROADCAST, code, 0), TRUE);
  }
  // Wine's machine has no battery: a status change is a change of the power source.
  ::SendMessageW(power.Window(), WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
  // Five messages give four events: the setting change adds none, and the status change without a
  // low battery becomes PowerSourceChanged.
  EXPECT_EQ(seen, (std::vector<PowerEvent>{PowerEvent::Suspending, PowerEvent::ResumedAutomatically,
                                           PowerEvent::Resumed, PowerEvent::PowerSourceChanged}));
}

TEST(Win32MediaWatch, TheHighestDriveOfTheUnitMaskIsReported) {
  struct Case {
    DWORD mask;
    const char* root;
  };
  // Bit n stands for drive letter 'A' + n. Bit 4 is E:, and with bits 4 and 5 set the higher one
  // wins, giving F:. A mask of 0, or one with every bit set, gives an empty root.
  for (const Case& c : {Case{0, ""}, Case{1, "A:/"}, Case{1u << 4, "E:/"}, Case{(1u << 4) | (1u << 5), "F:/"},
                        Case{1u << 25, "Z:/"}, Case{0xFFFFFFFFu, ""}}) {
    EXPECT_EQ(DriveRootOfUnitMask(c.mask), c.root) << c.mask;
  }
}

// Sets only the bit for `letter`: 'F' gives bit 5, mask 0x20. This holds for 'A' to 'Z'.
DEV_BROADCAST_VOLUME Volume(char letter) {
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = 1u << (letter - 'A');
  return volume;
}

TEST(Win32MediaWatch, VolumeArrivalsAndRemovalsReachTheCallbackUntilStop) {
  Win32MediaWatch watch;
  std::vector<std::string> seen;
  // The "+" or "-" prefix records both the order and the direction of each change.
  watch.Start(
      [&](const MediaChange& change) { seen.push_back((change.mounted ? "+" : "-") + change.mountPoint); });
  HWND window = watch.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(::GetParent(window), nullptr);

  // `f` lives on this stack. SendMessageW returns only after the window has handled the message,
  // so the pointer in lParam stays valid throughout.
  DEV_BROADCAST_VOLUME f = Volume('F');
  ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&f));
  ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&f));
  // Other events and other device types are none of its business.
  ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, reinterpret_cast<LPARAM>(&f));
  ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  // A port header with an arrival, and an arrival with a null lParam, must both be ignored.
  DEV_BROADCAST_HDR port{};
  port.dbch_size = sizeof port;
  port.dbch_devicetype = DBT_DEVTYP_PORT;
  ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&port));
  ::SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
  // Only F's arrival and its DBT_DEVICEREMOVECOMPLETE reach the callback, in that order.
  EXPECT_EQ(seen, (std::vector<std::string>{"+F:/", "-F:/"}));

  // Stop destroys the window: Window() turns null and the old handle is no longer a window.
  watch.Stop();
  EXPECT_EQ(watch.Window(), nullptr);
  EXPECT_FALSE(::IsWindow(window));
}

// Each point has the "X:/" form. NativePath and Widen turn it into a root that GetDriveTypeW
// accepts. With no such drive the list is empty and the loop checks nothing.
TEST(Win32MediaWatch, MountPointsAreDriveRootsOfRemovableOrOpticalDrives) {
  Win32MediaWatch watch;
  for (const std::string& point : watch.MountPoints()) {
    ASSERT_EQ(point.size(), 3u) << point;
    const std::wstring root = win32::Widen(win32::NativePath(point));
    const UINT type = ::GetDriveTypeW(root.c_str());
    EXPECT_TRUE(type == DRIVE_REMOVABLE || type == DRIVE_CDROM) << point;
  }
  EXPECT_EQ(::GetDriveTypeW(L"C:\\"), static_cast<UINT>(DRIVE_FIXED));
  for (const std::string& point : watch.MountPoints()) EXPECT_NE(point, "C:/");
}

// A top-level window of another part of the desktop, recording the SC_MONITORPOWER it receives
// (and not passing it on: the test switches no display off).
LPARAM g_monitorPower = -100;
// The low four bits of wParam are used by the system, so they are masked off before comparing. The
// command returns 0 without DefWindowProcW, so no display is switched off.
LRESULT CALLBACK RecordMonitorPower(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MONITORPOWER) {
    g_monitorPower = lParam;
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(Win32MonitorPower, OffIsBroadcastToEveryTopLevelWindow) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &RecordMonitorPower;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"BrivakTestMonitorPower";
  ::RegisterClassExW(&windowClass);
  HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  // -100 marks "nothing received yet"; the wait below ends when the window writes any other value.
  g_monitorPower = -100;
  Win32MonitorPower monitors;
  EXPECT_TRUE(monitors.Off());
  // The window belongs to this thread, so the broadcast reaches it only while this thread
  // dispatches messages. Each round waits at most 20 ms for new input, up to 5 s in all.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  MSG msg;
  while (g_monitorPower == -100 && std::chrono::steady_clock::now() < deadline) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  EXPECT_EQ(g_monitorPower, 2) << "2: off";
  ::DestroyWindow(window);
}

// The stand-in for SetSuspendState: records its arguments and answers as set; may be held until
// released.
struct SuspendRecord {
  // A single mutex guards every field. While `hold` is true, RecordSuspend blocks until `hold` is
  // cleared and `released` is notified.
  std::mutex mutex;
  std::condition_variable released;
  std::vector<std::string> calls;
  BOOLEAN answer = TRUE;
  DWORD error = 0;
  bool hold = false;
};
SuspendRecord g_suspend;

// Each call records one string. For example, (FALSE, FALSE, FALSE) gives "suspend", and (TRUE,
// TRUE, TRUE) gives "hibernate force nowake".
BOOLEAN WINAPI RecordSuspend(BOOLEAN hibernate, BOOLEAN force, BOOLEAN wakeupEventsDisabled) {
  std::unique_lock<std::mutex> lock(g_suspend.mutex);
  g_suspend.calls.push_back(std::string(hibernate ? "hibernate" : "suspend") + (force ? " force" : "") +
                            (wakeupEventsDisabled ? " nowake" : ""));
  // wait releases the mutex while it blocks, so the test thread can clear `hold`.
  g_suspend.released.wait(lock, [] { return !g_suspend.hold; });
  ::SetLastError(g_suspend.error);
  return g_suspend.answer;
}

// g_suspend is shared by every test, so each test resets it first: the calls are cleared and the
// answer, error and hold are set.
void SetSuspend(BOOLEAN answer, DWORD error, bool hold) {
  std::lock_guard<std::mutex> lock(g_suspend.mutex);
  g_suspend.calls.clear();
  g_suspend.answer = answer;
  g_suspend.error = error;
  g_suspend.hold = hold;
}

TEST(Win32PowerActions, TheSystemsAnswerIsPassedOnHonestly) {
  struct Case {
    bool hibernate;
    BOOLEAN answer;
    DWORD error;
    const char* call;
  };
  for (const Case& c : {Case{false, TRUE, 0, "suspend"}, Case{true, TRUE, 0, "hibernate"},
                        Case{true, FALSE, ERROR_NOT_SUPPORTED, "hibernate"}}) {
    SetSuspend(c.answer, c.error, false);
    PostedTasks ui;
    Win32PowerActions power(ui.Poster(), &RecordSuspend);
    std::optional<PowerOutcome> outcome;
    auto done = [&](PowerOutcome o) { outcome = std::move(o); };
    if (c.hibernate) {
      power.Hibernate(done);
    } else {
      power.Suspend(done);
    }
    // The outcome comes back through a posted task, so the queue must be run until the outcome is
    // present.
    ASSERT_TRUE(ui.RunUntil([&] { return outcome.has_value(); }, 5s)) << c.call;
    EXPECT_EQ(outcome->accepted, c.answer == TRUE) << c.call;
    // Accepted calls carry an empty error. The refused hibernation carries
    // ErrorText(ERROR_NOT_SUPPORTED), taken from the last error.
    EXPECT_EQ(outcome->error, c.answer ? std::string() : win32::ErrorText(c.error)) << c.call;
    std::lock_guard<std::mutex> lock(g_suspend.mutex);
    EXPECT_EQ(g_suspend.calls, std::vector<std::string>{c.call}) << "no force, wake-up events kept";
  }
}

TEST(Win32PowerActions, ACallStillAsleepAfterTheBoundCountsAsTakenAndHoldsBackTheNext) {
  // With `hold` set, the first call stays blocked inside RecordSuspend for as long as this test
  // needs.
  SetSuspend(TRUE, 0, true);
  PostedTasks ui;
  Win32PowerActions power(ui.Poster(), &RecordSuspend);
  std::optional<PowerOutcome> first, second;
  const auto asked = std::chrono::steady_clock::now();
  power.Suspend([&](PowerOutcome o) { first = std::move(o); });
  power.Hibernate([&](PowerOutcome o) { second = std::move(o); });
  // This is checked before the queue has run: the refusal arrives synchronously, not through a
  // posted task.
  ASSERT_TRUE(second.has_value()) << "a second request while one runs is refused at once";
  EXPECT_FALSE(second->accepted);
  EXPECT_EQ(second->error, "an earlier stand-by or hibernation request is still running");

  // The first outcome may arrive no sooner than kSuspendBound after the request, and it counts as
  // accepted although RecordSuspend has not yet returned.
  ASSERT_TRUE(ui.RunUntil([&] { return first.has_value(); }, Win32PowerActions::kSuspendBound + 3s));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, Win32PowerActions::kSuspendBound);
  EXPECT_TRUE(first->accepted);
  {
    std::lock_guard<std::mutex> lock(g_suspend.mutex);
    // Clearing `hold` and notifying lets the blocked worker call return once the test is over.
    g_suspend.hold = false;
  }
  g_suspend.released.notify_all();
}

// The stand-in IP Helper: two adapters; the calls are recorded, the second adapter's may fail.
struct IpRecord {
  std::mutex mutex;
  std::vector<std::string> calls;
  DWORD listStatus = NO_ERROR;
  DWORD secondAnswer = NO_ERROR;
  // Extra bytes that FakeInterfaceInfo demands on top of the room that two adapters need.
  ULONG padding = 0;  // asks for more room than the first buffer has
};
IpRecord g_ip;

// Follows the size-query protocol. With a null or too small buffer it stores the needed size and
// returns ERROR_INSUFFICIENT_BUFFER. IP_INTERFACE_INFO already holds one adapter map, so one more
// map makes room for two.
DWORD WINAPI FakeInterfaceInfo(PIP_INTERFACE_INFO info, PULONG size) {
  std::lock_guard<std::mutex> lock(g_ip.mutex);
  // A set listStatus fails the call before any size check, so no adapter is ever listed.
  if (g_ip.listStatus != NO_ERROR) return g_ip.listStatus;
  const ULONG needed = sizeof(IP_INTERFACE_INFO) + sizeof(IP_ADAPTER_INDEX_MAP) + g_ip.padding;
  if (info == nullptr || *size < needed) {
    *size = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  info->NumAdapters = 2;
  for (LONG i = 0; i < 2; ++i) {
    // The indexes are 10 and 11; Record picks secondAnswer by index 11.
    info->Adapter[i].Index = static_cast<ULONG>(10 + i);
    wcscpy(info->Adapter[i].Name, i == 0 ? L"\\DEVICE\\TCPIP_{ONE}" : L"\\DEVICE\\TCPIP_{TWO}");
  }
  return NO_ERROR;
}

// Logs "release 10" or "renew 11" style entries. Only adapter 11 can fail.
DWORD Record(const char* what, PIP_ADAPTER_INDEX_MAP adapter) {
  std::lock_guard<std::mutex> lock(g_ip.mutex);
  g_ip.calls.push_back(std::string(what) + " " + std::to_string(adapter->Index));
  return adapter->Index == 11 ? g_ip.secondAnswer : NO_ERROR;
}
DWORD WINAPI FakeRelease(PIP_ADAPTER_INDEX_MAP adapter) {
  return Record("release", adapter);
}
DWORD WINAPI FakeRenew(PIP_ADAPTER_INDEX_MAP adapter) {
  return Record("renew", adapter);
}

TEST(Win32NetworkSwitch, EveryAdapterIsReleasedAndRenewedAndFailuresNameTheAdapter) {
  struct Case {
    bool on;
    DWORD listStatus, secondAnswer;
    ULONG padding;
    std::vector<std::string> calls;
    bool accepted;
    std::string error;
  };
  // A failure names the adapter by its Name, then gives the system's error text.
  const std::string refused = "\\DEVICE\\TCPIP_{TWO}: " + win32::ErrorText(ERROR_ACCESS_DENIED);
  for (const Case& c : {
           // When the second adapter is refused, both adapters are still released. ERROR_NO_DATA
           // counts as success with no calls, while any other listing failure is refused with its
           // own message.
           Case{false, NO_ERROR, NO_ERROR, 0, {"release 10", "release 11"}, true, ""},
           Case{false, NO_ERROR, NO_ERROR, 8192, {"release 10", "release 11"}, true, ""},  // a larger list
           Case{true, NO_ERROR, NO_ERROR, 0, {"renew 10", "renew 11"}, true, ""},
           Case{false, NO_ERROR, ERROR_ACCESS_DENIED, 0, {"release 10", "release 11"}, false, refused},
           Case{false, ERROR_NO_DATA, NO_ERROR, 0, {}, true, ""},  // no adapter: nothing to release
           Case{true,
                ERROR_NOT_SUPPORTED,
                NO_ERROR,
                0,
                {},
                false,
                "the adapters cannot be listed: " + win32::ErrorText(ERROR_NOT_SUPPORTED)},
       }) {
    {
      std::lock_guard<std::mutex> lock(g_ip.mutex);
      g_ip.calls.clear();
      g_ip.listStatus = c.listStatus;
      g_ip.secondAnswer = c.secondAnswer;
      g_ip.padding = c.padding;
    }
    PostedTasks ui;
    // The three calls are, in order, the adapter listing, release and renew.
    Win32NetworkSwitch network(ui.Poster(), IpHelperCalls{&FakeInterfaceInfo, &FakeRelease, &FakeRenew});
    std::optional<std::pair<bool, std::string>> outcome;
    // Enable(false) releases each adapter and Enable(true) renews each one. The answer arrives
    // through the posted queue.
    network.Enable(c.on,
                   [&](bool accepted, std::string error) { outcome.emplace(accepted, std::move(error)); });
    ASSERT_TRUE(ui.RunUntil([&] { return outcome.has_value(); }, 5s));
    EXPECT_EQ(outcome->first, c.accepted) << c.error;
    EXPECT_EQ(outcome->second, c.error);
    std::lock_guard<std::mutex> lock(g_ip.mutex);
    EXPECT_EQ(g_ip.calls, c.calls);
  }
}

}  // namespace
}  // namespace brivak::platform
