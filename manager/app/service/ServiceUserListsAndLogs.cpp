/*
 * Sends a locker's user-list, log and layout commands through the command part and returns each
 * answer through the runtime's Notify. Before that, it writes the request URL and any failure to
 * the runtime's log. Each fetch callback classifies the HTTP reply with ClassifyReply. A refusal
 * becomes a failed FetchResult carrying the outcome line, and any other outcome goes to the
 * command's own parser. PutUserList works only locally: it checks that the edited list keeps an
 * Admin, then writes it to the manager's own user file.
 */
#include "manager/app/service/ServiceUserListsAndLogs.h"

#include <chrono>

namespace brivak::manager::app {

void ServiceUserListsAndLogs::GetUserList(const std::string& address,
                                          std::function<void(FetchResult<IniDocument>)> done) {
  runtime_.AddLine("GET " + MakeSafeURL(address, GetUserListCommand(), runtime_.Login()));
  commands_.Fetch(address, GetUserListCommand(), settings_.HttpTimeout(),
                  [this, address, done](const HttpLookupResult& result) {
                    // Only a Refused outcome short-circuits here; a Failed or Done outcome still
                    // goes to ParseUserListReply, which decides from the raw result.
                    const CommandOutcome outcome = ClassifyReply("getuserlist", result, address);
                    auto parsed = outcome.outcome == Outcome::Refused
                                      ? FetchResult<IniDocument>::Fail(OutcomeLine(outcome))
                                      : ParseUserListReply(result);
                    if (!parsed) runtime_.AddLine(parsed.error());
                    // The callback is queued on the runtime's outbox with a copy of the result, so
                    // done never runs inside the fetch callback.
                    if (done) runtime_.Notify([done, parsed] { done(parsed); });
                  });
}

EditOutcome ServiceUserListsAndLogs::PutUserList(const IniDocument& list) {
  std::vector<UserRow> rows;
  // Each INI section is one user: its name, its Password key, and its Permissions key converted by
  // IntToPermissions, using kLevelNone when that key is missing.
  for (const std::string& name : list.SectionNames()) {
    rows.push_back({name, list.ReadString(name, "Password", ""),
                    IntToPermissions(list.ReadInteger(name, "Permissions", kLevelNone))});
  }
  // The check runs before anything is written, so a list without an Admin leaves the stored file
  // untouched.
  if (!HasOneAdmin(rows)) return {false, "The list must keep at least one Admin user."};
  // A store exception becomes a failed EditOutcome carrying its message; on success the default
  // EditOutcome is returned.
  try {
    FileUserListStore(users_.Files(), users_.Path()).Save(list);
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
  return {};
}

void ServiceUserListsAndLogs::GetLogList(const std::string& address, const CalendarDate& date,
                                         std::function<void(FetchResult<std::vector<int>>)> done) {
  const CommandCall call = ListLogsCommand(date);
  runtime_.AddLine("Get " + MakeSafeURL(address, call, runtime_.Login()));
  commands_.Fetch(address, call, settings_.HttpTimeout(),
                  [this, address, done](const HttpLookupResult& result) {
                    // The raw reply body is logged before classification, whatever the outcome.
                    runtime_.AddLine("RESPONSE: " + result.body);
                    const CommandOutcome outcome = ClassifyReply("listlogs", result, address);
                    auto parsed = outcome.outcome == Outcome::Refused
                                      ? FetchResult<std::vector<int>>::Fail(OutcomeLine(outcome))
                                      : ParseLogListReply(result);
                    if (done) runtime_.Notify([done, parsed] { done(parsed); });
                  });
}

void ServiceUserListsAndLogs::GetLog(const std::string& address, const CalendarDate& date,
                                     std::function<void(FetchResult<std::string>)> done) {
  const CommandCall call = GetLogCommand(date);
  runtime_.AddLine("Fetching log file... (calendar click)");
  runtime_.AddLine("GET " + MakeSafeURL(address, call, runtime_.Login()));
  // FetchClassified delivers an outcome that is already classified. Only Done yields log text,
  // taken from the body by ExtractLogText; every other outcome becomes a failure with its outcome
  // line.
  commands_.FetchClassified(address, call, settings_.HttpTimeout(),
                            [this, done](const CommandOutcome& outcome, const HttpLookupResult& result) {
                              FetchResult<std::string> fetched =
                                  outcome.outcome == Outcome::Done
                                      ? FetchResult<std::string>::Ok(ExtractLogText(result.body))
                                      : FetchResult<std::string>::Fail(OutcomeLine(outcome));
                              if (!fetched) runtime_.AddLine(fetched.error());
                              if (done) runtime_.Notify([done, fetched] { done(fetched); });
                            });
}

void ServiceUserListsAndLogs::GetLayoutList(const std::string& address,
                                            std::function<void(FetchResult<std::vector<std::string>>)> done) {
  runtime_.AddLine("Querying layouts...");
  runtime_.AddLine("GET " + MakeSafeURL(address, ListLayoutsCommand(), runtime_.Login()));
  // This uses a fixed 4000 ms time-out, not the httptimeout setting.
  commands_.Fetch(address, ListLayoutsCommand(), std::chrono::milliseconds(4000),
                  [this, address, done](const HttpLookupResult& result) {
                    std::vector<std::string> lines;
                    const CommandOutcome outcome = ClassifyReply("listlayouts", result, address);
                    // A connect time-out gets its own log line. Any other outcome that is not Done
                    // logs the body if there is one, otherwise the outcome line. In both cases
                    // lines stays empty, so the count logged below is 0.
                    if (result.outcome == HttpLookupResult::Outcome::ConnectTimeout) {
                      runtime_.AddLine("Connection timed out.");
                    } else if (outcome.outcome != Outcome::Done) {
                      runtime_.AddLine(result.body.empty() ? OutcomeLine(outcome) : result.body);
                    } else {
                      lines = ParseLayoutList(result.body);
                    }
                    runtime_.AddLine("Layouts returned: " + std::to_string(lines.size()));
                    // The result is Ok only for Done, even when the parsed list is empty.
                    auto fetched = outcome.outcome == Outcome::Done
                                       ? FetchResult<std::vector<std::string>>::Ok(std::move(lines))
                                       : FetchResult<std::vector<std::string>>::Fail(OutcomeLine(outcome));
                    if (done) runtime_.Notify([done, fetched] { done(fetched); });
                  });
}

}  // namespace brivak::manager::app
