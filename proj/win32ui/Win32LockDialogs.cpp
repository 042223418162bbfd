// The dialogs of the Win32 lock screen (core::LockDialogs). The password prompt, the message boxes,
// the options dialog, the visitor notes' forms, the away picker and the master password's dialogs
// exist; the administrator's other windows do not yet, and each call says so on the console.
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/WinText.h"
#include "proj/core/lock/PasswordPrompts.h"
#include "proj/win32ui/Win32LockScreen.h"
#include "proj/win32ui/Win32OptionsDialog.h"
#include "proj/win32ui/Win32PasswordPrompt.h"
#include "proj/win32ui/dialogs/Win32AccountDialogs.h"
#include "proj/win32ui/dialogs/Win32AwayPicker.h"
#include "proj/win32ui/dialogs/Win32NoteForms.h"

namespace brivak::win32ui {

namespace {

// Any icon other than Warning or Stop shows the information icon.
UINT IconFlags(core::MessageIcon icon) {
  switch (icon) {
    case core::MessageIcon::Warning:
      return MB_ICONWARNING;
    case core::MessageIcon::Stop:
      return MB_ICONSTOP;
    default:
      return MB_ICONINFORMATION;
  }
}

// The security and logging settings are read at each call, so each report uses the settings as
// they are now.
core::EventReportSettings EventSettingsOf(const core::TBrivakSettings& settings) {
  core::EventReportSettings event;
  event.masterIP = settings.Security.masterIP;
  event.reportSecurityEvents = settings.Security.ReportSecurityEvents;
  event.reportPowerEvents = settings.Security.ReportPowerEvents;
  event.logBadPasswords = settings.Logging.LogBadPasswords;
  return event;
}

// Bundles the ports the master password dialogs use; the outcome of the first-time dialog is read
// back from ports_.settings in RunFirstTimeDialog.
MasterPasswordPorts MasterPortsOf(const Win32LockPorts& ports) {
  return MasterPasswordPorts{ports.settings,          ports.users,   ports.log,
                             ports.storePasswordHash, ports.iniMode, ports.requestExit};
}

}  // namespace

// MB_TOPMOST and MB_SETFOREGROUND keep the box above the topmost lock window; returns the button
// id from MessageBoxW, e.g. IDOK.
int Win32LockScreen::Box(const std::string& text, const std::string& caption, UINT flags) {
  // MessageBox runs its own loop; the lock screen stays disabled beneath it.
  return ::MessageBoxW(window_, platform::win32::Widen(text).c_str(), platform::win32::Widen(caption).c_str(),
                       flags | MB_TOPMOST | MB_SETFOREGROUND);
}

// The form stays on openForms_ while its modal loop runs, so CancelDialogs can reach it. Forms can
// nest, so the push and pop keep a stack order.
bool Win32LockScreen::RunForm(Win32Form& form) {
  openForms_.push_back(&form);
  const bool accepted = form.Run(ports_.loop);
  openForms_.pop_back();
  // A lock not shown yet (the first-time dialog) or ending stays as it is.
  if (!closing_ && ::IsWindowVisible(window_)) BringToFront();
  return accepted;
}

bool Win32LockScreen::RunFirstTimeDialog() {
  {
    // Above the lock when it shows; at start-up, before it does, on its own in the screen's middle.
    Win32FirstTimeDialog dialog(::IsWindowVisible(window_) ? window_ : nullptr, MasterPortsOf(ports_));
    RunForm(dialog);
  }
  // The block above has already destroyed the dialog. Success means a password hash is now stored,
  // whatever way the dialog was closed.
  return !ports_.settings.Security.passwordHash.empty();
}

// Asks for the master password before an activity and returns whether it is granted. In multi-user
// mode no prompt exists yet, so result stays kModalCancel. Otherwise each wrong password typed
// into the prompt raises a security event. core::DecideAuthorize then gives the final decision,
// the log lines and any event.
bool Win32LockScreen::Authorize(const std::string& activity, int level) {
  ports_.log.Debug(core::AuthorizeTraceLine(static_cast<std::int64_t>(::GetTickCount64()), activity));
  int result = core::kModalCancel;
  if (ports_.settings.Security.MultiUser) {
    Lacking("multi-user password prompt");
  } else {
    ports_.log.Debug("frmUnlock.Create");
    Win32PasswordPrompt prompt(window_, activity, [this, &activity](const std::string& password) {
      if (Authenticate(password, ports_.settings.Security.passwordHash)) return true;
      ports_.events.SecurityEvent(core::security_event::IncorrectPasswordTo(activity),
                                  EventSettingsOf(ports_.settings));
      return false;
    });
    // While it is set, CancelDialogs can cancel the prompt if the lock ends meanwhile.
    openPrompt_ = &prompt;
    result = prompt.Run(ports_.loop) ? core::kModalOk : core::kModalCancel;
    openPrompt_ = nullptr;
  }
  const core::AuthorizeReport report =
      core::DecideAuthorize(ports_.settings.Security.MultiUser, activity, level, result, 0,
                            ports_.settings.Logging.LogBadPasswords);
  for (const std::string& line : report.consoleLines) ports_.log.Mem(line);
  for (const std::string& line : report.debugLines) ports_.log.Debug(line);
  if (!report.eventLogLine.empty()) {
    // A failing event log write is reported on the console and does not change the decision.
    try {
      ports_.log.WriteLog(report.eventLogLine);
    } catch (const std::exception& e) {
      ports_.log.Mem(std::string("EX: ") + e.what());
    }
  }
  if (!report.securityEvent.empty()) {
    ports_.events.SecurityEvent(report.securityEvent, EventSettingsOf(ports_.settings));
  }
  // The lock is raised again after every prompt, whether access was granted or not.
  BringToFront();
  return report.granted;
}

void Win32LockScreen::ShowMessageBox(const std::string& text, const std::string& caption,
                                     core::MessageIcon icon) {
  Box(text, caption, MB_OK | IconFlags(icon));
  BringToFront();
}

bool Win32LockScreen::Confirm(const std::string& text, const std::string& caption, core::MessageIcon icon) {
  // Only OK confirms; Cancel or closing the box counts as no.
  const bool ok = Box(text, caption, MB_OKCANCEL | IconFlags(icon)) == IDOK;
  BringToFront();
  return ok;
}

bool Win32LockScreen::RunChangePasswordDialog() {
  Win32ChangePasswordDialog dialog(window_, MasterPortsOf(ports_));
  return RunForm(dialog);
}

// Cancels the prompt, each form on openForms_ and the options dialog. Their entries are not
// cleared here; each Run caller clears its own entry once its loop returns.
void Win32LockScreen::CancelDialogs() {
  if (openPrompt_ != nullptr) openPrompt_->Cancel();
  for (Win32Form* form : openForms_) form->Cancel();
  if (openOptions_ != nullptr) openOptions_->Cancel();
}

// Owned by this window: above the lock, with the keyboard (the hook lets letters through), and
// closed as cancelled by CancelDialogs when the lock ends meanwhile.
void Win32LockScreen::RunOptionsDialog() {
  ports_.log.Debug("creating options form");
  // Besides the shared ports, the options dialog gets the local address, the host, the TLS
  // fingerprint and the data folder.
  Win32OptionsPorts options{ports_.settings, ports_.users, ports_.log, ports_.applyOptions};
  options.theLocalIP = ports_.theLocalIP;
  options.theLocalHost = ports_.theLocalHost;
  options.tlsFingerprint = ports_.tlsFingerprint;
  options.appData = ports_.dataFolder;
  Win32OptionsDialog dialog(window_, std::move(options));
  ports_.log.Debug("frmOptions.SettingsToControls");
  // The controls are filled from the settings before the modal loop starts.
  dialog.SettingsToControls();
  openOptions_ = &dialog;
  dialog.Run(ports_.loop);
  openOptions_ = nullptr;
  // A closing lock is not raised again.
  if (!closing_) BringToFront();
}
void Win32LockScreen::RunLogViewer() {
  Lacking("log viewer");
}
// Returns nullopt each time, after logging on the console that the layout editor is lacking.
std::optional<std::string> Win32LockScreen::RunLayoutEditor(const std::string& path, const std::string& source) {
  (void)path;
  (void)source;
  Lacking("layout editor");
  return std::nullopt;
}

void Win32LockScreen::RunDeployment() {
  Lacking("deployment dialog");
}
void Win32LockScreen::RunExportDialog(const std::string&) {
  Lacking("export dialog");
}

// RunForm's accepted flag is not checked; the result is whatever Entry gives once the form closes.
std::optional<core::NoteEntry> Win32LockScreen::RunNoteForm(const core::MessageSettings& settings) {
  Win32NoteForm form(window_, settings);
  RunForm(form);
  return form.Entry();
}

void Win32LockScreen::ShowMessages(const core::TMessageList& messages) {
  Win32MessageReader reader(window_, messages);
  RunForm(reader);
}

// The picker's choice is read after it closes; RunForm's result is not checked.
std::string Win32LockScreen::RunAwayPicker(const core::AwayPickerRequest& request) {
  Win32AwayPicker picker(window_, request);
  RunForm(picker);
  return picker.Chosen();
}

void Win32LockScreen::ShowHelp() {
  Lacking("help viewer");
}

void Win32LockScreen::ShowText(const std::string& caption, const std::string& text) {
  Box(text, caption, MB_OK);
  BringToFront();
}

// A target containing "://" is passed on as an address; anything else is turned into a native path
// first. ShellExecuteW returns a value above 32 on success, so a missing file (error code 2) gives
// false.
bool Win32LockScreen::OpenDocument(const std::string& pathOrUrl) {
  const bool address = pathOrUrl.find("://") != std::string::npos;
  const std::wstring target =
      platform::win32::Widen(address ? pathOrUrl : platform::win32::NativePath(pathOrUrl));
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace brivak::win32ui
