/*
 * Opens the administrator's windows and starts the outside programs. Program state is fetched
 * again through the shell port on each call rather than kept, so every window sees the current
 * settings. Message boxes and dialog runs go through the optional ports, falling back to a modal
 * QMessageBox and QDialog::exec. The tray entries check the password through a fresh
 * PasswordContext before opening anything, and raise a security event when refused. The update
 * checker is built on first use and then reused.
 */
#include "proj/ui/dialogs/AdministrationWindows.h"

#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QMessageBox>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "proj/core/deploy/DeployFolder.h"
#include "proj/app/ScreenSaverControl.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/ui/dialogs/TfrmExport.h"
#include "proj/ui/dialogs/TfrmLogs.h"

namespace brivak::ui {

namespace fs = std::filesystem;

namespace {

// True only for a regular file this process may execute. The error_code overload keeps
// is_regular_file from throwing, so a missing or unreachable path simply gives false.
bool Executable(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// `processes` is a reference in the ports, so that object must outlive this one.
AdministrationWindows::AdministrationWindows(AdministrationPorts ports) : ports_(std::move(ports)) {}

AdministrationWindows::~AdministrationWindows() = default;

// Builds the checker on the first call only. The log and appData are taken from the shell at that
// moment; later calls return the same checker.
UpdateChecker& AdministrationWindows::Updates() {
  if (!updates_) {
    updates_ = std::make_unique<UpdateChecker>(
        UpdaterPorts{Shell().log,
                     Shell().values.appData,
                     [this](QWidget* over, const std::string& activity, int level) {
                       // With no password port the updater's guarded action is refused, not let
                       // through.
                       if (!ports_.passwords) return false;
                       PasswordContext context = ports_.passwords();
                       return Authorize(over, context, activity, level);
                     },
                     ports_.message,
                     {},
                     [this](const std::string& path) { return Open(path); }});
  }
  return *updates_;
}

// Reads the settings on every call; nothing happens while CheckForUpdates is off.
void AdministrationWindows::CheckForUpdates() {
  const app::ShellContext shell = Shell();
  const core::GeneralSettings& general = shell.settings.General;
  if (!general.CheckForUpdates) return;
  Updates().Check(general.UpdateURL, general.WantsBetas);
}

void AdministrationWindows::Message(QWidget* over, const QString& title, const QString& text) {
  if (ports_.message) {
    ports_.message(over, title, text);
  } else {
    QMessageBox::information(over, title, text);
  }
}

// Callers compare the result with QDialog::Accepted, so an exec port must return the dialog's
// result code.
int AdministrationWindows::Exec(QDialog& dialog) {
  return ports_.exec ? ports_.exec(dialog) : dialog.exec();
}

// Runs xdg-open with no working folder; the result is only whether the process started, not
// whether the file opened.
bool AdministrationWindows::Open(const std::string& path) {
  return ports_.processes.Start({"xdg-open", path}, {});
}

bool AdministrationWindows::OptionsDialog(QWidget* parent, OverLock lock) {
  const app::ShellContext shell = Shell();
  auto& log = shell.log;
  const app::ProgramValues& values = shell.values;
  log.Debug("creating options form");
  OptionsPorts ports{shell.settings,
                     shell.users,
                     log,
                     values.appPath,
                     values.appData,
                     values.theLocalIP,
                     values.theLocalHost,
                     shell.applyOptions,
                     [this](const std::string& path) { return Open(path); },
                     [this](const std::vector<std::string>& argv, const std::string& folder) {
                       return ports_.processes.Start(argv, folder);
                     },
                     [this](QWidget* over) {
                       if (!ports_.passwords) return;
                       PasswordContext context = ports_.passwords();
                       RunChangePasswordDialog(over, context);
                     },
                     shell.recentCommands};
  // Over the lock screen, a layout clicked in the list is previewed on it, a layout edited there
  // is shown again, and a screen saver is previewed above it.
  ports.overLock = static_cast<bool>(lock.layoutSaved);
  ports.preview = std::move(lock.preview);
  ports.layoutSaved = std::move(lock.layoutSaved);
  ports.previewSaver = std::move(lock.previewSaver);
  ports.files = &shell.files;
  ports.makeDeployFolder = [this](const core::TBrivakSettings& edited,
                                  const std::vector<std::string>& presets, bool onlyCurrentLayout,
                                  const std::function<void(const std::string&)>& progress) {
    return MakeDeployFolder(edited, presets, onlyCurrentLayout, progress);
  };
  ports.exportMedia = [this](QWidget* over, const core::TBrivakSettings& edited,
                             const std::vector<std::string>& presets) {
    // Exports from the options dialog pass an empty mount point.
    ExportMedia(over, edited, presets, {});
  };
  // The deploy folder is worked out once, when the dialog is built, from the settings at that
  // time.
  ports.deployFolder = DeployFolder();
  if (shell.savers) ports.saverSearch = shell.savers->SearchFolders();
  ports.tlsFingerprint = shell.tlsFingerprint;
  TfrmOptions options(std::move(ports), parent,
                      ports_.questions ? ports_.questions() : StandardOptionsQuestions());
  log.Debug("frmOptions.SettingsToControls");
  // The controls are filled before the dialog runs, so it opens showing the current settings.
  options.SettingsToControls();
  log.Debug("ShowModal");
  const int result = Exec(options);
  // Logs 1 for Accepted and 2 for any other result.
  log.Debug("optionsmodalresult:" + std::to_string(result == QDialog::Accepted ? 1 : 2));
  if (result == QDialog::Accepted) {
    log.Debug("OK clicked in options");  // applied, saved and the hotkey registered by OK
    return true;
  }
  log.Debug("cancel clicked in options form");
  return false;
}

void AdministrationWindows::LogViewer(QWidget* parent, int pages) {
  // Log files are looked for under appData + "Logs/", with today's date handed to the viewer.
  TfrmLogs logs(LogViewerPorts{Shell().values.appData + "Logs/", QDate::currentDate(),
                               [this](const std::string& path) { return Open(path); }},
                parent);
  // Scrolled before Exec, because Exec blocks until the viewer closes.
  logs.ScrollPages(pages);
  Exec(logs);
}

std::string AdministrationWindows::DeployFolder() const {
  return core::DeployFolderPath(Shell().settings.General.DeployFolder, QDir::homePath().toStdString());
}

// Example: with two failed steps, the log line reads "Make Deploy Folder: 2 step(s) failed in "
// followed by the folder. The outcome carries the ok flag, the fixed caption and the final
// message.
DeployOutcome AdministrationWindows::MakeDeployFolder(
    const core::TBrivakSettings& settings, const std::vector<std::string>& presets, bool onlyCurrentLayout,
    const std::function<void(const std::string&)>& progress) {
  const app::ShellContext shell = Shell();
  const app::ProgramValues& values = shell.values;
  const core::DeployRequest request = core::DeployRequestFor(
      settings, presets, values.appPath, values.appData, QDir::homePath().toStdString(), onlyCurrentLayout);
  const core::DeployResult result = core::MakeDeployFolder(
      shell.files, request, progress, [&shell](const std::string& line) { shell.log.Debug(line); });
  if (!result.ok()) {
    shell.log.WriteLog("Make Deploy Folder: " + std::to_string(result.failures.size()) +
                       " step(s) failed in " + request.folder);
  }
  return {result.ok(), core::kDeployMessageCaption, core::DeployFinalMessage(request.folder, result)};
}

void AdministrationWindows::DeployFromLock(QWidget* parent) {
  const app::ShellContext shell = Shell();
  const core::TBrivakSettings& settings = shell.settings;
  // false for onlyCurrentLayout writes both layout folders. Presets come from the away messages,
  // and progress goes to the console through log.Mem.
  const DeployOutcome outcome =
      MakeDeployFolder(settings, core::SplitAwayMessages(settings.Messages.awayMessages), false,
                       [&shell](const std::string& line) { shell.log.Mem(line); });
  Message(parent, QString::fromStdString(outcome.caption), QString::fromStdString(outcome.message));
}

bool AdministrationWindows::ExportMedia(QWidget* parent, const core::TBrivakSettings& settings,
                                        const std::vector<std::string>& presets,
                                        const std::string& mountPoint) {
  const app::ShellContext shell = Shell();
  const app::ProgramValues& values = shell.values;
  // The target folder is fixed under the home folder. The removable volumes are listed at the
  // moment the dialog opens.
  TfrmExport dialog(ExportPorts{shell.files, shell.log, settings, presets, values.appPath, values.appData,
                                shell.removableVolumes(), mountPoint,
                                QDir::homePath().toStdString() + "/Brivak2GoCD/", ports_.message},
                    parent);
  return Exec(dialog) == QDialog::Accepted;
}

void AdministrationWindows::ExportFromLock(QWidget* parent, const std::string& mountPoint) {
  const core::TBrivakSettings& settings = Shell().settings;
  ExportMedia(parent, settings, core::SplitAwayMessages(settings.Messages.awayMessages), mountPoint);
}

void AdministrationWindows::TrayOptions() {
  const app::ShellContext shell = Shell();
  // Prefixes the trace line with the monotonic clock in milliseconds.
  shell.log.Debug(std::to_string(shell.clock.MonotonicMs()) + "Options1click");
  // Without a password port the tray item silently does nothing.
  if (!ports_.passwords) return;
  PasswordContext context = ports_.passwords();
  if (!Authorize(nullptr, context, "change Options", kLevelAdmin)) {
    shell.securityEvent(std::string(core::security_event::kBadPasswordOptions));
    return;
  }
  OptionsDialog(nullptr);
}

void AdministrationWindows::TrayLogManager() {
  const app::ShellContext shell = Shell();
  if (!ports_.passwords) return;
  PasswordContext context = ports_.passwords();
  // Users may view logs at the unlock level when UserViewLogs is set; otherwise the admin level is
  // needed.
  const int level = shell.settings.Security.UserViewLogs ? kLevelUnlock : kLevelAdmin;
  if (!Authorize(nullptr, context, "view Logs", level)) {
    shell.securityEvent(std::string(core::security_event::kBadPasswordViewLogs));
    return;
  }
  // Opens the viewer scrolled 11 pages down.
  LogViewer(nullptr, 11);
}

// Search order: the program folder first, then each PATH entry in turn; the first executable found
// wins.
bool AdministrationWindows::StartManager() {
  const std::string local = Shell().values.appPath + kManagerProgram;
  std::vector<std::string> looked{local};
  std::string found;
  if (Executable(local)) found = local;
  std::string path = ports_.searchPath;
  // The search PATH comes from the port; when that is empty it comes from the environment, and it
  // is empty if PATH is unset.
  if (path.empty()) {
    const char* env = std::getenv("PATH");
    path = env ? env : "";
  }
  if (found.empty()) {
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
      // Empty entries are skipped rather than read as the current folder. Example: "/a::/b" tries
      // "/a/" + name, then "/b/" + name.
      if (folder.empty()) continue;
      const std::string candidate = folder + "/" + kManagerProgram;
      if (Executable(candidate)) {
        found = candidate;
        break;
      }
    }
  }
  if (found.empty()) {
    const QString text =
        QStringLiteral("Brivak Manager (%1) was not found in the program folder %2 nor on the PATH (%3).")
            .arg(QString::fromUtf8(kManagerProgram), Q(Shell().values.appPath), Q(path));
    Shell().log.Mem(text.toStdString());
    Message(nullptr, QStringLiteral("Brivak Manager"), text);
    return false;
  }
  // Started with the found program's own folder as its working folder.
  if (!ports_.processes.Start({found}, fs::path(found).parent_path().string())) {
    Shell().log.Mem("EX: cannot start " + found);
    return false;
  }
  return true;
}

QString AdministrationWindows::AboutText() const {
  return QStringLiteral("Brivak 3.1\nVersion %1\nBuilt with Qt %2 (%3)")
      .arg(Q(Shell().values.fullVersionString), QStringLiteral(QT_VERSION_STR),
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
  // %1 appears twice, and both are filled by the one package-name argument.
  return QStringLiteral(
             "Brivak is installed as the package \"%1\". Remove it with:\n\n    sudo apt remove %1\n\n"
             "A copy that was only unpacked is removed by deleting its folder %2.")
      .arg(QString::fromUtf8(kPackageName), Q(Shell().values.appPath));
}

void AdministrationWindows::Uninstall() {
  const std::string uninstaller = Shell().values.appPath + kUninstallProgram;
  // A failed start is logged and falls through to the removal instructions. If no uninstaller is
  // present, only those instructions are shown.
  if (Executable(uninstaller)) {
    if (ports_.processes.Start({uninstaller}, Shell().values.appPath)) return;
    Shell().log.Mem("EX: cannot start " + uninstaller);
  }
  Message(nullptr, QStringLiteral("Uninstall Brivak"), UninstallText());
}

}  // namespace brivak::ui
