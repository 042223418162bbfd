#include "manager/ui/ManagerWindowMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "common/UserList.h"
#include "manager/app/headless/HeadlessLogin.h"
#include "manager/app/service/ManagerService.h"
#include "manager/app/service/RegistryOverlay.h"
#include "manager/app/service/ServiceOptions.h"
#include "manager/core/commands/OneLine.h"
#include "manager/core/inventory/ComputerState.h"
#include "manager/net/ManagerKey.h"
#include "manager/core/settings/Login.h"
#include "manager/core/settings/ManagerSettings.h"
#include "manager/core/settings/UserListPlace.h"
#include "manager/ui/QtText.h"
#include "manager/ui/TfrmFirstAdmin.h"
#include "manager/ui/TfrmManager.h"
#include "manager/ui/TfrmUserUnlock.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxPaths.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxRegistryStore.h"
#include "platform/linux/LinuxSystemInfo.h"

namespace brivak::manager {

namespace {

int gStopPipe = -1;

// SIGTERM and SIGINT close the window as its close button does (settings saved, controller
// stopped); the handler only writes a byte that the UI thread reads.
void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gStopPipe, &byte, 1);
}

// The list as the window shows it, one line per computer (name, address, status, user and the
// state the row shows: locked, unlocked, not answering or refused; separated by tabs, each field
// on one line through OneLine), written as one replacement so a reader never sees half a list.
void WriteStatusFile(const std::string& path, const TComputerList& inventory) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const TComputer& c : inventory.Items()) {
      out << OneLine(c.ComputerName) << '\t' << OneLine(c.RemoteIP) << '\t' << OneLine(c.StatusStr) << '\t'
          << OneLine(c.CurrentUser) << '\t' << StateName(StateOf(c)) << '\n';
    }
    if (!out) return;
  }
  std::error_code ignored;
  std::filesystem::rename(temp, path, ignored);
}

// Appends the log panel's changes to a file: a new line per line (its text through OneLine, so a
// locker's reply cannot add lines of its own), appended text on the last line;
// the panel's clearing clears nothing here. Flushed per change, so a reader sees each line at once.
class LogFileMirror {
 public:
  explicit LogFileMirror(const std::string& path) : out_(path, std::ios::binary | std::ios::app) {}
  bool Open() const { return static_cast<bool>(out_); }
  void Write(const app::LogChange& change) {
    switch (change.kind) {
      case app::LogChange::Kind::Line:
        if (started_) out_ << '\n';
        out_ << OneLine(change.text);
        started_ = true;
        break;
      case app::LogChange::Kind::Append:
        out_ << OneLine(change.text);
        started_ = true;
        break;
      case app::LogChange::Kind::Cleared:
        break;
    }
    out_.flush();
  }

 private:
  std::ofstream out_;
  bool started_ = false;
};

}  // namespace

