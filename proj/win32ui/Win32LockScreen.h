// The lock screen of the Win32 interface: a topmost popup window on the primary monitor holding the
// unlock panel drawn from the SLF layout (Win32SlfPanel), black covers on the other monitors
// (Win32Covers), and the dialogs of a lock. It implements the three parts of core::LockShell and
// only draws and forwards input: the decisions are the lock session's (LockEvents). UI thread only.
//
// The bar (Win32BrivakBar) runs along its bottom; the lock-screen menu opens from its menu button or
// the Windows key, and the hidden command keys (F2 options, ...) go to the session as in the Qt
// window. The options dialog (Win32OptionsDialog) opens above it, owned by it; the note form, the
// message reader, the away picker and the master password's dialogs are in proj/win32ui/dialogs.
//
// Parts of the Qt lock screen this window does not have yet: the bar's console and mini-browser
// page and its network button, the menu's side caption, the countdown label's looks beyond its
// text, and the administrator's other dialogs (log viewer, deployment, export); those calls say on
// the console that the Windows interface lacks them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/LogSink.h"
#include "common/UserList.h"
#include "platform/Clock.h"
#include "platform/FrontKeeper.h"
#include "platform/InputGuard.h"
#include "proj/core/layout/Plugins.h"
#include "proj/core/lock/LockShell.h"
#include "proj/core/idle/ScreenSavers.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/win32ui/Win32BrivakBar.h"
#include "proj/win32ui/Win32Covers.h"
#include "proj/win32ui/Win32MainLoop.h"
#include "proj/win32ui/Win32SlfPanel.h"

namespace brivak::win32ui {

// What the window uses; the references must outlive it.
struct Win32LockPorts {
  LogSink& log;
  const platform::Clock& clock;
  Win32MainLoop& loop;
  // The password prompts' check: Security.passwordHash and MultiUser, the user list, the events.
  core::TBrivakSettings& settings;
  UserList& users;
  core::EventReporter& events;
  std::string dataFolder = {};  // SLF image names not found as written
  std::vector<std::pair<std::string, std::string>> captionTags = {};
  core::Plugins* plugins = nullptr;        // starts SLF plug-ins; null: their error box shows
  platform::InputGuard* guard = nullptr;   // the keyboard hook; null: the lock only covers
  platform::FrontKeeper* front = nullptr;  // keeps the lock in front; null: nothing watches
  // The master password's dialogs: stores a new hash and saves it to the settings form in use
  // (empty: core::StorePasswordHash), that form, and the first-time dialog's "E&xit".
  std::function<void(const std::string& hash, bool iniForm)> storePasswordHash = {};
  bool iniMode = false;
  std::function<void()> requestExit = {};
  // The options dialog's OK: applies and saves the edited settings (ShellContext::applyOptions).
  std::function<std::string(const core::TBrivakSettings& edited)> applyOptions = {};
  std::string theLocalIP = {}, theLocalHost = {}, tlsFingerprint = {};  // shown by the options dialog
  // The "ScreenSavers" submenu's entries, read when the menu opens; empty: the submenu is empty.
  std::function<std::vector<core::SaverMenuEntry>()> screenSavers = {};
};

class Win32Form;

class Win32LockScreen final : public core::LockShell {
 public:
  explicit Win32LockScreen(Win32LockPorts ports);
  ~Win32LockScreen() override;

  // --- LockWindows ---
  void ShowLockScreen() override;
  void FillScreen() override;
  void ReleaseCovers() override;
  bool TakeInputGrabs() override;
  // Windows has no pointer grab: the covers and the topmost lock screen keep the pointer's clicks.
  core::InputGrabsHeld HeldInputGrabs() override {
    return {ports_.guard == nullptr || ports_.guard->State().KeyboardHeld(), true};
  }
  void ReleaseInputGrabs() override;
  void BringToFront() override;
  void CloseWindow() override;
  core::NativeWindowId WindowId() override { return reinterpret_cast<core::NativeWindowId>(window_); }
  std::pair<int, int> CursorPosition() override;

