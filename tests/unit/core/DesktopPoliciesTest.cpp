/*
 * Checks that DesktopPolicies writes each desktop setting's original to a record file before
 * locking it, and puts the originals back at the end of the lock or, after a crash, at the next
 * start. CheckingSettings rereads that record from the shared in-memory file system at every
 * changing write to prove the original got there first. A second DesktopPolicies over the same
 * settings and files stands for the next start, and the last tests cover the record's text form.
 */
#include "proj/core/hardening/DesktopPolicies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/fake/MemoryDesktopSettings.h"
#include "platform/fake/MemoryFileSystem.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::core {
namespace {

constexpr const char* kRecord = "/data/Brivak 3.0/policies.state";

// Checks at every write of a lock value that the setting's original is on disk already.
class CheckingSettings : public platform::MemoryDesktopSettings {
 public:
  explicit CheckingSettings(platform::MemoryFileSystem& files) : files_(files) {}
  // Keys written while the record held no entry with that setting and its pre-write value; tests
  // expect none.
  std::vector<std::string> unrecordedWrites;
  // Only a successful write that replaces an existing, different value is checked, and none while
  // restoring is set: creating a setting or repeating its value loses no original.
  bool Write(const platform::DesktopSetting& setting, const std::string& value) override {
    const auto before = Value(setting);
    const bool ok = MemoryDesktopSettings::Write(setting, value);
    if (ok && before && *before != value && !restoring) {
      const auto record = ParsePolicyRecord(files_.ReadFile(kRecord).value_or(""));
      // Setting and original must both match, so an entry holding a lock value instead of the true
      // original still counts as unrecorded.
      const bool recorded = std::any_of(record.begin(), record.end(), [&](const RecordedSetting& e) {
        return e.setting == setting && e.original == *before;
      });
      if (!recorded) unrecordedWrites.push_back(setting.key);
    }
    return ok;
  }
  // Set by tests around restores, whose writes put originals back rather than lock values.
  bool restoring = false;

 private:
  platform::MemoryFileSystem& files_;
};

class DesktopPoliciesTest : public ::testing::Test {
 protected:
  // Seeds each setting at a value the lock changes, so a full lock by an admin changes and records
  // all four.
  DesktopPoliciesTest() {
    files.CreateFolders("/data/Brivak 3.0");
    settings.Set(kAutoRunSetting, "false");
    settings.Set(kAutoPlaySetting, "true");
    settings.Set(kBannersSetting, "true");
    settings.Set(kDunstPausedSetting, "false");
  }
  // A new instance over the same settings, files and log; a second call stands for the next start.
  DesktopPolicies Make() { return DesktopPolicies(settings, files, kRecord, log); }
  std::vector<RecordedSetting> OnDisk() const {
    return ParsePolicyRecord(files.ReadFile(kRecord).value_or(""));
  }

