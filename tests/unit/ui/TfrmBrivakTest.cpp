/*
 * Tests the tray window and its administration windows against fakes for the paths, registry,
 * processes, hotkeys, clock and desktop notifier, all rooted in a temporary directory. The fixture
 * constructor stores a password hash for "secret" and builds the tray controller and the
 * administration windows, whose callbacks record messages and dialogs. Start then creates the
 * window and runs the tray start-up. Tests trigger menu actions or emit aboutToShow, then check
 * what was recorded: opened paths, process calls, console text, log files and the registry.
 * PumpUntil waits for asynchronous effects, and AnswerPrompt is queued before any action that
 * opens a password prompt.
 */
#include "proj/ui/tray/TfrmBrivak.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "common/Hash.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakePaths.h"
#include "platform/fake/FakeSystemInfo.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/fake/RecordingDesktopNotifier.h"
#include "platform/fake/RecordingHotkeyRegistrar.h"
#include "platform/fake/RecordingProcesses.h"
#include "proj/ui/lockscreen/QtLockScreenFactory.h"
#include "proj/ui/tray/QtMainLoop.h"
#include "proj/ui/dialogs/TfrmLogs.h"
#include "proj/ui/dialogs/TfrmOptions.h"
#include "proj/ui/dialogs/UnlockPrompts.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Disk.h"

namespace brivak::ui {
namespace {

// Runs the Qt event loop in slices of at most 10 ms until done returns true (result true) or the
// deadline passes (result false). done is tested before each slice, so a condition that already
// holds returns at once without processing any events.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    // The deadline is only looked at after done has failed, so a condition met during the last
    // slice still counts as success.
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// These tests stay in the tray: no lock screen is ever asked for.
class NoLockScreens : public app::LockScreenFactory {
 public:
  // Counts each request and returns no shell; tests assert that asked stays 0 to show that nothing
  // tried to open a lock screen.
  std::unique_ptr<core::LockShell> Create(const app::ShellContext&) override {
    ++asked;
    return nullptr;
  }
  int asked = 0;
};

class TfrmBrivakTest : public ::testing::Test {
 protected:
  TfrmBrivakTest() {
    paths.executableDir = dir.File("bin/");
    paths.dataRoot = dir.File("data");
    paths.configRoot = dir.File("config");
    paths.runtimeDir = dir.File("run");
    // Stores Hash("secret") as the password hash, so prompts answered with "secret" are accepted
    // and any other answer, or none, is refused.
    registry.Modify([](IniDocument& doc) { doc.Write("Brivak 3.0\\Security", "passwordHash", Hash("secret")); });
    // The controller is given references to the fakes declared above it, so those members must be
    // constructed before it and outlive it.
    tray = std::make_unique<app::TrayController>(app::TrayPorts{paths, system, clock, registry, processes,
                                                                diagnostics, loop, app::RemotePorts{0, 0, 0},
                                                                screens, hotkeys, brivak::test::Disk()});
    // The ports supply the tray's shell, a prompt context, a message sink, a dialog runner and a
    // two-folder search path joined with ':'; the Brivak Manager test expects that path to appear
    // verbatim in its not-found message.
    administration = std::make_unique<AdministrationWindows>(
        AdministrationPorts{[this] { return tray->Shell(); },
                            processes,
                            [this] { return PromptContext(tray->Shell()); },
                            [this](QWidget*, const QString& title, const QString& text) {
                              // Each message is recorded as "title|text", so a test can match the
                              // title, the body or both in one string.
                              messages.push_back(title.toStdString() + "|" + text.toStdString());
                            },
                            {},
                            [this](QDialog& dialog) {
                              shownDialogs.push_back(dialog.metaObject()->className());
                              // Records the dialog's class name; a test can act on the dialog
                              // through onExec, and without it the dialog counts as rejected.
                              return onExec ? onExec(dialog) : int{QDialog::Rejected};
                            },
                            dir.File("path-a") + ":" + dir.File("path-b")});
  }
  // Destroys the window, then the administration windows, then the tray before the vectors and
  // onExec that their callbacks write into are destroyed.
  ~TfrmBrivakTest() override {
    window.reset();
    administration.reset();
    tray.reset();
  }

