#include "manager/app/desktop/DesktopManager.h"

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "common/UserList.h"
#include "manager/app/headless/HeadlessLogin.h"
#include "manager/app/headless/HeadlessPlatform.h"
#include "manager/app/service/ManagerService.h"
#include "manager/app/service/RegistryOverlay.h"
#include "manager/app/service/ServiceOptions.h"
#include "manager/core/commands/OneLine.h"
#include "manager/core/settings/Login.h"
#include "manager/core/settings/ManagerSettings.h"
#include "manager/core/web/OneTimeLinks.h"

namespace brivak::manager::app {

namespace {

constexpr std::string_view kBrowserCommandKey = "browsercommand";

// The manager's list: the one named on the command line, else the one beside the program when
// there is one (as the window and the headless mode use it), else the user's own in the data
// folder, which the first start writes (a program folder is not the user's to write).
std::string UserListPath(const ManagerCommandLine& commandLine, HeadlessPlatform& system) {
  if (commandLine.userList) return *commandLine.userList;
  const std::string besideProgram = system.Paths().ExecutableDir() + "userlist.dat";
  if (system.Files().IsFile(besideProgram)) return besideProgram;
  const std::string folder = system.Paths().DataRoot() + "/brivak/manager";
  system.Files().CreateFolders(folder, 0700);
  return folder + "/userlist.dat";
}

// The settings of this run: the web server runs (the console is this program's face) unless the
// command line says otherwise.
RegistryOverlay::Values DesktopOverrides(const ManagerCommandLine& commandLine) {
  RegistryOverlay::Values values = commandLine.settings;
  bool named = false;
  for (const auto& [key, value] : values) named = named || key == "enablewebserver";
  if (!named) values.emplace_back("enablewebserver", "1");
  return values;
}

}  // namespace

int RunDesktop(const ManagerCommandLine& commandLine, DesktopShell& shell, std::ostream& out,
               std::ostream& err) {
  auto fail = [&](const std::string& text) {
    err << "brivakmanager: " << text << std::endl;
    shell.ShowError(text);
    return 1;
  };
  const std::unique_ptr<HeadlessPlatform> system = MakeHeadlessPlatform();
  std::string userListPath;
  try {
    userListPath = UserListPath(commandLine, *system);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  const UserList users(system->Files(), userListPath);

  // With a login file the console's links sign in as that user; without one they lead to the
  // sign-in page (or, without a list, to the first-start page).
  ManagerLogin login(users);
  std::optional<Credentials> owner;
  if (commandLine.loginFile) {
    const LoginRead read = ReadLoginFile(system->Files(), *commandLine.loginFile);
    if (!read.pair) return fail(read.error);
    if (login.Submit(read.pair->user, read.pair->password) != LoginOutcome::Accepted) {
      return fail(std::string(login.Message()));
    }
    owner = Credentials{read.pair->user, read.pair->password};
  }

  std::unique_ptr<platform::RegistryStore> stored;
  try {
    stored = system->OpenRegistry();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  RegistryOverlay registry(*stored, std::string(kManagerSettingsSection), DesktopOverrides(commandLine));

  ManagerObservers observers;
  observers.logChanged = [&out](const LogChange& change) {
    if (change.kind == LogChange::Kind::Line) out << OneLine(change.text) << std::endl;
  };
  ManagerServiceOptions options =
      MakeServiceOptions(commandLine, login, system->System(), system->Paths().ExecutableDir());
  if (owner) options.credentials = *owner;

  int code = 0;
  {
    ManagerService service(
        ManagerServiceDeps{system->Clock(),
                           registry,
                           system->Processes(),
                           users,
                           system->Files(),
                           [&shell](std::function<void()> task) { shell.Post(std::move(task)); },
                           nullptr,
                           nullptr,
                           nullptr,
                           {}},
        options, observers);
    const StartResult started = service.Start();
    if (!started) {
      code = fail(started.error);
    } else {
      if (owner) {
        service.ConsoleLinks().SetOwner(*owner);
      } else {
        service.ConsoleLinks().AwaitOwner();
      }
      auto openConsole = [&] {
        const std::uint16_t port = service.WebServerPort();
        if (port == 0) {
          service.AddToLog("The console cannot be opened: the web server is not running.");
          return;
        }
        const std::string url = ConsoleLinkUrl(port, service.ConsoleLinks().Issue(LinkPurpose::kSignIn));
        const std::string setting =
            registry.Snapshot().ReadString(kManagerSettingsSection, kBrowserCommandKey, "");
        const std::vector<std::string> argv = BrowserCommand(setting, url);
        const bool opened =
            argv.empty() ? shell.OpenInSystemBrowser(url) : system->Processes().Start(argv, "");
        // The link is a secret until used: it is never logged.
        service.AddToLog(opened ? "Console opened in the browser."
                                : "The browser could not be started (setting browsercommand).");
      };
      if (!shell.ShowIcon("Brivak Manager", {openConsole, [&shell] { shell.Quit(); }})) {
        service.AddToLog("No notification area: the console is opened once, at the start.");
      }
      openConsole();
      shell.Run();
    }
    service.Stop();
  }
  out << "Brivak Manager stopped." << std::endl;
  return code;
}

}  // namespace brivak::manager::app