int RunWindow(const app::ManagerCommandLine& commandLine, int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brivak Manager"));
  QApplication::setQuitOnLastWindowClosed(true);

  platform::LinuxPaths paths;
  const std::string programDir = paths.ExecutableDir();
  platform::LinuxFileSystem files;
  std::string listRoot;
  try {
    listRoot = paths.ConfigRoot();
  } catch (const std::exception& e) {
    if (!commandLine.userList) {
      std::cerr << "brivakmanager: " << e.what() << std::endl;
      return 1;
    }
  }
  const UserListPlace place =
      FindUserListPlace(files, commandLine.userList, listRoot, programDir + "userlist.dat");
  if (!place.note.empty()) std::cerr << place.note << std::endl;
  if (!place.error.empty()) std::cerr << "brivakmanager: " << place.error << std::endl;
  UserList users(files, place.path);

  // The login: the dialog, or a file only its owner can read (unattended starts and tests). The
  // first start without an administrator makes one: from the login file, or in a dialog.
  ManagerLogin login(users);
  if (commandLine.loginFile) {
    const app::LoginRead read = app::ReadLoginFile(files, *commandLine.loginFile);
    if (!read.pair) {
      std::cerr << "brivakmanager: " << read.error << std::endl;
      return 1;
    }
    if (NeedsFirstAdmin(users)) {
      const std::string problem =
          SetFirstAdmin(users, read.pair->user, read.pair->password, read.pair->password);
      if (!problem.empty()) {
        std::cerr << "brivakmanager: " << problem << std::endl;
        return 1;
      }
      std::cerr << "The user list is written: " << users.Path() << " (its administrator: " << read.pair->user
                << ", from the login file)." << std::endl;
    }
    login.Submit(read.pair->user, read.pair->password);
  } else if (NeedsFirstAdmin(users)) {
    TfrmFirstAdmin first(users);
    if (first.exec() != QDialog::Accepted) return 0;
    login.Submit(first.User(), first.Password());
  } else {
    TfrmUserUnlock dialog(login);
    dialog.exec();
  }
  if (login.Outcome() != LoginOutcome::Accepted) {
    if (login.Outcome() == LoginOutcome::Cancelled || login.Outcome() == LoginOutcome::Pending) return 0;
    if (commandLine.loginFile) {
      std::cerr << login.Message() << std::endl;
    } else {
      QMessageBox::critical(nullptr, ToQ(kLoginCaption), ToQ(login.Message()));
    }
    return 1;
  }

  std::string configRoot;
  std::string userListCopies;  // a file per fetched user list, owner-only
  try {
    configRoot = paths.ConfigRoot();
    userListCopies = paths.DataRoot() + "/brivak/manager/userlists";
  } catch (const std::exception& e) {
    std::cerr << "brivakmanager: " << e.what() << std::endl;
    return 1;
  }
  platform::LinuxRegistryStore stored(files, configRoot + "/brivak/registry.ini");
  app::RegistryOverlay registry(stored, std::string(kManagerSettingsSection), commandLine.settings);
  platform::LinuxClock clock;
  platform::LinuxProcesses processes;
  platform::LinuxSystemInfo system;

  app::ManagerServiceOptions options = app::MakeServiceOptions(commandLine, login, system, programDir);
  // The lockers' pinned keys, beside the settings.
  files.CreateFolders(configRoot + "/brivak", 0700);
  KeyPins pins(files, configRoot + "/brivak/lockerpins.txt");
  // The manager's own key pair, shown to lockers as its client certificate.
  const brivak::net::IdentityResult managerKey =
      net::LoadManagerKey(files, configRoot + "/brivak", "Brivak Manager on " + system.HostName());
  if (!managerKey.ok) std::cerr << "brivakmanager: no manager key: " << managerKey.error << std::endl;

  int code = 0;
  {
    std::unique_ptr<LogFileMirror> logFile;  // outlives the window, which writes to it
    TfrmManager window(
        TfrmManagerDeps{registry, processes, users, programDir, userListCopies},
        [&](app::ManagerObservers observers, app::UiPost post) {
          return std::make_unique<app::ManagerService>(
              app::ManagerServiceDeps{clock, registry, processes, users, files, std::move(post), &pins,
                                      managerKey.ok ? &managerKey.identity : nullptr, &files,
                                      configRoot + "/brivak"},
              options, std::move(observers));
        });
    if (commandLine.statusFile) {
      WriteStatusFile(*commandLine.statusFile, TComputerList());
      window.SetInventoryShown(
          [path = *commandLine.statusFile](const TComputerList& shown) { WriteStatusFile(path, shown); });
    }
    if (commandLine.logFile) {
      logFile = std::make_unique<LogFileMirror>(*commandLine.logFile);
      if (!logFile->Open()) {
        std::cerr << "brivakmanager: cannot write the log file " << *commandLine.logFile << std::endl;
        return 1;
      }
      window.SetLogShown([mirror = logFile.get()](const app::LogChange& change) { mirror->Write(change); });
    }
    window.show();
    const StartResult started = window.Start();
    if (!started) {
      std::cerr << "brivakmanager: " << started.error << std::endl;
      QMessageBox::critical(&window, ToQ(kLoginCaption), ToQ(started.error));
      return 1;
    }
    int stopPipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
      gStopPipe = stopPipe[1];
      struct sigaction action {};
      action.sa_handler = OnStopSignal;
      sigemptyset(&action.sa_mask);
      ::sigaction(SIGTERM, &action, nullptr);
      ::sigaction(SIGINT, &action, nullptr);
      stopNotifier = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
      QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &window, [&window, fd = stopPipe[0]] {
        char drained[16];
        while (::read(fd, drained, sizeof drained) > 0) {
        }
        window.CloseNow();
      });
    }
    code = QApplication::exec();
    if (stopNotifier) {
      ::signal(SIGTERM, SIG_DFL);
      ::signal(SIGINT, SIG_DFL);
      stopNotifier.reset();
      ::close(stopPipe[0]);
      ::close(stopPipe[1]);
    }
  }  // the window stops its controller before anything it uses goes away
  return code;
}

}  // namespace brivak::manager
