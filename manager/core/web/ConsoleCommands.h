// What the console's command bar sends to a selection: the request for each command word, and
// the choice of a layout on each locker for the two layout commands. Pure functions, thread-safe.
//
//   lock, unlock, standby, hibernate, halt    no values
//   runupdatescript                           "flags=hidden" when `hideupdate` is set, else "flags="
//   remotemessage                             form from, subject, message (an empty message is
//                                             refused: "You must enter a message!")
//   locklayout, changelayout                  form layout: a layout's file name; each locker gets
//                                             the path of its own layout of that name
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/core/commands/CommandUrls.h"
#include "manager/core/web/ConsoleInterface.h"

namespace brivak::manager {

// True for the two layout commands, which need each locker's layout list first.
bool IsLayoutCommand(std::string_view command);

// The request for a command word that is not a layout command, from the page's form.
struct ConsoleCall {
  std::optional<CommandCall> call;
  std::string error;  // why there is none ("Unknown command.", "You must enter a message!")
};
ConsoleCall ConsoleCommandCall(std::string_view command, std::string_view form, bool hideUpdate);

// The path among a locker's layout lines (ParseLayoutList) whose file name is `name` exactly;
// nullopt when it has none. One request per locker: a name that only appears inside another
// ("a.slf" in "data.slf") is not that layout.
std::optional<std::string> LayoutPathNamed(const std::vector<std::string>& layoutLines,
                                           std::string_view name);

// A layout command to every address: each locker's layout list is asked for at once, then each
// locker that has a layout named `name` gets "lock" (lockNow) or "changelayout" with its own path
// of it. One result per address, in order; a locker without that layout fails with the reason.
std::vector<WebCommandResult> SendLayoutCommand(ConsolePort& port, const std::vector<std::string>& addresses,
                                                bool lockNow, const std::string& name,
                                                const Credentials& credentials);

}  // namespace brivak::manager
