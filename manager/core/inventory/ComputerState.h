// What a row of the computer list shows at a glance: the locker's state, and the summary line
// over the whole list. Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "manager/core/inventory/Computer.h"

namespace brivak::manager {

enum class ComputerState { Locked, Unlocked, NotAnswering, Refused };

// `StateIndex` of a record that refused the manager's last command (credentials or address); a
// status reply of that locker clears it, as every reply replaces the whole record.
inline constexpr std::int32_t kStateIndexRefused = 3;

// A refresh keeps a record whose locker stopped answering for this many refreshes, shown as not
// answering, before it removes it.
inline constexpr int kNotAnsweringRefreshes = 3;

// Not answering while the record has missed a refresh (its last status is stale); refused when
// its StateIndex says so; else from `StatusStr`: "Locked", "Unlocked" (also "Unlocking", which
// ends unlocked), anything else (empty, unknown) not answering.
ComputerState StateOf(const TComputer& computer);
std::string_view StateName(ComputerState state);  // "locked", "unlocked", "not answering", "refused"
// The state as a person reads it beside its colour: "Locked", "Unlocked", "Not answering",
// "Refused".
std::string_view StateText(ComputerState state);
// The Status column: "Not answering" while the record has missed a refresh, else `StatusStr`.
std::string StatusText(const TComputer& computer);
// The locker's comment as worth showing: "" for none and for the placeholder "comment" that
// lockers send when no comment is set.
std::string ShownComments(const TComputer& computer);

struct StateCounts {
  std::size_t computers = 0;
  std::size_t locked = 0;
  std::size_t unlocked = 0;
  std::size_t notAnswering = 0;
  std::size_t refused = 0;
  void Add(ComputerState state);
};

StateCounts CountStates(const TComputerList& list);
// "12 computers, 3 locked, 8 unlocked, 1 not answering" (+ ", 2 refused" when any refused).
std::string SummaryLine(const StateCounts& counts);

// The log panel's lines about a locker that stopped answering ("SIM-0001 (127.0.0.5) is not
// answering") and about its removal after kNotAnsweringRefreshes more refreshes.
std::string NotAnsweringLine(const TComputer& computer);
std::string RemovedSilentLine(const TComputer& computer);

// The filter box: true when `filter` is empty or occurs, without regard to ASCII case, in the
// name, the address or the current user.
bool MatchesFilter(const TComputer& computer, std::string_view filter);

}  // namespace brivak::manager
