// The master password's two dialogs on Windows: the first-time dialog "Brivak Master Password" and
// the change "Change Brivak Password". What they accept is decided in core (PasswordPrompts.h); the
// new hash is stored through the program's function, which saves it to the settings form in use.
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "common/LogSink.h"
#include "common/UserList.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/win32ui/dialogs/Win32Form.h"

namespace brivak::win32ui {

// What the two dialogs use; the references must outlive them.
struct MasterPasswordPorts {
  core::TBrivakSettings& settings;  // Security.passwordHash is read; written only through `store`
  UserList& users;                  // the first-time dialog's "administrator"
  LogSink& log;
  // Stores the hash and saves the settings (true: the INI form); empty: core::StorePasswordHash.
  // May throw std::runtime_error; the dialog then says so and stays open.
  std::function<void(const std::string& hash, bool iniForm)> store;
  bool iniMode = false;
  std::function<void()> requestExit;  // the first-time dialog's "E&xit"
};

class Win32FirstTimeDialog final : public Win32Form {
 public:
  Win32FirstTimeDialog(HWND owner, MasterPasswordPorts ports);

 private:
  void OnCommand(int id, int code) override;
  bool OnInput(const MSG& msg) override;
  void OnEscape() override {}  // no Cancel: the master password or "E&xit"
  void Ok();

  MasterPasswordPorts ports_;
  HWND password_ = nullptr, confirm_ = nullptr, ok_ = nullptr;
};

class Win32ChangePasswordDialog final : public Win32Form {
 public:
  Win32ChangePasswordDialog(HWND owner, MasterPasswordPorts ports);

 private:
  bool OnInput(const MSG& msg) override;
  void OkAction();

  MasterPasswordPorts ports_;
  HWND old_ = nullptr, new_ = nullptr, confirm_ = nullptr;
};

// Stores `hash` as the master password; false (and the error told above `over`) when it could not.
bool StoreMasterPassword(MasterPasswordPorts& ports, const std::string& hash, HWND over);

}  // namespace brivak::win32ui
