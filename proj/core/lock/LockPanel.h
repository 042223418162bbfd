// The lock screen's panel as the lock session sees it: the unlock box drawn from the layout, the
// labels the session fills, the bottom bar with its system panel and timers, and the events the
// window reports back (LockEvents, which the session implements). An interface (Qt, Win32)
// implements it beside LockWindows and LockDialogs; main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "proj/core/lock/KeyDecisions.h"
#include "proj/core/lock/LockMenu.h"
#include "proj/core/layout/LayoutsMenu.h"

namespace brivak::core {

// One text of the system-information panel of the bottom bar; a missing value leaves it as it is.
struct SystemPanelTexts {
  std::optional<std::string> cpu, ram, ramHint, battery, clock, idle;
  std::optional<int> cpuGauge, ramGauge, batteryGauge;
  std::optional<std::uint32_t> batteryColor;  // 0x00BBGGRR
  // False on a machine that reports no battery: the battery row is not shown at all.
  std::optional<bool> batteryPresent;
};

// What the lock screen window reports to the session. Set with LockShell::SetEvents.
class LockEvents {
 public:
  virtual ~LockEvents() = default;
  // An OK button of the unlock box, or Enter in its password edit.
  virtual void OnUnlockOk(const std::string& user, const std::string& password) = 0;
  // The "Change Password" button of the unlock box.
  virtual void OnChangePassword() = 0;
  // The "Leave a Message" button of the unlock box.
  virtual void OnLeaveMessage() = 0;
  // The lock-screen menu's "Unlock Brivak".
  virtual void UnlockBrivak() = 0;
  // The lock-screen menu's "Unlock & Exit".
  virtual void UnlockAndExit() = 0;
  // Any attempt to close the window (window manager, Alt+F4): true when the window may close;
  // otherwise the session has run "Unlock & Exit" and the window stays.
  virtual bool OnCloseQuery() = 0;
  // A key press while the window holds the keyboard; the window carries out the decision
  // (drop the key, open the menu, hide the bar). The session acts on unlockAndExit itself.
  virtual KeyDecision OnLockKey(const KeyEvent& event) = 0;
  // The window's one-second timer, running while the window exists (the re-lock countdown).
  virtual void OnLockTimer() = 0;
  // The status timer (`brivakTimer`), once a second from StartStatusTimer to StopStatusTimer.
  virtual void OnStatusTick() = 0;
  // An item of the lock-screen menu or a hidden command key (only those whose feature exists).
  virtual void OnMenuCommand(LockMenuCommand command) = 0;
  // A press or release of the right mouse button anywhere on the lock screen.
  virtual void OnRightButton() = 0;
  // The pointer moved over the lock screen to (x, y), global coordinates.
  virtual void OnPointerMoved(int x, int y) = 0;
  // A click on the message-count label ("View Messages").
  virtual void OnMessageCountClicked() = 0;
  // A click on the idle label of the system-information panel.
  virtual void OnIdleLabelClicked() = 0;
  // The bar's console toggle.
  virtual void OnConsoleToggle() = 0;
  // The bar's network button: suspends the network, or restores it when suspended.
  virtual void OnNetworkButton() = 0;
  // An entry of the "Layouts" submenu, with the path it keeps.
  virtual void OnLayoutChosen(const std::string& path) = 0;
  // An entry of the "ScreenSavers" submenu, with the saver's path.
  virtual void OnScreenSaverChosen(const std::string& path) = 0;
};

// The bottom bar's looks as the settings give them.
struct BarLook {
  std::string color;       // [BrivakBar] color; unreadable: the bar keeps its colour
  std::string statusFont;  // [BrivakBar] statusFont, for the console; unreadable: kept as it is
  bool hidden = false;     // HideBrivakBar: the bar is minimised
};

class LockPanel {
 public:
  virtual ~LockPanel() = default;

  // Where the window sends its events; null detaches (before the session goes away).
  virtual void SetEvents(LockEvents* events) = 0;

  // --- Layout ---
  // Loads the SLF file at `path` and applies it (faulty sections reported and skipped, never
  // without an unlock box); `awayMessage` fills the away-message label.
  virtual void ApplySlfLayout(const std::string& path, const std::string& awayMessage) = 0;
  // The "Layouts" submenu: the SLF entries, a separator, the HTML entries (OnLayoutChosen).
  virtual void SetLayoutsMenu(const LayoutsMenuEntries& entries) = 0;
  // Checks the "Layouts" entry whose path equals `path` exactly and unchecks all others.
  virtual void CheckLayout(const std::string& path) = 0;
  // The red box of an HTML page's plug-in that did not start, captioned `caption` ("Plugin Error
  // #" + number), 100 x 100 at (10, 10) above the page; an empty caption hides it. An SLF layout
  // hides it too (its own boxes are on its panel); FreeCreatedControls frees it.
  virtual void ShowPluginError(const std::string& caption) = 0;
  // Frees exactly the controls ApplySlfLayout created. Harmless when there are none.
  virtual void FreeCreatedControls() = 0;

  // --- Unlock box and looks ---
  // `FocusBox`: the password edit, then the user-name edit, each if visible (the user name wins).
  virtual void FocusBox() = 0;
  virtual void ClearPassword() = 0;
  // Clears the user-name and the password edit.
  virtual void ClearBoth() = 0;
  // Shows `text` ("299 seconds") in the countdown label, making it visible.
  virtual void ShowCountdown(const std::string& text) = 0;
  virtual void HideCountdown() = 0;
  // The locked / unlocked-in-place look of the lock-screen menu button.
  virtual void SetLockedLook(bool locked) = 0;
  // The message-count label.
  virtual void SetMessageCount(std::size_t count) = 0;
  // The away-message label.
  virtual void SetAwayMessage(const std::string& text) = 0;
  // The unlock box's message (a refused password and the wait before the next try), shown under
  // the box; an empty text hides it.
  virtual void ShowUnlockMessage(const std::string& text) = 0;

  // --- Bottom bar and timers ---
  // Starts / stops the status timer (OnStatusTick).
  virtual void StartStatusTimer() = 0;
  virtual void StopStatusTimer() = 0;
  // The bar's colour, console font and visibility (at the start of a lock and when they change).
  virtual void ApplyBarLook(const BarLook& look) = 0;
  // Shows or hides the system-information panel of the bar.
  virtual void ShowSystemPanel(bool visible) = 0;
  virtual void UpdateSystemPanel(const SystemPanelTexts& texts) = 0;
  // Switches the bar's notebook between the mini-browser and the console page.
  virtual void SwitchConsolePage() = 0;
  // The network button's state: whether a suspension of this lock is in force (and the button
  // restores), and whether the button can do anything at all (no network suspension: disabled).
  virtual void ShowNetworkState(bool available, bool suspended) = 0;
  // The menu timer: shows the bar; the menu opens when its button is up, else it closes.
  virtual void RunMenuTimer() = 0;
};

}  // namespace brivak::core
