/*
 * Tests TrayController end to end on fakes: paths under a temporary folder, a fake clock, an
 * in-memory registry store, recorders for processes, hotkeys, the lock watchdog and power actions,
 * scripted media and power events, a settable idle source, a real event loop wrapped in
 * HoldingLoop, and a UDP socket that receives the event datagrams. Start builds a
 * StartupRegistration and the controller from these ports, lets a test hook the controller before
 * FormCreate, and asserts that start-up did not choose to exit. Tests then drive it through HTTP
 * probes to its command port, lock requests, hotkey presses, instance messages and power events.
 * They Wait on the loop for the effects in the lock-screen journal, the day log, the tray console,
 * the UDP datagrams and the watchdog calls. Timers of a minute or more are held back, so a test
 * fires them exactly when it wants.
 */
#include "proj/app/EventLoop.h"
#include "proj/app/StartupRegistration.h"
#include "proj/app/TrayController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "common/Hash.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakePaths.h"
#include "platform/fake/FakeSystemInfo.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/fake/RecordingHotkeyRegistrar.h"
#include "platform/fake/RecordingLockWatchdog.h"
#include "platform/fake/RecordingPowerActions.h"
#include "platform/fake/RecordingProcesses.h"
#include "platform/fake/ScriptedMediaWatch.h"
#include "platform/fake/ScriptedPowerEvents.h"
#include "platform/fake/SettableIdleSource.h"
#include "proj/core/entry/InstanceProtocol.h"
#include "proj/net/HttpProbe.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/core/LockTestFakes.h"
#include "unit/net/NetTestSupport.h"
#include "support/Disk.h"

namespace brivak::app {
namespace {

using namespace std::chrono_literals;

// A UDP socket on 127.0.0.1 that stands for the master station's event port.
class EventReceiver {
 public:
  // This port is handed to the controller as its event port in RemotePorts, so every datagram it
  // sends lands here.
  std::uint16_t Port() const { return peer_.Port(); }
  // The next datagram, or "" when none came within 5 s.
  std::string Receive() {
    // Blocks for up to 5 s.
    const std::optional<nettest::UdpPeer::Datagram> datagram = peer_.Receive(5s);
    return datagram ? datagram->bytes : std::string();
  }

 private:
  nettest::UdpPeer peer_;
};

// Lock screens that record what the lock asks of them, all into one journal.
class RecordingLockScreens : public LockScreenFactory {
 public:
  // Each call counts a new lock screen and makes a recording shell that writes into the shared
  // journal. The shell gets the factory's current firstTimeHash, duringPrompt and grabsHeld, so
  // these must be set before the lock is requested. last is repointed so that tests reach the
  // newest shell.
  std::unique_ptr<core::LockShell> Create(const ShellContext& context) override {
    ++created;
    auto shell = std::make_unique<core::test::RecordingLockShell>(journal);
    shell->settings = &context.settings;
    shell->firstTimeHash = firstTimeHash;
    shell->duringPrompt = duringPrompt;
    shell->grabsHeld = grabsHeld;
    last = shell.get();
    return shell;
  }
  // Cover calls go into the same journal as the shell calls, so their order relative to the lock
  // screen can be checked.
  void ShowReadyCovers() override { journal.push_back("covers:show"); }
  void HideReadyCovers() override { journal.push_back("covers:hide"); }
  bool Has(const std::string& entry) const { return std::find(journal.begin(), journal.end(), entry) != journal.end(); }
  // Where `entry` first stands in the journal (its size when it is not there).
  std::size_t Index(const std::string& entry) const {
    // For a journal {"covers:show", "shell:X"}, "covers:show" gives 0 and a missing entry gives 2.
    return static_cast<std::size_t>(std::find(journal.begin(), journal.end(), entry) - journal.begin());
  }

  // Shared by every shell made and by the cover calls; tests clear it to look at one request at a
  // time.
  core::test::Journal journal;
  core::test::RecordingLockShell* last = nullptr;  // valid while its lock exists
  // Copied into each shell made; it stays empty unless a test sets it.
  std::string firstTimeHash;
  std::function<void()> duringPrompt;  // given to each shell made
  bool grabsHeld = true;               // given to each shell made
  // Counts the lock screens built, so a test can show that a second launch reused the existing
  // one.
  int created = 0;
};

// The test's loop: everything runs on the plain event loop, except timers of a minute or more,
// which are held for the test to fire.
class HoldingLoop : public MainLoop {
 public:
  // Wraps the real loop. Only PostAfter behaves differently, and the rest forwards unchanged.
  explicit HoldingLoop(EventLoop& inner) : inner_(inner) {}
  void Post(Task task) override { inner_.Post(std::move(task)); }
  void PostAfter(std::chrono::milliseconds delay, Task task) override {
    // A delay of exactly 1 min is already held. The 5 min timer of "-runfor 5" is held, while
    // shorter timers run on the real loop.
    if (delay >= 1min) {
      held.emplace_back(delay, std::move(task));
    } else {
      inner_.PostAfter(delay, std::move(task));
    }
  }
  void Quit() override {
    // Recorded so tests can see that the program asked to end, even though the fixture keeps the
    // loop object.
    quitRequested = true;
    inner_.Quit();
  }
  void ProcessPending() override { inner_.ProcessPending(); }
  // Fires the oldest held timer (on the loop, as a timer would).
  bool FireHeld() {
    if (held.empty()) return false;
    Task task = std::move(held.front().second);
    held.erase(held.begin());
    inner_.Post(std::move(task));
    return true;
  }

