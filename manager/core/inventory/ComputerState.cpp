/*
 * Derives what a row shows from one record and what the summary shows from a whole list. StateOf
 * picks a state by a fixed precedence, StateName and StateText turn it into words, and StatusText
 * keeps the Status column in step with StateOf's first test. CountStates runs every record through
 * StateOf into StateCounts::Add, and SummaryLine formats that tally. The log lines and the filter
 * match read only the record's name, address and current user, and nothing is kept between calls.
 */
#include "manager/core/inventory/ComputerState.h"

#include <algorithm>

namespace brivak::manager {

namespace {

// Lowers ASCII letters only; every other byte, UTF-8 sequence bytes included, is compared as it
// is.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  // Needed: std::search with an empty pattern returns text.begin(), which equals text.end() for an
  // empty field, so without this an empty filter would not match a record whose fields are all
  // empty.
  if (part.empty()) return true;
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char a, char b) { return Lower(a) == Lower(b); }) != text.end();
}

}  // namespace

ComputerState StateOf(const TComputer& computer) {
  // The order is the precedence: a missed refresh outranks a refused command, which outranks the
  // last status text; MissedRefreshes 1 with StatusStr "Locked" gives NotAnswering.
  if (computer.MissedRefreshes > 0) return ComputerState::NotAnswering;
  if (computer.StateIndex == kStateIndexRefused) return ComputerState::Refused;
  if (computer.StatusStr == "Locked") return ComputerState::Locked;
  if (computer.StatusStr == "Unlocked" || computer.StatusStr == "Unlocking") return ComputerState::Unlocked;
  // Empty or unknown status text lands here.
  return ComputerState::NotAnswering;
}

std::string_view StateName(ComputerState state) {
  switch (state) {
    case ComputerState::Locked:
      return "locked";
    case ComputerState::Unlocked:
      return "unlocked";
    case ComputerState::NotAnswering:
      return "not answering";
    case ComputerState::Refused:
      return "refused";
  }
  // Reached only by a value outside the four enumerators, such as one cast from an integer.
  return "not answering";
}

std::string_view StateText(ComputerState state) {
  switch (state) {
    case ComputerState::Locked:
      return "Locked";
    case ComputerState::Unlocked:
      return "Unlocked";
    case ComputerState::Refused:
      return "Refused";
    case ComputerState::NotAnswering:
      break;
  }
  // NotAnswering shares this return with any value outside the enumerators.
  return "Not answering";
}

std::string StatusText(const TComputer& computer) {
  // A refused record that has not missed a refresh still shows its StatusStr here, although
  // StateOf calls it refused.
  if (computer.MissedRefreshes > 0) return std::string(StateText(ComputerState::NotAnswering));
  return computer.StatusStr;
}

std::string ShownComments(const TComputer& computer) {
  return computer.Comments == "comment" ? std::string() : computer.Comments;
}

void StateCounts::Add(ComputerState state) {
  // Counted for every call, so for the four states `computers` equals the sum of the other four
  // counters.
  ++computers;
  switch (state) {
    case ComputerState::Locked:
      ++locked;
      break;
    case ComputerState::Unlocked:
      ++unlocked;
      break;
    case ComputerState::NotAnswering:
      ++notAnswering;
      break;
    case ComputerState::Refused:
      ++refused;
      break;
  }
}

StateCounts CountStates(const TComputerList& list) {
  StateCounts counts;
  for (const TComputer& c : list.Items()) counts.Add(StateOf(c));
  return counts;
}

std::string SummaryLine(const StateCounts& c) {
  // Singular only for exactly one: "1 computer, 0 locked, 1 unlocked, 0 not answering"; zero gives
  // "0 computers".
  std::string line = std::to_string(c.computers) + (c.computers == 1 ? " computer, " : " computers, ") +
                     std::to_string(c.locked) + " locked, " + std::to_string(c.unlocked) + " unlocked, " +
                     std::to_string(c.notAnswering) + " not answering";
  if (c.refused > 0) line += ", " + std::to_string(c.refused) + " refused";
  return line;
}

std::string NotAnsweringLine(const TComputer& computer) {
  return computer.ComputerName + " (" + computer.RemoteIP + ") is not answering";
}

std::string RemovedSilentLine(const TComputer& computer) {
  return computer.ComputerName + " (" + computer.RemoteIP + ") removed from the list: no answer for " +
         std::to_string(kNotAnsweringRefreshes + 1) + " refreshes";
}

bool MatchesFilter(const TComputer& computer, std::string_view filter) {
  // Stops at the first field that contains the filter; "sim" matches the name "SIM-0001".
  return ContainsNoCase(computer.ComputerName, filter) || ContainsNoCase(computer.RemoteIP, filter) ||
         ContainsNoCase(computer.CurrentUser, filter);
}

}  // namespace brivak::manager
