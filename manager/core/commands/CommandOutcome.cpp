/*
 * Turns a locker's HTTP reply to a named command into an outcome (done, refused, failed or no
 * effect) with a text, using a table of each command's success and refusal texts. Transport
 * failures and non-200 statuses fail before the table is consulted. An empty 200 "OK" is
 * ambiguous: for commands that never allow one, it means the address filter refused the manager;
 * otherwise the outcome is marked as needing a probe, and ResolveWithProbe decides from a second
 * reply. AdminLine and CountsText render outcomes as sentences for the log.
 */
#include "manager/core/commands/CommandOutcome.h"

#include <array>

namespace brivak::manager {

namespace {

constexpr std::string_view kPageStart = "<HTML><BODY><B>200 ";
constexpr std::string_view kPageEnd = "</B></BODY></HTML>";
constexpr std::string_view kNoEffectText = "OK (the locker has no such command: nothing was done there)";
constexpr std::string_view kAddressRefusedText =
    "OK (an empty reply: the locker's allowed addresses do not include this manager)";

// How an allowed reply of one command reads.
enum class DoneRule {
  Exact,       // the text equals `done`
  Contains,    // the text contains `done` (the data replies: "<computername>", "<userlist>", ...)
  AnyText,     // any non-empty text (a script, a day's log)
  AcceptedOk,  // "OK": the word is unknown to the locker, which only checked the credentials
};

// What an empty "OK" means when the address filter let the request through.
enum class EmptyOk { NeverAllowed, Done, Failed };

struct CommandRule {
  std::string_view command;
  DoneRule rule;
  std::string_view done;
  std::string_view refused;  // the command's own refusal text
  EmptyOk emptyOk = EmptyOk::NeverAllowed;
  std::string_view emptyOkText = {};  // the failure text when EmptyOk::Failed
};

// RuleOf scans this table in order and the first matching command wins; a command not listed gets
// kUnknownWord.
constexpr std::array kRules = {
    CommandRule{"query", DoneRule::Contains, "<computername>", "unauthenticated,  you are not admin"},
    CommandRule{"listlayouts", DoneRule::Contains, "<layoutlist>", "unauthenticated"},
    CommandRule{"listlogs", DoneRule::Contains, "<loglist>", "unauthenticated"},
    CommandRule{"getlog", DoneRule::AnyText, "", "unauthenticated", EmptyOk::Failed,
                "OK (no log was sent: the locker is serving another log, or could not read this one)"},
    CommandRule{"lock", DoneRule::Exact, "locked", "cant lock, not authenticated"},
    CommandRule{"changelayout", DoneRule::Exact, "locked", "cant lock, not authenticated"},
    CommandRule{"viewupdatescript", DoneRule::AnyText, "", "cant view script, not authenticated"},
    CommandRule{"runupdatescript", DoneRule::Exact, "Script was run.",
                "cant run update script, not authenticated", EmptyOk::Failed,
                "OK (nothing was run: the locker has no update script)"},
    CommandRule{"update", DoneRule::Exact, "Update initiated", "cant update, not authenticated"},
    CommandRule{"halt", DoneRule::Exact, "OK, halting.", "cant halt, not authenticated"},
    CommandRule{"getuserlist", DoneRule::Contains, "<userlist>", "cant fetch user list, not authenticated"},
    CommandRule{"unlock", DoneRule::Exact, "unlocking", "cant Shutdown, not authenticated"},
    CommandRule{"standby", DoneRule::Exact, "Standing by..", "Cant Standby, not authenticated"},
    CommandRule{"hibernate", DoneRule::Exact, "Hibernating...", "Cant Hibernbate, not authenticated"},
    CommandRule{"remotemessage", DoneRule::Exact, "leaving msg...", "Cant message, not authenticated"},
};

// The words the locker does not know answer with the credential check alone.
constexpr CommandRule kUnknownWord{"", DoneRule::AcceptedOk, "OK", "", EmptyOk::Done};

// The credential check's own texts, which stay when no command overwrites them.
constexpr std::array<std::string_view, 3> kCredentialTexts = {"user not found", "incorrect password",
                                                              "no access"};

const CommandRule& RuleOf(std::string_view command) {
  for (const CommandRule& rule : kRules)
    if (rule.command == command) return rule;
  return kUnknownWord;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // A prefix longer than text compares only the shorter substr and fails.
  return text.substr(0, prefix.size()) == prefix;
}

std::string WithAddress(std::string text, std::string_view address) {
  if (!address.empty()) text += " (" + std::string(address) + ")";
  return text;
}

CommandOutcome Make(Outcome outcome, std::string text, Refusal refusal = Refusal::None) {
  CommandOutcome result;
  result.outcome = outcome;
  result.refusal = refusal;
  result.text = std::move(text);
  return result;
}

// The reply to `rule` when the address filter let it through and it is not an empty "OK".
CommandOutcome ClassifyText(const CommandRule& rule, const std::string& text) {
  // The command's own refusal text is checked first, then the credential check's texts. So
  // "incorrect password", for example, is refused for every command, unknown words included.
  if (!rule.refused.empty() && text == rule.refused)
    return Make(Outcome::Refused, text, Refusal::Credentials);
  for (std::string_view credential : kCredentialTexts)
    if (text == credential) return Make(Outcome::Refused, text, Refusal::Credentials);
  bool done = false;
  switch (rule.rule) {
    case DoneRule::Exact:
    // AcceptedOk compares the same way as Exact, so for an unknown word only the text "OK"
    // matches.
    case DoneRule::AcceptedOk:
      done = text == rule.done;
      break;
    case DoneRule::Contains:
      // A query reply that contains "<computername>" anywhere counts as done.
      done = text.find(rule.done) != std::string::npos;
      break;
    case DoneRule::AnyText:
      done = !text.empty();
      break;
  }
  // A matched unknown word becomes NoEffect, not Done.
  if (done && rule.rule == DoneRule::AcceptedOk) return Make(Outcome::NoEffect, std::string(kNoEffectText));
  if (done) return Make(Outcome::Done, text);
  // An empty text is shown as "(empty)", so the line never ends in a bare colon.
  return Make(Outcome::Failed, "unexpected reply: " + (text.empty() ? std::string("(empty)") : text));
}

}  // namespace

std::string_view OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done:
      return "done";
    case Outcome::Refused:
      return "refused";
    case Outcome::Failed:
      return "failed";
    case Outcome::NoEffect:
      return "no effect";
  }
  // This is reached only for a value outside the four enumerators.
  return "failed";
}

