/*
 * Tests the tray menu built from a TrayController that is started with "-tray" over fake platform
 * ports and a temporary directory. The fixture builds the menu once. Each test reads item texts,
 * enabled and checked states through Texts and Item, or runs items and compares what
 * RecordingShell, RecordingProcesses, the diagnostics console or QuitRecordingLoop recorded. The
 * controller must be created and started before the menu, because the menu ports are given *tray.
 * Files made after the menu exists change enabled states without a rebuild, so those states are
 * read when queried.
 */
#include "proj/app/TrayMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/Hash.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakePaths.h"
#include "platform/fake/FakeSystemInfo.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/fake/RecordingHotkeyRegistrar.h"
#include "platform/fake/RecordingProcesses.h"
#include "proj/app/EventLoop.h"
#include "support/Disk.h"
#include "support/TempDir.h"

namespace brivak::app {
namespace {

// No lock screen is made: a launch stays pending.
class NoLockScreens : public LockScreenFactory {
 public:
  // Returning nullptr leaves a requested launch unfinished, so tests can read LockLaunchPending to
  // see whether an item asked for one.
  std::unique_ptr<core::LockShell> Create(const ShellContext&) override { return nullptr; }
};

// Posting and pending work go to a real EventLoop, but Quit only sets a flag, so exit tests see
// the request without stopping anything.
class QuitRecordingLoop : public MainLoop {
 public:
  void Post(Task task) override { inner.Post(std::move(task)); }
  void PostAfter(std::chrono::milliseconds delay, Task task) override {
    inner.PostAfter(delay, std::move(task));
  }
  void Quit() override { quit = true; }
  void ProcessPending() override { inner.ProcessPending(); }
  EventLoop inner;
  bool quit = false;
};

// The shell and windows of the menu, recording what they are asked.
class RecordingShell : public TrayMenuShell, public TrayWindows {
 public:
  // Open always reports success and records the path, so an item that opens a folder or file shows
  // up as exactly one "open <path>" call.
  bool Open(const std::string& path) override {
    calls.push_back("open " + path);
    return true;
  }
  void ShowConsole() override { calls.push_back("console"); }
  // Confirm and Authorize both return the single answer flag, so one setting decides both dialogs;
  // only the caption, activity and level are recorded.
  bool Confirm(const std::string& caption, const std::string&) override {
    calls.push_back("confirm " + caption);
    return answer;
  }
  bool Authorize(const std::string& activity, int level) override {
    calls.push_back("authorize " + activity + " " + std::to_string(level));
    return answer;
  }
  void Options() override { calls.push_back("options"); }
  void LogManager() override { calls.push_back("log manager"); }
  void StartManager() override { calls.push_back("manager"); }
  void Uninstall() override { calls.push_back("uninstall"); }
  void About() override { calls.push_back("about"); }
  // The fixture points this at deploy/, which does not exist until a test creates it, so the
  // deploy item starts disabled.
  std::string DeployFolder() const override { return deployFolder; }

  std::vector<std::string> calls;
  bool answer = false;
  std::string deployFolder;
};

class TrayMenuTest : public ::testing::Test {
 protected:
  TrayMenuTest() {
    paths.executableDir = dir.File("bin/");
    paths.dataRoot = dir.File("data");
    paths.configRoot = dir.File("config");
    paths.runtimeDir = dir.File("run");
    // The password hash is written into the store before the controller is constructed.
    registry.Modify(
        [](IniDocument& doc) { doc.Write("Brivak 3.0\\Security", "passwordHash", Hash("secret")); });
    tray = std::make_unique<TrayController>(TrayPorts{paths, system, clock, registry, processes, diagnostics,
                                                      loop, RemotePorts{0, 0, 0}, screens, hotkeys,
                                                      brivak::test::Disk()});
    // Start-up runs here; the data folder it leaves behind is why "Brivak App Data Folder" is
    // enabled in the first test.
    tray->FormCreate({"-tray"});
    shell.deployFolder = dir.File("deploy/");
    // The menu is built once per test, and the tests keep references into it, so it must not be
    // rebuilt while they are held.
    menu = TrayMenu(TrayMenuPorts{*tray, processes, shell, shell});
  }

