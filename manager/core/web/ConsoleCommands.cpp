/*
 * Maps the console's command words to requests and runs the two layout commands in two rounds.
 * Simple words are looked up in kSimple, three others build their calls from the form, and any
 * other word gives an error text. SendLayoutCommand first fetches every locker's layout list and
 * resolves the named layout to that locker's own path. It then sends one layout command per
 * distinct path to the group of lockers that share it, writing each reply back into the slot of
 * its address.
 */
#include "manager/core/web/ConsoleCommands.h"

#include <algorithm>
#include <map>

#include "manager/core/commands/CommandOutcome.h"
#include "manager/core/web/ConsoleHttp.h"

namespace brivak::manager {

namespace {

// A command word and the function that builds its call, which takes no arguments.
struct SimpleCommand {
  std::string_view word;
  CommandCall (*make)();
};

constexpr SimpleCommand kSimple[] = {
    {"lock", LockCommand},           {"unlock", UnlockCommand}, {"standby", StandbyCommand},
    {"hibernate", HibernateCommand}, {"halt", HaltCommand},
    {"viewupdatescript", ViewUpdateScriptCommand}, {"readlog", ReadLogCommand},
};

// The shutdown form's choices: "action" (logoff, restart, shutdown, sleep, hibernate; anything
// else: none), "force", "timeout" with "seconds", "withcomment" with "comment" ("1" ticks a box).
ShutdownOptions ShutdownOptionsOf(std::string_view form) {
  static constexpr std::pair<std::string_view, ShutdownAction> kActions[] = {
      {"logoff", ShutdownAction::LogOff}, {"restart", ShutdownAction::Restart},
      {"shutdown", ShutdownAction::Shutdown}, {"sleep", ShutdownAction::Sleep},
      {"hibernate", ShutdownAction::Hibernate}};
  ShutdownOptions options;
  const std::string action = FormValue(form, "action").value_or("");
  // An absent or unknown action matches no entry and leaves options.action at its default.
  for (const auto& [word, value] : kActions) {
    if (word == action) options.action = value;
  }
  // An absent value is an empty optional, which never equals "1", so a missing box counts as
  // unticked.
  options.force = FormValue(form, "force") == "1";
  options.withTimeout = FormValue(form, "timeout") == "1";
  const std::string seconds = FormValue(form, "seconds").value_or("0");
  int value = 0;
  // Digits are read up to the first non-digit and clamped at each step, so the value cannot
  // overflow; e.g. "90s" gives 90, "abc" gives 0, and a longer number stops at
  // kMaxShutdownSeconds.
  for (char c : seconds) {
    if (c < '0' || c > '9') break;
    value = std::min(kMaxShutdownSeconds, value * 10 + (c - '0'));
  }
  options.seconds = value;
  options.withComment = FormValue(form, "withcomment") == "1";
  options.comment = FormValue(form, "comment").value_or("");
  return options;
}

}  // namespace

bool IsLayoutCommand(std::string_view command) {
  return command == "locklayout" || command == "changelayout";
}

ConsoleCall ConsoleCommandCall(std::string_view command, std::string_view form, bool hideUpdate) {
  for (const SimpleCommand& simple : kSimple) {
    if (simple.word == command) return {simple.make(), {}};
  }
  if (command == "runupdatescript") return {RunUpdateScriptCommand(hideUpdate), {}};
  if (command == "shutdowncomp") return {ShutdownCommand(ShutdownOptionsOf(form)), {}};
  if (command == "remotemessage") {
    std::optional<CommandCall> call =
        RemoteMessageCommand(FormValue(form, "from").value_or(""), FormValue(form, "subject").value_or(""),
                             FormValue(form, "message").value_or(""));
    // No call from RemoteMessageCommand is reported as a missing message.
    if (!call) return {std::nullopt, "You must enter a message!"};
    return {std::move(call), {}};
  }
  return {std::nullopt, "Unknown command."};
}

std::optional<std::string> LayoutPathNamed(const std::vector<std::string>& layoutLines,
                                           std::string_view name) {
  // An empty name never selects a layout.
  if (name.empty()) return std::nullopt;
  const std::vector<std::string> names = LayoutNames(layoutLines);
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  // The match's index in names is used as the index into layoutLines, so when several paths share
  // the file name, the first of them is chosen.
  return layoutLines[static_cast<std::size_t>(found - names.begin())];
}

std::vector<WebCommandResult> SendLayoutCommand(ConsolePort& port, const std::vector<std::string>& addresses,
                                                bool lockNow, const std::string& name,
                                                const Credentials& credentials) {
  // One slot per address, filled either with the failure found for it or with the reply its group
  // received.
  std::vector<WebCommandResult> results(addresses.size());
  const std::vector<std::optional<HttpLookupResult>> lists =
      port.FetchEach(addresses, ListLayoutsCommand(), credentials);
  // The lockers that share a path get one request together.
  std::map<std::string, std::vector<std::size_t>> byPath;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // An address without a list entry, or whose fetch gave nothing, is reported as stopping and
    // never sent to.
    if (i >= lists.size() || !lists[i]) {
      results[i] = {Outcome::Failed, "The manager is stopping."};
      continue;
    }
    const CommandOutcome listed = ClassifyReply("listlayouts", *lists[i], addresses[i]);
    if (listed.outcome != Outcome::Done) {
      // Refused is kept; any other outcome that is not Done becomes Failed, with the classifier's
      // text.
      results[i] = {listed.outcome == Outcome::Refused ? Outcome::Refused : Outcome::Failed, listed.text};
      continue;
    }
    const std::optional<std::string> path = LayoutPathNamed(ParseLayoutList(lists[i]->body), name);
    if (!path) {
      results[i] = {Outcome::Failed, "This computer has no layout named " + name + "."};
      continue;
    }
    // e.g. three lockers where two resolve to "/x/a.slf" and one to "/y/a.slf" form two groups and
    // cause two SendCommands calls.
    byPath[*path].push_back(i);
  }
  // The log line is written once, before any group is sent, and only when some locker will be sent
  // to.
  if (lockNow && !byPath.empty()) port.AddToLog("ChangeAndLockNow ...");
  for (const auto& [path, indexes] : byPath) {
    std::vector<std::string> group;
    for (const std::size_t i : indexes) group.push_back(addresses[i]);
    const std::vector<WebCommandResult> sent =
        port.SendCommands(group, LayoutCommand(path, lockNow), credentials);
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      // When SendCommands returns fewer results than its group, the remaining addresses get "No
      // reply."
      results[indexes[k]] = k < sent.size() ? sent[k] : WebCommandResult{Outcome::Failed, "No reply."};
    }
  }
  return results;
}

}  // namespace brivak::manager
