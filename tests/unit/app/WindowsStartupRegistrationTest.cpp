/*
 * Tests that writing a startup mode through WindowsStartupRegistration leaves only that mode's
 * registry values or scheduled task. In-memory fakes stand in for the settings store, the system
 * registry, the task scheduler and the log. Each test builds registrations with Make, choosing
 * elevation, then inspects the fakes. The fixture's fakes outlive every Make call within a test,
 * so a later write sees and must clean up what an earlier one left. Further tests check elevated
 * and standard-user placement, how task and companion failures are reported, the browser emulation
 * value, and StartupTaskXml's escaping.
 */
#include "proj/app/WindowsStartupRegistration.h"

#include <gtest/gtest.h>

#include "platform/fake/MemoryRegistryStore.h"
#include "platform/fake/MemorySystemRegistry.h"
#include "proj/core/settings/WindowsStartupEntries.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::app {
namespace {

using platform::RegistryRoot;
constexpr RegistryRoot kUser = RegistryRoot::kCurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::kLocalMachine;
const std::string kRun = core::kRunKey;
const std::string kRunOnce = core::kRunOnceKey;
const std::string kExe = "C:\\Program Files\\Brivak\\brivak3.exe";

class WindowsStartupRegistrationTest : public ::testing::Test {
 protected:
  // The registration is bound to the fixture's fakes, the fixed executable path and the account
  // name. The elevation flag decides whether entries go to the machine root and whether the task
  // may be registered.
  WindowsStartupRegistration Make(bool elevated) {
    return WindowsStartupRegistration(
        {settings_, registry_, tasks_, log_, kExe, "WORKSTATION\\tester", elevated});
  }
  // Every value of ours under one root, as "key\name=data".
  std::vector<std::string> Entries(RegistryRoot root) const {
    std::vector<std::string> entries;
    // Values() is keyed by a (root, key, name) tuple. The order of the result follows Values(), so
    // expected vectors must list entries in that same order.
    for (const auto& [name, data] : registry_.Values()) {
      if (std::get<0>(name) == root)
        entries.push_back(std::get<1>(name) + "\\" + std::get<2>(name) + "=" + data);
    }
    return entries;
  }