  // trayAvailable is what the window's tray check reports; every test here passes false. The
  // tray's FormCreate with "-tray" runs before the window's AfterFormCreate.
  void Start(bool trayAvailable) {
    window = std::make_unique<TfrmBrivak>(TrayWindowPorts{*tray,
                                                          diagnostics,
                                                          processes,
                                                          {},
                                                          [trayAvailable] { return trayAvailable; },
                                                          [this](const std::string& path) {
                                                            // Opening a path always succeeds and is recorded, so
                                                            // tests can check which folder or file an action
                                                            // asked for.
                                                            opened.push_back(path);
                                                            return true;
                                                          },
                                                          *administration,
                                                          &notifier});
    tray->FormCreate({"-tray"});
    window->AfterFormCreate();
  }

  // Flattens only the menu's own actions: a separator becomes "-", and a disabled action gets "
  // (off)" appended, so a disabled "Run Update Script" reads "Run Update Script (off)".
  std::vector<std::string> Items(const QMenu& menu) const {
    std::vector<std::string> items;
    for (QAction* action : menu.actions()) {
      items.push_back(action->isSeparator() ? "-" : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    }
    return items;
  }

  test::TempDir dir;
  platform::FakePaths paths;
  platform::FakeSystemInfo system;
  platform::FakeClock clock;
  platform::MemoryRegistryStore registry;
  platform::RecordingProcesses processes;
  platform::RecordingDesktopNotifier notifier;
  // Declared after clock, so the clock already exists when diagnostics is constructed from it.
  core::Diagnostics diagnostics{clock, brivak::test::Disk(), dir.File("data/Brivak 3.0/")};
  QtMainLoop loop;
  NoLockScreens screens;
  platform::RecordingHotkeyRegistrar hotkeys;
  std::unique_ptr<app::TrayController> tray;
  std::vector<std::string> messages;
  // The dialogs the administration windows ran (class names), and what a test does with each.
  std::vector<std::string> shownDialogs;
  // Empty by default; the administration dialog runner calls it only when it is set.
  std::function<int(QDialog&)> onExec;
  std::unique_ptr<AdministrationWindows> administration;
  std::unique_ptr<TfrmBrivak> window;
  std::vector<std::string> opened;
};

// Right after start-up no update script exists, so that item is disabled; the next test shows it
// becoming enabled once the file is there.
TEST_F(TfrmBrivakTest, TheMenuIsInOrderAndWhatThisBuildLacksIsDisabled) {
  Start(false);
  EXPECT_EQ(Items(window->TrayMenu()),
            (std::vector<std::string>{"Launch Brivak", "Options", "-", "Brivak Manager",
                                      "Run Update Script (off)", "-", "Logs", "-", "Computer", "-",
                                      "Quality Control", "Help", "-", "Exit Brivak"}));
  EXPECT_EQ(window->TrayMenu().defaultAction()->text(), QStringLiteral("Launch Brivak"));
  EXPECT_EQ(Items(*window->FindAction(QStringLiteral("Quality Control"))->menu()),
            (std::vector<std::string>{"Show Console", "Show Debug Info", "Turn on Security"}));
  EXPECT_EQ(Items(*window->FindAction(QStringLiteral("Logs"))->menu()),
            (std::vector<std::string>{"Open Logs Folder", "Open Today's Log", "Log Manager"}));
  // The data folder exists after the start-up.
  EXPECT_TRUE(window->FindAction(QStringLiteral("Brivak App Data Folder"))->isEnabled());
  EXPECT_TRUE(window->FindAction(QStringLiteral("Uninstall Brivak"))->isEnabled());
  EXPECT_TRUE(window->FindAction(QStringLiteral("About Brivak..."))->isEnabled());
  // Triggering the data-folder item should pass the tray's appData path to the open callback.
  window->FindAction(QStringLiteral("Brivak App Data Folder"))->trigger();
  EXPECT_EQ(opened, (std::vector<std::string>{tray->Values().appData}));
}

// Enabled states are refreshed when the menus are about to show, so the test emits aboutToShow on
// both the Computer submenu and the tray menu after each change on disk.
TEST_F(TfrmBrivakTest, TheDeployFolderAndTheUpdateScriptAreOfferedOnceTheyExist) {
  Start(false);
  // The deploy folder is set on the live settings; before it exists, both the folder item and the
  // update-script item stay disabled.
  tray->Settings().General.DeployFolder = dir.File("deploy");
  QMenu* computer = window->FindAction(QStringLiteral("Computer"))->menu();
  QAction* deploy = window->FindAction(QStringLiteral("Brivak Deploy Folder"));
  QAction* update = window->FindAction(QStringLiteral("Run Update Script"));
  emit computer->aboutToShow();
  emit window->TrayMenu().aboutToShow();
  EXPECT_FALSE(deploy->isEnabled());
  EXPECT_FALSE(update->isEnabled());

  // Creating the deploy folder, the program folder and the update script makes both items
  // available on the next refresh.
  std::filesystem::create_directories(dir.File("deploy"));
  std::filesystem::create_directories(tray->Values().appPath);
  std::ofstream(tray->Values().updateScriptFile) << "#!/bin/sh\n";
  emit computer->aboutToShow();
  emit window->TrayMenu().aboutToShow();
  ASSERT_TRUE(deploy->isEnabled());
  ASSERT_TRUE(update->isEnabled());
  deploy->trigger();
  // The deploy folder is opened with a trailing slash: "…/deploy" becomes "…/deploy/".
  EXPECT_EQ(opened, (std::vector<std::string>{dir.File("deploy") + "/"}));
  update->trigger();
  ASSERT_EQ(processes.Calls().size(), 1u);
  // The script is run as its own single argument, with the program folder as its working
  // directory.
  EXPECT_EQ(processes.Calls()[0].argv, (std::vector<std::string>{tray->Values().updateScriptFile}));
  EXPECT_EQ(processes.Calls()[0].workingDir, tray->Values().appPath);
}

// Creates the parent folders first, so nested paths such as layouts/html/ can be written.
void PutFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  test::WriteAll(path, data);
}

// F3 on the lock screen: the deployment folder from the current settings, the console showing the
// progress and the final message; the live settings are not written.
TEST_F(TfrmBrivakTest, TheLockScreensDeploymentWritesTheFolderAndNeverTheLiveSettings) {
  // Deployment copies data files into the deploy folder and writes a settings.ini and an update.sh
  // there, while the registry and the program folder's settings stay untouched.
  Start(false);
  tray->Settings().General.DeployFolder = dir.File("deploy");
  tray->Settings().Security.masterIP = "127.0.0.1";
  PutFile(tray->Values().appData + "userlist.dat", "[ann]\r\n");
  PutFile(tray->Values().appData + "layouts/html/bluegeneric.html", "<html>");
  // The serialized registry and its write count are captured so the test can prove that deployment
  // performs no registry write at all.
  const std::string before = registry.Snapshot().Serialize();
  const int writes = registry.WriteCount();

  administration->DeployFromLock(nullptr);
  ASSERT_EQ(messages.size(), 1u);
  // rfind with start position 0 only matches at index 0, which makes this a starts-with test on
  // the success message.
  EXPECT_EQ(messages[0].rfind("Pre-Deployment|Brivak has been prepared for deployment in the folder " +
                                  dir.File("deploy") + "/",
                              0),
            0u)
      << messages[0];
  EXPECT_EQ(test::ReadAll(dir.File("deploy/userlist.dat")), "[ann]\r\n");
  EXPECT_EQ(test::ReadAll(dir.File("deploy/layouts/html/bluegeneric.html")), "<html>");
  const IniDocument prepared = IniDocument::Parse(test::ReadAll(dir.File("deploy/settings.ini")));
  EXPECT_EQ(prepared.Read("Deployment", "importINI"), "1");
  EXPECT_NE(test::ReadAll(dir.File("deploy/update.sh")).find("MASTER='127.0.0.1'"), std::string::npos);
  EXPECT_NE(diagnostics.TrayConsole().Text().find("Copying userlist.dat"), std::string::npos);
  EXPECT_EQ(registry.Snapshot().Serialize(), before);
  EXPECT_EQ(registry.WriteCount(), writes);
  EXPECT_FALSE(std::filesystem::exists(tray->Values().appPath + "settings.ini"));

  // A folder that cannot be made: the failure is on the console and the message is no success.
  PutFile(dir.File("blocked"), "a file");
  // blocked is a regular file, so the deploy folder beneath it cannot be created and deployment
  // must report failure instead of success.
  tray->Settings().General.DeployFolder = dir.File("blocked/deploy");
  administration->DeployFromLock(nullptr);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].find("Brivak has been prepared"), std::string::npos) << messages[1];
  EXPECT_NE(messages[1].find("could not be fully prepared"), std::string::npos) << messages[1];
  EXPECT_NE(diagnostics.TrayConsole().Text().find("Failed: "), std::string::npos);
}

