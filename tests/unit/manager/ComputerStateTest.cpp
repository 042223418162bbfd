/*
 * Checks how a computer's status text and state index become a console state, how a list's states
 * are counted into one summary line, and which text the search filter matches. The helper gives
 * every computer the same address and a default user, so each case changes only what it tests.
 */
#include "manager/core/inventory/ComputerState.h"

#include <gtest/gtest.h>

namespace brivak::manager {
namespace {

// Builds a computer with a fixed address, so the filter test can match address fragments and the
// state cases need only a name and a status.
TComputer Computer(std::string name, std::string status, std::string user = "ann", std::int32_t stateIndex = 0) {
  TComputer c;
  c.ComputerName = std::move(name);
  c.RemoteIP = "127.0.0.2";
  c.StatusStr = std::move(status);
  c.CurrentUser = std::move(user);
  c.StateIndex = stateIndex;
  return c;
}

TEST(ComputerStateTest, StatesAndTheSummaryLine) {
  struct Case {
    TComputer computer;
    ComputerState state;
  };
  // Only the exact text "Locked" counts as locked, "Unlocking" counts as unlocked, empty text is
  // not answering, and the refused state index wins over a Locked status.
  const Case cases[] = {
      {Computer("A", "Locked"), ComputerState::Locked},
      {Computer("B", "Unlocked"), ComputerState::Unlocked},
      {Computer("C", "Unlocking"), ComputerState::Unlocked},
      {Computer("D", ""), ComputerState::NotAnswering},
      {Computer("E", "locked"), ComputerState::NotAnswering},  // the locker writes "Locked" exactly
      {Computer("F", "Locked", "ann", kStateIndexRefused), ComputerState::Refused},
  };
  TComputerList list;
  ComputerId id = 1;
  for (const Case& c : cases) {
    // Compares the state names rather than the enum values, so a failure prints readable text,
    // tagged with the computer's name.
    EXPECT_EQ(StateName(StateOf(c.computer)), StateName(c.state)) << c.computer.ComputerName;
    TComputer copy = c.computer;
    // Each copy gets its own id, counting up from 1, before it is put into the list.
    copy.id = id++;
    list.Put(copy);
  }
  // Six computers give 1 locked (A), 2 unlocked (B, C), 2 not answering (D, E) and 1 refused (F);
  // for an empty list the refused part is left out because its count is zero.
  EXPECT_EQ(SummaryLine(CountStates(list)), "6 computers, 1 locked, 2 unlocked, 2 not answering, 1 refused");
  EXPECT_EQ(SummaryLine(CountStates(TComputerList())), "0 computers, 0 locked, 0 unlocked, 0 not answering");
}

TEST(ComputerStateTest, FilterLooksAtNameAddressAndUser) {
  const TComputer c = Computer("Lab-PC7", "Locked", "Jürgen");
  // The empty filter matches everything, and the name matches without regard to ASCII case; parts
  // of the address and of a non-ASCII user name also match.
  for (const char* hit : {"", "lab", "PC7", "127.0.0", "0.2", "jür", "Jür"}) {
    EXPECT_TRUE(MatchesFilter(c, hit)) << hit;
  }
  // The status text is not searched, so "Locked" misses even though it is this computer's status.
  for (const char* miss : {"pc8", "128.", "bob", "Locked"}) EXPECT_FALSE(MatchesFilter(c, miss)) << miss;
}

}  // namespace
}  // namespace brivak::manager