  // Each entry pairs the requested delay with its task, in the order posted; tests read the delay
  // of the first one.
  std::vector<std::pair<std::chrono::milliseconds, Task>> held;
  bool quitRequested = false;  // main thread only

 private:
  EventLoop& inner_;
};

class TrayControllerTest : public ::testing::Test {
 protected:
  TrayControllerTest() {
    paths_.executableDir = dir_.File("bin/");
    paths_.dataRoot = dir_.File("data");
    paths_.configRoot = dir_.File("config");
    paths_.runtimeDir = dir_.File("run");
    paths_.executablePath = dir_.File("bin/brivak3");
    registry_.Modify([](IniDocument& doc) {
      doc.Write("Brivak 3.0\\Security", "passwordHash", Hash("secret"));
      doc.Write("Brivak 3.0\\Security", "MasterIP", "127.0.0.1");
    });
  }
  // Destroys the controller in the destructor body, before any member, while the loop, the fakes
  // and the startup registration it refers to still exist.
  ~TrayControllerTest() override { tray_.reset(); }

  // Builds a fresh StartupRegistration on every call, so a test may reset tray_ and Start again
  // against the same store. before runs between construction and FormCreate, which is the only
  // point where a handler can catch what start-up itself does.
  void Start(const std::vector<std::string>& args, const std::function<void(TrayController&)>& before = {}) {
    startup_ = std::make_unique<StartupRegistration>(
        StartupRegistrationPorts{registry_, processes_, diagnostics_, paths_.ExecutablePath(),
                                 paths_.ConfigRoot(), paths_.RuntimeDir()});
    // Ports are given by position; the third RemotePorts value is the receiver's port, so the
    // event datagrams reach events_.
    TrayPorts ports{paths_,
                    system_,
                    clock_,
                    registry_,
                    processes_,
                    diagnostics_,
                    holdingLoop_,
                    RemotePorts{0, 0, events_.Port()},
                    screens_,
                    hotkeys_,
                    brivak::test::Disk(),
                    &idle_,
                    &media_,
                    &power_,
                    &watchdog_,
                    nullptr,
                    &powerActions_};
    // The startup port is set after the aggregate is built, because it must point at the
    // registration made just above.
    ports.startup = startup_.get();
    tray_ = std::make_unique<TrayController>(ports);
    if (before) before(*tray_);
    tray_->FormCreate(args);
    // On failure, the tray console text is printed, since it holds the start-up messages.
    ASSERT_FALSE(tray_->ExitOnClick()) << diagnostics_.TrayConsole().Text();
  }

  // All log checks read the same single day file under data/Brivak 3.0/Logs.
  std::vector<std::string> LogTexts() const { return ::brivak::test::DayLogTexts(dir_.File("data/Brivak 3.0/Logs/Dec-09-26.txt")); }
  bool LogHas(const std::string& text) const {
    const auto texts = LogTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // Runs the real loop until done holds or 10 s pass, and returns whether done held. Held timers
  // never fire during a Wait.
  bool Wait(const std::function<bool()>& done) { return loop_.RunUntil(done, 10s); }

  brivak::test::TempDir dir_;
  platform::FakePaths paths_;
  platform::FakeSystemInfo system_;
  platform::FakeClock clock_;
  platform::MemoryRegistryStore registry_;
  platform::RecordingProcesses processes_;
  // Declared after clock_, so the clock is already built when Diagnostics is given it.
  core::Diagnostics diagnostics_{clock_, brivak::test::Disk(), dir_.File("data/Brivak 3.0/")};
  EventLoop loop_;
  // Declared after loop_ for the same reason: HoldingLoop keeps a reference to it.
  HoldingLoop holdingLoop_{loop_};
  EventReceiver events_;
  RecordingLockScreens screens_;
  platform::RecordingHotkeyRegistrar hotkeys_;
  platform::SettableIdleSource idle_;
  // The volume list starts with two entries; the removable-volume test expects only the second to
  // be reported.
  platform::ScriptedMediaWatch media_{{"/", "/media/tester/OLD"}};
  platform::ScriptedPowerEvents power_;
  platform::RecordingLockWatchdog watchdog_;
  platform::RecordingPowerActions powerActions_;
  std::unique_ptr<StartupRegistration> startup_;
  std::unique_ptr<TrayController> tray_;
};

TEST_F(TrayControllerTest, StartsInTheTrayAndAnswersItsOwnCommandPort) {
  Start({"-tray"});
  ASSERT_NE(tray_->HttpPort(), 0);
  // Empty user name and the seeded password "secret" are enough for a query, which answers in tag
  // form.
  const auto reply =
      net::HttpProbe("127.0.0.1", tray_->HttpPort(), "/query?s_username=&s_password=secret", 5s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_NE(reply->body.find("<status>Unlocked</status>"), std::string::npos) << reply->body;
  EXPECT_NE(reply->body.find("<masterip>127.0.0.1</masterip>"), std::string::npos);
  EXPECT_FALSE(tray_->CurrentlyLocked());
  EXPECT_NE(diagnostics_.TrayConsole().Text().find("Connectivity established"), std::string::npos);
}

// The manager's "Launch Brivak" reads the program's location: written at every start, in both
// stores; the end of a lock writes the log-on entry of StartupMode.
TEST_F(TrayControllerTest, TheProgramLocationIsWrittenAtStartAndTheEntryAtTheEndOfALock) {
  const auto location = [&] { return registry_.Snapshot().ReadString("Brivak 3.0\\General", "sAppLocation", ""); };
  std::filesystem::create_directories(dir_.File("bin"));
  ::brivak::test::WriteAll(dir_.File("bin/settings.ini"), "[General]\r\nStartupMode=1\r\n");
  Start({"-tray"});
  EXPECT_EQ(location(), dir_.File("bin/brivak3")) << "INI mode too";
  const std::string entry = dir_.File("config/autostart/brivak3.desktop");
  EXPECT_FALSE(std::filesystem::exists(entry)) << "INI mode writes no start-up entry";
  // Ends the first controller before the second Start builds a new one on the same store and
  // folder.
  tray_.reset();

  std::filesystem::remove(dir_.File("bin/settings.ini"));
  // A stale location must be replaced at start, not kept.
  registry_.Modify([](IniDocument& doc) { doc.Write("Brivak 3.0\\General", "sAppLocation", "/old/brivak3"); });
  Start({"-tray"});
  EXPECT_EQ(location(), dir_.File("bin/brivak3"));
  tray_->RequestLockLaunch();
  // The entry is written only when a lock ends, so the test runs one lock through to its shutdown.
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}}));
  ASSERT_TRUE(Wait([&] { return !tray_->LockScreenExists(); }));
  const std::string text = ::brivak::test::ReadAll(entry);
  EXPECT_NE(text.find("Exec=\"" + dir_.File("bin/brivak3") + "\" -runkey"), std::string::npos) << text;
}