// Writes a shell script and gives the owner all permissions, so it can be found and run as a
// program.
void MakeProgram(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// With no brivakmanager anywhere, one message names both the program folder and the search path
// and no process starts. A copy on the search path is then run, and once a copy also exists in the
// program folder, that copy is preferred.
TEST_F(TfrmBrivakTest, BrivakManagerStartsFromTheProgramFolderElseThePathElseSaysWhereItLooked) {
  Start(false);
  QAction* manager = window->FindAction(QStringLiteral("Brivak Manager"));
  manager->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(tray->Values().appPath), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find(dir.File("path-a") + ":" + dir.File("path-b")), std::string::npos) << messages[0];
  EXPECT_TRUE(processes.Calls().empty());

  MakeProgram(dir.File("path-b/brivakmanager"));
  manager->trigger();
  ASSERT_EQ(processes.Calls().size(), 1u);
  EXPECT_EQ(processes.Calls()[0].argv, (std::vector<std::string>{dir.File("path-b/brivakmanager")}));
  MakeProgram(tray->Values().appPath + "brivakmanager");
  manager->trigger();
  ASSERT_EQ(processes.Calls().size(), 2u);
  EXPECT_EQ(processes.Calls()[1].argv, (std::vector<std::string>{tray->Values().appPath + "brivakmanager"}));
}

