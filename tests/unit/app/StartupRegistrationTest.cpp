/*
 * Tests StartupRegistration against an in-memory registry store, a process recorder and a
 * recording log sink, with its config and runtime folders under a temporary directory. Each test
 * builds the object through Make, calls WriteStartupData with a start-up mode, and then inspects
 * the autostart entry, the unit file, the stored program location, the recorded commands and the
 * log channels. The executable path contains a space, so the expected Exec lines show that it is
 * quoted.
 */
#include "proj/app/StartupRegistration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fake/MemoryRegistryStore.h"
#include "platform/fake/RecordingProcesses.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::app {
namespace {

namespace fs = std::filesystem;

class StartupRegistrationTest : public ::testing::Test {
 protected:
  // Creates the run folder before construction. With userManager set, it also writes an empty
  // run/systemd/private file, which is how the mode-3 tests tell enabling the unit apart from only
  // installing it. Each call replaces the previous registration, and the returned reference stays
  // valid until the next Make.
  StartupRegistration& Make(bool userManager) {
    fs::create_directories(dir_.Folder() + "run");
    if (userManager) {
      fs::create_directories(dir_.Folder() + "run/systemd");
      test::WriteAll(dir_.Folder() + "run/systemd/private", "");
    }
    registration_ = std::make_unique<StartupRegistration>(StartupRegistrationPorts{
        registry_, processes_, log_, "/opt/My Apps/brivak3", dir_.Folder() + "config", dir_.Folder() + "run"});
    return *registration_;
  }
  // Reads the program location back from a snapshot of the store, or "" when nothing was written.
  std::string AppLocation() const { return registry_.Snapshot().ReadString(kAppLocationSection, kAppLocationKey, ""); }
  // Uses symlink_status so that a link counts as present by itself, whether or not its target
  // still exists.
  bool Has(const std::string& path) const { return fs::exists(fs::symlink_status(path)); }
  // Keeps only the argv of each recorded process call, in call order, so a whole command line can
  // be compared at once.
  std::vector<std::vector<std::string>> Commands() const {
    std::vector<std::vector<std::string>> argvs;
    for (const auto& call : processes_.Calls()) argvs.push_back(call.argv);
    return argvs;
  }