TEST_F(TrayControllerTest, LockRunsASessionAndEndsThroughTheCommandQueue) {
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  EXPECT_TRUE(tray_->CurrentlyLocked() && tray_->LockScreenExists());
  EXPECT_TRUE(LogHas("Brivak Started with command line parameters: -tray"));
  EXPECT_TRUE(LogHas("Brivak 3.1 started by tester (Default)"));
  // Taken once the lock is ready, so any later write belongs to the end of the lock.
  const int writesBefore = registry_.WriteCount();

  ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}}));
  ASSERT_TRUE(Wait([&] { return !tray_->CurrentlyLocked() && !tray_->LockScreenExists(); }));
  EXPECT_TRUE(LogHas("Brivak Shutdown"));
  EXPECT_GT(registry_.WriteCount(), writesBefore) << "the end of a lock saves the settings";

  EXPECT_TRUE(screens_.Has("shell:ReleaseCovers"));
  EXPECT_TRUE(screens_.Has("shell:CloseWindow"));
  // The session goes after CloseMainForm returned.
  ASSERT_TRUE(Wait([&] { return tray_->Session() == nullptr; }));

  // Nothing is posted into a lock that no longer exists.
  EXPECT_FALSE(tray_->RequestCommand({"shutdown", "", {}}));
  const auto texts = LogTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Brivak Shutdown"), 1);
}

TEST_F(TrayControllerTest, RefusedUnlockWhileLockedSendsTheSecurityEvent) {
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->CurrentlyLocked(); }));
  // The HTTP reply refuses at once, while the security event and the message are produced later on
  // the main loop.
  const auto reply = net::HttpProbe("127.0.0.1", tray_->HttpPort(), "/unlock?s_username=bob&s_password=wrong", 5s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->reason, "cant Shutdown, not authenticated");
  // The handler posts "badpass"; the main loop turns it into the event and the unlock box's message
  // (no box over the lock).
  ASSERT_TRUE(Wait([&] { return screens_.last != nullptr && !screens_.last->unlockMessages.empty(); }));
  EXPECT_TRUE(screens_.last->unlockMessages.front().starts_with("Incorrect "))
      << screens_.last->unlockMessages.front();
  EXPECT_FALSE(std::any_of(screens_.journal.begin(), screens_.journal.end(),
                           [](const std::string& e) { return e.starts_with("shell:MessageBox"); }));
  // The security event goes to the event port with the "/se:" prefix and names the refused user.
  EXPECT_EQ(events_.Receive(), "/se:Incorrect username/password entered for user: bob");
  EXPECT_TRUE(tray_->CurrentlyLocked());
}

TEST_F(TrayControllerTest, StartWithoutTrayLocksAtOnce) {
  // With no arguments, start-up goes straight into a lock instead of the tray.
  Start({});
  ASSERT_TRUE(Wait([&] { return tray_->CurrentlyLocked(); }));
  EXPECT_TRUE(LogHas("Brivak 3.1 started by tester (Default)"));
}

// The console shows the start-up unless HideStartupConsole, and goes when the start-up ends in the
// tray (Timer2) or when the lock launches. Parameters: HideStartupConsole, a start in the tray.
class StartupConsoleTest : public TrayControllerTest,
                           public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(StartupConsoleTest, ShowsUnlessHiddenAndGoesInTheTrayOrUnderTheLock) {
  // hide sets HideStartupConsole; inTray chooses between "-tray" and a start with no arguments.
  const auto [hide, inTray] = GetParam();
  // Written before Start so that FormCreate reads it.
  registry_.Modify([hide = hide](IniDocument& doc) {
    doc.Write("Brivak 3.0\\General", "HideStartupConsole", hide ? "1" : "0");
  });
  std::vector<bool> calls;
  Start(inTray ? std::vector<std::string>{"-tray"} : std::vector<std::string>{}, [&](TrayController& tray) {
    // Installed in before, so the show that FormCreate makes is already recorded.
    tray.SetStartupConsoleHandler([&](bool shown) { calls.push_back(shown); });
  });
  EXPECT_EQ(calls, (hide ? std::vector<bool>{} : std::vector<bool>{true}));
  EXPECT_EQ(tray_->StartupConsoleShown(), !hide);
  if (inTray) {
    // In the tray, the console goes by itself once start-up ends, and that gives the second call
    // (false).
    ASSERT_TRUE(Wait([&] { return calls.size() == (hide ? 0u : 2u); }));
  } else {
    ASSERT_TRUE(Wait([&] { return tray_->CurrentlyLocked(); }));
  }
  EXPECT_EQ(calls, (hide ? std::vector<bool>{} : std::vector<bool>{true, false}));
  EXPECT_FALSE(tray_->StartupConsoleShown());
}

