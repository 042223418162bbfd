// The inventory's rows, removals and look-ups, and the texts of its cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/core/inventory/Computer.h"
#include "manager/core/inventory/ComputerState.h"
#include "support/ParamNames.h"

namespace brivak::manager {
namespace {

// A minimal query reply with elements separated by CR, enough for ResponseToLV to accept it.
std::string Reply(const std::string& name, const std::string& status = "Unlocked") {
  return "<computername>" + name + "</computername>\r<status>" + status +
         "</status>\r<cpu>1</cpu>\r<ram>2</ram>";
}

class ComputerListTest : public ::testing::Test {
 protected:
  // Feeds one reply through ResponseToLV as if it came from `ip` and returns the id of the record
  // added or updated; a rejection fails the test and prints the parser's error.
  ComputerId Add(const std::string& name, const std::string& ip) {
    const ApplyResult r = list_.ResponseToLV(Reply(name), ip);
    EXPECT_NE(r.outcome, ReplyOutcome::Rejected) << r.error;
    return r.id;
  }
  // Names in row order, used to check the order after adds, removals and sorts.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TComputer& c : list_.Items()) names.push_back(c.ComputerName);
    return names;
  }
  TComputerList list_;
};

// The second reply from B updates its record instead of appending, so rows keep the order of first
// replies; Row returns null outside 0..Count()-1, here for -1 and 2.
TEST_F(ComputerListTest, RecordsAreAppendedInTheOrderOfTheirFirstReply) {
  const ComputerId b = Add("B", "127.0.0.2");
  const ComputerId a = Add("A", "127.0.0.1");
  Add("B", "127.0.0.2");
  EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A"}));
  EXPECT_NE(a, b);
  EXPECT_EQ(list_.IndexOf(a), 1);
  EXPECT_EQ(list_.Row(2), nullptr);
  EXPECT_EQ(list_.Row(-1), nullptr);
}

TEST_F(ComputerListTest, SilentLockersAreRemovedAndTheOthersKeepTheirIds) {
  const ComputerId a = Add("A", "127.0.0.1");
  const ComputerId b = Add("B", "127.0.0.2");
  const ComputerId c = Add("C", "127.0.0.3");
  const ComputerId d = Add("D", "127.0.0.4");
  const std::vector<ComputerId> removed = list_.RemoveSilent({"127.0.0.3", "127.0.0.1", "127.0.0.9"});
  EXPECT_EQ(removed, (std::vector<ComputerId>{d, b}));  // from the last record to the first
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(list_.Find(a)->ComputerName, "A");
  EXPECT_EQ(list_.Find(c)->ComputerName, "C");
  EXPECT_EQ(list_.Find(b), nullptr);

  EXPECT_EQ(list_.RemoveSilent({}).size(), 2u);  // nobody answered: every record goes
  EXPECT_EQ(list_.Count(), 0);
}

// A refresh that a locker does not answer keeps its record, shown as not answering, for
// kNotAnsweringRefreshes refreshes; the next one removes it. An answer in between starts anew.
TEST_F(ComputerListTest, SilentLockersAreShownNotAnsweringForAFewRefreshesThenRemoved) {
  const ComputerId a = Add("A", "127.0.0.1");
  const ComputerId b = Add("B", "127.0.0.2");
  // Each refresh without B's address marks B and keeps it; A, which answered, keeps its Unlocked
  // state, and column 3 shows "Not answering" for B.
  for (int refresh = 1; refresh <= kNotAnsweringRefreshes; ++refresh) {
    const TComputerList::SilentResult r = list_.MarkSilent({"127.0.0.1"}, kNotAnsweringRefreshes);
    EXPECT_EQ(r.marked, std::vector<ComputerId>{b}) << refresh;
    EXPECT_TRUE(r.removed.empty()) << refresh;
    EXPECT_EQ(StateOf(*list_.Find(b)), ComputerState::NotAnswering) << refresh;
    EXPECT_EQ(ColumnText(*list_.Find(b), 3), "Not answering") << refresh;
    EXPECT_EQ(StateOf(*list_.Find(a)), ComputerState::Unlocked) << refresh;
  }
  // One refresh beyond kNotAnsweringRefreshes removes B and reports it under removed.
  EXPECT_EQ(list_.MarkSilent({"127.0.0.1"}, kNotAnsweringRefreshes).removed, std::vector<ComputerId>{b});
  EXPECT_EQ(Names(), std::vector<std::string>{"A"});

  // One silent refresh, then an answer: the count starts again from nothing.
  list_.MarkSilent({}, kNotAnsweringRefreshes);
  // An empty answer list marks every record, A included.
  EXPECT_EQ(StateOf(*list_.Find(a)), ComputerState::NotAnswering);
  Add("A", "127.0.0.1");
  // A reply through ResponseToLV sets MissedRefreshes back to 0 and restores the status text in
  // column 3.
  EXPECT_EQ(list_.Find(a)->MissedRefreshes, 0);
  EXPECT_EQ(ColumnText(*list_.Find(a), 3), "Unlocked");
}

// A status query that fails marks the locker's records not answering, once per refresh.
TEST_F(ComputerListTest, AFailedStatusQueryMarksTheRecordNotAnswering) {
  const ComputerId a = Add("A", "127.0.0.1");
  Add("B", "127.0.0.2");
  // Only records that change are returned, so a second call for the same address, or an unknown
  // address, returns nothing and MissedRefreshes stays at 1.
  EXPECT_EQ(list_.MarkNotAnswering("127.0.0.1"), std::vector<ComputerId>{a});
  EXPECT_TRUE(list_.MarkNotAnswering("127.0.0.1").empty());  // already not answering
  EXPECT_EQ(list_.Find(a)->MissedRefreshes, 1);
  EXPECT_EQ(CountStates(list_).notAnswering, 1u);
  EXPECT_TRUE(list_.MarkNotAnswering("127.0.0.9").empty());
  // A reply to a command (a refusal too) shows it answers again.
  EXPECT_EQ(list_.MarkAnswering("127.0.0.1"), std::vector<ComputerId>{a});
  // MarkAnswering also reports a change only once, and the state comes back from the record's
  // status text.
  EXPECT_EQ(StateOf(*list_.Find(a)), ComputerState::Unlocked);
  EXPECT_TRUE(list_.MarkAnswering("127.0.0.1").empty());
}

// Removing a record and adding the same name and address again gives a fresh id, and the old id
// finds nothing; Remove reports false for an id already gone, and Clear empties the list.
TEST_F(ComputerListTest, NewRecordsNeverReuseAnId) {
  const ComputerId a = Add("A", "127.0.0.1");
  ASSERT_TRUE(list_.Remove(a));
  EXPECT_FALSE(list_.Remove(a));
  const ComputerId again = Add("A", "127.0.0.1");
  EXPECT_NE(again, a);
  EXPECT_EQ(list_.IndexOf(a), -1);
  list_.Clear();
  EXPECT_EQ(list_.Count(), 0);
}

// Names must match exactly, case included; each look-up writes two lines to the optional callback:
// the name searched, then Found or NOT Found with the index.
TEST_F(ComputerListTest, ComputerGetIndexSearchesExactNamesFromTheEnd) {
  Add("alpha", "127.0.0.1");
  Add("beta", "127.0.0.2");
  std::vector<std::string> trace;
  const auto debugLine = [&](std::string_view line) { trace.emplace_back(line); };
  EXPECT_EQ(list_.ComputerGetIndex("beta", debugLine), 1);
  EXPECT_EQ(list_.ComputerGetIndex("BETA", debugLine), -1);
  EXPECT_EQ(trace, (std::vector<std::string>{"ComputerGetIndex:beta", "ComputerGetIndex: Found: 1",
                                             "ComputerGetIndex:BETA", "ComputerGetIndex: NOT Found: -1"}));
  // The callback may be left out.
  EXPECT_EQ(list_.ComputerGetIndex("alpha"), 0);
}

// Apply takes a record's data but keeps the list's StateIndex and ImageIndex, so values sent in a
// record never replace the row images.
TEST_F(ComputerListTest, AnUpdateKeepsTheRowImages) {
  const ComputerId a = Add("A", "127.0.0.1");
  TComputer changed = *list_.Find(a);
  changed.StateIndex = 3;
  changed.ImageIndex = 4;
  changed.StatusStr = "Locked";
  list_.Apply(changed);
  EXPECT_EQ(list_.Find(a)->StatusStr, "Locked");
  EXPECT_EQ(list_.Find(a)->StateIndex, 0);  // images are the list's, never the reply's
  EXPECT_EQ(list_.Find(a)->ImageIndex, 0);
}

// Look-ups by id and by name stay right through every change that moves rows: removals, a sort,
// a copy that renames a record, copies appended with their ids.
TEST_F(ComputerListTest, LookUpsFollowRemovalsSortsRenamesAndCopies) {
  const ComputerId c = Add("C", "127.0.0.3");
  const ComputerId a = Add("A", "127.0.0.1");
  const ComputerId b = Add("B", "127.0.0.2");
  // After a stable sort by name, IndexOf and the name look-up used by ResponseToLV follow the
  // moved rows.
  list_.StableSort([](const TComputer& x, const TComputer& y) { return x.ComputerName < y.ComputerName; });
  EXPECT_EQ(list_.IndexOf(a), 0);
  EXPECT_EQ(list_.IndexOf(c), 2);
  EXPECT_EQ(Add("C", "127.0.0.33"), c);  // the same name updates its record, wherever it moved
  EXPECT_EQ(list_.Find(c)->RemoteIP, "127.0.0.33");

  ASSERT_TRUE(list_.Remove(a));
  EXPECT_EQ(list_.IndexOf(b), 0);
  EXPECT_EQ(list_.IndexOf(c), 1);
  // Only C's new address answered, so B goes and C moves to row 0.
  EXPECT_EQ(list_.RemoveSilent({"127.0.0.33"}), (std::vector<ComputerId>{b}));
  EXPECT_EQ(list_.IndexOf(c), 0);

  // Put with an existing id replaces that record, here renaming C to D; a reply named C then adds
  // a new record, while one named D updates the renamed record.
  TComputer renamed = *list_.Find(c);
  renamed.ComputerName = "D";
  list_.Put(renamed);
  EXPECT_NE(Add("C", "127.0.0.3"), c);  // C is a new record now; D keeps the id
  EXPECT_EQ(Names(), (std::vector<std::string>{"D", "C"}));
  EXPECT_EQ(Add("D", "127.0.0.4"), c);

  TComputerList mirror;  // the window's copy: records put with the ids they have
  for (const TComputer& record : list_.Items()) mirror.Put(record);
  bool appended = false;
  // Put returns the row index and sets *appended only when it adds a row; an id already present
  // updates row 0 in place, so Count stays 2.
  EXPECT_EQ(mirror.Put(*list_.Find(c), &appended), 0);
  EXPECT_FALSE(appended);
  EXPECT_EQ(mirror.Count(), 2);
  EXPECT_EQ(mirror.Find(c)->RemoteIP, "127.0.0.4");
}

TEST(ComputerColumnsTest, CaptionsAndCells) {
  const std::vector<std::string> captions = {
      "Computer",  "IP Address", "Status",    "Current User", "Idle",        "System Uptime",
      "Last Lock", "Version",    "Layout",    "Comments",     "MAC Address", "Group",
      "Master IP", "AdminMode",  "SysUpTime", "CPU Use",      "RAM Use"};
  // Columns run from 1 to kColumnCount (17); 0 and 18 give an empty caption.
  for (int i = 1; i <= kColumnCount; ++i)
    EXPECT_EQ(ColumnCaption(i), captions[static_cast<std::size_t>(i - 1)]);
  EXPECT_EQ(ColumnCaption(0), "");
  EXPECT_EQ(ColumnCaption(18), "");

  TComputer c;
  c.ComputerName = "PC";
  c.RemoteIP = "127.0.0.1";
  c.StatusStr = "Locked";
  c.CurrentUser = "bob";
  c.IdleTime = "abc";
  c.UpTime = "3600";
  c.LockTime = "-5";
  c.BrivakVersion = "3.1";
  c.LayoutFile = "x.slf";
  c.Comments = "front desk";
  c.MACaddress = "001122334455";
  c.WorkGroup = "WG";
  c.MasterIP = "127.0.0.9";
  c.CPUUse = 5;
  c.RAMUse = 100;
  // IdleTime "abc" and LockTime "-5" are not whole non-negative numbers, so they show "(n/a)";
  // UpTime 3600 reads "1 hrs 0 min 0 sec"; columns 14 and 15 stay empty, and CPU and RAM get a
  // percent sign.
  const std::vector<std::string> cells = {
      "PC",        "127.0.0.1", "Locked", "bob",        "(n/a)",        "1 hrs 0 min 0 sec",
      "(n/a)",     "3.1",       "x.slf",  "front desk", "001122334455", "WG",
      "127.0.0.9", "",          "",       "5%",         "100%"};
  for (int i = 1; i <= kColumnCount; ++i)
    EXPECT_EQ(ColumnText(c, i), cells[static_cast<std::size_t>(i - 1)]) << i;
  EXPECT_EQ(ColumnText(c, 0), "");
  c.Comments = "comment";  // what a locker sends when no comment is set: nothing to show
  EXPECT_EQ(ColumnText(c, 10), "");
}

struct IpCase {
  const char* text;
  bool invalid;
};

class IsInvalidIPTest : public ::testing::TestWithParam<IpCase> {};

TEST_P(IsInvalidIPTest, Table) {
  // True means the text is not accepted as an address.
  EXPECT_EQ(IsInvalidIP(GetParam().text), GetParam().invalid) << GetParam().text;
}

// Per the table: exactly four parts of digits only, each 0 to 255, the first not 0; a part of
// zeros only may have any length ("000", "00000"), but a leading zero before another digit ("01",
// "04", "0255") is refused, as are spaces, signs, wildcards and parts too long to hold.
INSTANTIATE_TEST_SUITE_P(
    Addresses, IsInvalidIPTest,
    ::testing::Values(IpCase{"127.0.0.1", false}, IpCase{"203.0.00.1", false},
                      IpCase{"255.255.255.255", false}, IpCase{"1.2.3.000", false},
                      IpCase{"1.2.3.0255", true}, IpCase{"1.2.3.00000", false}, IpCase{"203.0.113.300", true},
                      IpCase{"203.0.01.1", true}, IpCase{"0.1.2.3", true}, IpCase{"1.2.3", true},
                      IpCase{"1.2.3.4.", true}, IpCase{"1234.1.1.1", true}, IpCase{"1.2.3.4.5", true},
                      IpCase{"", true}, IpCase{"...", true}, IpCase{"1..2.3", true}, IpCase{"1.2.3.", true},
                      IpCase{".1.2.3", true}, IpCase{"1.2.3.x", true}, IpCase{"1.2.3.-4", true},
                      IpCase{" 1.2.3.4", true}, IpCase{"1.2.3.4 ", true}, IpCase{"1.2.3.*", true},
                      IpCase{"256.1.1.1", true}, IpCase{"1.2.3.256", true},
                      IpCase{"1.2.3.99999999999999999999", true}, IpCase{"1.2.0.4", false},
                      IpCase{"1.2.3.04", true}),
    brivak::test::NamedBy<IpCase>([](const IpCase& c) { return std::string(c.text); }));

// Only digits with an optional leading '+' are read, with no spaces or decimals; leading zero
// units are left out, so 86401 is 1 day and 1 sec, and 4294967296 gives 49710 days and 23296 s,
// which is 6 hrs 28 min 16 sec; a count too large to hold shows "(n/a)".
TEST(SecondsTextTest, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "(n/a)"},
      {"-5", "(n/a)"},
      {"", "(n/a)"},
      {" 5", "(n/a)"},
      {"5 ", "(n/a)"},
      {"1.5", "(n/a)"},
      {"+", "(n/a)"},
      {"0", "0 sec"},
      {"59", "59 sec"},
      {"60", "1 min 0 sec"},
      {"3599", "59 min 59 sec"},
      {"3600", "1 hrs 0 min 0 sec"},
      {"86401", "1 days 0 hrs 0 min 1 sec"},
      {"+7", "7 sec"},
      {"4294967296", "49710 days 6 hrs 28 min 16 sec"},  // past 32 bits
      {"99999999999999999999999", "(n/a)"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SecondsText(text), expected) << "'" << text << "'";
}

}  // namespace
}  // namespace brivak::manager