  platform::MemoryFileSystem files;
  // Declared after files, whose reference it keeps, because members are built in declaration
  // order.
  CheckingSettings settings{files};
  test::RecordingLogSink log;
};

TEST_F(DesktopPoliciesTest, EveryOriginalIsRecordedBeforeItsSettingChanges) {
  auto policies = Make();
  policies.SetAutoRun(true);
  policies.DisableBalloonTips();
  EXPECT_TRUE(settings.unrecordedWrites.empty());
  EXPECT_EQ(settings.Value(kAutoRunSetting), "true");
  EXPECT_EQ(settings.Value(kAutoPlaySetting), "false");
  EXPECT_EQ(settings.Value(kBannersSetting), "false");
  EXPECT_EQ(settings.Value(kDunstPausedSetting), "true");
  ASSERT_EQ(OnDisk().size(), 4u);
  EXPECT_EQ(OnDisk()[0].setting, kAutoRunSetting);
  EXPECT_EQ(OnDisk()[0].original, "false");
  EXPECT_EQ(files.Mode(kRecord), 0600u);
}

TEST_F(DesktopPoliciesTest, TheEndRestoresTheOriginalsNotFixedValuesAndRemovesTheRecord) {
  // Originals that are not the "usual" end values: restoring fixed values would get them wrong.
  settings.Set(kAutoPlaySetting, "true");
  settings.Set(kBannersSetting, "true");
  settings.Set(kAutoRunSetting, "false");
  auto policies = Make();
  policies.SetAutoRun(true);
  policies.DisableBalloonTips();
  policies.EnableBalloonTips();
  policies.RestoreAutoRun();
  EXPECT_EQ(settings.Value(kAutoRunSetting), "false");
  EXPECT_EQ(settings.Value(kAutoPlaySetting), "true");
  EXPECT_EQ(settings.Value(kBannersSetting), "true");
  EXPECT_EQ(settings.Value(kDunstPausedSetting), "false");
  EXPECT_FALSE(files.IsFile(kRecord));
  EXPECT_TRUE(policies.Recorded().empty());
}

// An admin locks AutoRun and AutoPlay, a non-admin only AutoPlay; both log the two values read
// before any change, and the restore puts both back.
TEST_F(DesktopPoliciesTest, AConsoleLineAndDebugValuesTellWhatAutoRunDid) {
  struct Case {
    bool admin;
    const char* console;
    const char* autorunAfter;
  };
  for (const Case c : {Case{true, "Setting new AutoRun parameters...", "true"},
                       Case{false, "Skipping set of AutoRun parameters (Not Admin)", "false"}}) {
    // Reset so each case reads the same originals and its log holds only its own lines.
    settings.Set(kAutoRunSetting, "false");
    settings.Set(kAutoPlaySetting, "true");
    log.Clear();
    auto policies = Make();
    policies.SetAutoRun(c.admin);
    EXPECT_EQ(log.Channel("mem"), std::vector<std::string>{c.console}) << c.admin;
    EXPECT_EQ(log.Channel("lastmem"), std::vector<std::string>{"Done."});
    EXPECT_EQ(log.Channel("debug"), (std::vector<std::string>{"GetGlobalAutoRunSetting: false",
                                                              "GetDisableAutoPlaySetting: true"}));
    EXPECT_EQ(settings.Value(kAutoRunSetting), c.autorunAfter) << c.admin;
    EXPECT_EQ(settings.Value(kAutoPlaySetting), "false") << "AutoPlay is changed in any case";
    policies.RestoreAutoRun();
    EXPECT_EQ(settings.Value(kAutoRunSetting), "false");
    EXPECT_EQ(settings.Value(kAutoPlaySetting), "true");
  }
}

// None of the four settings exists here: locking and unlocking write nothing and create no record.
TEST_F(DesktopPoliciesTest, ASettingThisDesktopLacksIsNeitherRecordedNorWritten) {
  platform::MemoryDesktopSettings bare;  // no schema installed, no dunst
  DesktopPolicies policies(bare, files, kRecord, log);
  policies.SetAutoRun(true);
  policies.DisableBalloonTips();
  EXPECT_TRUE(bare.Writes().empty());
  EXPECT_FALSE(files.IsFile(kRecord));
  policies.EnableBalloonTips();
  policies.RestoreAutoRun();
  EXPECT_TRUE(bare.Writes().empty());
}

TEST_F(DesktopPoliciesTest, ASettingAtItsLockValueAlreadyIsLeftOutOfTheRecord) {
  settings.Set(kBannersSetting, "false");
  auto policies = Make();
  policies.DisableBalloonTips();
  ASSERT_EQ(OnDisk().size(), 1u);
  EXPECT_EQ(OnDisk()[0].setting, kDunstPausedSetting);
}

// The record cannot be written, so no setting is touched, nothing counts as recorded, and the
// failure reaches the console as a line starting with EX.
TEST_F(DesktopPoliciesTest, NoSettingChangesWhenItsOriginalCannotBeRecorded) {
  files.SetSpaceLeft(0);
  auto policies = Make();
  policies.SetAutoRun(true);
  EXPECT_EQ(settings.Value(kAutoRunSetting), "false");
  EXPECT_EQ(settings.Value(kAutoPlaySetting), "true");
  EXPECT_TRUE(settings.Writes().empty());
  EXPECT_TRUE(policies.Recorded().empty());
  const auto mem = log.Channel("mem");
  EXPECT_TRUE(
      std::any_of(mem.begin(), mem.end(), [](const std::string& l) { return l.starts_with("EX: "); }));
}

TEST_F(DesktopPoliciesTest, ARefusedRestoreStaysInTheRecordAndTheNextStartRestoresIt) {
  {
    auto policies = Make();
    policies.SetAutoRun(true);
    // Refused only from here on, so the lock's writes succeed and just AutoPlay's restore fails,
    // which keeps its entry on disk.
    settings.RefuseWrites(kAutoPlaySetting);
    policies.RestoreAutoRun();
    EXPECT_EQ(settings.Value(kAutoRunSetting), "false");
    ASSERT_EQ(OnDisk().size(), 1u);
    EXPECT_EQ(OnDisk()[0].setting, kAutoPlaySetting);
    EXPECT_EQ(OnDisk()[0].original, "true");
  }
  settings.RefuseWrites(kAutoPlaySetting, false);
  auto next = Make();
  next.RestoreLeftBehind();
  EXPECT_EQ(settings.Value(kAutoPlaySetting), "true");
  EXPECT_FALSE(files.IsFile(kRecord));
}

// The scope ends with no restore; the next instance puts all four back and removes the record.
TEST_F(DesktopPoliciesTest, ARecordACrashLeftBehindIsRestoredAtTheNextStart) {
  {
    auto policies = Make();
    policies.SetAutoRun(true);
    policies.DisableBalloonTips();
  }  // the process dies: nothing is restored
  ASSERT_EQ(OnDisk().size(), 4u);
  settings.restoring = true;
  auto next = Make();
  next.RestoreLeftBehind();
  EXPECT_EQ(settings.Value(kAutoRunSetting), "false");
  EXPECT_EQ(settings.Value(kAutoPlaySetting), "true");
  EXPECT_EQ(settings.Value(kBannersSetting), "true");
  EXPECT_EQ(settings.Value(kDunstPausedSetting), "false");
  EXPECT_FALSE(files.IsFile(kRecord));
  // Last changed, first restored.
  const auto& writes = settings.Writes();
  // Writes() also holds the earlier lock writes, so the restores are the last four: dunst's
  // paused, changed last, goes back first, and the autorun key, changed first, goes back last.
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(writes[writes.size() - 4], "dunst paused=false");
  EXPECT_EQ(writes.back(), "org.gnome.desktop.media-handling autorun-never=false");
}

// AutoPlay sits at its lock value with its true original still on record; after the refused
// restore, locking again must not take that lock value for a new original.
TEST_F(DesktopPoliciesTest, ALockAfterAnUnrestoredRecordKeepsTheTrueOriginal) {
  files.Put(kRecord, "org.gnome.desktop.media-handling\tautomount-open\ttrue\n", 0600);
  settings.Set(kAutoPlaySetting, "false");  // still the lock value a crash left
  settings.RefuseWrites(kAutoPlaySetting);
  auto policies = Make();
  policies.RestoreLeftBehind();  // refused: the record stays
  settings.RefuseWrites(kAutoPlaySetting, false);
  // A non-admin lock leaves AutoRun alone and finds AutoPlay already at its lock value, so nothing
  // is added to the record.
  policies.SetAutoRun(false);
  ASSERT_EQ(OnDisk().size(), 1u);
  EXPECT_EQ(OnDisk()[0].original, "true") << "the lock value is never taken for the original";
  policies.RestoreAutoRun();
  EXPECT_EQ(settings.Value(kAutoPlaySetting), "true");
}

// An entry for a schema this desktop lacks does not keep the record: the file is gone afterwards.
TEST_F(DesktopPoliciesTest, ASettingGoneFromTheDesktopLeavesTheRecord) {
  files.Put(kRecord, "org.example.gone\tkey\t'x'\n", 0600);
  auto policies = Make();
  policies.RestoreLeftBehind();
  EXPECT_FALSE(files.IsFile(kRecord));
}

// One line per entry: schema, key and original joined by tabs, with the original kept verbatim.
// Parsing drops lines lacking tabs, a schema or a key, strips a trailing carriage return and keeps
// an empty original.
TEST(PolicyRecordTest, FormatAndParseRoundTripAndSkipBrokenLines) {
  const std::vector<RecordedSetting> entries{{kAutoRunSetting, "false"}, {kBannersSetting, "'a b'"}};
  EXPECT_EQ(FormatPolicyRecord(entries),
            "org.gnome.desktop.media-handling\tautorun-never\tfalse\norg.gnome.desktop.notifications\tshow-"
            "banners\t'a b'\n");
  const auto parsed =
      ParsePolicyRecord(FormatPolicyRecord(entries) + "broken line\n\tno-schema\tx\nschema\t\tx\r\n");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1].setting, kBannersSetting);
  EXPECT_EQ(parsed[1].original, "'a b'");
  EXPECT_EQ(ParsePolicyRecord("a\tb\t\r\n").at(0).original, "") << "an empty original is a value";
}