INSTANTIATE_TEST_SUITE_P(HiddenOrShownInTrayOrLocked, StartupConsoleTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST_F(TrayControllerTest, HotkeyIsRegisteredAndLocksWithItsStartMethod) {
  Start({"-tray"});
  // Ctrl+Alt+S by default: virtual key 83 with the Ctrl (2) and Alt (1) flags.
  ASSERT_EQ(hotkeys_.Registered().count(0), 1u);
  EXPECT_EQ(hotkeys_.Registered().at(0).virtualKey, 83u);
  EXPECT_EQ(hotkeys_.Registered().at(0).modifiers, 2u | 1u);
  EXPECT_EQ(tray_->BalloonText(), "Double click or press Ctrl + Alt + S to lock.");
  // Press only queues the key. Pump delivers it and returns how many were delivered, here 1.
  hotkeys_.Press(83, 2 | 1);
  EXPECT_EQ(hotkeys_.Pump(), 1);
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  EXPECT_TRUE(LogHas("Brivak 3.1 started by tester (Hotkey)"));
}

TEST_F(TrayControllerTest, HotkeyIndexOutsideTheAlphabetRegistersNothing) {
  // Index 26 lies outside the alphabet. Start must still succeed, only without a hotkey.
  registry_.Modify([](IniDocument& doc) { doc.Write("Brivak 3.0\\General", "hkHotKeyIndex", "26"); });
  Start({"-tray"});
  EXPECT_TRUE(hotkeys_.Registered().empty());
}

TEST_F(TrayControllerTest, LaunchWhileALockExistsOnlyBringsItToTheFront) {
  Start({"-tray"});
  tray_->LaunchFromTray();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  EXPECT_TRUE(LogHas("Brivak 3.1 started by tester (System Tray)"));
  const auto fronts = std::count(screens_.journal.begin(), screens_.journal.end(), "shell:BringToFront");
  // A lock already exists, so this launch only brings it to the front: no second screen and no
  // "Hotkey" start line.
  tray_->StartLockLaunch("Hotkey");
  ASSERT_TRUE(Wait([&] {
    return std::count(screens_.journal.begin(), screens_.journal.end(), "shell:BringToFront") > fronts;
  }));
  EXPECT_EQ(screens_.created, 1);
  EXPECT_FALSE(LogHas("Brivak 3.1 started by tester (Hotkey)"));
}

// A lock asked for while the lock screen is unlocked in place locks it again (a "locked" reply, the
// hotkey): the request is not answered with a lock that does not happen.
TEST_F(TrayControllerTest, LaunchWhileUnlockedInPlaceLocksAgain) {
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  // The recording shell accepts the next authorization, so UnlockBrivak leaves the screen up but
  // unlocked.
  screens_.last->authorizeAnswers = {true};
  tray_->Session()->UnlockBrivak();
  ASSERT_FALSE(tray_->Session()->BrivakLocked());
  // The request locks the same screen again instead of building a new one or being ignored, and it
  // leaves no countdown running.
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session()->BrivakLocked(); }));
  EXPECT_EQ(screens_.created, 1);
  EXPECT_TRUE(LogHas("Brivak Locked"));
  EXPECT_FALSE(tray_->Session()->Countdown().Running());
}

TEST_F(TrayControllerTest, CommandsWaitWhileAPromptIsOpen) {
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  auto* shell = screens_.last;
  bool shutdownWaited = false;
  // While the "Unlock & Exit" prompt is open, a "shutdown" arrives and the loop runs.
  shell->duringPrompt = [&] {
    ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}}));
    loop_.ProcessPending();
    shutdownWaited = tray_->LockScreenExists();
  };
  shell->events->UnlockAndExit();
  EXPECT_TRUE(shutdownWaited);
  // After the prompt closed the waiting command ends the lock.
  ASSERT_TRUE(Wait([&] { return !tray_->LockScreenExists(); }));
  EXPECT_FALSE(tray_->CurrentlyLocked());
}

TEST_F(TrayControllerTest, NoPasswordAndNoneGivenMeansNoLock) {
  // An empty hash makes the lock ask for a first password. The shell's firstTimeHash is empty too,
  // so none is given and the session is dropped without a lock screen.
  registry_.Modify([](IniDocument& doc) { doc.Write("Brivak 3.0\\Security", "passwordHash", ""); });
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return screens_.Has("shell:RunFirstTimeDialog"); }));
  ASSERT_TRUE(Wait([&] { return tray_->Session() == nullptr; }));
  EXPECT_FALSE(tray_->LockScreenExists());
  EXPECT_FALSE(tray_->CurrentlyLocked());
  EXPECT_FALSE(screens_.Has("shell:ShowLockScreen"));
}