  // --- LockDialogs (Win32LockDialogs.cpp) ---
  bool RunFirstTimeDialog() override;
  bool Authorize(const std::string& activity, int level) override;
  void ShowMessageBox(const std::string& text, const std::string& caption, core::MessageIcon icon) override;
  bool Confirm(const std::string& text, const std::string& caption, core::MessageIcon icon) override;
  bool RunChangePasswordDialog() override;
  void CancelDialogs() override;
  void RunOptionsDialog() override;
  void RunLogViewer() override;
  std::optional<std::string> RunLayoutEditor(const std::string& path, const std::string& source) override;
  void RunDeployment() override;
  void RunExportDialog(const std::string& mountPoint) override;
  std::optional<core::NoteEntry> RunNoteForm(const core::MessageSettings& settings) override;
  void ShowMessages(const core::TMessageList& messages) override;
  std::string RunAwayPicker(const core::AwayPickerRequest& request) override;
  void ShowHelp() override;
  void ShowText(const std::string& caption, const std::string& text) override;
  bool OpenDocument(const std::string& pathOrUrl) override;

  // --- LockPanel ---
  void SetEvents(core::LockEvents* events) override { events_ = events; }
  void ApplySlfLayout(const std::string& path, const std::string& awayMessage) override;
  void SetLayoutsMenu(const core::LayoutsMenuEntries& entries) override { layoutsMenu_ = entries; }
  void CheckLayout(const std::string& path) override { checkedLayout_ = path; }
  void ShowPluginError(const std::string& caption) override;
  void FreeCreatedControls() override { panel_->FreeCreated(); }
  void FocusBox() override { panel_->FocusBox(); }
  void ClearPassword() override { panel_->ClearPassword(); }
  void ClearBoth() override { panel_->ClearBoth(); }
  void ShowCountdown(const std::string& text) override;
  void HideCountdown() override;
  void SetLockedLook(bool locked) override { locked_ = locked; }
  void SetMessageCount(std::size_t count) override { panel_->SetMessageCount(count); }
  void SetAwayMessage(const std::string& text) override { panel_->SetAwayMessage(text); }
  void ShowUnlockMessage(const std::string& text) override { panel_->SetUnlockMessage(text); }
  void StartStatusTimer() override;
  void StopStatusTimer() override;
  void ShowSystemPanel(bool visible) override { bar_->ShowSystemPanel(visible); }
  void ApplyBarLook(const core::BarLook& look) override;
  void UpdateSystemPanel(const core::SystemPanelTexts& texts) override { bar_->UpdateSystemPanel(texts); }
  void SwitchConsolePage() override {}
  void ShowNetworkState(bool available, bool suspended) override;
  void RunMenuTimer() override;

  HWND Window() const { return window_; }
  // The panel and the bar, for checks.
  const Win32SlfPanel& Panel() const { return *panel_; }
  const Win32BrivakBar& Bar() const { return *bar_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // A key or message bound for this window or one of its controls, before dispatch; true: handled.
  bool Filter(MSG& msg);
  void Tick();
  void Lacking(const std::string& what);
  // The lock-screen menu (`pop1`) at the bar's menu button, modal until an item is chosen or it is
  // closed; the chosen item goes to the session.
  void OpenMenu();
  // A hidden command key (F1..F12, Ctrl+letter): true when it is one (taken even when its feature
  // is missing).
  bool HiddenKey(const MSG& msg);
  // Hands a menu command to the session once the current message is done.
  void PostMenuCommand(core::LockMenuCommand command);
  // Runs a modal message box above the lock; the button pressed.
  int Box(const std::string& text, const std::string& caption, UINT flags);

  Win32LockPorts ports_;
  HWND window_ = nullptr;
  std::unique_ptr<Win32SlfPanel> panel_;
  std::unique_ptr<Win32BrivakBar> bar_;
  std::unique_ptr<Win32Covers> covers_;  // the other monitors, from FillScreen to ReleaseCovers
  core::LockEvents* events_ = nullptr;
  int filterId_ = 0;
  bool closing_ = false;
  bool locked_ = true;
  class Win32PasswordPrompt* openPrompt_ = nullptr;  // the prompt running now, if any
  // Runs one of the lock's own dialogs (proj/win32ui/dialogs) modally above the lock; CancelDialogs
  // cancels every one running. True when it was accepted.
  bool RunForm(Win32Form& form);
  std::vector<Win32Form*> openForms_;  // innermost last
  class Win32OptionsDialog* openOptions_ = nullptr;  // the options dialog running now, if any
  bool menuOpen_ = false;
  bool statusTimer_ = false;
  bool f1Held_ = false;
  std::int64_t startMs_ = 0;
  std::wstring countdown_;    // the countdown label's text; empty: hidden
  std::wstring pluginError_;  // an HTML page's plug-in error box; empty: hidden
  core::LayoutsMenuEntries layoutsMenu_;
  std::string checkedLayout_;
};

}  // namespace brivak::win32ui
