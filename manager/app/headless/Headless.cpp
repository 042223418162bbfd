#include "manager/app/headless/Headless.h"

#include <chrono>
#include <optional>
#include <cstdio>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "common/TaskLoop.h"
#include "common/UserList.h"
#include "manager/app/headless/HeadlessLogin.h"
#include "manager/app/headless/HeadlessPlatform.h"
#include "manager/app/headless/HeadlessShell.h"
#include "manager/app/service/FolderUserListCopies.h"
#include "manager/app/service/ManagerService.h"
#include "manager/app/service/RegistryOverlay.h"
#include "manager/core/inventory/ComputerState.h"
#include "manager/app/service/ServiceOptions.h"
#include "manager/core/commands/OneLine.h"
#include "manager/core/commands/RemoteUserList.h"
#include "manager/core/settings/Login.h"
#include "manager/core/settings/UserListPlace.h"
#include "manager/net/ManagerKey.h"

namespace brivak::manager::app {

namespace {

// The headless loop: closures posted from any thread run here in order (the shared task queue).
using Loop = TaskLoop;

// How often at most the status file is written while the inventory keeps changing.
constexpr std::chrono::milliseconds kStatusFileInterval{100};

// Writes the computer list to `path` as one replacement (a reader never sees half a list).
void WriteStatusFile(platform::FileSystem& files, const std::string& path,
                     const std::vector<TComputer>& computers) {
  std::string text;
  for (const TComputer& c : computers)
    text += OneLine(c.ComputerName) + '\t' + OneLine(c.RemoteIP) + '\t' + OneLine(c.StatusStr) + '\t' +
            OneLine(c.CurrentUser) + '\t' + std::string(StateName(StateOf(c))) + '\n';
  files.ReplaceFile(path, text);
}

}  // namespace

int RunHeadless(const ManagerCommandLine& commandLine, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<HeadlessPlatform> system = MakeHeadlessPlatform();
  const std::string programDir = system->Paths().ExecutableDir();
  std::string configRoot;
  try {
    configRoot = system->Paths().ConfigRoot();
  } catch (const std::exception& e) {
    if (!commandLine.userList) {
      err << "brivakmanager: " << e.what() << std::endl;
      return 1;
    }
  }
  const UserListPlace place =
      FindUserListPlace(system->Files(), commandLine.userList, configRoot, programDir + "userlist.dat");
  if (!place.note.empty()) err << place.note << std::endl;
  if (!place.error.empty()) err << "brivakmanager: " << place.error << std::endl;
  UserList users(system->Files(), place.path);

  LoginRead read;
  if (commandLine.loginFile) {
    read = ReadLoginFile(system->Files(), *commandLine.loginFile);
    // Unattended first start: the login file's pair becomes the administrator.
    if (read.pair && NeedsFirstAdmin(users)) {
      const std::string problem =
          SetFirstAdmin(users, read.pair->user, read.pair->password, read.pair->password);
      if (!problem.empty())
        read = {std::nullopt, problem};
      else
        err << "The user list is written: " << users.Path() << " (its administrator: " << read.pair->user
            << ", from the login file)." << std::endl;
    }
  } else {
    read = NeedsFirstAdmin(users) ? PromptFirstAdmin(system->Terminal(), err, users)
                                  : PromptLogin(system->Terminal(), err);
  }
  if (!read.pair) {
    err << "brivakmanager: " << read.error << std::endl;
    return 1;
  }
  ManagerLogin login(users);
  if (login.Submit(read.pair->user, read.pair->password) != LoginOutcome::Accepted) {
    err << login.Message() << std::endl;
    return 1;
  }

  std::unique_ptr<platform::RegistryStore> stored;
  try {
    stored = system->OpenRegistry();
  } catch (const std::exception& e) {
    err << "brivakmanager: " << e.what() << std::endl;
    return 1;
  }
  RegistryOverlay registry(*stored, std::string(kManagerSettingsSection), commandLine.settings);
  // The lockers' pinned keys, beside the settings; without a settings folder, no pins (and no TLS).
  std::optional<KeyPins> pins;
  // The manager's own key pair: its client certificate, which lockers deployed with its keys file
  // obey without a password.
  std::optional<brivak::net::TlsIdentity> managerKey;
  std::string settingsFolder;
  try {
    settingsFolder = system->Paths().ConfigRoot() + "/brivak";
    system->Files().CreateFolders(settingsFolder, 0700);
    pins.emplace(system->Files(), settingsFolder + "/lockerpins.txt");
    const brivak::net::IdentityResult key = net::LoadManagerKey(
        system->Files(), settingsFolder, "Brivak Manager on " + system->System().HostName());
    if (key.ok) {
      managerKey = key.identity;
      out << "Manager key fingerprint: " << key.identity.fingerprint << std::endl;
    } else {
      err << "brivakmanager: no manager key: " << key.error << std::endl;
    }
  } catch (const std::exception& e) {
    err << "brivakmanager: no pins: " << e.what() << std::endl;
  }

  Loop loop;
  // Stdin lines and stop requests (SIGINT, SIGTERM; Ctrl+C or a closed console on Windows) from here
  // on; a line read before the command shell exists waits in the loop for it.
  HeadlessShell* shellPtr = nullptr;
  const std::unique_ptr<platform::TerminalWatch> input = system->Terminal().Watch(
      [&loop, &shellPtr](std::string line) {
        loop.Post([&shellPtr, line = std::move(line)] {
          if (shellPtr != nullptr) shellPtr->Handle(line);
        });
      },
      [&loop] { loop.Post([&loop] { loop.Quit(); }); });
  ManagerObservers observers;
  // Log lines come by the thousand in a discovery: they are flushed once the lines posted so far
  // are written (a task behind them), not one write per line.
  auto flushQueued = std::make_shared<bool>(false);
  observers.logChanged = [&out, &loop, flushQueued](const LogChange& change) {
    switch (change.kind) {
      case LogChange::Kind::Line:
        out << OneLine(change.text) << '\n';
        break;
      case LogChange::Kind::Append:
        out << "+" << OneLine(change.text) << '\n';
        break;
      case LogChange::Kind::Cleared:
        out << "(log cleared)" << '\n';
        break;
    }
    if (*flushQueued) return;
    *flushQueued = true;
    loop.Post([&out, flushQueued] {
      *flushQueued = false;
      out.flush();
    });
  };
  // "RESULT lock 127.0.0.2 DONE locked", "... REFUSED cant lock, not authenticated", "... FAILED why".
  observers.commandResult = [&out](const CommandReport& r) {
    std::string word(OutcomeWord(r.outcome.outcome));
    for (char& c : word) c = c == ' ' ? '_' : static_cast<char>(c - 'a' + 'A');
    out << "RESULT " << r.command << ' ' << OneLine(r.target.address) << ' ' << word << ' '
        << OneLine(r.outcome.text) << std::endl;
  };
  observers.commandFinished = [&out](std::uint64_t, const OutcomeCounts& counts) {
    out << "FINISHED " << CountsText(counts) << std::endl;
  };
  observers.discoveryFinished = [&out](bool complete) {
    out << "DISCOVERY FINISHED " << (complete ? "complete" : "incomplete") << std::endl;
  };
  ManagerService* servicePtr = nullptr;
  if (commandLine.statusFile) {
    // Changes coalesce: one write is queued behind whatever the loop holds, at most one per
    // kStatusFileInterval, and it writes the list as it is then (a discovery of thousands of
    // lockers rewrites the file a few times a second, not once per reply).
    struct StatusWrites {
      bool queued = false;
      std::chrono::steady_clock::time_point last{};
    };
    observers.inventoryChanged = [&servicePtr, &loop, &files = system->Files(),
                                  path = *commandLine.statusFile, writes = std::make_shared<StatusWrites>()] {
      if (writes->queued) return;
      writes->queued = true;
      const auto due = writes->last + kStatusFileInterval;
      const auto now = std::chrono::steady_clock::now();
      const auto wait = due > now ? std::chrono::duration_cast<std::chrono::milliseconds>(due - now)
                                  : std::chrono::milliseconds(0);
      loop.PostAfter(wait, [&servicePtr, &files, path, writes] {
        writes->queued = false;
        writes->last = std::chrono::steady_clock::now();
        if (servicePtr != nullptr) WriteStatusFile(files, path, servicePtr->Computers());
      });
    };
  }

  ManagerServiceOptions options = MakeServiceOptions(commandLine, login, system->System(), programDir);

  int code = 0;
  {
    ManagerService service(
        ManagerServiceDeps{system->Clock(), registry, system->Processes(), users, system->Files(),
                           [&loop](std::function<void()> task) { loop.Post(std::move(task)); },
                           pins ? &*pins : nullptr, managerKey ? &*managerKey : nullptr, &system->Files(),
                           settingsFolder},
        options, observers);
    servicePtr = &service;
    if (commandLine.statusFile) WriteStatusFile(system->Files(), *commandLine.statusFile, {});
    const StartResult started = service.Start();
    if (!started) {
      err << "brivakmanager: " << started.error << std::endl;
      code = 1;
    } else {
      out << "Event listener port " << service.EventPort() << std::endl;
      // The user commands edit the manager's own list and copies of lockers' lists, each copy an
      // owner-only file of the manager's data folder (as the window keeps them).
      UserListStore& master = service.MasterUserList();
      std::unique_ptr<UserListCopies> copies;
      try {
        copies = std::make_unique<FolderUserListCopies>(
            system->Files(), system->Paths().DataRoot() + "/brivak/manager/userlists");
      } catch (const std::exception&) {
        copies = std::make_unique<MemoryUserListCopies>();
      }
      UserListEditor editor(master, *copies);
      HeadlessShell shell(service, editor, out, [&loop] { loop.Quit(); }, pins ? &*pins : nullptr);
      shellPtr = &shell;
      loop.Run();
      shellPtr = nullptr;
    }
    service.Stop();
    servicePtr = nullptr;
  }
  out << "Brivak Manager stopped." << std::endl;

  return code;
}

}  // namespace brivak::manager::app