TEST_F(TrayControllerTest, EveryLockRequestCoversTheScreensBeforeTheLockScreenIsBuiltUntilTheLockEnds) {
  Start({"-tray"});
  EXPECT_FALSE(screens_.Has("covers:show")) << "nothing is covered in the tray";
  // From the network side, from the hotkey and from the idle lock alike.
  const std::vector<std::function<void()>> requests{
      [&] { tray_->RequestLockLaunch(); },
      [&] {
        hotkeys_.Press(83, 2 | 1);  // Ctrl+Alt+S
        hotkeys_.Pump();
      },
      [&] { tray_->StartLockLaunch("Idle Timeout"); },
  };
  for (const auto& request : requests) {
    // Cleared before each request, so index 0 below means the covers came before anything of the
    // lock screen.
    screens_.journal.clear();
    request();
    ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
    ASSERT_TRUE(screens_.Has("covers:show"));
    EXPECT_EQ(screens_.Index("covers:show"), 0u) << "covered before anything of the lock screen";
    EXPECT_FALSE(screens_.Has("covers:hide")) << "the covers stay beneath the lock while it lasts";
    ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}}));
    ASSERT_TRUE(Wait([&] { return !tray_->LockScreenExists(); }));
    // The covers are released last, after the lock screen has gone.
    EXPECT_EQ(screens_.journal.back(), "covers:hide");
    ASSERT_TRUE(Wait([&] { return tray_->Session() == nullptr; }));  // the ended lock is gone
  }
}

TEST_F(TrayControllerTest, ALaunchWhileLockedOrWithoutAPasswordCoversNothing) {
  Start({"-tray"});
  tray_->LaunchFromTray();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  screens_.journal.clear();
  tray_->StartLockLaunch("Hotkey");
  ASSERT_TRUE(Wait([&] { return screens_.Has("shell:BringToFront"); }));
  EXPECT_FALSE(screens_.Has("covers:show")) << "covers above the lock screen would hide it";
  ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}}));
  ASSERT_TRUE(Wait([&] { return !tray_->LockScreenExists(); }));

  // The first-time password prompt must be seen: no covers over it, and none left after it.
  registry_.Modify([](IniDocument& doc) { doc.Write("Brivak 3.0\\Security", "passwordHash", ""); });
  // Both the store and the running controller's settings are cleared, so the next launch sees no
  // password whichever of them it reads.
  tray_->Settings().Security.passwordHash.clear();
  screens_.journal.clear();
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return screens_.Has("shell:RunFirstTimeDialog"); }));
  ASSERT_TRUE(Wait([&] { return tray_->Session() == nullptr; }));
  EXPECT_FALSE(screens_.Has("covers:show"));
}

// "E&xit" in the first-time dialog ends the program; the lock never started, so nothing of a lock's
// end runs (no shutdown line, no start-up entry written, no covers released).
TEST_F(TrayControllerTest, ExitInTheFirstTimeDialogEndsTheProgramWithoutEndingALock) {
  registry_.Modify([](IniDocument& doc) {
    doc.Write("Brivak 3.0\\Security", "passwordHash", "");
    // With exit logging on, the absence of "Brivak Shutdown" shows that no end-of-lock code ran.
    doc.Write("Brivak 3.0\\Logging", "LogBrivakExit", "1");
  });
  // Set on the factory before Start, so the shell built for this lock carries it into its
  // first-time dialog.
  screens_.duringPrompt = [&] { tray_->ExitBrivak(); };  // "E&xit" while the dialog is open
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return holdingLoop_.quitRequested; }));
  EXPECT_TRUE(screens_.Has("shell:RunFirstTimeDialog"));
  EXPECT_FALSE(screens_.Has("shell:ShowLockScreen"));
  EXPECT_FALSE(LogHas("Brivak Shutdown"));
  EXPECT_EQ(diagnostics_.TrayConsole().Text().find("Writing Startup Data..."), std::string::npos);
  EXPECT_FALSE(tray_->LockScreenExists());
}

TEST_F(TrayControllerTest, PasswordChangeInIniModeIsSavedToTheIniForm) {
  std::filesystem::create_directories(dir_.File("bin"));
  brivak::test::WriteAll(dir_.File("bin/settings.ini"),
                          "[Security]\r\npasswordHash=" + Hash("secret") + "\r\nMasterIP=127.0.0.1\r\n");
  Start({"-tray"});
  ASSERT_TRUE(tray_->Values().INI_MODE);
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  const int registryWrites = registry_.WriteCount();
  // The shell hands back this hash; in INI mode it must land in settings.ini, and the store's
  // write count must stay the same.
  screens_.last->changePasswordHash = Hash("changed");
  screens_.last->events->OnChangePassword();
  EXPECT_NE(brivak::test::ReadAll(dir_.File("bin/settings.ini")).find(Hash("changed")), std::string::npos);
  EXPECT_EQ(registry_.WriteCount(), registryWrites);
}

}  // namespace
}  // namespace brivak::app

namespace brivak::app {
namespace {

TEST_F(TrayControllerTest, RunForEndsTheProgramThroughTheNextLockOnly) {
  // "-runfor 5" arms a single timer of 5 min, which HoldingLoop holds.
  Start({"-tray", "-runfor", "5"});
  ASSERT_EQ(holdingLoop_.held.size(), 1u);
  EXPECT_EQ(holdingLoop_.held.front().first, 5min);

  // In the tray a tick does nothing, and the timer keeps running.
  ASSERT_TRUE(holdingLoop_.FireHeld());
  // The tick re-arms the timer, which is how held returns to one entry.
  ASSERT_TRUE(Wait([&] { return holdingLoop_.held.size() == 1; }));
  loop_.ProcessPending();
  EXPECT_FALSE(tray_->LockScreenExists());
  EXPECT_FALSE(holdingLoop_.quitRequested);

  // With a lock running, the next tick ends the lock and then the program.
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  // With a lock running, the same tick ends the lock and only afterwards asks the loop to quit.
  ASSERT_TRUE(holdingLoop_.FireHeld());
  EXPECT_TRUE(Wait([&] { return !tray_->LockScreenExists(); }));
  EXPECT_TRUE(LogHas("Brivak Shutdown"));
  EXPECT_TRUE(Wait([&] { return holdingLoop_.quitRequested; })) << "the program ends after the lock";
}

TEST_F(TrayControllerTest, WithoutRunForNoTimedTerminationIsArmed) {
  Start({"-tray", "-runfor", "-tray"});  // the four characters after the switch are no number
  EXPECT_TRUE(holdingLoop_.held.empty());
}

}  // namespace
}  // namespace brivak::app

