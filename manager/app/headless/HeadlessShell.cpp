/*
 * Turns each line read from stdin into calls on ManagerService and UserListEditor, and writes
 * line-oriented replies to the output stream. Handle reads the first word and dispatches.
 * Multi-computer commands build one CommandCall and send it to the targets that TargetOf resolves.
 * Single-computer commands go to Shutdown, Message, Layouts, ChangeLayout or an asynchronous
 * fetch, whose callback writes its data lines and then a RESULT/FINISHED pair through ReportFetch
 * and Report. User-list commands go to UserCommand, which acts on whichever list the editor shows.
 * A malformed command writes one marker line, such as MISSING COMPUTER or DATE INVALID, and sends
 * nothing. The fetch callbacks capture this, so the shell must outlive any fetch still pending.
 */
#include "manager/app/headless/HeadlessShell.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <utility>

#include "manager/core/commands/OneLine.h"
#include "manager/core/commands/RemoteLogs.h"
#include "manager/core/inventory/RangeWalk.h"

namespace brivak::manager::app {

namespace {

// Reads "M/d/yyyy". For example, "3/5/2024" gives month 3, day 5, year 2024, while "13/1/2024"
// fails the month check and "3-5-2024" fails the slash check.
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

// The whole text must be a decimal int. std::from_chars takes an optional leading '-' but no '+'
// and no blanks. Empty text, "12a" (end stops before 'a') and a value that overflows int all give
// nullopt.
std::optional<int> ParseInt(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The rest of the line after the words read so far, without the blanks before it.
std::string Rest(std::istream& in) {
  // std::ws skips the blanks left after the last word read; if the stream has already failed, the
  // result stays empty.
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

// Changes only ASCII letters and spaces, so "no effect" becomes "NO_EFFECT", one word for the
// RESULT line.
std::string Upper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == ' ') c = '_';
  }
  return upper;
}

// The action words the shutdown command accepts; when several are given, the last one wins.
constexpr std::pair<std::string_view, ShutdownAction> kShutdownActions[] = {
    {"logoff", ShutdownAction::LogOff},
    {"restart", ShutdownAction::Restart},
    {"shutdown", ShutdownAction::Shutdown},
    {"sleep", ShutdownAction::Sleep},
    {"hibernate", ShutdownAction::Hibernate}};

}  // namespace

// Plain text kept in step with Handle's dispatch by hand: a command added to Handle does not
// appear here by itself.
std::string HeadlessCommandsHelp() {
  return "Headless commands on stdin, one a line (<c> is a computer's name or address; <c>... one or more):\n"
         "  list                                the computers found: COMPUTER lines, END LIST\n"
         "  discover                            a discovery now\n"
         "  requery <c>                         ask one computer for its status again\n"
         "  scan [start end] | scanprogress | stopscan\n"
         "  lock <c>... | unlock <c>... | standby <c>... | hibernate <c>... | halt <c>...\n"
         "  runupdate <c>...                    run the update script (hidden when hideupdate is set)\n"
         "  viewscript <c>...                   the update script, as the RESULT text\n"
         "  viewlog <c>...                      \"View Log Files\" (lockers do not act on it: no effect)\n"
         "  shutdown <c> [logoff|restart|shutdown|sleep|hibernate] [force] [timeout <seconds>]\n"
         "           [comment <text to the end of the line>]   (lockers do not act on it: no effect)\n"
         "  message <c> <from> | <subject> | <message>\n"
         "  layouts <c>                         LAYOUTS <address> <count>, LAYOUT| lines, END LAYOUTS\n"
         "  changelayout <c> <name> | locklayout <c> <name>   change (and lock) to that layout\n"
         "  userlist <c>                        fetch a copy of the computer's user list and show it\n"
         "  masterlist                          show the manager's own user list\n"
         "  copies | showcopy <n>               the copies fetched in this run; show one again\n"
         "  users                               the list shown: USER| name, level, hash; END USERS\n"
         "  adduser <name> <password> <0|1|2>   in the list shown (0 none, 1 unlock, 2 admin)\n"
         "  edituser <old> <new> <password|-> <0|1|2>   (-: keep the password)\n"
         "  deluser <name>\n"
         "  loglist <c> <M/d/yyyy> | getlog <c> <M/d/yyyy> | wake <c> | help | quit\n"
         "  pins                                the pinned locker keys: PIN lines, END PINS\n"
         "  acceptkey <c>                       accept the changed key the computer showed last\n"
         "Each command to lockers writes one \"RESULT <command> <address> DONE|REFUSED|FAILED|NO_EFFECT\n"
         "<text>\" line per computer, then \"FINISHED <counts>\"; the fetches (userlist, layouts, loglist,\n"
         "getlog) write the same two lines after their own, and the user-list edits too, with the list\n"
         "(\"master\" or the computer's address) in place of the address.\n";
}

