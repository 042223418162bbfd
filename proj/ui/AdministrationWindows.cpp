/*
 * Opens the administration windows and programs reached from the tray and the lock screen: the
 * options dialog, the log viewer, the external manager program, the about box and the uninstall
 * path. Every modal call, message box and process start goes through `ports_`; a message or exec
 * hook that is set replaces the plain Qt call. The tray entries first ask for a password through
 * Authorize at a required level and report a security event when it is refused. With no passwords
 * port, a tray entry does nothing at all.
 */
#include "proj/ui/AdministrationWindows.h"

#include <unistd.h>

#include <QDate>
#include <QMessageBox>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "proj/core/RemoteEvents.h"
#include "proj/ui/TfrmLogs.h"
#include "proj/ui/TfrmMain.h"

namespace brivak::ui {

namespace fs = std::filesystem;

namespace {

// Any filesystem error counts as false, as does a file this process may not execute.
bool Executable(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

AdministrationWindows::AdministrationWindows(AdministrationPorts ports) : ports_(std::move(ports)) {}

void AdministrationWindows::Message(QWidget* over, const QString& title, const QString& text) {
  if (ports_.message) {
    ports_.message(over, title, text);
  } else {
    QMessageBox::information(over, title, text);
  }
}

// Returns the dialog's result code, such as QDialog::Accepted, whether the hook ran the dialog or
// Qt did.
int AdministrationWindows::Exec(QDialog& dialog) { return ports_.exec ? ports_.exec(dialog) : dialog.exec(); }

// Starts xdg-open with no working folder. The result says only whether that process started, not
// whether the file could be opened.
bool AdministrationWindows::Open(const std::string& path) { return ports_.processes.Start({"xdg-open", path}, {}); }

bool AdministrationWindows::OptionsDialog(QWidget* parent) {
  auto& tray = ports_.tray;
  auto& log = tray.Log();
  const app::ProgramValues& values = tray.Values();
  log.Debug("creating options form");
  app::TrayController* controller = &tray;
  // The fields are filled by position, so their order must follow OptionsPorts. The
  // change-password entry does nothing when there is no passwords port.
  OptionsPorts ports{tray.Settings(),
                     tray.EditableUsers(),
                     log,
                     values.appPath,
                     values.appData,
                     values.theLocalIP,
                     values.theLocalHost,
                     [controller](const core::TBrivakSettings& edited) { return controller->ApplyOptions(edited); },
                     [this](const std::string& path) { return Open(path); },
                     [this](const std::vector<std::string>& argv, const std::string& folder) {
                       return ports_.processes.Start(argv, folder);
                     },
                     [this](QWidget* over) {
                       if (!ports_.passwords) return;
                       PasswordContext context = ports_.passwords();
                       RunChangePasswordDialog(over, context);
                     },
                     [controller] { return controller->RecentCommands(); }};
  // Over the lock screen, a layout clicked in the list is previewed on it.
  if (auto* lockScreen = qobject_cast<TfrmMain*>(parent)) {
    // A preview is offered only when the parent is the lock window. The tray passes nullptr, so it
    // gets none.
    ports.preview = [lockScreen](const std::string& path, bool html) {
      lockScreen->PreviewLayout(path, html);
    };
  }
  TfrmOptions options(std::move(ports), parent,
                      ports_.questions ? ports_.questions() : StandardOptionsQuestions());
  log.Debug("frmOptions.SettingsToControls");
  // The controls take their values from the settings before the dialog is shown.
  options.SettingsToControls();
  log.Debug("ShowModal");
  const int result = Exec(options);
  // The trace writes 1 for Accepted and 2 for any other result, so a rejected dialog (0) is traced
  // as 2.
  log.Debug("optionsmodalresult:" + std::to_string(result == QDialog::Accepted ? 1 : 2));
  if (result == QDialog::Accepted) {
    log.Debug("OK clicked in options");  // applied, saved and the hotkey registered by OK
    return true;
  }
  log.Debug("cancel clicked in options form");
  return false;
}

void AdministrationWindows::LogViewer(QWidget* parent, int pages) {
  // The log folder is the data folder's "Logs/". Today's date is passed in, and the viewer is
  // scrolled before it runs modally.
  TfrmLogs logs(LogViewerPorts{ports_.tray.Values().appData + "Logs/", QDate::currentDate(),
                               [this](const std::string& path) { return Open(path); }},
                parent);
  logs.ScrollPages(pages);
  Exec(logs);
}

void AdministrationWindows::TrayOptions() {
  auto& tray = ports_.tray;
  tray.Log().Debug(std::to_string(tray.Clock().MonotonicMs()) + "Options1click");
  if (!ports_.passwords) return;
  PasswordContext context = ports_.passwords();
  // A refused or cancelled password leaves a security event and opens nothing.
  if (!Authorize(nullptr, context, "change Options", kLevelAdmin)) {
    tray.SecurityEvent(std::string(core::security_event::kBadPasswordOptions));
    return;
  }
  OptionsDialog(nullptr);
}

void AdministrationWindows::TrayLogManager() {
  auto& tray = ports_.tray;
  if (!ports_.passwords) return;
  PasswordContext context = ports_.passwords();
  // When Security.UserViewLogs is set, the unlock level is enough to view the logs; otherwise the
  // admin level is needed.
  const int level = tray.Settings().Security.UserViewLogs ? kLevelUnlock : kLevelAdmin;
  if (!Authorize(nullptr, context, "view Logs", level)) {
    tray.SecurityEvent(std::string(core::security_event::kBadPasswordViewLogs));
    return;
  }
  // The tray opens the viewer scrolled by 11 pages; the lock screen opens it at 0.
  LogViewer(nullptr, 11);
}

bool AdministrationWindows::StartManager() {
  const std::string local = ports_.tray.Values().appPath + kManagerProgram;
  std::vector<std::string> looked{local};
  std::string found;
  if (Executable(local)) found = local;
  // A non-empty searchPath port replaces the environment's PATH. The program folder is checked
  // first, then the PATH folders from left to right. With PATH "/usr/local/bin::/usr/bin", the
  // empty entry is skipped, and /usr/local/bin/ and then /usr/bin/ are tried.
  std::string path = ports_.searchPath;
  if (path.empty()) {
    const char* env = std::getenv("PATH");
    path = env ? env : "";
  }
  if (found.empty()) {
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
      if (folder.empty()) continue;
      const std::string candidate = folder + "/" + kManagerProgram;
      if (Executable(candidate)) {
        found = candidate;
        break;
      }
    }
  }
  if (found.empty()) {
    // When the program is not found, the text names the program, the program folder and the PATH
    // that was searched. It goes to the console trace and to a message box.
    const QString text = QStringLiteral("Brivak Manager (%1) was not found in the program folder %2 nor on the PATH (%3).")
                             .arg(QString::fromUtf8(kManagerProgram), Q(ports_.tray.Values().appPath), Q(path));
    ports_.tray.Log().Mem(text.toStdString());
    Message(nullptr, QStringLiteral("Brivak Manager"), text);
    return false;
  }
  // The program is started with its own folder as the working folder.
  if (!ports_.processes.Start({found}, fs::path(found).parent_path().string())) {
    ports_.tray.Log().Mem("EX: cannot start " + found);
    return false;
  }
  return true;
}

QString AdministrationWindows::AboutText() const {
  // The compiler named in the text is chosen when this file is compiled.
  return QStringLiteral("Brivak 3.1\nVersion %1\nBuilt with Qt %2 (%3)")
      .arg(Q(ports_.tray.Values().fullVersionString), QStringLiteral(QT_VERSION_STR),
#if defined(__clang__)
           QStringLiteral("clang " __clang_version__)
#elif defined(__GNUC__)
           QStringLiteral("GCC " __VERSION__)
#else
           QStringLiteral("C++")
#endif
      );
}

void AdministrationWindows::About(QWidget* parent) {
  Message(parent, QStringLiteral("About Brivak"), AboutText());
}

QString AdministrationWindows::UninstallText() const {
  // %1 appears twice in the text and both places receive the package name.
  return QStringLiteral("Brivak is installed as the package \"%1\". Remove it with:\n\n    sudo apt remove %1\n\n"
                        "A copy that was only unpacked is removed by deleting its folder %2.")
      .arg(QString::fromUtf8(kPackageName), Q(ports_.tray.Values().appPath));
}

void AdministrationWindows::Uninstall() {
  const std::string uninstaller = ports_.tray.Values().appPath + kUninstallProgram;
  // If the uninstall program exists and starts, nothing more is shown. If it is missing or cannot
  // start, the manual removal text is shown instead.
  if (Executable(uninstaller)) {
    if (ports_.processes.Start({uninstaller}, ports_.tray.Values().appPath)) return;
    ports_.tray.Log().Mem("EX: cannot start " + uninstaller);
  }
  Message(nullptr, QStringLiteral("Uninstall Brivak"), UninstallText());
}

}  // namespace brivak::ui