  test::TempDir dir_;
  platform::MemoryRegistryStore registry_;
  platform::RecordingProcesses processes_;
  test::RecordingLogSink log_;
  std::unique_ptr<StartupRegistration> registration_;
};

TEST_F(StartupRegistrationTest, ModeOneWritesTheAutostartEntryAndModeZeroHidesIt) {
  auto& startup = Make(false);
  // Mode 1 writes the entry with the quoted path and stores the location. Mode 0 below keeps the
  // file but marks it Hidden=true, and neither mode starts a process.
  startup.WriteStartupData(1, false);
  const std::string entry = test::ReadAll(startup.AutostartFile());
  EXPECT_NE(entry.find("\nExec=\"/opt/My Apps/brivak3\" -runkey\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("Hidden=true"), std::string::npos);
  EXPECT_EQ(AppLocation(), "/opt/My Apps/brivak3");
  // The first debug line names the mode that was asked for.
  EXPECT_EQ(log_.Channel("debug")[0], "WriteStartupData: 1");

  startup.WriteStartupData(0, false);
  EXPECT_NE(test::ReadAll(startup.AutostartFile()).find("\nHidden=true\n"), std::string::npos);
  EXPECT_TRUE(processes_.Calls().empty());
}

TEST_F(StartupRegistrationTest, ModesTwoAndFourLeaveNoEntry) {
  auto& startup = Make(true);
  // Each round writes mode 1 first, so the removal by modes 2 and 4 is seen on an entry that
  // really exists. A user manager is present, yet no unit file appears either.
  for (int mode : {2, 4}) {
    startup.WriteStartupData(1, false);
    ASSERT_TRUE(Has(startup.AutostartFile()));
    startup.WriteStartupData(mode, false);
    EXPECT_FALSE(Has(startup.AutostartFile())) << mode;
    EXPECT_FALSE(Has(startup.UnitFile())) << mode;
    // The program location is written whatever the mode.
    EXPECT_EQ(AppLocation(), "/opt/My Apps/brivak3");
  }
  const auto debug = log_.Channel("debug");
  EXPECT_NE(std::find(debug.begin(), debug.end(),
                      "StartupMode 2: started locked at log-on by the package's autostart entry of the "
                      "initialization phase; no entry of the user's written"),
            debug.end());
}

TEST_F(StartupRegistrationTest, ModeThreeInstallsTheUserUnitAndEnablesItWhenAUserManagerRuns) {
#if defined(_WIN32)
  // Skips on Windows, because this mode relies on a symbolic link to enable the unit.
  GTEST_SKIP() << "systemd user units (enabled by a symbolic link) are the Linux form of this mode";
#endif
  auto& startup = Make(true);
  startup.WriteStartupData(1, false);
  // Going from mode 1 to mode 3 removes the autostart entry that mode 1 left behind.
  startup.WriteStartupData(3, false);
  EXPECT_FALSE(Has(startup.AutostartFile()));
  EXPECT_NE(test::ReadAll(startup.UnitFile()).find("ExecStart=\"/opt/My Apps/brivak3\" -runkey"), std::string::npos);
  // Exactly one command is expected, the enable call, and it needs the run/systemd/private file
  // that Make(true) planted.
  EXPECT_EQ(Commands(), (std::vector<std::vector<std::string>>{{"systemctl", "--user", "enable", "brivak3.service"}}));

  // Leaving mode 3 takes the unit and its link away and has the manager reload.
  const std::string wants = dir_.Folder() + "config/systemd/user/graphical-session.target.wants";
  fs::create_directories(wants);
  // The test plants the wants link by hand, so that leaving mode 3 can be checked for removing it.
  fs::create_symlink(startup.UnitFile(), wants + "/brivak3.service");
  startup.WriteStartupData(0, false);
  EXPECT_FALSE(Has(startup.UnitFile()));
  EXPECT_FALSE(Has(wants + "/brivak3.service"));
  // The reload is the last command, after the unit and its link are gone.
  EXPECT_EQ(Commands().back(), (std::vector<std::string>{"systemctl", "--user", "daemon-reload"}));
}

TEST_F(StartupRegistrationTest, ModeThreeWithoutAUserManagerSaysSo) {
  auto& startup = Make(false);
  // Without the private file the unit is still written, no command runs, and a single "mem" line
  // explains why.
  startup.WriteStartupData(3, false);
  EXPECT_TRUE(Has(startup.UnitFile()));
  EXPECT_TRUE(processes_.Calls().empty());
  EXPECT_EQ(log_.Channel("mem"),
            (std::vector<std::string>{"No systemd user manager runs: brivak3.service is installed but not enabled."}));
}

TEST_F(StartupRegistrationTest, AStoreThatCannotBeWrittenIsAnError) {
  auto& startup = Make(false);
  // Makes the next store write fail; WriteStartupData must pass that failure on as a
  // runtime_error.
  registry_.FailNextWrite();
  EXPECT_THROW(startup.WriteStartupData(1, false), std::runtime_error);
  // An entry folder that is a file cannot take the entry.
  test::WriteAll(dir_.Folder() + "config", "not a folder");
  EXPECT_THROW(startup.WriteStartupData(1, false), std::runtime_error);
}

TEST_F(StartupRegistrationTest, TheBrowserEmulationLevelHasNothingToRegister) {
  // This call only logs: the store sees no write at all.
  Make(false).RegisterIEcompatibilityLevel(11001);
  EXPECT_EQ(log_.Channel("debug"),
            (std::vector<std::string>{"RegisterIEcompatibilityLevel 11001: no browser emulation level on Linux; nothing to register"}));
  EXPECT_EQ(registry_.WriteCount(), 0);
}

}  // namespace
}  // namespace brivak::app
