/*
 * Shows the two master-password dialogs, both built on Win32Form: the first-time setup and the
 * password change. Both save the hash through StoreMasterPassword, and a dialog only finishes once
 * that succeeds. The first-time dialog also writes the administrator user. Enter in the edits is
 * handled in OnInput, which moves focus along the edits or submits, and the message is kept from
 * the dialog's own default handling.
 */
#include "proj/win32ui/dialogs/Win32AccountDialogs.h"

#include <stdexcept>

#include "common/Hash.h"
#include "platform/win32/WinText.h"
#include "proj/core/lock/PasswordPrompts.h"

namespace brivak::win32ui {

namespace text = core::prompt_text;

namespace {
// Control ids counting up from 601.
enum : int { kPasswordId = 601, kConfirmId, kOldId, kNewId, kExitId };
constexpr int kFirstWidth = 460, kFirstHeight = 250;
constexpr int kChangeWidth = 440, kChangeHeight = 170;

std::wstring Wide(std::string_view utf8) {
  return platform::win32::Widen(utf8);
}

void ErrorBox(HWND over, const std::string& message) {
  ::MessageBoxW(over, Wide(message).c_str(), Wide(text::kErrorTitle).c_str(),
                MB_OK | MB_ICONSTOP | MB_TOPMOST);
}
}  // namespace

// Uses the injected store when one is set, otherwise the core settings writer. Any exception is
// logged and shown, and false tells the caller not to finish.
bool StoreMasterPassword(MasterPasswordPorts& ports, const std::string& hash, HWND over) {
  try {
    if (ports.store) {
      ports.store(hash, ports.iniMode);
    } else {
      core::StorePasswordHash(ports.settings, hash, ports.iniMode);
    }
    return true;
  } catch (const std::exception& e) {
    ports.log.Mem(std::string("EX: ") + e.what());
    ErrorBox(over, e.what());
    return false;
  }
}

// --- The first-time dialog ---

Win32FirstTimeDialog::Win32FirstTimeDialog(HWND owner, MasterPasswordPorts ports)
    : Win32Form(owner, Wide(text::kFirstTimeCaption), kFirstWidth, kFirstHeight), ports_(std::move(ports)) {
  MakeBold(Add(L"STATIC", Wide(text::kFirstTimeText), SS_LEFT, 12, 12, kFirstWidth - 24, 120));
  Add(L"STATIC", L"&Password:", SS_LEFT, 12, 146, 80, 20);
  password_ = AddEdit(L"", ES_PASSWORD | ES_AUTOHSCROLL, 96, 142, kFirstWidth - 108, 22, kPasswordId);
  Add(L"STATIC", L"&Confirm:", SS_LEFT, 12, 178, 80, 20);
  confirm_ = AddEdit(L"", ES_PASSWORD | ES_AUTOHSCROLL, 96, 174, kFirstWidth - 108, 22, kConfirmId);
  ok_ = AddButton(L"&OK", kFirstWidth - 184, 212, 84, 26, IDOK, true);
  AddButton(L"E&xit", kFirstWidth - 92, 212, 80, 26, kExitId);
  ::EnableWindow(ok_, FALSE);
  firstFocus_ = password_;
}

bool Win32FirstTimeDialog::OnInput(const MSG& msg) {
  // Only Enter in the two password edits is handled; every other key goes on normally.
  if (msg.wParam != VK_RETURN || (msg.hwnd != password_ && msg.hwnd != confirm_)) return false;
  if (msg.message == WM_KEYUP) {
    // Acts on key-up. Enter in the first edit moves on when FirstTimeEnterMovesOn allows it. Enter
    // in the confirm edit submits only while OK is enabled.
    if (msg.hwnd == password_ && core::FirstTimeEnterMovesOn(TextOf(password_))) ::SetFocus(confirm_);
    if (msg.hwnd == confirm_ && ::IsWindowEnabled(ok_)) Ok();
  }
  return msg.message == WM_KEYDOWN || msg.message == WM_KEYUP ||
         msg.message == WM_CHAR;  // never the default button
}

void Win32FirstTimeDialog::OnCommand(int id, int code) {
  // Each edit change re-checks FirstTimeOkEnabled, so OK is only usable for input that check
  // accepts.
  if ((id == kPasswordId || id == kConfirmId) && code == EN_CHANGE) {
    ::EnableWindow(ok_, core::FirstTimeOkEnabled(TextOf(password_), TextOf(confirm_)) ? TRUE : FALSE);
  } else if (id == IDOK && ::IsWindowEnabled(ok_)) {
    Ok();
  } else if (id == kExitId) {
    // Exit asks for the program to end if a handler is set, then closes the dialog with false.
    if (ports_.requestExit) ports_.requestExit();
    Finish(false);
  }
}

void Win32FirstTimeDialog::Ok() {
  const std::string password = TextOf(password_);
  // A mismatch clears both edits and starts over at the first one.
  if (password != TextOf(confirm_)) {
    Box(std::string(text::kPasswordsDoNotMatch), std::string(text::kErrorTitle), MB_OK | MB_ICONSTOP);
    ::SetWindowTextW(password_, L"");
    ::SetWindowTextW(confirm_, L"");
    ::SetFocus(password_);
    return;
  }
  // The settings first: a master password that could not be saved is not in force.
  if (!StoreMasterPassword(ports_, Hash(password), Window())) return;
  // A failed administrator write is reported, but the dialog still finishes true, because the
  // master password is already stored.
  try {
    core::WriteAdministrator(ports_.users, password);
  } catch (const std::exception& e) {
    ports_.log.Mem(std::string("EX: ") + e.what());
    ErrorBox(Window(),
             std::string("The user 'administrator' could not be saved to the user list: ") + e.what());
  }
  Finish(true);
}

// --- The password change ---

Win32ChangePasswordDialog::Win32ChangePasswordDialog(HWND owner, MasterPasswordPorts ports)
    : Win32Form(owner, Wide(text::kChangePasswordCaption), kChangeWidth, kChangeHeight),
      ports_(std::move(ports)) {
  MakeBold(Add(L"STATIC", Wide(text::kChangePasswordText), SS_LEFT, 12, 12, kChangeWidth - 24, 20));
  int y = 40;
  // Each call adds a label and an edit at y and moves y down by 30. The edits land at 40, 70 and
  // 100, and the buttons at 134.
  const auto box = [&](const wchar_t* caption, int id) {
    Add(L"STATIC", caption, SS_LEFT, 12, y + 4, 70, 20);
    HWND edit = AddEdit(L"", ES_PASSWORD | ES_AUTOHSCROLL, 86, y, kChangeWidth - 98, 22, id);
    y += 30;
    return edit;
  };
  old_ = box(L"&Old:", kOldId);
  new_ = box(L"&New:", kNewId);
  confirm_ = box(L"&Confirm:", kConfirmId);
  HWND ok = AddButton(L"&OK", kChangeWidth - 184, y + 4, 84, 26, IDOK);
  ::EnableWindow(ok, FALSE);  // submitted by Enter only
  AddButton(L"Cancel", kChangeWidth - 92, y + 4, 80, 26, IDCANCEL);
  firstFocus_ = old_;
}

bool Win32ChangePasswordDialog::OnInput(const MSG& msg) {
  if (msg.wParam != VK_RETURN || (msg.hwnd != old_ && msg.hwnd != new_ && msg.hwnd != confirm_)) return false;
  // Acts on key-down and only when the edit has text. Enter moves from old to new to confirm, and
  // in the confirm edit it submits.
  if (msg.message == WM_KEYDOWN && !TextOf(msg.hwnd).empty()) {
    if (msg.hwnd == old_) {
      ::SetFocus(new_);
    } else if (msg.hwnd == new_) {
      ::SetFocus(confirm_);
    } else {
      OkAction();
    }
  }
  return msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR;
}

void Win32ChangePasswordDialog::OkAction() {
  const std::string newPassword = TextOf(new_);
  // The old password is checked against the stored hash from the settings.
  switch (core::DecideChangePassword(TextOf(old_), newPassword, TextOf(confirm_),
                                     ports_.settings.Security.passwordHash)) {
    case core::ChangePasswordVerdict::kWrongOld:
      Box(std::string(text::kOldPasswordIncorrect), std::string(text::kErrorTitle), MB_OK | MB_ICONSTOP);
      for (HWND edit : {old_, new_, confirm_}) ::SetWindowTextW(edit, L"");
      ::SetFocus(old_);
      return;
    case core::ChangePasswordVerdict::kMismatch:
      Box(std::string(text::kNewConfirmMismatch), std::string(text::kErrorTitle), MB_OK | MB_ICONSTOP);
      // A mismatch keeps the old password and clears only the new and confirm edits.
      for (HWND edit : {new_, confirm_}) ::SetWindowTextW(edit, L"");
      ::SetFocus(new_);
      return;
    case core::ChangePasswordVerdict::kAccept:
      break;
  }
  if (!StoreMasterPassword(ports_, Hash(newPassword), Window())) return;
  Box(std::string(text::kPasswordChanged), std::string(text::kPasswordChangedTitle),
      MB_OK | MB_ICONINFORMATION);
  Finish(true);
}

}  // namespace brivak::win32ui