  platform::MemoryRegistryStore settings_;
  platform::MemorySystemRegistry registry_;
  platform::MemoryTaskScheduler tasks_;
  test::RecordingLogSink log_;
};

// Each mode, written after every other mode, leaves exactly its own entry (as a standard user: in
// HKEY_CURRENT_USER only) and the program's location.
TEST_F(WindowsStartupRegistrationTest, EachModeLeavesOnlyItsOwnEntry) {
  // fromRunOnce tells the write that this run was started by the RunOnce value. user holds the
  // exact entries expected under HKEY_CURRENT_USER, in Values() order.
  struct Case {
    int mode;
    bool fromRunOnce;
    std::vector<std::string> user;
  };
  // Modes 4 and 7 leave nothing, just as mode 0 does.
  const Case cases[] = {
      {0, false, {}},
      {1, false, {kRun + "\\Brivak=" + kExe + " -runkey"}},
      {2, false, {kRun + "\\BLStart=" + core::kCompanionCommand, kRunOnce + "\\Brivak=" + kExe + " -ro"}},
      // Started from the RunOnce value: Windows removed it, and it is not written again.
      {2, true, {kRun + "\\BLStart=" + core::kCompanionCommand}},
      {3, false, {}},  // the task needs elevation
      {4, false, {}},
      {7, false, {}},
  };
  for (const Case& c : cases) {
    // Each target mode is written over each of modes 0–3, which proves the second write removes
    // whatever the first left behind.
    for (int before : {0, 1, 2, 3}) {
      // The fakes are not reset between iterations, so every write also faces the leftovers of the
      // previous case.
      auto startup = Make(false);
      startup.WriteStartupData(before, false);
      startup.WriteStartupData(c.mode, c.fromRunOnce);
      EXPECT_EQ(Entries(kUser), c.user) << "mode " << c.mode << " after " << before;
      EXPECT_TRUE(Entries(kMachine).empty());
      EXPECT_TRUE(tasks_.Tasks().empty());
      // Every write records the executable path in the settings, whatever the mode.
      EXPECT_EQ(settings_.Snapshot().ReadString(kAppLocationSection, kAppLocationKey, ""), kExe);
    }
  }
}

TEST_F(WindowsStartupRegistrationTest, ElevatedTheEntryGoesToTheMachineAndTheUsersCopyIsRemoved) {
  // These stale user-root copies point to another path; the elevated write must delete them.
  registry_.Put(kUser, kRun, "Brivak", "C:\\old\\brivak3.exe -runkey");
  registry_.Put(kUser, kRunOnce, "Brivak", "C:\\old\\brivak3.exe -ro");
  registry_.Put(kUser, kRun, "Other", "other.exe");  // not ours: stays
  Make(true).WriteStartupData(1, false);
  EXPECT_EQ(Entries(kMachine), (std::vector<std::string>{kRun + "\\Brivak=" + kExe + " -runkey"}));
  // Only values named as ours are removed; the unrelated "Other" value under the same Run key
  // survives.
  EXPECT_EQ(Entries(kUser), (std::vector<std::string>{kRun + "\\Other=other.exe"}));
}

TEST_F(WindowsStartupRegistrationTest, AsAStandardUserTheMachinesValueStays) {
  // A standard user may not touch the machine root, so this value with a different path must be
  // left as it was.
  registry_.Put(kMachine, kRun, "Brivak", "C:\\elsewhere\\brivak3.exe -runkey");
  Make(false).WriteStartupData(1, false);
  EXPECT_EQ(registry_.Get(kMachine, kRun, "Brivak"), "C:\\elsewhere\\brivak3.exe -runkey");
  EXPECT_EQ(registry_.Get(kUser, kRun, "Brivak"), kExe + " -runkey");
}

TEST_F(WindowsStartupRegistrationTest, ModeThreeRegistersTheTaskWhenElevatedAndAnyOtherModeRemovesIt) {
  // Without elevation, mode 3 registers no task and instead writes kNoElevationForTaskLine to the
  // "mem" channel.
  Make(false).WriteStartupData(3, false);
  EXPECT_TRUE(tasks_.Tasks().empty());
  EXPECT_EQ(log_.Channel("mem"), (std::vector<std::string>{core::kNoElevationForTaskLine}));

  Make(true).WriteStartupData(3, false);
  // The elevated write registers exactly one task under kStartupTaskName. Its XML carries the
  // account given to Make and kExe as the command.
  ASSERT_EQ(tasks_.Tasks().count(core::kStartupTaskName), 1u);
  const std::string& xml = tasks_.Tasks().at(core::kStartupTaskName);
  EXPECT_NE(xml.find("<UserId>WORKSTATION\\tester</UserId>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Command>" + kExe + "</Command>"), std::string::npos) << xml;
  EXPECT_TRUE(Entries(kMachine).empty() && Entries(kUser).empty());

  // Writing mode 0 elevated deletes the task that the previous elevated write registered.
  Make(true).WriteStartupData(0, false);
  EXPECT_TRUE(tasks_.Tasks().empty()) << "switching to mode 0 removes the task";
}

TEST_F(WindowsStartupRegistrationTest, FailuresOfTheTaskAndTheCompanionAreReportedNotThrown) {
  // The fake's task registration fails with this message. The registration logs it on "mem" with
  // an "EX: " prefix instead of throwing.
  tasks_.FailRegistration("registering the task failed: 0x80070005");
  Make(true).WriteStartupData(3, false);
  EXPECT_EQ(log_.Channel("mem"), (std::vector<std::string>{"EX: registering the task failed: 0x80070005"}));

  // A failed write of the companion value only logs kCompanionNotSavedLine on "log"; the RunOnce
  // value is still written.
  registry_.FailWrites(kRun, "BLStart");
  Make(false).WriteStartupData(2, false);
  EXPECT_EQ(log_.Channel("log"), (std::vector<std::string>{core::kCompanionNotSavedLine}));
  EXPECT_EQ(registry_.Get(kUser, kRunOnce, "Brivak"), kExe + " -ro");

  // A failed write of the main Run value is not caught: it propagates as std::runtime_error.
  registry_.FailWrites(kRun, "Brivak");
  EXPECT_THROW(Make(false).WriteStartupData(1, false), std::runtime_error) << "the lock's end reports it";
}

TEST_F(WindowsStartupRegistrationTest, TheBrowserEmulationValueIsNamedAfterTheProgram) {
  // The value is named after the file name part of kExe. Its data appears in the fake's textual
  // "dword:" form; a standard user writes it to the user root and an elevated one to the machine
  // root.
  Make(false).RegisterIEcompatibilityLevel(11001);
  Make(true).RegisterIEcompatibilityLevel(11001);
  EXPECT_EQ(registry_.Get(kUser, core::kBrowserEmulationKey, "brivak3.exe"), "dword:11001");
  EXPECT_EQ(registry_.Get(kMachine, core::kBrowserEmulationKey, "brivak3.exe"), "dword:11001");
}

TEST(StartupTaskXml, EscapesItsPlaceholdersAndKeepsCrLfLines) {
  // Both placeholders hold XML-special characters: & in the account, < and > in the command.
  const std::string xml = core::StartupTaskXml("DOM\\a&b", "C:\\x<y>\\brivak3.exe");
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task version=\"1.2\""));
  EXPECT_NE(xml.find("<UserId>DOM\\a&amp;b</UserId>"), std::string::npos);
  EXPECT_NE(xml.find("<Command>C:\\x&lt;y&gt;\\brivak3.exe</Command>"), std::string::npos);
  EXPECT_NE(xml.find("<Arguments>-showdebug</Arguments>"), std::string::npos);
  // The first '\n' sits right after a '\r', so the first line ends with CRLF.
  EXPECT_EQ(xml.find('\n'), xml.find("\r\n") + 1);
}

}  // namespace
}  // namespace brivak::app