namespace brivak::app {
namespace {

TEST_F(TrayControllerTest, IdleLockNamesItsTriggerFocusesTheBoxAndPausesWhileLocked) {
  // With lockTime 0, the first idle tick after start already locks, and it names "Idle Timeout" as
  // its trigger.
  registry_.Modify([](IniDocument& doc) { doc.Write("Brivak 3.0\\Security", "lockTime", "0"); });
  Start({"-tray"});
  EXPECT_TRUE(tray_->IdleSupervision().Enabled());
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  EXPECT_TRUE(LogHas("Brivak 3.1 started by tester (Idle Timeout)"));
  EXPECT_FALSE(tray_->IdleSupervision().Enabled()) << "no idle supervision while a lock exists";
  ASSERT_TRUE(Wait([&] { return diagnostics_.TrayConsole().Text().find("setfocus") != std::string::npos; }))
      << "the idle lock posts \"focus\"";
  ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}}));
  ASSERT_TRUE(Wait([&] { return !tray_->LockScreenExists(); }));
  // Back in the tray the supervision runs again; lockTime 0 locks on its first tick.
  ASSERT_TRUE(Wait([&] { return tray_->IdleSupervision().Enabled(); }));
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  EXPECT_EQ(screens_.created, 2);
}

TEST_F(TrayControllerTest, QueryReportsTheSessionIdleTime) {
  Start({"-tray"});
  // Reported as 42, so the remainder of 42999 is dropped, not rounded up.
  idle_.Set(42999);
  const auto reply = net::HttpProbe("127.0.0.1", tray_->HttpPort(), "/query?s_username=&s_password=secret", 5s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_NE(reply->body.find("<idletime>42</idletime>"), std::string::npos) << reply->body;
}

TEST_F(TrayControllerTest, PowerEventsAreReportedAndTheLockScreenLogsSuspendAndResume) {
  Start({"-tray"});
  power_.Send(platform::PowerEvent::Suspending);
  EXPECT_EQ(events_.Receive(), "/pe:System is suspending...");
  // In the tray, the event goes out and onto the console, but only a lock screen writes the power
  // log lines.
  EXPECT_FALSE(LogHas("Power Suspended")) << "only the lock screen writes the power lines";
  EXPECT_NE(diagnostics_.TrayConsole().Text().find("System is suspending..."), std::string::npos);

  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  power_.Send(platform::PowerEvent::Suspending);
  EXPECT_EQ(events_.Receive(), "/pe:System is suspending...");
  power_.Send(platform::PowerEvent::Resumed);
  EXPECT_EQ(events_.Receive(), "/pe:System is resuming operations after suspending...");
  EXPECT_TRUE(LogHas("Power Suspended"));
  EXPECT_TRUE(LogHas("Power Resumed"));
  power_.Send(platform::PowerEvent::BatteryLow);
  EXPECT_EQ(events_.Receive(), "/pe:Battery is low.");
  power_.Send(platform::PowerEvent::PowerSourceChanged);
  // A change of power source is reported with empty text after the prefix.
  EXPECT_EQ(events_.Receive(), "/pe:");
  // The kinds only Windows tells apart keep their own texts.
  power_.Send(platform::PowerEvent::SuspendFailed);
  EXPECT_EQ(events_.Receive(), "/pe:Suspend request failed.");
  power_.Send(platform::PowerEvent::ResumedCritical);
  EXPECT_EQ(events_.Receive(), "/pe:System is resuming operations after a critical suspension...");
  power_.Send(platform::PowerEvent::ResumedAutomatically);
  EXPECT_EQ(events_.Receive(), "/pe:System is resuming automatically after an event...");
}

TEST_F(TrayControllerTest, PowerReportsFollowReportPowerEvents) {
  registry_.Modify([](IniDocument& doc) {
    // Power reports off and security reports on: the console still shows the power event, and the
    // next datagram decides whether one was sent.
    doc.Write("Brivak 3.0\\Security", "reportPowerEvents", "0");
    doc.Write("Brivak 3.0\\Security", "reportSecurityEvents", "1");
  });
  Start({"-tray"});
  power_.Send(platform::PowerEvent::Suspending);
  EXPECT_NE(diagnostics_.TrayConsole().Text().find("System is suspending..."), std::string::npos);
  // The next datagram is a later security event: no power report went before it.
  tray_->SecurityEvent("after the power event");
  EXPECT_EQ(events_.Receive(), "/se:after the power event");
}

TEST_F(TrayControllerTest, RemovableVolumesAreWatchedFromTheStart) {
  Start({"-tray"});
  // Only the second scripted entry is counted as removable.
  EXPECT_EQ(tray_->RemovableVolumes(), std::vector<std::string>{"/media/tester/OLD"});
  media_.Mount("/media/tester/NEW");  // unprepared, unlocked: nothing happens
  ASSERT_TRUE(Wait([&] { return tray_->RemovableVolumes().size() == 2; }));
  media_.Unmount("/media/tester/NEW");
  // The unprepared volume's removal is logged with empty fields, and no lock follows.
  ASSERT_TRUE(Wait([&] { return LogHas("USB Removed:  ()"); }));
  EXPECT_FALSE(tray_->LockScreenExists());
}

TEST_F(TrayControllerTest, ALockIsKnownToTheWatchdogAndOnDiskUntilItsNormalEnd) {
  const std::string state = dir_.File("data/Brivak 3.0/lock.state");
  Start({"-tray"});
  // The watchdog is attached at start, and no state file exists outside a lock.
  EXPECT_EQ(watchdog_.Calls(), (std::vector<std::string>{"attach"}));
  EXPECT_FALSE(std::filesystem::exists(state));
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  EXPECT_EQ(watchdog_.Calls(), (std::vector<std::string>{"attach", "lock", "held"}));
  // While a lock exists, lock.state on disk holds "locked", so a later start can find it.
  EXPECT_EQ(brivak::test::ReadAll(state), "locked\n");
  // The watchdog held the input (it answered "released"): the lock screen takes the grabs again.
  EXPECT_EQ(std::count(screens_.journal.begin(), screens_.journal.end(), "shell:TakeInputGrabs"), 2);

  ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}}));
  ASSERT_TRUE(Wait([&] { return !tray_->LockScreenExists(); }));
  EXPECT_EQ(watchdog_.Calls(), (std::vector<std::string>{"attach", "lock", "held", "unlock"}));
  EXPECT_FALSE(std::filesystem::exists(state));
}