// Without an uninstaller, Uninstall only shows how to remove the package; once an "uninstall"
// program exists in the program folder it is run and no further message appears, so the count
// stays at 2.
TEST_F(TfrmBrivakTest, AboutShowsTheVersionAndUninstallSaysHowToRemoveThePackage) {
  Start(false);
  window->FindAction(QStringLiteral("About Brivak..."))->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Version " + tray->Values().fullVersionString), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("Built with Qt"), std::string::npos) << messages[0];
  window->FindAction(QStringLiteral("Uninstall Brivak"))->trigger();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find("sudo apt remove brivak"), std::string::npos) << messages[1];
  // An uninstaller in the program folder is run instead.
  MakeProgram(tray->Values().appPath + "uninstall");
  window->FindAction(QStringLiteral("Uninstall Brivak"))->trigger();
  EXPECT_EQ(messages.size(), 2u);
  ASSERT_EQ(processes.Calls().size(), 1u);
  EXPECT_EQ(processes.Calls()[0].argv, (std::vector<std::string>{tray->Values().appPath + "uninstall"}));
}

// Without a tray, the window keeps no tray icon and notes the fact on the console.
TEST_F(TfrmBrivakTest, WithoutATrayTheConsoleSaysSoAndTheProgramGoesOn) {
  Start(false);
  EXPECT_EQ(window->TrayIcon(), nullptr);
  EXPECT_NE(diagnostics.TrayConsole().Text().find("No system tray on this desktop"), std::string::npos);
}

