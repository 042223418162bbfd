// The lock's own dialogs and the loop beneath them, on real windows under Wine: the program's
// tasks go on while a message box runs its own loop (a command that ends the lock must reach it),
// a form cancelled while its warning box is open returns with the box closed, and the away picker
// takes a preset or, with a count of 0, the default at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "proj/win32ui/Win32MainLoop.h"
#include "proj/win32ui/dialogs/Win32AwayPicker.h"
#include "proj/win32ui/dialogs/Win32NoteForms.h"

namespace brivak::win32ui {
namespace {

using namespace std::chrono_literals;

// Closes the windows a failing test would leave waiting (from another thread, after `after`): the
// test then fails on its checks instead of hanging.
class Rescue {
 public:
  explicit Rescue(std::function<void()> rescue, std::chrono::milliseconds after = 10s)
      : thread_([this, rescue = std::move(rescue), after] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, after, [this] { return done_; })) {
            used_ = true;
            rescue();
          }
        }) {}
  ~Rescue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  bool Used() {
    std::lock_guard<std::mutex> lock(mutex_);
    return used_;
  }

 private:
  std::mutex mutex_;  // guards done_ and used_
  std::condition_variable ended_;
  bool done_ = false, used_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

void CloseBox(const wchar_t* title) {
  if (HWND box = ::FindWindowW(L"#32770", title)) ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
}

// Looks for `ready` every 20 ms on the loop, then runs `then` once.
void WhenReady(Win32MainLoop& loop, std::function<bool()> ready, std::function<void()> then) {
  loop.PostAfter(20ms, [&loop, ready, then] {
    if (ready()) {
      then();
    } else {
      WhenReady(loop, ready, then);
    }
  });
}

TEST(Win32MainLoop, RunsPostedAndDelayedTasksWhileAMessageBoxRunsItsOwnLoop) {
  Win32MainLoop loop;
  bool posted = false, delayed = false;
  loop.Post([&] { posted = true; });
  loop.PostAfter(200ms, [&] {
    delayed = true;
    CloseBox(L"Loop test");  // the box's own loop ran this
  });
  Rescue rescue([] { CloseBox(L"Loop test"); });
  ::MessageBoxW(nullptr, L"waiting", L"Loop test", MB_OK);
  EXPECT_FALSE(rescue.Used()) << "the delayed task did not run inside the box's loop";
  EXPECT_TRUE(posted);
  EXPECT_TRUE(delayed);
}

TEST(Win32NoteForm, CancelledWhileItsWarningShowsReturnsWithTheBoxClosed) {
  Win32MainLoop loop;
  core::MessageSettings settings;
  settings.askName = true;
  settings.reqName = true;
  Win32NoteForm form(nullptr, settings);
  HWND leave = ::FindWindowExW(form.Window(), nullptr, L"BUTTON", L"&Leave Note");
  ASSERT_NE(leave, nullptr);
  ::PostMessageW(leave, BM_CLICK, 0, 0);  // an empty name: the warning opens
  bool boxSeen = false;
  WhenReady(
      loop, [] { return ::FindWindowW(L"#32770", L"Leave a message") != nullptr; },
      [&] {
        boxSeen = true;
        form.Cancel();  // the lock ends
      });
  Rescue rescue([&] {
    CloseBox(L"Leave a message");
    ::PostMessageW(form.Window(), WM_CLOSE, 0, 0);
  });
  EXPECT_FALSE(form.Run(loop));
  EXPECT_FALSE(rescue.Used());
  EXPECT_TRUE(boxSeen);
  EXPECT_FALSE(form.Entry().has_value());
  EXPECT_EQ(::FindWindowW(L"#32770", L"Leave a message"), nullptr);
}

TEST(Win32AwayPicker, TakesAPresetOnOkAndTheDefaultAtOnceWithACountOfZero) {
  Win32MainLoop loop;
  core::AwayPickerRequest request;
  request.current = "now";
  request.defaultMessage = "the default";
  request.presets = {{"Lunch", "Gone To Lunch"}, {"Meeting", "In a meeting"}, {"Meeting", "second"}};
  {
    request.seconds = 0;
    Win32AwayPicker picker(nullptr, request);
    Rescue rescue([&] { ::PostMessageW(picker.Window(), WM_CLOSE, 0, 0); });
    EXPECT_TRUE(picker.Run(loop));
    EXPECT_FALSE(rescue.Used());
    EXPECT_EQ(picker.Chosen(), "the default");
  }
  {
    request.seconds = -1;  // never runs out
    Win32AwayPicker picker(nullptr, request);
    HWND presets = ::FindWindowExW(picker.Window(), nullptr, L"COMBOBOX", nullptr);
    HWND ok = ::FindWindowExW(picker.Window(), nullptr, L"BUTTON", L"&OK");
    ASSERT_NE(presets, nullptr);
    ASSERT_NE(ok, nullptr);
    loop.Post([&] {
      // The second "Meeting" shows the first one's text, as the user would choose it.
      ::SendMessageW(presets, CB_SETCURSEL, 2, 0);
      ::SendMessageW(picker.Window(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(presets), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(presets));
      ::PostMessageW(ok, BM_CLICK, 0, 0);
    });
    Rescue rescue([&] { ::PostMessageW(picker.Window(), WM_CLOSE, 0, 0); });
    EXPECT_TRUE(picker.Run(loop));
    EXPECT_FALSE(rescue.Used());
    EXPECT_EQ(picker.Chosen(), "In a meeting");
  }
}

}  // namespace
}  // namespace brivak::win32ui