// A state file left behind makes start-up lock again even with "-tray". With the watchdog
// answering false, the console says so and the grabs are taken only once.
TEST_F(TrayControllerTest, AStartThatFindsTheLockedStateLocksAgainWhateverTheCommandLine) {
  std::filesystem::create_directories(dir_.File("data/Brivak 3.0"));
  brivak::test::WriteAll(dir_.File("data/Brivak 3.0/lock.state"), "locked\n");
  watchdog_.SetAnswers(false);  // no watchdog: the lock is taken up all the same
  Start({"-tray"});
  EXPECT_NE(diagnostics_.TrayConsole().Text().find(kNoWatchdogLine), std::string::npos);
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  EXPECT_TRUE(LogHas(kLockedAgainLine));
  EXPECT_TRUE(LogHas(std::string("Brivak 3.1 started by tester (") + kLockedAgainMethod + ")"));
  EXPECT_EQ(std::count(screens_.journal.begin(), screens_.journal.end(), "shell:TakeInputGrabs"), 1);
}

TEST_F(TrayControllerTest, AStopRequestWhileLockedIsAHandOverThatKeepsTheLockedState) {
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  // A stop request during a lock hands the lock over: the loop quits, the watchdog gets
  // "handover", and lock.state keeps "locked" for the next start.
  tray_->OnInstanceMessage(core::kStopMessage);
  EXPECT_TRUE(holdingLoop_.quitRequested);
  EXPECT_EQ(watchdog_.Calls().back(), "handover");
  EXPECT_TRUE(LogHas(kHandOverLine));
  EXPECT_FALSE(LogHas("Brivak Shutdown")) << "the lock is not ended: the next start takes it up";
  EXPECT_EQ(brivak::test::ReadAll(dir_.File("data/Brivak 3.0/lock.state")), "locked\n");
}

// Message 17 (the end of the session) and the termination signals (main.cpp) both come here.
TEST_F(TrayControllerTest, TheSessionsEndWhileLockedIsAHandOver) {
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  // Message 17 is handled the same way: a hand-over that leaves the session not ended.
  tray_->OnInstanceMessage({17, 0, 0});
  EXPECT_TRUE(holdingLoop_.quitRequested);
  EXPECT_EQ(watchdog_.Calls().back(), "handover");
  EXPECT_FALSE(tray_->Session()->Ended()) << "the lock is not ended: the next start takes it up";
  EXPECT_FALSE(LogHas("Brivak Shutdown"));
}

TEST_F(TrayControllerTest, ATerminationRequestOutOfALockEndsTheProgram) {
  Start({"-tray"});
  // Out of a lock, termination simply quits, and the watchdog sees nothing after "attach".
  tray_->OnTerminationRequest();
  EXPECT_TRUE(holdingLoop_.quitRequested);
  EXPECT_EQ(watchdog_.Calls(), (std::vector<std::string>{"attach"}));
}

TEST_F(TrayControllerTest, AnUnlockRightBehindALockRequestIsCarriedOutOnceTheLockStands) {
  Start({"-tray"});
  tray_->RequestLockLaunch();
  // Sent before the lock is ready: it waits for the launch and runs once the lock stands, giving
  // four watchdog calls.
  ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}})) << "queued for the lock being launched";
  ASSERT_TRUE(Wait([&] { return watchdog_.Calls().size() == 4; }));
  EXPECT_EQ(watchdog_.Calls(), (std::vector<std::string>{"attach", "lock", "held", "unlock"}));
  EXPECT_FALSE(tray_->LockScreenExists());
  EXPECT_FALSE(tray_->LockLaunchPending());
  // Out of a lock and with no launch asked for, nothing is queued.
  EXPECT_FALSE(tray_->RequestCommand({"shutdown", "", {}}));
}

