#include "manager/app/headless/Headless.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <thread>

#include "common/TaskLoop.h"
#include "common/UserList.h"
#include "manager/app/headless/HeadlessLogin.h"
#include "manager/app/headless/HeadlessPlatform.h"
#include "manager/app/service/ManagerService.h"
#include "manager/app/service/RegistryOverlay.h"
#include "manager/app/service/ServiceOptions.h"
#include "manager/core/settings/Login.h"

namespace brivak::manager::app {

namespace {

// The headless loop: closures posted from any thread run here in order (the shared task queue).
using Loop = TaskLoop;

// How often at most the status file is written while the inventory keeps changing.
constexpr std::chrono::milliseconds kStatusFileInterval{100};

std::optional<CalendarDate> ParseShortDate(const std::string& text) {
  CalendarDate date;
  char slash1 = 0;
  char slash2 = 0;
  std::istringstream in(text);
  if (!(in >> date.month >> slash1 >> date.day >> slash2 >> date.year) || slash1 != '/' || slash2 != '/')
    return std::nullopt;
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > DaysInMonthOf(date.year, date.month))
    return std::nullopt;
  return date;
}

// Writes the computer list to `path` as one replacement (a reader never sees half a list).
void WriteStatusFile(const std::string& path, const std::vector<TComputer>& computers) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    for (const TComputer& c : computers)
      out << c.ComputerName << '\t' << c.RemoteIP << '\t' << c.StatusStr << '\t' << c.CurrentUser << '\n';
    if (!out) return;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
}

// The stdin commands; runs on the loop.
class CommandShell {
 public:
  CommandShell(ManagerService& service, std::ostream& out, Loop& loop)
      : service_(service), out_(out), loop_(loop) {}

  void Handle(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) return;
    std::string computer;
    std::string extra;
    in >> computer >> extra;
    if (word == "quit") {
      loop_.Quit();
    } else if (word == "list") {
      for (const TComputer& c : service_.Computers())
        out_ << "COMPUTER " << c.ComputerName << '\t' << c.RemoteIP << '\t' << c.StatusStr << '\t'
             << c.CurrentUser << '\n';
      out_ << "END LIST" << std::endl;
    } else if (word == "discover") {
      if (service_.StartDiscovery() != Discovery::StartResult::Started)
        out_ << "DISCOVER REFUSED" << std::endl;
    } else if (word == "scanprogress") {
      out_ << "SCAN " << WalkProgressText(service_.RangeScanProgress()) << std::endl;
    } else if (word == "stopscan") {
      service_.StopRangeScan();
      out_ << "SCAN STOPPED " << WalkProgressText(service_.RangeScanProgress()) << std::endl;
    } else if (word == "scan") {
      const auto result =
          computer.empty() ? service_.StartRangeScan() : service_.StartRangeScan(computer, extra);
      if (!result.started) out_ << "SCAN REFUSED " << result.error << std::endl;
    } else if (word == "lock" || word == "unlock" || word == "standby" || word == "hibernate" ||
               word == "runupdate") {
      // One or more computers: one RESULT line each, then FINISHED with the counts.
      CommandCall call = word == "lock"        ? LockCommand()
                         : word == "unlock"    ? UnlockCommand()
                         : word == "standby"   ? StandbyCommand()
                         : word == "hibernate" ? HibernateCommand()
                                               : RunUpdateScriptCommand(service_.HideUpdate());
      std::vector<CommandTarget> targets;
      for (std::string name = computer; !name.empty(); name.clear(), in >> name)
        targets.push_back(Target(name));
      if (!extra.empty()) targets.insert(targets.begin() + 1, Target(extra));
      service_.SendCommand(targets, call);
    } else if (word == "userlist") {
      const std::string address = Target(computer).address;
      service_.GetUserList(address, [this, address](const FetchResult<IniDocument>& list) {
        if (!list) {
          out_ << "USERLIST " << address << " FAILED " << list.error() << std::endl;
          return;
        }
        out_ << "USERLIST " << address << " OK";
        for (const std::string& name : list.value().SectionNames()) out_ << ' ' << name;
        out_ << std::endl;
      });
    } else if (word == "loglist" || word == "getlog") {
      const std::string address = Target(computer).address;
      const auto date = ParseShortDate(extra);
      if (!date) {
        out_ << "DATE INVALID " << extra << std::endl;
        return;
      }
      if (word == "loglist") {
        service_.GetLogList(address, *date, [this, address](const FetchResult<std::vector<int>>& days) {
          if (!days) {
            out_ << "LOGLIST " << address << " FAILED " << days.error() << std::endl;
            return;
          }
          out_ << "LOGLIST " << address << " OK";
          for (int day : days.value()) out_ << ' ' << day;
          out_ << std::endl;
        });
      } else {
        service_.GetLog(address, *date, [this, address](const FetchResult<std::string>& log) {
          if (!log) {
            out_ << "GETLOG " << address << " FAILED " << log.error() << std::endl;
            return;
          }
          out_ << "GETLOG " << address << " OK " << LogSizeText(log.value()) << ", "
               << LogLinesText(log.value()) << '\n';
          std::istringstream lines(log.value());
          for (std::string l; std::getline(lines, l);) out_ << "LOG| " << l << '\n';
          out_ << "END LOG" << std::endl;
        });
      }
    } else if (word == "wake") {
      std::string mac;
      for (const TComputer& c : service_.Computers())
        if (c.ComputerName == computer || c.RemoteIP == computer) mac = c.MACaddress;
      out_ << "WAKE " << service_.WakeOnLan(mac) << std::endl;
    } else {
      out_ << "UNKNOWN COMMAND " << word << std::endl;
    }
  }

 private:
  // A record by name (exact) or address; an unknown text is taken as an address.
  CommandTarget Target(const std::string& text) {
    for (const TComputer& c : service_.Computers())
      if (c.ComputerName == text) return {c.ComputerName, c.RemoteIP};
    return {{}, text};
  }

  ManagerService& service_;
  std::ostream& out_;
  Loop& loop_;
};

}  // namespace