// Checking the action sets the console's SHOW_DEBUG flag. When the flag is cleared behind the
// action's back, showing the Quality Control menu brings the check mark back in line with it.
TEST_F(TfrmBrivakTest, ShowDebugInfoIsBoundToTheSwitch) {
  Start(false);
  QAction* debug = window->FindAction(QStringLiteral("Show Debug Info"));
  ASSERT_TRUE(debug->isCheckable());
  debug->setChecked(true);
  EXPECT_TRUE(diagnostics.TrayConsole().SHOW_DEBUG.load());
  diagnostics.TrayConsole().SHOW_DEBUG = false;
  emit window->FindAction(QStringLiteral("Quality Control"))->menu()->aboutToShow();
  EXPECT_FALSE(debug->isChecked());
}

// The balloon arrives asynchronously after start-up, so the test pumps events until it is seen;
// its text names the current hotkey, and no lock screen was requested.
TEST_F(TfrmBrivakTest, TheBalloonFollowsTheReturnToTheTrayWithTheHotkeyText) {
  Start(false);
  std::vector<std::pair<QString, QString>> shown;
  QObject::connect(window.get(), &TfrmBrivak::balloonShown,
                   [&](const QString& title, const QString& text) { shown.emplace_back(title, text); });
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown[0].first, QStringLiteral("Brivak 3.1"));
  EXPECT_EQ(shown[0].second, QStringLiteral("Double click or press Ctrl + Alt + S to lock."));
  EXPECT_EQ(screens.asked, 0);
}

// A remote note's balloon on a desktop without a tray is a desktop notification; one the desktop
// cannot show is a console line, so the note is never lost unseen.
TEST_F(TfrmBrivakTest, WithoutATrayABalloonBecomesADesktopNotification) {
  // With no tray, the note goes to the desktop notifier with its title, text and duration, and is
  // not also written to the console.
  Start(false);
  tray->ShowBalloon("Message from Admin", "Printer: paper is in the cupboard", 10);
  ASSERT_TRUE(PumpUntil([&] { return !notifier.shown.empty(); }));
  EXPECT_EQ(notifier.shown[0].title, "Message from Admin");
  EXPECT_EQ(notifier.shown[0].text, "Printer: paper is in the cupboard");
  EXPECT_EQ(notifier.shown[0].seconds, 10);
  EXPECT_EQ(diagnostics.TrayConsole().Text().find("paper is in the cupboard"), std::string::npos);

  // When the notifier reports an error, the attempt is still recorded, and the note is written to
  // the console together with the reason it could not be shown.
  notifier.error = "org.freedesktop.DBus.Error.ServiceUnknown: no server";
  tray->ShowBalloon("Message from Admin", "second note", 10);
  ASSERT_TRUE(PumpUntil([&] { return notifier.shown.size() == 2; }));
  EXPECT_NE(
      diagnostics.TrayConsole().Text().find("Message from Admin: second note (no desktop notification: "),
      std::string::npos);
}

TEST_F(TfrmBrivakTest, TheConsoleWindowFollowsTheTrayConsole) {
  Start(false);
  // A line written through diagnostics reaches the console window only after events are processed;
  // earlier start-up lines, such as the connectivity one, are already there.
  diagnostics.Mem("a line from the program");
  ASSERT_TRUE(PumpUntil([&] { return window->Console().Text().contains(QStringLiteral("a line from the program")); }));
  EXPECT_TRUE(window->Console().Text().contains(QStringLiteral("Connectivity established")));
}