bool IsEmptyOk(const HttpLookupResult& result) {
  // All four conditions must hold: a successful lookup, status 200, an empty body and the reason
  // phrase "OK".
  return result.outcome == HttpLookupResult::Outcome::Ok && result.status == 200 && result.body.empty() &&
         result.reason == "OK";
}

std::string ReplyText(const HttpLookupResult& result) {
  // With no body, the reason phrase is the text, so an empty 200 reads "OK".
  if (result.body.empty()) return result.reason;
  std::string_view body = result.body;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  // Trailing CR and LF are removed, then a body wrapped exactly in kPageStart and kPageEnd is
  // unwrapped. The size check keeps the substr arithmetic valid when the start and end would
  // overlap. For example, "<HTML><BODY><B>200 locked</B></BODY></HTML>" gives "locked".
  if (StartsWith(body, kPageStart) && body.size() >= kPageStart.size() + kPageEnd.size() &&
      body.substr(body.size() - kPageEnd.size()) == kPageEnd) {
    body = body.substr(kPageStart.size(), body.size() - kPageStart.size() - kPageEnd.size());
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  }
  return std::string(body);
}

CommandOutcome ClassifyReply(std::string_view command, const HttpLookupResult& result,
                             std::string_view address) {
  using O = HttpLookupResult::Outcome;
  switch (result.outcome) {
    case O::ConnectTimeout:
      return Make(Outcome::Failed, WithAddress("Connection timed out", address));
    case O::ReadTimeout:
      return Make(Outcome::Failed, WithAddress("No reply in time", address));
    case O::Failed:
      return Make(Outcome::Failed,
                  WithAddress(result.error.empty() ? "Request failed" : result.error, address));
    case O::Ok:
      break;
  }
  // A non-200 status fails with the status and the unwrapped reply, for example "HTTP error 500:
  // <reply> (<address>)".
  if (result.status != 200) {
    std::string text = "HTTP error " + std::to_string(result.status);
    const std::string reply = ReplyText(result);
    if (!reply.empty()) text += ": " + reply;
    return Make(Outcome::Failed, WithAddress(text, address));
  }
  const CommandRule& rule = RuleOf(command);
  if (IsEmptyOk(result)) {
    // For a command whose rule never allows an empty OK (every table entry except getlog and
    // runupdatescript), the empty OK is taken as the address filter's answer.
    if (rule.emptyOk == EmptyOk::NeverAllowed)
      return Make(Outcome::Refused, std::string(kAddressRefusedText), Refusal::AddressFilter);
    // Otherwise the outcome stays Failed with the text "OK" until ResolveWithProbe settles it; a
    // caller that ignores needsAddressProbe sees a failure.
    CommandOutcome pending = Make(Outcome::Failed, "OK");
    pending.needsAddressProbe = true;
    return pending;
  }
  return ClassifyText(rule, ReplyText(result));
}

