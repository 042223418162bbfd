// The headless manager's commands, read from stdin one a line: everything the window does to
// lockers (commands, layouts, messages, shut-down, logs, user lists) and to its own inventory.
// Commands sent to lockers report through the controller's observers ("RESULT" per computer, then
// "FINISHED"); the fetches (user list, layouts, log list, a day's log) write their data lines and
// then the same two lines, and so do the user-list edits.
// Every text that came from outside (lockers' names and replies, list entries) goes out through
// OneLine, so no reply can start a line of its own.
//
// Thread contract: Handle and every callback run on the headless loop's one thread.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "manager/app/service/ManagerService.h"
#include "manager/core/commands/RemoteUserList.h"
#include "manager/core/trust/KeyPins.h"

namespace brivak::manager::app {

// The command list that "help" prints (and --help repeats).
std::string HeadlessCommandsHelp();

class HeadlessShell {
 public:
  // `service`, `users`, `out` and `pins` must outlive the shell; `quit` ends the loop; `pins`: null
  // when the manager keeps none.
  HeadlessShell(ManagerService& service, UserListEditor& users, std::ostream& out,
                std::function<void()> quit, KeyPins* pins = nullptr);

  void Handle(const std::string& line);

 private:
  // A record by name (exact) or address; an unknown text is taken as an address.
  CommandTarget TargetOf(const std::string& text);
  void Send(const std::vector<std::string>& computers, const CommandCall& call);
  // A report of one computer, for the fetches and edits that do not go through SendCommand.
  void Report(const std::string& command, const std::string& where, Outcome outcome, const std::string& text);
  // The report of a fetch: done with `doneText`, or refused or failed as its error says.
  void ReportFetch(const std::string& command, const std::string& address, bool ok,
                   const std::string& doneText, const std::string& error);
  void Layouts(const std::string& computer);
  void ChangeLayout(const std::string& computer, const std::string& name, bool lockNow);
  void Shutdown(const std::string& computer, std::istream& in);
  void Message(const std::string& computer, const std::string& rest);
  void UserCommand(const std::string& word, std::istream& in);
  void ShowUsers();

  ManagerService& service_;
  UserListEditor& users_;
  KeyPins* pins_;
  std::ostream& out_;
  std::function<void()> quit_;
};

}  // namespace brivak::manager::app
