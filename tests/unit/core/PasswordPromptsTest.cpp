/*
 * Checks the decisions behind the password dialogs without showing any dialog. It covers the
 * instruction text, the authorize outcome with its console, debug, event-log and security-event
 * lines, when OK is enabled, which levels are granted, the administrator shortcut, change-password
 * verdicts, and Enter stepping through the edit-user dialog. It also covers where a new hash is
 * stored and how keyboard guesses are throttled. Table cases run as parameterized suites named by
 * their first field. The store tests share a fixture made of a temporary folder, an in-memory
 * registry and a recording log.
 */
#include "proj/core/lock/PasswordPrompts.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/Hash.h"
#include "common/IniFile.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"
#include "support/Disk.h"

namespace brivak::core {
namespace {

TEST(PasswordPromptsTest, InstructionCompletesTheSentence) {
  EXPECT_EQ(EnterPasswordTo("change Options"), "Enter password to change Options");
  // The number comes first and is joined to "Authorize:" with no separator.
  EXPECT_EQ(AuthorizeTraceLine(123456, "Exit Brivak"), "123456Authorize: Exit Brivak");
}

// The first six fields are the inputs: the mode, the level the action needs, the dialog's modal
// result, the level the user dialog granted, and whether bad passwords are logged. The rest are
// the expected report.
struct AuthorizeCase {
  const char* name;
  bool multiUser;
  int level;
  int modalResult;
  int granted;
  bool logBadPasswords;
  bool expectGranted;
  std::vector<std::string> console;
  std::vector<std::string> debug;
  std::string eventLog;
  std::string securityEvent;
};

class PasswordPromptsAuthorizeTest : public ::testing::TestWithParam<AuthorizeCase> {};

TEST_P(PasswordPromptsAuthorizeTest, Outcome) {
  const AuthorizeCase& c = GetParam();
  // "view Logs" is the action text, and it reappears inside the expected event-log and security
  // lines.
  const AuthorizeReport r =
      DecideAuthorize(c.multiUser, "view Logs", c.level, c.modalResult, c.granted, c.logBadPasswords);
  EXPECT_EQ(r.granted, c.expectGranted);
  EXPECT_EQ(r.consoleLines, c.console);
  EXPECT_EQ(r.debugLines, c.debug);
  EXPECT_EQ(r.eventLogLine, c.eventLog);
  EXPECT_EQ(r.securityEvent, c.securityEvent);
}

// In single-user mode the granted level is ignored, and a cancel goes to the debug lines in lower
// case. In multi-user mode the granted level's name goes to the console. A level below the one
// needed is refused with a credentials message. A failed login (-1) always raises a security
// event, and writes the event-log line only when bad passwords are logged.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordPromptsAuthorizeTest,
    ::testing::Values(
        AuthorizeCase{"SingleOkGrantsAdmin", false, 2, kModalOk, 0, true, true, {}, {}, "", ""},
        AuthorizeCase{"SingleCancel", false, 1, kModalCancel, 0, true, false, {},
                      {"Modal Result: cancel"}, "", ""},
        AuthorizeCase{"MultiAdminForAdmin", true, 2, kModalOk, 2, false, true, {"Admin"}, {}, "", ""},
        AuthorizeCase{"MultiUnlockForUnlock", true, 1, kModalOk, 1, false, true, {"Unlock"}, {}, "", ""},
        AuthorizeCase{"MultiUnlockForAdmin", true, 2, kModalOk, 1, false, false, {"Unlock"}, {}, "",
                      "You don't have the proper credentials to view Logs"},
        AuthorizeCase{"MultiCancel", true, 1, kModalCancel, 0, true, false, {"Modal Result: Cancel"}, {},
                      "", ""},
        AuthorizeCase{"MultiFailedLogged", true, 1, kModalNo, -1, true, false, {}, {},
                      "view Logs: BAD USER/PASSWORD", "Bad User/Password in Authorize routine (view Logs)"},
        AuthorizeCase{"MultiFailedNotLogged", true, 1, kModalNo, -1, false, false, {}, {}, "",
                      "Bad User/Password in Authorize routine (view Logs)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordPromptsTest, OkButtonRules) {
  EXPECT_FALSE(UnlockOkEnabled(""));
  EXPECT_TRUE(UnlockOkEnabled("x"));
  EXPECT_FALSE(UserUnlockOkEnabled("", "pw"));
  EXPECT_FALSE(UserUnlockOkEnabled("bob", ""));
  EXPECT_TRUE(UserUnlockOkEnabled("bob", "pw"));

  // First-time passwords need at least three characters and an equal confirmation, so "ab" fails
  // even when both boxes match.
  EXPECT_FALSE(FirstTimeOkEnabled("ab", "ab"));
  EXPECT_FALSE(FirstTimeOkEnabled("abc", "abd"));
  EXPECT_FALSE(FirstTimeOkEnabled("abc", ""));
  EXPECT_TRUE(FirstTimeOkEnabled("abc", "abc"));
  EXPECT_TRUE(FirstTimeOkEnabled("\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"));  // "été": 3 characters
  // Enter moves on only once the password has reached the same three-character minimum.
  EXPECT_FALSE(FirstTimeEnterMovesOn("ab"));
  EXPECT_TRUE(FirstTimeEnterMovesOn("abc"));
}

TEST(PasswordPromptsTest, OnlyUnlockAndAdminAreGranted) {
  // Only 1 (unlock) and 2 (admin) pass through; 0 and every negative value become -1.
  EXPECT_EQ(UserUnlockGrant(2), 2);
  EXPECT_EQ(UserUnlockGrant(1), 1);
  EXPECT_EQ(UserUnlockGrant(0), -1);  // account disabled
  EXPECT_EQ(UserUnlockGrant(-1), -1);
  EXPECT_EQ(UserUnlockGrant(-2), -1);
}

TEST(PasswordPromptsTest, UserUnlockWidthHasAFloor) {
  // 100 is raised to the floor of 332, while 400 already gives 425, above it.
  EXPECT_EQ(UserUnlockWidth(100), 332);
  EXPECT_EQ(UserUnlockWidth(400), 425);
}

// The "b" does not reset the count and "A" counts like "a", so the fourth key is the third a and
// fills in the name. Tick always starts the count over, so two a's before a tick and one after
// never reach three.
TEST(PasswordPromptsTest, ThreeAsWithinOnePeriodFillInAdministrator) {
  AdministratorShortcut s;
  EXPECT_FALSE(s.KeyTyped(U'a'));
  EXPECT_FALSE(s.KeyTyped(U'b'));
  EXPECT_FALSE(s.KeyTyped(U'A'));
  EXPECT_TRUE(s.KeyTyped(U'a'));
  s.Tick();
  EXPECT_EQ(s.numAs(), 0);
  EXPECT_FALSE(s.KeyTyped(U'a'));
  EXPECT_FALSE(s.KeyTyped(U'a'));
  s.Tick();
  EXPECT_FALSE(s.KeyTyped(U'a'));
}

TEST(PasswordPromptsTest, ChangePasswordVerdicts) {
  const std::string stored = Hash("secret");
  // The old password is checked first, so a wrong one wins even when the new pair matches.
  EXPECT_EQ(DecideChangePassword("wrong", "new1", "new1", stored), ChangePasswordVerdict::kWrongOld);
  EXPECT_EQ(DecideChangePassword("secret", "new1", "new2", stored), ChangePasswordVerdict::kMismatch);
  EXPECT_EQ(DecideChangePassword("secret", "new1", "new1", stored), ChangePasswordVerdict::kAccept);
  // A never-set hash matches no old password.
  EXPECT_EQ(DecideChangePassword("", "new1", "new1", ""), ChangePasswordVerdict::kWrongOld);
}

struct EditOkCase {
  const char* name;
  EditUserFields fields;
  bool ok;
};

class PasswordPromptsEditOkTest : public ::testing::TestWithParam<EditOkCase> {};

TEST_P(PasswordPromptsEditOkTest, OkEnabled) {
  EXPECT_EQ(EditUserOkEnabled(GetParam().fields), GetParam().ok);
}

// In add mode, OK needs a name and both passwords of three or more characters, but it is enabled
// even when they differ; that mismatch is reported at OK. In edit mode, the untouched placeholder
// needs only a name, while typed passwords must be non-empty and equal.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordPromptsEditOkTest,
    ::testing::Values(
        EditOkCase{"AddComplete", {true, "bob", "abc", "abd", false, true}, true},  // mismatch: OK says
        EditOkCase{"AddShortPassword", {true, "bob", "ab", "ab", false, true}, false},
        EditOkCase{"AddShortConfirm", {true, "bob", "abc", "ab", false, true}, false},
        EditOkCase{"AddNoName", {true, "", "abc", "abc", false, true}, false},
        EditOkCase{"EditUntouched", {false, "bob", "(click to change)", "", true, false}, true},
        EditOkCase{"EditNoName", {false, "", "(click to change)", "", true, false}, false},
        EditOkCase{"EditEqual", {false, "bob", "abc", "abc", false, true}, true},
        EditOkCase{"EditDiffer", {false, "bob", "abc", "abd", false, true}, false},
        EditOkCase{"EditEmptied", {false, "bob", "", "", false, true}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordPromptsTest, AddModeMismatchIsReportedAtOk) {
  EXPECT_TRUE(EditUserPasswordsMismatch({true, "bob", "abc", "abd", false, true}));
  EXPECT_FALSE(EditUserPasswordsMismatch({true, "bob", "abc", "abc", false, true}));
}

TEST(PasswordPromptsTest, EnterStepsThroughTheEditUserDialog) {
  using F = EditUserFocus;
  // The last two flags differ between a typed password and the untouched "(click to change)"
  // placeholder; the Enter moves below depend on which one is set.
  const EditUserFields typed{false, "bob", "abc", "", false, true};
  const EditUserFields untouched{false, "bob", "(click to change)", "", true, false};
  const EditUserFields noName{true, "", "", "", false, true};
  // One Enter on the user name reaches the confirmation box when the password is typed.
  EXPECT_EQ(EditUserEnter(F::kUserName, typed), F::kConfirm);
  EXPECT_EQ(EditUserEnter(F::kUserName, untouched), F::kPassword);
  // Without a name, Enter stays on the name box.
  EXPECT_EQ(EditUserEnter(F::kUserName, noName), F::kUserName);
  EXPECT_EQ(EditUserEnter(F::kPassword, typed), F::kConfirm);
  EXPECT_EQ(EditUserEnter(F::kPassword, untouched), F::kPassword);
  EXPECT_EQ(EditUserEnter(F::kConfirm, typed), F::kAccess);  // not on to OK in the same Enter
  EXPECT_EQ(EditUserEnter(F::kAccess, typed), F::kOk);
  // With the password untouched, Enter on the access box does not reach OK.
  EXPECT_EQ(EditUserEnter(F::kAccess, untouched), F::kAccess);
}

// The settings get the in-memory registry, the real disk and the temporary folder, so a stored
// hash can be read back from either place.
class PasswordPromptsStoreTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  platform::MemoryRegistryStore registry;
  test::RecordingLogSink log;
  TBrivakSettings settings{
      SettingsContext{registry, brivak::test::Disk(), log, dir.Folder(), dir.Folder(), "127.0.0.1", "/sys"}};

  std::string IniHash() {
    return IniFile(brivak::test::Disk(), settings.SettingsFile())
        .Load()
        .ReadString("Security", "passwordHash", "<none>");
  }
  std::string RegistryHash() {
    return registry.Snapshot().ReadString("Brivak 3.0\\Security", "passwordHash", "<none>");
  }
};

TEST_F(PasswordPromptsStoreTest, IniFormGetsTheHashInIniMode) {
  // The third argument chooses the INI form; only that place receives the hash.
  StorePasswordHash(settings, Hash("newpass"), true);
  EXPECT_EQ(settings.Security.passwordHash, Hash("newpass"));
  EXPECT_EQ(IniHash(), Hash("newpass"));
  EXPECT_EQ(RegistryHash(), "<none>");
}

TEST_F(PasswordPromptsStoreTest, RegistryFormGetsTheHashOtherwise) {
  StorePasswordHash(settings, Hash("newpass"), false);
  EXPECT_EQ(RegistryHash(), Hash("newpass"));
  EXPECT_EQ(IniHash(), "<none>");
}

TEST_F(PasswordPromptsStoreTest, AFailedSaveKeepsTheOldPassword) {
  settings.Security.passwordHash = Hash("old");
  // The registry's next write fails, so the store throws, and the in-memory hash must still be the
  // old one afterwards.
  registry.FailNextWrite();
  EXPECT_THROW(StorePasswordHash(settings, Hash("newpass"), false), std::runtime_error);
  EXPECT_EQ(settings.Security.passwordHash, Hash("old"));
}

TEST_F(PasswordPromptsStoreTest, AdministratorIsWrittenWithLevelTwo) {
  UserList users(brivak::test::Disk(), dir / "userlist.dat");
  // The returned value is the hash that was written, and the entry is stored with level 2.
  EXPECT_EQ(WriteAdministrator(users, "master"), Hash("master"));
  const IniDocument doc = users.Load();
  EXPECT_EQ(doc.ReadString("administrator", "Password", ""), Hash("master"));
  EXPECT_EQ(UserList::ReadLevel(doc, "administrator"), 2);
}

}  // namespace
}  // namespace brivak::core

namespace brivak::core {
namespace {

// A password typed at the keyboard goes through the program's throttle: while its account's key is
// held back it is not even tested, and the wait is rounded up to whole seconds.
TEST(PasswordPromptsTest, KeyboardGuessesWaitForTheThrottle) {
  // A fake clock lets the test cross the throttle's wait without sleeping.
  platform::FakeClock clock;
  GuessThrottle throttle(clock);
  int checks = 0;
  const auto wrong = [&] {
    ++checks;
    return false;
  };
  const auto right = [&] {
    ++checks;
    return true;
  };
  std::vector<int> waits;
  // The first three wrong guesses wait nothing; the fourth reports one second.
  for (int i = 0; i < 4; ++i) waits.push_back(CheckAtKeyboard(&throttle, "administrator", wrong).waitSeconds);
  EXPECT_EQ(waits, (std::vector<int>{0, 0, 0, 1}));
  // While the account is held back, even the right password is not tested, which is why checks
  // stays at 4.
  const KeyboardGuess held = CheckAtKeyboard(&throttle, "administrator", right);
  EXPECT_FALSE(held.checked);
  EXPECT_FALSE(held.accepted);
  EXPECT_EQ(held.waitSeconds, 1);
  EXPECT_EQ(checks, 4);
  // Another account is not held back; after the wait the right password opens and clears the key.
  EXPECT_TRUE(CheckAtKeyboard(&throttle, "bob", right).accepted);
  // 250 ms is enough to clear the hold, so the one second reported above was a shorter wait
  // rounded up.
  clock.Advance(250);
  EXPECT_TRUE(CheckAtKeyboard(&throttle, "administrator", right).accepted);
  // The accepted password cleared the account's record, so a new wrong guess again waits 0.
  EXPECT_EQ(CheckAtKeyboard(&throttle, "administrator", wrong).waitSeconds, 0);
  // Without a throttle every guess is tested.
  EXPECT_TRUE(CheckAtKeyboard(nullptr, "administrator", right).checked);
  // Outside multi-user mode, and for an empty name, guesses count against "administrator".
  EXPECT_EQ(GuessAccount(false, "bob"), "administrator");
  EXPECT_EQ(GuessAccount(true, ""), "administrator");
  EXPECT_EQ(GuessAccount(true, "bob"), "bob");
}

}  // namespace
}  // namespace brivak::core