// Secure mode's system entries: each original (an administrator's own 1, a 0, an absent value)
// is recorded before the entry is set, and the end of the lock, or the next start after a crash,
// writes the originals back rather than 0. An entry that cannot be written is reported and the next
// is still tried; one this desktop does not have is left alone.
TEST_F(DesktopPoliciesTest, SystemEntriesComeBackAsTheyWereAtTheEndOrAfterACrash) {
  const auto& entries = SystemEntries();
  ASSERT_EQ(entries.size(), 5u);
  const std::vector<std::optional<std::string>> originals{"1", "0", "7", "", std::nullopt};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The fifth entry is never set, so this desktop lacks it.
    if (originals[i]) settings.Set(entries[i].setting, *originals[i]);
  }
  settings.RefuseWrites(entries[2].setting);  // DisableChangePassword: no right to write it

  // The first pass restores through EnableSystemEntries, leaving the originals in place for the
  // second, which restores through a new instance's RestoreLeftBehind; the refusal on the third
  // entry holds in both passes.
  for (const bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "a crash, then the next start" : "the end of the lock");
    auto policies = Make();
    log.Clear();
    policies.DisableSystemEntries();
    EXPECT_TRUE(settings.unrecordedWrites.empty());
    // The first entry was already 1 and the third is refused, so only the second and fourth change
    // and only they are recorded.
    EXPECT_EQ(settings.Value(entries[0].setting), "1");
    EXPECT_EQ(settings.Value(entries[1].setting), "1");
    EXPECT_EQ(settings.Value(entries[2].setting), "7");
    EXPECT_EQ(settings.Value(entries[3].setting), "1");
    EXPECT_EQ(settings.Value(entries[4].setting), std::nullopt) << "not on this desktop: left alone";
    const auto mem = log.Channel("mem");
    EXPECT_NE(std::find(mem.begin(), mem.end(), "EXCEPTION on DisableChangePassword"), mem.end());
    EXPECT_EQ(OnDisk().size(), 2u) << "the entries that changed: DisableLockWorkstation and NoLogoff";

    // Restore writes are exempt from the recording check, which is switched back on before the
    // next pass locks again.
    settings.restoring = true;
    if (crash) {
      auto next = Make();
      next.RestoreLeftBehind();
    } else {
      policies.EnableSystemEntries();
    }
    settings.restoring = false;
    for (std::size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(settings.Value(entries[i].setting), originals[i]) << i;
    EXPECT_FALSE(files.ReadFile(kRecord).has_value()) << "the record goes once all are back";
  }
}

}  // namespace
}  // namespace brivak::core
