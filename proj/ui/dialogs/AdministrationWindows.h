// The administrator's windows of the locker, opened from the tray menu and from the lock screen:
// the options dialog, the log viewer, the about box, the manager and the uninstaller. The tray
// items run their password guards and security events here; the lock screen authorises first (its
// session does) and opens the windows over itself. GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Processes.h"
#include "proj/app/ShellContext.h"
#include "proj/ui/dialogs/PasswordDialogs.h"
#include "proj/ui/dialogs/TfrmOptions.h"
#include "proj/ui/dialogs/TfrmUpdate.h"

class QWidget;

namespace brivak::ui {

inline constexpr const char* kManagerProgram = "brivakmanager";
inline constexpr const char* kUninstallProgram = "uninstall";
inline constexpr const char* kPackageName = "brivak";

struct AdministrationPorts {
  // What the windows use of the program; asked for when a window opens (after the start-up).
  std::function<app::ShellContext()> shell;
  platform::Processes& processes;
  // The prompts' context, asked for when a prompt opens.
  std::function<PasswordContext()> passwords;
  // The message boxes; modal QMessageBoxes when empty.
  std::function<void(QWidget* over, const QString& title, const QString& text)> message;
  // The dialog's questions; the standard ones when empty (tests answer instead).
  std::function<OptionsQuestions()> questions;
  // Runs a dialog made by the caller (exec when empty); tests drive the dialog instead.
  std::function<int(QDialog& dialog)> exec;
  // The PATH searched for the manager; the environment's when empty.
  std::string searchPath;
};

class AdministrationWindows {
 public:
  explicit AdministrationWindows(AdministrationPorts ports);
  ~AdministrationWindows();

  // Opens a file or folder with the desktop's default program (xdg-open); true when started.
  bool Open(const std::string& path);

  // The options dialog over `parent`; on OK the settings are applied and saved and the hotkey is
  // registered again (debug lines of the tray's "Options"). True when OK was pressed. Over the lock
  // screen, `preview` shows a layout clicked in the list on it.
  using LayoutPreview = std::function<void(const std::string& path, bool html)>;
  // What the lock screen offers the options opened over it: a layout previewed on it, a layout
  // saved from the dialog shown again, a screen saver previewed above it (`ended` when input ended
  // it). All empty: the dialog is not over a lock.
  struct OverLock {
    LayoutPreview preview;
    std::function<void()> layoutSaved;
    std::function<void(const std::string& path, std::function<void()> ended)> previewSaver;
  };
  bool OptionsDialog(QWidget* parent, OverLock lock = {});
  // The log viewer over `parent`, its text scrolled down by `pages` pages.
  void LogViewer(QWidget* parent, int pages);

  // The deployment folder of the current settings (DeployFolder, else ~/BrivakDeploy/).
  std::string DeployFolder() const;
  // Writes the deployment folder for `settings` and `presets`; progress and failure lines go to
  // `progress`, debug lines to the debug trace.
  DeployOutcome MakeDeployFolder(const core::TBrivakSettings& settings,
                                 const std::vector<std::string>& presets, bool onlyCurrentLayout,
                                 const std::function<void(const std::string&)>& progress);
  // The lock screen's F3: the deployment folder from the current settings with both layout
  // folders, progress on the console, the final message over `parent`.
  void DeployFromLock(QWidget* parent);
  // "Export to Removable Media" over `parent` for `settings` and `presets`, the volume at
  // `mountPoint` chosen when it is one of the removable volumes. True when it exported.
  bool ExportMedia(QWidget* parent, const core::TBrivakSettings& settings,
                   const std::vector<std::string>& presets, const std::string& mountPoint);
  // The export offered for a drive inserted during a lock: the current settings.
  void ExportFromLock(QWidget* parent, const std::string& mountPoint);

  // The post-start and post-unlock update check, when CheckForUpdates is on: the version file of
  // UpdateURL asked off the GUI thread, the updater window when a newer release is announced.
  void CheckForUpdates();
  UpdateChecker& Updates();

  // Tray items.
  void TrayOptions();     // Authorize("change Options", 2); refused: "Bad Password to access Options"
  void TrayLogManager();  // Authorize("view Logs", 1 or 2); refused: the view-logs security event
  // "Brivak Manager": the program folder's brivakmanager, else one on the PATH, else a message saying
  // where it looked. True when started.
  bool StartManager();
  // "About Brivak...": the version and the build.
  void About(QWidget* parent);
  QString AboutText() const;
  // "Uninstall Brivak": the program folder's uninstaller when present, else how to remove the package.
  void Uninstall();
  QString UninstallText() const;

 private:
  void Message(QWidget* over, const QString& title, const QString& text);
  app::ShellContext Shell() const { return ports_.shell(); }
  int Exec(QDialog& dialog);

  AdministrationPorts ports_;
  std::unique_ptr<UpdateChecker> updates_;
};

}  // namespace brivak::ui