// Only references are stored; pins may be null, and the "pins" command checks for that.
HeadlessShell::HeadlessShell(ManagerService& service, UserListEditor& users, std::ostream& out,
                             std::function<void()> quit, KeyPins* pins)
    : service_(service), users_(users), pins_(pins), out_(out), quit_(std::move(quit)) {}

// Matches names only, and the first exact match wins. Text that is no known name, including the
// address of a known computer, comes back as the address with an empty name.
CommandTarget HeadlessShell::TargetOf(const std::string& text) {
  for (const TComputer& c : service_.Computers())
    if (c.ComputerName == text) return {c.ComputerName, c.RemoteIP};
  return {{}, text};
}

// All names go to one SendCommand call, so the service reports one RESULT per computer and then a
// single FINISHED.
void HeadlessShell::Send(const std::vector<std::string>& computers, const CommandCall& call) {
  std::vector<CommandTarget> targets;
  for (const std::string& name : computers) targets.push_back(TargetOf(name));
  service_.SendCommand(targets, call);
}

// A fresh OutcomeCounts holding this one outcome makes the FINISHED line count just this report.
// std::endl flushes, so a reader gets both lines together.
void HeadlessShell::Report(const std::string& command, const std::string& where, Outcome outcome,
                           const std::string& text) {
  OutcomeCounts counts;
  counts.Add(outcome);
  out_ << "RESULT " << command << ' ' << OneLine(where) << ' ' << Upper(OutcomeWord(outcome)) << ' '
       << OneLine(text) << '\n'
       << "FINISHED " << CountsText(counts) << std::endl;
}

// The error text is classified by its prefix. "refused: bad password" reports REFUSED "bad
// password", "failed: timeout" reports FAILED "timeout", and any other text reports FAILED with
// the whole text.
void HeadlessShell::ReportFetch(const std::string& command, const std::string& address, bool ok,
                                const std::string& doneText, const std::string& error) {
  if (ok) {
    Report(command, address, Outcome::Done, doneText);
    return;
  }
  // The fetches give a refusal as "refused: " + the locker's text (OutcomeLine).
  constexpr std::string_view kRefused = "refused: ";
  // rfind with position 0 matches only at the start, so this is a starts-with test.
  if (error.rfind(kRefused, 0) == 0) {
    Report(command, address, Outcome::Refused, error.substr(kRefused.size()));
    return;
  }
  constexpr std::string_view kFailed = "failed: ";
  Report(command, address, Outcome::Failed,
         error.rfind(kFailed, 0) == 0 ? error.substr(kFailed.size()) : error);
}

