// The lock screen's screen savers on Windows: a .scr file started with "/s" in its own folder (it
// draws full screen itself and ends on input), or the built-in "Blank Screen", a black topmost
// window over every monitor that the first key, click or pointer move closes. The started saver's
// end is noticed within kSaverWatchInterval and reported through `ended`.
//
// Threads: the UI thread only (its windows and timers are the main loop's).
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/ProcessList.h"
#include "platform/win32/WinText.h"
#include "proj/app/MainLoop.h"
#include "proj/app/ScreenSaverControl.h"

namespace brivak::win32ui {

inline constexpr std::chrono::milliseconds kSaverWatchInterval{250};

class Win32SaverDisplay : public app::SaverDisplay {
 public:
  // The references must outlive the object.
  Win32SaverDisplay(app::MainLoop& loop, const platform::ProcessList& processes);
  ~Win32SaverDisplay() override;

  bool Start(const std::string& path, std::function<void()> ended) override;
  void Stop() override;
  bool Running() const override;
  bool MouseMoved() override;
  bool ProcessRunning(const std::string& fileName) const override;

  // The saver's preview drawn into `window` ("/p" + its handle in decimal), as the options show it.
  // Returns the saver's process (invalid when it could not be started).
  static platform::win32::UniqueHandle Preview(const std::string& path, HWND window);

 private:
  static LRESULT CALLBACK BlankProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Watch();
  void Ended();

  app::MainLoop& loop_;
  const platform::ProcessList& processes_;
  HWND blank_ = nullptr;
  POINT blankCursor_{};
  platform::win32::UniqueHandle process_;
  std::function<void()> ended_;
  POINT lastCursor_{};
  bool haveCursor_ = false;
  // Timers posted to the loop hold this: they do nothing once the display is gone.
  std::shared_ptr<Win32SaverDisplay*> alive_ = std::make_shared<Win32SaverDisplay*>(this);
};

}  // namespace brivak::win32ui