// Answers the password prompt that the next tray item opens, once it is shown: OK with the
// password, or Cancel without one.
void AnswerPrompt(const std::optional<QString>& password) {
  // The zero-delay timer queues the answer, so it runs from the event loop that is showing the
  // prompt. The caller therefore has to queue it before triggering the action that opens the
  // prompt; if the active modal widget is not an UnlockPrompt, the test fails.
  QTimer::singleShot(0, [password] {
    auto* prompt = qobject_cast<UnlockPrompt*>(QApplication::activeModalWidget());
    if (prompt == nullptr) {
      ADD_FAILURE() << "no password prompt shown";
      return;
    }
    if (!password) {
      prompt->reject();
      return;
    }
    prompt->PasswordBox()->setText(*password);
    prompt->OkButton()->click();
  });
}

// The tray's "Options" and "Log Manager" ask for the password first: a prompt left without it is
// a security event and opens nothing, the right password opens the window.
TEST_F(TfrmBrivakTest, OptionsAndLogManagerOpenOnlyBehindThePassword) {
  // Each item runs twice: a cancelled prompt must open no dialog and must log a security event in
  // today's log, and then the right password must open exactly that item's dialog.
  Start(false);
  const std::string dayLog = diagnostics.EventLog().TodayFile();
  struct Item {
    const char* text;
    const char* window;
    const char* refused;
  };
  for (const Item& item :
       {Item{"Options", "brivak::ui::TfrmOptions", "Security Event: Bad Password to access Options"},
        Item{"Log Manager", "brivak::ui::TfrmLogs",
             "Security Event: Bad Password in Authorize routine for View Logs"}}) {
    SCOPED_TRACE(item.text);
    // Cleared for each item so that the dialog check only sees dialogs opened by this item's
    // triggers.
    shownDialogs.clear();
    AnswerPrompt(std::nullopt);
    window->FindAction(QString::fromUtf8(item.text))->trigger();
    EXPECT_EQ(shownDialogs, std::vector<std::string>{});
    EXPECT_NE(brivak::test::ReadAll(dayLog).find(item.refused), std::string::npos)
        << brivak::test::ReadAll(dayLog);

    // onExec is unset here, so the opened dialog counts as rejected at once; only its class name
    // is checked.
    AnswerPrompt(QStringLiteral("secret"));
    window->FindAction(QString::fromUtf8(item.text))->trigger();
    EXPECT_EQ(shownDialogs, std::vector<std::string>{item.window});
  }
}

// OK in the options dialog applies the edited settings, saves them and registers the hotkey again.
TEST_F(TfrmBrivakTest, OkInTheTrayOptionsRegistersTheChangedHotkey) {
  Start(false);
  // Start-up registers the hotkey under id 0; the registration and the call count are saved so the
  // change can be measured.
  ASSERT_EQ(hotkeys.Registered().count(0), 1u);
  const auto before = hotkeys.Registered().at(0);
  const int calls = hotkeys.RegisterCalls();
  // The dialog runner selects "L" in the key combo and presses OK, so the dialog's own OK handler
  // applies and saves the settings.
  onExec = [](QDialog& dialog) {
    auto& options = dynamic_cast<TfrmOptions&>(dialog);
    auto* key = options.findChild<QComboBox*>(QStringLiteral("cboKey"));
    key->setCurrentIndex(key->findText(QStringLiteral("L")));
    options.btnOKClick();
    return options.result();
  };
  AnswerPrompt(QStringLiteral("secret"));
  window->FindAction(QStringLiteral("Options"))->trigger();
  ASSERT_EQ(shownDialogs, std::vector<std::string>{"brivak::ui::TfrmOptions"});
  EXPECT_GT(hotkeys.RegisterCalls(), calls);
  ASSERT_EQ(hotkeys.Registered().count(0), 1u);
  // Only the key changes; the modifiers must stay as they were.
  EXPECT_NE(hotkeys.Registered().at(0).virtualKey, before.virtualKey);
  EXPECT_EQ(hotkeys.Registered().at(0).modifiers, before.modifiers);
  EXPECT_EQ(registry.Snapshot().ReadString("Brivak 3.0\\General", "hkHotKeyIndex", "<none>"), "11");  // saved
}

}  // namespace
}  // namespace brivak::ui