// A line without any word, whether empty or all blanks, is ignored without a reply; an unknown
// first word gets UNKNOWN COMMAND.
void HeadlessShell::Handle(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word)) return;
  if (word == "quit") {
    quit_();
  } else if (word == "help") {
    out_ << HeadlessCommandsHelp() << "END HELP" << std::endl;
  } else if (word == "pins") {
    // The pinned keys: "PIN address subject fingerprint" each, then "END PINS".
    for (const KeyPin& pin : pins_ ? pins_->All() : std::vector<KeyPin>())
      out_ << "PIN " << OneLine(pin.address) << ' ' << OneLine(pin.subject) << ' ' << OneLine(pin.fingerprint)
           << std::endl;
    // Without pins, only this closing line is written, so a reader can always wait for END PINS.
    out_ << "END PINS" << std::endl;
  } else if (word == "acceptkey") {
    // The administrator accepts the changed key that a computer (name or address) showed last.
    std::string computer;
    in >> computer;
    // With no word after the command, the empty text goes on as the address.
    const std::string address = TargetOf(computer).address;
    const bool accepted = service_.AcceptChangedKey(address);
    // OK only when the service accepted a changed key for that address; NONE otherwise.
    out_ << "ACCEPTKEY " << OneLine(address) << (accepted ? " OK" : " NONE") << std::endl;
  } else if (word == "list") {
    // One tab-separated line per computer, in the service's order.
    for (const TComputer& c : service_.Computers())
      out_ << "COMPUTER " << OneLine(c.ComputerName) << '\t' << OneLine(c.RemoteIP) << '\t'
           << OneLine(c.StatusStr) << '\t' << OneLine(c.CurrentUser) << '\n';
    out_ << "END LIST" << std::endl;
  } else if (word == "discover") {
    // Only a refusal is written; a started discovery gives no reply here.
    if (service_.StartDiscovery() != DiscoveryStart::Started) out_ << "DISCOVER REFUSED" << std::endl;
  } else if (word == "scanprogress") {
    out_ << "SCAN " << WalkProgressText(service_.RangeScanProgress()) << std::endl;
  } else if (word == "stopscan") {
    service_.StopRangeScan();
    out_ << "SCAN STOPPED " << WalkProgressText(service_.RangeScanProgress()) << std::endl;
  } else if (word == "scan") {
    std::string start;
    std::string end;
    in >> start >> end;
    // With no words, the service's default range is scanned. With one word, `end` stays empty and
    // is passed as it is.
    const auto result = start.empty() ? service_.StartRangeScan() : service_.StartRangeScan(start, end);
    if (!result.started) out_ << "SCAN REFUSED " << result.error << std::endl;
  } else if (word == "lock" || word == "unlock" || word == "standby" || word == "hibernate" ||
             word == "halt" || word == "runupdate" || word == "viewscript" || word == "viewlog" ||
             word == "requery") {
    std::vector<std::string> computers;
    // Every word after the command is a computer name or address.
    for (std::string name; in >> name;) computers.push_back(name);
    if (computers.empty()) {
      out_ << "MISSING COMPUTER " << word << std::endl;
      return;
    }
    // The chain ends in runupdate by elimination: the if above admits only these nine words, and
    // runupdate is the one not tested.
    const CommandCall call = word == "lock"         ? LockCommand()
                             : word == "unlock"     ? UnlockCommand()
                             : word == "standby"    ? StandbyCommand()
                             : word == "hibernate"  ? HibernateCommand()
                             : word == "halt"       ? HaltCommand()
                             : word == "viewscript" ? ViewUpdateScriptCommand()
                             : word == "viewlog"    ? ReadLogCommand()
                             : word == "requery"    ? QueryCommand()
                                                    : RunUpdateScriptCommand(service_.HideUpdate());
    // A re-query also refreshes the computer's record in the list (and the status file).
    if (word == "requery")
      for (const std::string& name : computers) service_.Requery(TargetOf(name).address);
    Send(computers, call);
  } else if (word == "shutdown" || word == "message" || word == "layouts" || word == "changelayout" ||
             word == "locklayout" || word == "userlist" || word == "loglist" || word == "getlog" ||
             word == "wake") {
    std::string computer;
    if (!(in >> computer)) {
      out_ << "MISSING COMPUTER " << word << std::endl;
      return;
    }
    // Resolved once here for the fetches and wake's neighbours; shutdown, message and the layout
    // commands resolve the name again themselves.
    const std::string address = TargetOf(computer).address;
    if (word == "shutdown") {
      Shutdown(computer, in);
    } else if (word == "message") {
      Message(computer, Rest(in));
    } else if (word == "layouts") {
      Layouts(computer);
    } else if (word == "changelayout" || word == "locklayout") {
      ChangeLayout(computer, Rest(in), word == "locklayout");
    } else if (word == "userlist") {
      // The callback may run after this line is handled, so it captures the address by value and
      // uses nothing of `in`.
      service_.GetUserList(address, [this, address](const FetchResult<IniDocument>& list) {
        if (!list) {
          out_ << "USERLIST " << OneLine(address) << " FAILED " << OneLine(list.error()) << '\n';
          ReportFetch("getuserlist", address, false, {}, list.error());
          return;
        }
        out_ << "USERLIST " << OneLine(address) << " OK";
        for (const std::string& name : list.value().SectionNames()) out_ << ' ' << OneLine(name);
        out_ << '\n';
        // The fetched list becomes a copy of its own, shown and edited by the user commands.
        const EditOutcome kept = users_.ShowFetched(address, list);
        // The new copy's number is printed as the last index of CopyHosts, the number that
        // showcopy takes.
        if (kept.ok) {
          out_ << "COPY " << users_.CopyHosts().size() - 1 << ' ' << OneLine(address) << '\n';
        } else {
          out_ << "COPY FAILED " << OneLine(kept.error) << '\n';
        }
        // The done text counts the fetched list's sections, e.g. "3 users".
        ReportFetch("getuserlist", address, true,
                    std::to_string(list.value().SectionNames().size()) + " users", {});
      });
    } else if (word == "wake") {
      // Matches by name or address, and a later match overwrites an earlier one. With no match,
      // mac stays empty and is still passed to WakeOnLan, whose text is printed.
      std::string mac;
      for (const TComputer& c : service_.Computers())
        if (c.ComputerName == computer || c.RemoteIP == computer) mac = c.MACaddress;
      out_ << "WAKE " << OneLine(service_.WakeOnLan(mac)) << std::endl;
    } else {
      // Both loglist and getlog need a date word; a missing or bad date stops here before any
      // fetch.
      std::string dateText;
      in >> dateText;
      const auto date = ParseShortDate(dateText);
      if (!date) {
        out_ << "DATE INVALID " << OneLine(dateText) << std::endl;
        return;
      }
      if (word == "loglist") {
        // On success, the days come on one line after OK, then the RESULT/FINISHED pair with the
        // number of days.
        service_.GetLogList(address, *date, [this, address](const FetchResult<std::vector<int>>& days) {
          if (!days) {
            out_ << "LOGLIST " << OneLine(address) << " FAILED " << OneLine(days.error()) << '\n';
            ReportFetch("listlogs", address, false, {}, days.error());
            return;
          }
          out_ << "LOGLIST " << OneLine(address) << " OK";
          for (int day : days.value()) out_ << ' ' << day;
          out_ << '\n';
          ReportFetch("listlogs", address, true, std::to_string(days.value().size()) + " days", {});
        });
      } else {
        // On success, a header with the size and line count comes first, then each log line
        // prefixed "LOG| ", then END LOG, then the report.
        service_.GetLog(address, *date, [this, address](const FetchResult<std::string>& log) {
          if (!log) {
            out_ << "GETLOG " << OneLine(address) << " FAILED " << OneLine(log.error()) << '\n';
            ReportFetch("getlog", address, false, {}, log.error());
            return;
          }
          out_ << "GETLOG " << OneLine(address) << " OK " << LogSizeText(log.value()) << ", "
               << LogLinesText(log.value()) << '\n';
          std::istringstream lines(log.value());
          for (std::string l; std::getline(lines, l);) {
            // Drops the CR of CR LF line ends so that OneLine does not carry it into the output.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            out_ << "LOG| " << OneLine(l) << '\n';
          }
          out_ << "END LOG\n";
          ReportFetch("getlog", address, true, LogLinesText(log.value()), {});
        });
      }
    }
  } else if (word == "masterlist" || word == "copies" || word == "showcopy" || word == "users" ||
             word == "adduser" || word == "edituser" || word == "deluser") {
    UserCommand(word, in);
  } else {
    out_ << "UNKNOWN COMMAND " << OneLine(word) << std::endl;
  }
}

