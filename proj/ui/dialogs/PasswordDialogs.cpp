/*
 * Connects the password dialogs to the program. Authorize picks the single-user or multi-user
 * prompt, maps its exec() result onto the prompt results and hands it to FinishAuthorize.
 * FinishAuthorize takes the grant and every line to write from core::DecideAuthorize. The Run*
 * functions create a dialog on the stack, run it modally and read its outcome. PromptContext
 * builds the PasswordContext that all of them share from the shell's parts.
 */
#include "proj/ui/dialogs/PasswordDialogs.h"

#include <cstdlib>

#include <QMessageBox>

#include "proj/core/lock/PasswordPrompts.h"
#include "proj/ui/dialogs/PasswordDialogWidgets.h"

namespace brivak::ui {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
  return icon == MessageIcon::kStop ? QMessageBox::Critical : QMessageBox::Information;
}

}  // namespace

MessageFunction StandardMessages(bool topMost) {
  return [topMost](QWidget* over, MessageIcon icon, const QString& title, const QString& text) {
    QMessageBox box(ToQt(icon), title, text, QMessageBox::Ok, over);
    if (topMost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
  };
}

core::EventReportSettings EventSettingsOf(const core::TBrivakSettings& settings) {
  core::EventReportSettings event;
  event.masterIP = settings.Security.masterIP;
  event.reportSecurityEvents = settings.Security.ReportSecurityEvents;
  event.reportPowerEvents = settings.Security.ReportPowerEvents;
  event.logBadPasswords = settings.Logging.LogBadPasswords;
  return event;
}

bool FinishAuthorize(PasswordContext& context, std::string_view activity, int level, int modalResult,
                     int accessLevelGranted) {
  // The decision and every line come from core::DecideAuthorize; this function only routes them:
  // console lines to Mem, debug lines to Debug, then the event log and the security event when
  // their texts are non-empty.
  const core::AuthorizeReport report =
      core::DecideAuthorize(context.settings.Security.MultiUser, activity, level, modalResult,
                            accessLevelGranted, context.settings.Logging.LogBadPasswords);
  for (const std::string& line : report.consoleLines) context.log.Mem(line);
  for (const std::string& line : report.debugLines) context.log.Debug(line);
  if (!report.eventLogLine.empty()) {
    // A failing event-log write is caught and shown on the console as "EX: ..." so the security
    // event is still sent and the grant is still returned.
    try {
      context.log.WriteLog(report.eventLogLine);
    } catch (const std::exception& e) {
      context.log.Mem(std::string("EX: ") + e.what());
    }
  }
  if (!report.securityEvent.empty()) {
    context.events.SecurityEvent(report.securityEvent, EventSettingsOf(context.settings));
  }
  return report.granted;
}

namespace {

// QDialog::exec's result as the prompts' results: Accepted is OK, a failed login keeps its 7,
// everything else (Esc, the window's close button) is Cancel.
int ModalResult(int execResult) {
  if (execResult == QDialog::Accepted) return core::kModalOk;
  if (execResult == core::kModalNo) return core::kModalNo;
  return core::kModalCancel;
}

}  // namespace

bool Authorize(QWidget* parent, PasswordContext& context, const std::string& activity, int level) {
  // Without a tick source the trace line carries 0.
  const std::int64_t tick = context.tickCount ? context.tickCount() : 0;
  context.log.Debug(core::AuthorizeTraceLine(tick, activity));
  if (context.settings.Security.MultiUser) {
    UserUnlockPrompt prompt(parent, context, activity);
    const int result = ModalResult(prompt.exec());
    // In multi-user mode the granted level comes from the prompt; the single-user branch passes 0
    // instead.
    return FinishAuthorize(context, activity, level, result, prompt.AccessLevelGranted());
  }
  UnlockPrompt prompt(parent, context, activity);
  context.log.Debug("frmUnlock.Create");
  const int result = ModalResult(prompt.exec());
  return FinishAuthorize(context, activity, level, result, 0);
}

bool RunFirstTimeDialog(QWidget* parent, PasswordContext& context) {
  {
    FirstTimeDialog dialog(parent, context);
    dialog.exec();
  }
  return !context.settings.Security.passwordHash.empty();
}

bool RunChangePasswordDialog(QWidget* parent, PasswordContext& context) {
  ChangePasswordDialog dialog(parent, context);
  return dialog.exec() == QDialog::Accepted;
}

std::optional<EditUserResult> RunEditUserDialog(QWidget* parent, const EditUserRequest& request) {
  EditUserDialog dialog(parent, request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Result();
}

void ApplyEditUser(UserList& users, const EditUserRequest& request, const EditUserResult& result) {
  if (request.addMode) {
    // An add with no password entered stores an empty password.
    users.AddUser(result.userName, result.password.value_or(std::string()), result.level);
  } else {
    // The entry is found by the name selected before editing, so a rename replaces that entry; the
    // optional password is passed on as it is.
    users.EditUser(request.userName, result.userName, result.password, result.level);
  }
}

PasswordContext PromptContext(const app::ShellContext& shell) {
  // The clock is captured by pointer and lockScreenExists by copy, so the tick function needs
  // shell.clock to outlive the returned context.
  const platform::Clock* clock = &shell.clock;
  std::function<bool()> lockScreenExists = shell.lockScreenExists;
  return PasswordContext{shell.settings, shell.users, shell.log, shell.reporter, shell.values.INI_MODE,
                         [clock] { return clock->MonotonicMs(); },
                         // The network threads read the settings: the hash is stored under the
                         // controller's lock.
                         shell.storePasswordHash, shell.exitProgram,
                         [lockScreenExists] {
                           // With no lockScreenExists function the check is skipped and the
                           // program exits.
                           if (lockScreenExists && lockScreenExists()) return false;
                           std::_Exit(0);  // at once: no close sequence, nothing saved
                         },
                         shell.guesses};
}

}  // namespace brivak::ui
