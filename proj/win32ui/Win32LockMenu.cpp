// The Win32 lock screen's menu (`pop1`), its hidden command keys and the bar's looks: the items come
// from core::LockMenuItems, the keys from core::HiddenKeyCommand, and every choice goes to the
// session (LockEvents) as in the Qt window.
#include <windows.h>

#include "platform/win32/WinText.h"
#include "proj/core/layout/SlfValues.h"
#include "proj/core/lock/LockMenu.h"
#include "proj/win32ui/Win32LockScreen.h"

namespace brivak::win32ui {

namespace {

// The menu's item ids: the menu's own commands from 1, layouts from 1000, screen savers from 2000.
constexpr UINT kLayoutIds = 1000, kSaverIds = 2000;

int FunctionKeyOf(WPARAM key) {
  return key >= VK_F1 && key <= VK_F12 ? static_cast<int>(key - VK_F1) + 1 : 0;
}

}  // namespace

void Win32LockScreen::PostMenuCommand(core::LockMenuCommand command) {
  ports_.loop.Post([this, command] {
    if (events_ != nullptr && !closing_) events_->OnMenuCommand(command);
  });
}

bool Win32LockScreen::HiddenKey(const MSG& msg) {
  // Keys with Alt (WM_SYSKEYDOWN) or Shift are not command keys; auto-repeat does not repeat them.
  if (msg.message != WM_KEYDOWN || (msg.lParam & (1 << 30)) != 0 || (::GetKeyState(VK_SHIFT) & 0x8000) != 0) {
    return false;
  }
  const bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const int functionKey = FunctionKeyOf(msg.wParam);
  const char letter = msg.wParam >= 'A' && msg.wParam <= 'Z' ? static_cast<char>(msg.wParam) : 0;
  const auto command = core::HiddenKeyCommand(functionKey, letter, ctrl);
  if (!command) return false;
  // A key whose feature is missing (its menu item is disabled) does nothing; it is still taken.
  if (core::CommandAvailable(*command)) PostMenuCommand(*command);
  return true;
}

// `Timer1` of the menu: the bar shows; an open menu closes, otherwise it opens.
void Win32LockScreen::RunMenuTimer() {
  if (closing_) return;
  bar_->Show(true);
  if (menuOpen_) {
    ::EndMenu();
    return;
  }
  OpenMenu();
}

void Win32LockScreen::OpenMenu() {
  std::vector<core::LockMenuCommand> commands;  // by id - 1
  std::vector<std::string> layouts, savers;     // by id - kLayoutIds, id - kSaverIds
  const auto append = [](HMENU into, UINT flags, UINT_PTR id, const std::string& caption) {
    ::AppendMenuW(into, flags, id, platform::win32::Widen(caption).c_str());
  };
  const auto add = [&](HMENU into, const core::LockMenuItem& item, const auto& self) -> void {
    const UINT enabled = core::LockFeatureAvailable(item.feature) ? MF_ENABLED : MF_GRAYED;
    if (item.children.empty() && !item.submenu) {
      commands.push_back(item.command);
      append(into, MF_STRING | enabled, commands.size(), item.caption);
      return;
    }
    HMENU sub = ::CreatePopupMenu();
    for (const core::LockMenuItem& child : item.children) self(sub, child, self);
    if (item.command == core::LockMenuCommand::Layouts) {
      const auto entries = [&](const std::vector<core::LayoutMenuEntry>& list) {
        for (const core::LayoutMenuEntry& entry : list) {
          const UINT checked = entry.path == checkedLayout_ ? MF_CHECKED : MF_UNCHECKED;
          append(sub, MF_STRING | checked, kLayoutIds + layouts.size(), entry.caption);
          layouts.push_back(entry.path);
        }
      };
      entries(layoutsMenu_.slf);
      if (!layoutsMenu_.slf.empty() && !layoutsMenu_.html.empty())
        ::AppendMenuW(sub, MF_SEPARATOR, 0, nullptr);
      entries(layoutsMenu_.html);
    }
    if (item.command == core::LockMenuCommand::ScreenSavers && ports_.screenSavers) {
      for (const core::SaverMenuEntry& entry : ports_.screenSavers()) {
        append(sub, MF_STRING, kSaverIds + savers.size(), entry.caption);
        savers.push_back(entry.path);
      }
    }
    append(into, MF_POPUP | enabled, reinterpret_cast<UINT_PTR>(sub), item.caption);
  };
  HMENU menu = ::CreatePopupMenu();
  for (const core::LockMenuItem& item : core::LockMenuItems()) {
    // Separators before "Options" and before "Unlock Brivak".
    if (item.command == core::LockMenuCommand::Options ||
        item.command == core::LockMenuCommand::UnlockBrivak) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    add(menu, item, add);
  }
  const POINT at = bar_->MenuPoint();
  menuOpen_ = true;
  bar_->SetMenuDown(true);
  ::SetForegroundWindow(window_);
  const auto chosen = static_cast<UINT>(::TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
  ::DestroyMenu(menu);
  menuOpen_ = false;
  if (closing_) return;
  bar_->SetMenuDown(false);
  if (events_ == nullptr || chosen == 0) return;
  if (chosen >= kSaverIds) {
    if (chosen - kSaverIds < savers.size()) events_->OnScreenSaverChosen(savers[chosen - kSaverIds]);
  } else if (chosen >= kLayoutIds) {
    if (chosen - kLayoutIds < layouts.size()) events_->OnLayoutChosen(layouts[chosen - kLayoutIds]);
  } else if (chosen <= commands.size()) {
    events_->OnMenuCommand(commands[chosen - 1]);
  }
}

void Win32LockScreen::ApplyBarLook(const core::BarLook& look) {
  if (const auto color = core::ParseSlfColor(look.color)) {
    bar_->SetColor(Gdi(*color));
  } else {
    ports_.log.Debug("exception brivakbar color");
  }
  if (look.hidden) {
    if (ports_.settings.General.HideBrivakBarOnMinimize) {
      bar_->Show(false);
    } else {
      bar_->SetHeight(Win32BrivakBar::kCollapsedHeight);
    }
  } else {
    bar_->Show(true);
    if (bar_->Height() == Win32BrivakBar::kCollapsedHeight) bar_->SetHeight(Win32BrivakBar::kHeight);
  }
  ::InvalidateRect(window_, nullptr, FALSE);
}

}  // namespace brivak::win32ui