TEST_F(TrayControllerTest, ALockWithoutTheGrabsStandsOnlyOnceTheyAreHeld) {
  // Shells built from now on report that the grabs failed: the session is ready and locked, but
  // the lock does not stand.
  screens_.grabsHeld = false;
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  EXPECT_TRUE(tray_->CurrentlyLocked());
  EXPECT_FALSE(tray_->LockStands());
  ASSERT_TRUE(Wait([&] {
    return LogHas(
        "Not locked yet: another program holds the keyboard and the mouse "
        "(active window: not known); the screens stay covered, retrying.");
  }));
  // Moving the fake clock by the grab watch's threshold makes its next look on the loop send the
  // "Lock without input" security event.
  clock_.Advance(core::GrabWatch::kSecurityEventAfterMs);
  // The next look (on the loop) sends it.
  ASSERT_TRUE(Wait([&] {
    return diagnostics_.TrayConsole().Text().find("Lock without input") != std::string::npos ||
           LogHas(
               "Security Event: Lock without input: another program holds the keyboard and the mouse "
               "(active window: not known)");
  }));
  EXPECT_EQ(events_.Receive(),
            "/se:Lock without input: another program holds the keyboard and the mouse "
            "(active window: not known)");
  EXPECT_FALSE(tray_->LockStands());
  // Once the newest shell holds the grabs, the lock stands and logs it; after the lock ends, it no
  // longer stands.
  screens_.last->grabsHeld = true;
  ASSERT_TRUE(Wait([&] { return tray_->LockStands(); }));
  EXPECT_TRUE(LogHas("Keyboard and mouse held: the lock stands."));
  ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}}));
  ASSERT_TRUE(Wait([&] { return !tray_->LockScreenExists(); }));
  EXPECT_FALSE(tray_->LockStands());
}

TEST_F(TrayControllerTest, TheEndOfALockClosesTheWindowsOverItFirst) {
  Start({"-tray"});
  tray_->RequestLockLaunch();
  ASSERT_TRUE(Wait([&] { return tray_->Session() && tray_->Session()->Ready(); }));
  auto* shell = screens_.last;
  bool cancelled = false;
  // While the options window is open, a "shutdown" arrives: the window is cancelled and returns;
  // the lock ends after it, never inside it.
  shell->duringPrompt = [&] {
    ASSERT_TRUE(tray_->RequestCommand({"shutdown", "", {}}));
    ASSERT_TRUE(Wait([&] { return screens_.Has("shell:CancelDialogs"); }));
    cancelled = tray_->LockScreenExists() && !tray_->Session()->Ended();
  };
  ASSERT_TRUE(tray_->RequestCommand({"options", "", {}}));
  ASSERT_TRUE(Wait([&] { return !tray_->LockScreenExists(); }));
  EXPECT_TRUE(cancelled);
}

TEST_F(TrayControllerTest, AStopRequestInTheTrayIsNoHandOver) {
  Start({"-tray"});
  // In the tray, a stop request just quits, with no hand-over to the watchdog.
  tray_->OnInstanceMessage(core::kStopMessage);
  EXPECT_TRUE(holdingLoop_.quitRequested);
  EXPECT_EQ(watchdog_.Calls(), (std::vector<std::string>{"attach"}));
}

TEST_F(TrayControllerTest, StandbyFromTheTrayLocksCoversAndOnlyThenAsksThePowerService) {
  Start({"-tray"});
  std::vector<platform::PowerOutcome> outcomes;
  // The outcome arrives later, on the loop. No power call may happen before the lock has covered
  // the screens.
  tray_->SystemStandby([&](platform::PowerOutcome outcome) { outcomes.push_back(outcome); });
  EXPECT_TRUE(powerActions_.Calls().empty()) << "not before the lock covers the monitors";
  ASSERT_TRUE(Wait([&] { return !outcomes.empty(); }));
  EXPECT_TRUE(outcomes.front().accepted);
  EXPECT_EQ(powerActions_.Calls(), std::vector<std::string>{"suspend"});
  EXPECT_TRUE(tray_->CurrentlyLocked());
  const auto texts = LogTexts();
  const auto started = std::find_if(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.starts_with("Brivak 3.1 started by "); });
  const auto going = std::find(texts.begin(), texts.end(), "System going into Stand By");
  ASSERT_NE(going, texts.end());
  // The start line must come before "System going into Stand By" in the day log, which shows the
  // lock was taken first.
  EXPECT_LT(started, going) << "locked first";
  EXPECT_TRUE(screens_.Has("shell:FillScreen"));
}

TEST_F(TrayControllerTest, AHibernateTheServiceRefusesIsLoggedAndReportedAsAFailure) {
  Start({"-tray"});
  // The power service refuses with this text; the outcome reports the failure, the text goes into
  // the log, and the lock taken beforehand stays.
  powerActions_.SetOutcome({false, "org.freedesktop.login1.NotSupported: no"});
  std::vector<platform::PowerOutcome> outcomes;
  tray_->SystemHibernate([&](platform::PowerOutcome outcome) { outcomes.push_back(outcome); });
  ASSERT_TRUE(Wait([&] { return !outcomes.empty(); }));
  EXPECT_FALSE(outcomes.front().accepted);
  EXPECT_EQ(powerActions_.Calls(), std::vector<std::string>{"hibernate"});
  EXPECT_TRUE(LogHas("System going into Hibernate"));
  EXPECT_TRUE(LogHas("Hibernate failed: org.freedesktop.login1.NotSupported: no"));
  EXPECT_TRUE(tray_->CurrentlyLocked()) << "the lock stays";
}

}  // namespace
}  // namespace brivak::app