  // "-" for a separator, " (off)" after an item not offered, " [x]" after a checked one.
  static std::vector<std::string> Texts(const std::vector<TrayMenuItem>& items) {
    std::vector<std::string> texts;
    for (const TrayMenuItem& item : items) {
      if (item.IsSeparator()) {
        texts.push_back("-");
        continue;
      }
      // A disabled, checked item "X" becomes "X (off) [x]"; an enabled, unchecked one stays "X".
      texts.push_back(item.text + (item.Enabled() ? "" : " (off)") + (item.Checked() ? " [x]" : ""));
    }
    return texts;
  }
  const TrayMenuItem& Item(const std::string& text) {
    // Lookups of submenu entries such as "Show Debug Info", which sits under "Quality Control",
    // succeed through this call, so the search reaches nested items.
    const TrayMenuItem* item = FindTrayItem(menu, text);
    // Throwing makes a missing item fail the test instead of dereferencing null.
    if (item == nullptr) throw std::runtime_error("no item " + text);
    return *item;
  }

  test::TempDir dir;
  platform::FakePaths paths;
  platform::FakeSystemInfo system;
  platform::FakeClock clock;
  platform::MemoryRegistryStore registry;
  platform::RecordingProcesses processes;
  core::Diagnostics diagnostics{clock, brivak::test::Disk(), dir.File("data/Brivak 3.0/")};
  QuitRecordingLoop loop;
  NoLockScreens screens;
  platform::RecordingHotkeyRegistrar hotkeys;
  std::unique_ptr<TrayController> tray;
  RecordingShell shell;
  std::vector<TrayMenuItem> menu;
};

TEST_F(TrayMenuTest, TheItemsAreInOrderWithOnlyWhatExistsOffered) {
  // "Run Update Script" is off because no update script file exists yet.
  EXPECT_EQ(Texts(menu), (std::vector<std::string>{"Launch Brivak", "Options", "-", "Brivak Manager",
                                                   "Run Update Script (off)", "-", "Logs", "-", "Computer",
                                                   "-", "Quality Control", "Help", "-", "Exit Brivak"}));
  EXPECT_EQ(Texts(Item("Logs").items),
            (std::vector<std::string>{"Open Logs Folder", "Open Today's Log", "Log Manager"}));
  // The data folder exists after the start-up; the program folder, the deployment folder and the
  // help files do not.
  EXPECT_EQ(Texts(Item("Computer").items),
            (std::vector<std::string>{"Brivak Folder (off)", "Brivak Layouts Folder (off)",
                                      "Brivak Deploy Folder (off)", "Brivak App Data Folder",
                                      "Uninstall Brivak", "My Computer (off)", "Power Settings (off)"}));
  EXPECT_EQ(Texts(Item("Quality Control").items),
            (std::vector<std::string>{"Show Console", "Show Debug Info", "Turn on Security"}));
  EXPECT_EQ(Texts(Item("Help").items),
            (std::vector<std::string>{"Help Table of Contents (off)", "Readme.txt (off)",
                                      "Whatsnew.txt (off)", "About Brivak..."}));
  // Only top-level items are counted, and exactly one of them may be the default.
  int defaults = 0;
  for (const TrayMenuItem& item : menu) defaults += item.isDefault ? 1 : 0;
  EXPECT_EQ(defaults, 1);
  EXPECT_TRUE(Item("Launch Brivak").isDefault);
  EXPECT_TRUE(Item("Show Debug Info").checkable);
}

// The items are enabled or disabled by whether their file or folder exists now, not when the menu
// was built.
TEST_F(TrayMenuTest, FilesThatAppearWhileTheProgramRunsAreOfferedTheNextTimeTheMenuOpens) {
  std::filesystem::create_directories(dir.File("deploy"));
  // Only the help folder is created and no page is placed in it, so "Help Table of Contents" stays
  // off.
  std::filesystem::create_directories(tray->Values().appPath + "htmlhelp");
  std::ofstream(tray->Values().updateScriptFile) << "rem\r\n";
  std::ofstream(tray->Values().appPath + "readme.txt") << "read me\r\n";
  for (const char* text : {"Run Update Script", "Brivak Deploy Folder", "Brivak Folder", "Readme.txt"}) {
    EXPECT_TRUE(Item(text).Enabled()) << text;
  }
  EXPECT_FALSE(Item("Help Table of Contents").Enabled()) << "the folder alone is not the page";
  EXPECT_FALSE(Item("Whatsnew.txt").Enabled());
}

TEST_F(TrayMenuTest, EachItemDoesWhatItSays) {
  // The script must exist, or "Run Update Script" would be disabled.
  std::ofstream(tray->Values().updateScriptFile) << "rem\r\n";
  struct Case {
    const char* item;
    std::string expected;  // the shell's record; empty: checked below
  };
  for (const Case& c : std::vector<Case>{{"Options", "options"},
                                         {"Brivak Manager", "manager"},
                                         {"Log Manager", "log manager"},
                                         {"Open Logs Folder", "open " + tray->Values().appData + "Logs/"},
                                         {"Brivak App Data Folder", "open " + tray->Values().appData},
                                         {"Brivak Deploy Folder", "open " + dir.File("deploy/")},
                                         {"Uninstall Brivak", "uninstall"},
                                         {"Show Console", "console"},
                                         {"Readme.txt", "open " + tray->Values().appPath + "readme.txt"},
                                         {"About Brivak...", "about"}}) {
    // Cleared before each case, so each item must produce exactly one shell call and nothing more.
    shell.calls.clear();
    Item(c.item).run();
    EXPECT_EQ(shell.calls, std::vector<std::string>{c.expected}) << c.item;
  }

  // The update script goes to the process port, not the shell: argv holds only the script path,
  // and it runs in appPath.
  Item("Run Update Script").run();
  ASSERT_EQ(processes.Calls().size(), 1u);
  EXPECT_EQ(processes.Calls()[0].argv, std::vector<std::string>{tray->Values().updateScriptFile});
  EXPECT_EQ(processes.Calls()[0].workingDir, tray->Values().appPath);

  shell.calls.clear();
  Item("Open Today's Log").run();  // nothing written today yet: said, not opened
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_NE(diagnostics.TrayConsole().Text().find("No log for today yet: "), std::string::npos);

  // NoLockScreens keeps the launch pending, so the flag turning true shows that the item asked for
  // a launch.
  EXPECT_FALSE(tray->LockLaunchPending());
  Item("Launch Brivak").run();
  EXPECT_TRUE(tray->LockLaunchPending());
}

// Checked follows the console's SHOW_DEBUG live in both directions: setChecked writes it, and
// writing it directly changes Checked.
TEST_F(TrayMenuTest, ShowDebugInfoIsTheSwitch) {
  const TrayMenuItem& debug = Item("Show Debug Info");
  EXPECT_FALSE(debug.Checked());
  debug.setChecked(true);
  EXPECT_TRUE(diagnostics.TrayConsole().SHOW_DEBUG.load());
  EXPECT_TRUE(debug.Checked());
  diagnostics.TrayConsole().SHOW_DEBUG = false;
  EXPECT_FALSE(debug.Checked());
}

// With answer false the confirm is asked and nothing changes; with answer true security is on and
// a lock launch is requested.
TEST_F(TrayMenuTest, TurnOnSecurityLocksOnlyAfterOk) {
  Item("Turn on Security").run();
  EXPECT_EQ(shell.calls, std::vector<std::string>{std::string("confirm ") + kSecurityCaption});
  EXPECT_FALSE(tray->Secure());
  EXPECT_FALSE(tray->LockLaunchPending());
  shell.answer = true;
  Item("Turn on Security").run();
  EXPECT_TRUE(tray->Secure());
  EXPECT_TRUE(tray->LockLaunchPending());
}

TEST_F(TrayMenuTest, ExitAsksThePasswordWhenTheSettingsSaySo) {
  struct Case {
    bool required;
    bool userMayExit;
    bool granted;
    std::vector<std::string> asked;
    bool exits;
  };
  // Only the last case ends the program.
  for (const Case& c : std::vector<Case>{{true, false, false, {"authorize Exit Brivak 2"}, false},
                                         {true, true, false, {"authorize Exit Brivak 1"}, false},
                                         {true, false, true, {"authorize Exit Brivak 2"}, true}}) {
    tray->Settings().Security.RequirePasswordToExit = c.required;
    tray->Settings().Security.UserExitBrivak = c.userMayExit;
    shell.answer = c.granted;
    shell.calls.clear();
    // Reset per case, since a quit from an earlier case would otherwise carry over.
    loop.quit = false;
    Item("Exit Brivak").run();
    EXPECT_EQ(shell.calls, c.asked) << c.required << c.userMayExit << c.granted;
    EXPECT_EQ(loop.quit, c.exits) << c.required << c.userMayExit << c.granted;
  }
}

// With the setting off, no dialog is shown and the quit is requested straight away.
TEST_F(TrayMenuTest, WithoutTheSettingExitAsksNothing) {
  tray->Settings().Security.RequirePasswordToExit = false;
  Item("Exit Brivak").run();
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_TRUE(loop.quit);
}

}  // namespace
}  // namespace brivak::app