// Options may come in any order. "shutdown pc1 restart force timeout 30" gives action Restart,
// force on and a timeout of 30 seconds. The first bad word or bad timeout writes SHUTDOWN INVALID
// and sends nothing.
void HeadlessShell::Shutdown(const std::string& computer, std::istream& in) {
  ShutdownOptions options;
  for (std::string w; in >> w;) {
    bool action = false;
    // The loop does not stop at a match; the five names differ, so at most one of them matches a
    // word.
    for (const auto& [name, value] : kShutdownActions) {
      if (w == name) {
        options.action = value;
        action = true;
      }
    }
    if (action) continue;
    if (w == "force") {
      options.force = true;
    } else if (w == "timeout") {
      std::string seconds;
      in >> seconds;
      const std::optional<int> value = ParseInt(seconds);
      // The timeout's word must be a whole integer from 0 to kMaxShutdownSeconds; a missing word
      // parses as empty and is refused.
      if (!value || *value < 0 || *value > kMaxShutdownSeconds) {
        out_ << "SHUTDOWN INVALID timeout needs 0 to " << kMaxShutdownSeconds << " seconds" << std::endl;
        return;
      }
      options.withTimeout = true;
      options.seconds = *value;
    } else if (w == "comment") {
      options.withComment = true;
      // The comment takes the rest of the line, so the loop ends here and any option written after
      // "comment" becomes part of the comment.
      options.comment = Rest(in);
    } else {
      out_ << "SHUTDOWN INVALID " << OneLine(w) << std::endl;
      return;
    }
  }
  Send({computer}, ShutdownCommand(options));
}