int RunHeadless(const ManagerCommandLine& commandLine, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<HeadlessPlatform> system = MakeHeadlessPlatform();
  const std::string programDir = system->Paths().ExecutableDir();
  const UserList users(system->Files(), commandLine.userList.value_or(programDir + "userlist.dat"));

  const LoginRead read = commandLine.loginFile ? ReadLoginFile(system->Files(), *commandLine.loginFile)
                                               : PromptLogin(system->Terminal(), err);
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

  Loop loop;
  // Stdin lines and stop requests (SIGINT, SIGTERM; Ctrl+C or a closed console on Windows) from here
  // on; a line read before the command shell exists waits in the loop for it.
  CommandShell* shellPtr = nullptr;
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
        out << change.text << '\n';
        break;
      case LogChange::Kind::Append:
        out << "+" << change.text << '\n';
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
    for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
    out << "RESULT " << r.command << ' ' << r.target.address << ' ' << word << ' ' << r.outcome.text
        << std::endl;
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
    observers.inventoryChanged = [&servicePtr, &loop, path = *commandLine.statusFile,
                                  writes = std::make_shared<StatusWrites>()] {
      if (writes->queued) return;
      writes->queued = true;
      const auto due = writes->last + kStatusFileInterval;
      const auto now = std::chrono::steady_clock::now();
      const auto wait = due > now ? std::chrono::duration_cast<std::chrono::milliseconds>(due - now)
                                  : std::chrono::milliseconds(0);
      loop.PostAfter(wait, [&servicePtr, path, writes] {
        writes->queued = false;
        writes->last = std::chrono::steady_clock::now();
        if (servicePtr != nullptr) WriteStatusFile(path, servicePtr->Computers());
      });
    };
  }

  ManagerServiceOptions options = MakeServiceOptions(commandLine, login, system->System(), programDir);

  int code = 0;
  {
    ManagerService service(
        ManagerServiceDeps{system->Clock(),
                           registry,
                           system->Processes(),
                           users,
                           [&loop](std::function<void()> task) { loop.Post(std::move(task)); },
                           {}},
        options, observers);
    servicePtr = &service;
    if (commandLine.statusFile) WriteStatusFile(*commandLine.statusFile, {});
    const StartResult started = service.Start();
    if (!started) {
      err << "brivakmanager: " << started.error << std::endl;
      code = 1;
    } else {
      out << "Event listener port " << service.EventPort() << std::endl;
      CommandShell shell(service, out, loop);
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