CommandOutcome ResolveWithProbe(std::string_view command, const CommandOutcome& first,
                                const HttpLookupResult& probe) {
  // An outcome that needed no probe is returned unchanged.
  if (!first.needsAddressProbe) return first;
  // If the probe also gets an empty OK, the address filter refused the manager.
  if (IsEmptyOk(probe))
    return Make(Outcome::Refused, std::string(kAddressRefusedText), Refusal::AddressFilter);
  const CommandRule& rule = RuleOf(command);
  // A probe that got no HTTP reply leaves the outcome failed, quoting the probe's own failure text
  // as built for "query".
  if (probe.outcome != HttpLookupResult::Outcome::Ok) {
    return Make(Outcome::Failed, "OK (the locker did not answer the check of its address filter: " +
                                     ClassifyReply("query", probe).text + ")");
  }
  // At this point the probe passed the filter. With EmptyOk::Done, an AcceptedOk rule yields
  // NoEffect and any other rule yields Done.
  if (rule.emptyOk == EmptyOk::Done) {
    return rule.rule == DoneRule::AcceptedOk ? Make(Outcome::NoEffect, std::string(kNoEffectText))
                                             : Make(Outcome::Done, "OK");
  }
  // For EmptyOk::Failed, the rule's own text explains why nothing happened, such as
  // runupdatescript's note that the locker has no update script.
  return Make(Outcome::Failed, std::string(rule.emptyOkText));
}

std::string OutcomeLine(const CommandOutcome& outcome) {
  return std::string(OutcomeWord(outcome.outcome)) + ": " + outcome.text;
}

void OutcomeCounts::Add(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done:
      ++done;
      break;
    case Outcome::Refused:
      ++refused;
      break;
    case Outcome::Failed:
      ++failed;
      break;
    case Outcome::NoEffect:
      ++noEffect;
      break;
  }
}

std::string CountsText(const OutcomeCounts& counts) {
  // The no-effect count is appended only when it is non-zero; for example, counts of 3 done, 1
  // refused, 0 failed and 0 no effect give "3 done, 1 refused, 0 failed".
  return std::to_string(counts.done) + " done, " + std::to_string(counts.refused) + " refused, " +
         std::to_string(counts.failed) + " failed" +
         (counts.noEffect > 0 ? ", " + std::to_string(counts.noEffect) + " without effect" : std::string());
}

namespace {

struct CommandWords {
  std::string_view command;
  std::string_view done;  // the line's start when done, before the target
  std::string_view verb;  // "lock": "Could not lock X", "Not allowed to lock X"
};

// Commands absent from this table, such as query or getlog, get a generic quoted verb in
// AdminLine.
constexpr CommandWords kCommandWords[] = {
    {"lock", "Locked", "lock"},
    {"unlock", "Unlocked", "unlock"},
    {"standby", "Stand-by started on", "put to stand-by"},
    {"hibernate", "Hibernation started on", "hibernate"},
    {"runupdatescript", "Update script started on", "run the update script on"},
    {"viewupdatescript", "Update script read from", "read the update script of"},
    {"changelayout", "Layout changed on", "change the layout of"},
    {"remotemessage", "Note left on", "leave a note on"},
    {"halt", "Brivak stopped on", "stop Brivak on"},
    {"readlog", "Log files asked of", "ask for the log files of"},
    {"shutdowncomp", "Shut-down asked of", "shut down"},
};

const CommandWords* WordsOf(std::string_view command) {
  for (const CommandWords& words : kCommandWords) {
    if (words.command == command) return &words;
  }
  return nullptr;
}

}  // namespace

std::string AdminLine(std::string_view command, std::string_view target, const CommandOutcome& outcome) {
  const CommandWords* words = WordsOf(command);
  // Without a table entry the verb is generic; for example, a refused update on X reads: Not
  // allowed to send "update" to X: followed by the reason.
  const std::string verb = words ? std::string(words->verb) : "send \"" + std::string(command) + "\" to";
  const std::string where(target);
  switch (outcome.outcome) {
    case Outcome::Done:
      if (words) return std::string(words->done) + " " + where;
      return "\"" + std::string(command) + "\" done on " + where;
    case Outcome::NoEffect:
      return where + " has no \"" + std::string(command) + "\" command: nothing happened";
    case Outcome::Refused: {
      std::string why;
      switch (outcome.refusal) {
        case Refusal::Credentials:
          why = "the user name or password of this manager is not accepted there";
          break;
        case Refusal::AddressFilter:
          why = "this manager's address is not among its allowed addresses";
          break;
        case Refusal::None:
          // Refusal::None uses the outcome's own text as the reason; when that text is empty, the
          // colon is dropped.
          why = outcome.text;
          break;
      }
      return "Not allowed to " + verb + " " + where + (why.empty() ? std::string() : ": " + why);
    }
    case Outcome::Failed:
      break;
  }
  // Failed falls through to here; for example, lock on X failing with a connect time-out gives
  // "Could not lock X: Connection timed out", followed by the address in parentheses when one was
  // given.
  return "Could not " + verb + " " + where + (outcome.text.empty() ? std::string() : ": " + outcome.text);
}

}  // namespace brivak::manager