// Only the first two '|' split the text. "ops | Notice | door | open" gives from "ops", subject
// "Notice" and message "door | open".
void HeadlessShell::Message(const std::string& computer, const std::string& rest) {
  // "<from> | <subject> | <message>": the message keeps any further "|".
  const std::size_t first = rest.find('|');
  const std::size_t second = first == std::string::npos ? std::string::npos : rest.find('|', first + 1);
  if (second == std::string::npos) {
    out_ << "MESSAGE INVALID write: message <c> <from> | <subject> | <message>" << std::endl;
    return;
  }
  // Only spaces are trimmed; tabs stay part of the field.
  auto trim = [](std::string text) {
    const std::size_t begin = text.find_first_not_of(' ');
    const std::size_t end = text.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
  };
  // The fields go on trimmed, and RemoteMessageCommand decides which of them are acceptable;
  // nullopt gets the message-needed reply.
  const std::optional<CommandCall> call =
      RemoteMessageCommand(trim(rest.substr(0, first)), trim(rest.substr(first + 1, second - first - 1)),
                           trim(rest.substr(second + 1)));
  if (!call) {
    out_ << "MESSAGE INVALID You must enter a message!" << std::endl;
    return;
  }
  Send({computer}, *call);
}

// A failed fetch still writes "LAYOUTS <address> 0" and END LAYOUTS before the failure report, so
// the block's shape never changes.
void HeadlessShell::Layouts(const std::string& computer) {
  const std::string address = TargetOf(computer).address;
  service_.GetLayoutList(address, [this, address](const FetchResult<std::vector<std::string>>& lines) {
    const std::vector<std::string> none;
    const std::vector<std::string>& shown = lines ? lines.value() : none;
    out_ << "LAYOUTS " << OneLine(address) << ' ' << shown.size() << '\n';
    for (const std::string& l : shown) out_ << "LAYOUT| " << OneLine(l) << '\n';
    out_ << "END LAYOUTS\n";
    ReportFetch("listlayouts", address, lines.ok(), std::to_string(shown.size()) + " layouts",
                lines ? std::string() : lines.error());
  });
}

// The report names the command "lock" for locklayout and "changelayout" otherwise; with no layout
// matching, one FAILED report is written and nothing is sent.
void HeadlessShell::ChangeLayout(const std::string& computer, const std::string& name, bool lockNow) {
  const CommandTarget target = TargetOf(computer);
  const std::string command = lockNow ? "lock" : "changelayout";
  // As the window: the locker's list is asked for, and every path holding the name is sent.
  service_.GetLayoutList(target.address, [this, target, name, lockNow,
                                          command](const FetchResult<std::vector<std::string>>& lines) {
    if (!lines) {
      ReportFetch(command, target.address, false, {}, lines.error());
      return;
    }
    const std::vector<std::string> matching = LayoutLinesMatching(lines.value(), name);
    if (matching.empty()) {
      Report(command, target.address, Outcome::Failed, "no layout of the locker matches \"" + name + "\"");
      return;
    }
    // Logged once, before the sends, however many paths match.
    if (lockNow) service_.AddToLog("ChangeAndLockNow ...");
    // Each matching path goes in a SendCommand of its own, and the service reports each one; no
    // Report is written here on success.
    for (const std::string& path : matching) service_.SendCommand({target}, LayoutCommand(path, lockNow));
  });
}

// Showing commands change or print the editor's current list; the edit commands act on whichever
// list is shown and report against it.
void HeadlessShell::UserCommand(const std::string& word, std::istream& in) {
  if (word == "masterlist") {
    users_.ShowMaster();
    ShowUsers();
    return;
  }
  if (word == "users") {
    ShowUsers();
    return;
  }
  if (word == "copies") {
    const std::vector<std::string> hosts = users_.CopyHosts();
    for (std::size_t i = 0; i < hosts.size(); ++i) out_ << "COPY " << i << ' ' << OneLine(hosts[i]) << '\n';
    out_ << "END COPIES" << std::endl;
    return;
  }
  if (word == "showcopy") {
    std::string number;
    in >> number;
    const std::optional<int> index = ParseInt(number);
    // A negative number is refused before the cast, where it would wrap into a huge index.
    if (!index || *index < 0 || !users_.ShowCopy(static_cast<std::size_t>(*index))) {
      out_ << "NO SUCH COPY " << OneLine(number) << std::endl;
      return;
    }
    ShowUsers();
    return;
  }
  // The report's place is "master", the shown computer's host, or "none" when no list is shown.
  const std::string where = users_.CurrentView() == UserListEditor::View::Master     ? "master"
                            : users_.CurrentView() == UserListEditor::View::Computer ? users_.ComputerHost()
                                                                                     : "none";
  std::string name;
  std::string second;
  std::string password;
  std::string level;
  EditOutcome outcome;
  if (word == "adduser") {
    in >> name >> password >> level;
    const std::optional<int> value = ParseInt(level);
    // Only a non-number level is caught here; the range 0 to 2 is left to the editor.
    outcome = value ? users_.Add(name, password, *value) : EditOutcome{false, "The level must be 0, 1 or 2."};
  } else if (word == "edituser") {
    in >> name >> second >> password >> level;
    const std::optional<int> value = ParseInt(level);
    // "-" keeps the stored password; any other word becomes the new one.
    const std::optional<std::string> newPassword =
        password == "-" ? std::nullopt : std::optional<std::string>(password);
    outcome = value ? users_.Edit(name, second, newPassword, *value)
                    : EditOutcome{false, "The level must be 0, 1 or 2."};
  } else {
    in >> name;
    outcome = users_.Delete(name);
  }
  // Done reports the name that was given; Refused reports the editor's error text.
  Report(word, where, outcome.ok ? Outcome::Done : Outcome::Refused, outcome.ok ? name : outcome.error);
}

void HeadlessShell::ShowUsers() {
  // A null pointer marks the computer view, so its host goes through OneLine while the fixed words
  // are printed as they are.
  const char* shown = users_.CurrentView() == UserListEditor::View::Master     ? "master"
                      : users_.CurrentView() == UserListEditor::View::Computer ? nullptr
                                                                               : "none";
  out_ << "USERS " << (shown != nullptr ? std::string(shown) : OneLine(users_.ComputerHost())) << '\n';
  for (const UserRow& row : users_.Rows())
    out_ << "USER| " << OneLine(row.name) << '\t' << OneLine(row.permissionName) << '\t' << OneLine(row.hash)
         << '\n';
  out_ << "END USERS" << std::endl;
}

}  // namespace brivak::manager::app
