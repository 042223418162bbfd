/*
 * Tests the options dialog through a fixture that builds a temporary data folder (two layout
 * kinds, a saver list and a registry file), loads default settings from that store, and constructs
 * the dialog with recording callbacks for messages, confirmations, text input, apply, file
 * opening, preview, deploy and export. Make also copies the settings into the controls, so every
 * test starts from filled widgets. Tests then change widgets found by object name, or call the
 * dialog's handlers directly. They check Draft (which reflects widget edits only after
 * ControlsToSettings), the recorded vectors, applied_, or the bytes of the store file. The apply
 * callback writes back only General, Security and Messages and saves, so applied_ counts applies
 * that reached the store.
 */
#include "proj/ui/dialogs/TfrmOptions.h"

#include "proj/core/options/OptionsPages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/Hash.h"
#include "platform/linux/LinuxRegistryStore.h"
#include "proj/ui/dialogs/HelpViewer.h"
#include "support/Disk.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"
#include "unit/ui/WindowLayoutChecks.h"

namespace brivak::ui {
namespace {

namespace fs = std::filesystem;
using core::TBrivakSettings;

// Compares the seven groups separately so a failure names the group that differs; a group not
// listed here is never compared by the tests that use this.
void ExpectSameSettings(const TBrivakSettings& a, const TBrivakSettings& b) {
  EXPECT_EQ(a.General, b.General);
  EXPECT_EQ(a.Security, b.Security);
  EXPECT_EQ(a.ScreenSavers, b.ScreenSavers);
  EXPECT_EQ(a.Logging, b.Logging);
  EXPECT_EQ(a.Messages, b.Messages);
  EXPECT_EQ(a.Advanced, b.Advanced);
  EXPECT_EQ(a.BrivakBar, b.BrivakBar);
}

class TfrmOptionsTest : public ::testing::Test {
 protected:
  // Creates an slf layout directly in its kind's folder and another in the subfolder "more", with
  // the two extensions .ini and .slf, plus one html page. The titles written inside are what
  // LayoutRows later reports, and the saver list gives the saver page two rows to show and remove.
  TfrmOptionsTest() {
    fs::create_directories(dir_.Folder() + "data/layouts/slf/more");
    fs::create_directories(dir_.Folder() + "data/layouts/html");
    test::WriteAll(dir_.Folder() + "data/layouts/slf/simple.ini", "[Layout]\r\nTitle=Simple\r\n");
    test::WriteAll(dir_.Folder() + "data/layouts/slf/more/plain.slf", "[Layout]\r\nTitle=Plain\r\n");
    test::WriteAll(dir_.Folder() + "data/layouts/html/blue.html", "<title>Blue</title>");
    test::WriteAll(dir_.Folder() + "data/screensavers.dat",
                   "[ScreenSavers]\r\nGLMatrix=/usr/lib/xscreensaver/glmatrix\r\nApollonian=/usr/lib/xscreensaver/apollonian\r\n");
    // After the defaults, the first layout kind with simple.ini is made current, so the dialog
    // opens on a known row set.
    settings_.Load();  // the defaults of an empty store
    settings_.General.LayoutMode = 0;
    settings_.General.LayoutFile = Data("layouts/slf/simple.ini");
  }
  // Data("") yields the data folder with its trailing slash; that form is what both the settings
  // context and the dialog's ports receive.
  std::string Data(const std::string& name) const { return dir_.Folder() + "data/" + name; }

  // Each question callback records its call and answers from a fixture field, so a test sets
  // confirmAnswer_ or inputAnswer_ before triggering the handler that asks.
  std::unique_ptr<TfrmOptions> Make() {
    OptionsQuestions questions;
    // Stored as "title|text" so assertions can match title and the start of the text in one
    // string.
    questions.message = [this](QWidget*, const QString& title, const QString& text) {
      messages_.push_back(title.toStdString() + "|" + text.toStdString());
    };
    // Only the title is kept; every answer is the current confirmAnswer_.
    questions.confirm = [this](QWidget*, const QString& title, const QString&) {
      confirms_.push_back(title.toStdString());
      return confirmAnswer_;
    };
    // Returns inputAnswer_ as it stands, so a test can give either no answer or an engaged string,
    // including an empty one.
    questions.input = [this](QWidget*, const QString&, const QString&, const QString&) { return inputAnswer_; };
    auto dialog = std::make_unique<TfrmOptions>(
        OptionsPorts{
            settings_,
            users_,
            log_,
            dir_.Folder() + "bin/",
            Data(""),
            "127.0.0.1",
            "testhost",
            [this](const TBrivakSettings& edited) {
              // Counts the apply, copies three groups into settings_ and saves them to the
              // registry file; the tests that later see QDialog::Accepted all pass through here
              // with an empty string returned.
              ++applied_;
              settings_.General = edited.General;
              settings_.Security = edited.Security;
              settings_.Messages = edited.Messages;
              // Saving rewrites config/registry.ini, whose bytes the multi-user test compares
              // before and after a refused OK.
              settings_.Save(core::SplitAwayMessages(settings_.Messages.awayMessages), false);
              return std::string();
            },
            [this](const std::string& path) {
              // Records the path instead of opening anything, and reports success to the dialog.
              opened_.push_back(path);
              return true;
            },
            {},
            {},
            [] { return std::vector<std::string>{"12/9/2026 8:00:00 AM  127.0.0.1  GET /query  ok"}; },
            preview_,
            deploy_,
            exportMedia_,
            "/home/u/BrivakDeploy/",
            {},
            false,
            {},
            {},
            nullptr,
            fingerprint_},
        nullptr, questions);
    // Every dialog from Make begins with its controls filled from settings_; tests that read
    // widget state right after Make rely on this call.
    dialog->SettingsToControls();
    return dialog;
  }
  template <typename T>
  T* Find(TfrmOptions& dialog, const char* name) {
    // EXPECT rather than ASSERT keeps the test running and names the missing widget; callers that
    // go on to dereference check the pointer themselves where it matters.
    T* widget = dialog.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Declared first because members are built in declaration order: the registry, settings and user
  // list below all take paths inside this folder.
  test::TempDir dir_;
  test::RecordingLogSink log_;
  // The registry store lives in a file under the temporary folder, so saves can be read back as
  // bytes.
  platform::LinuxRegistryStore registry_{test::Disk(), dir_.Folder() + "config/registry.ini"};
  TBrivakSettings settings_{core::SettingsContext{registry_, test::Disk(), log_, dir_.Folder() + "bin/", Data(""), "127.0.0.1",
                                                  "/usr/lib/xscreensaver"}};
  // Starts with no users; tests add accounts to drive the multi-user checks.
  UserList users_{test::Disk(), dir_.Folder() + "userlist.dat"};
  std::vector<std::string> messages_;
  std::vector<std::string> confirms_;
  std::vector<std::string> opened_;
  std::function<void(const std::string&, bool)> preview_;  // set: the dialog is over a lock screen
  OptionsPorts::DeployFunction deploy_;
  std::string fingerprint_;  // the command channel's; empty: plain HTTP only
  std::function<void(QWidget*, const TBrivakSettings&, const std::vector<std::string>&)> exportMedia_;
  // Defaults to yes, so a confirmation passes unless a test says otherwise.
  bool confirmAnswer_ = true;
  std::optional<QString> inputAnswer_;
  // Number of times the apply callback ran; zero proves nothing was applied or saved.
  int applied_ = 0;
};

TEST_F(TfrmOptionsTest, EveryPageRoundTripsTheDefaultsAndChangedValues) {
  {
    // The first dialog lives inside its own scope, so it is destroyed before settings_ is changed
    // below.
    const TBrivakSettings before(settings_);
    auto dialog = Make();
    dialog->ControlsToSettings();
    ExpectSameSettings(dialog->Draft(), before);
  }
  // Every switch the other way, every number and text changed (within the controls' ranges).
  auto& g = settings_.General;
  auto& s = settings_.Security;
  // Flipping through pointers makes each switch the opposite of its default, whatever that default
  // is.
  for (bool* b : {&g.CheckForUpdates, &g.HideBrivakBar, &g.HideBrivakBarOnMinimize, &g.HideStartupConsole, &g.hkCtrl,
                  &g.hkAlt, &g.hkShift, &g.hkWin, &g.showSysInfoPanel, &g.defaultToMemo, &g.alwaysUseCodeEditor,
                  &s.autoHide, &s.MultiUser, &s.suspendNetwork, &s.PreventAutoPlay, &s.AllowRemoteUnlocking,
                  &s.idleLock, &s.ReportSecurityEvents, &s.ReportPowerEvents, &s.StopTaskMgr, &s.UserChangeLayout,
                  &s.UserStandby, &s.UserViewMessages, &s.UserViewLogs, &s.UserChangeSS, &s.UserChangePass,
                  &s.UserSuspendNetwork, &s.UserAccessHelp, &s.UserChangeConsole, &s.UserExitBrivak, &s.USBprompt,
                  &s.MinimizeWindowsBeforeLock, &s.RequirePasswordToExit, &s.UseWinLockStartup,
                  &s.OnlyAdminCanUnlockMaster, &settings_.ScreenSavers.loadSaverOnStartup,
                  &settings_.ScreenSavers.runSaverOnIdle, &settings_.Logging.LogBrivakStart,
                  &settings_.Logging.LogBadPasswords, &settings_.Logging.LogCDinsertion, &settings_.Logging.LogLockUnlock,
                  &settings_.Logging.LogBrivakExit, &settings_.Logging.LogUserWhoUnlocked, &settings_.Messages.askName,
                  &settings_.Messages.askSubject, &settings_.Messages.askEmail, &settings_.Messages.reqName,
                  &settings_.Messages.allowNotes, &settings_.Messages.emailNotes, &settings_.Messages.promptForAwayMsg,
                  &settings_.Advanced.noBrowserScrollBars, &settings_.Advanced.noBrowserBorder,
                  &settings_.Advanced.noBrowserSelect, &settings_.Advanced.disableNavSounds,
                  &settings_.Advanced.screenSaverExit}) {
    *b = !*b;
  }
  g.WantsBetas = true;
  // Values chosen inside each control's range; out-of-range ones are tested separately and fall
  // back to defaults.
  g.hkHotKeyIndex = 3;
  g.StartupMode = 3;
  g.LayoutMode = 1;
  g.LayoutFile = Data("layouts/html/blue.html");
  g.Latitude = "51.5";
  g.Longitude = "-0.12";
  g.city = "London";
  g.state = "LDN";
  s.lockTime = 600;
  s.TaskMgrScanTime = 2500;
  s.unlockMode = 2;
  s.masterIP = "127.0.0.9";
  // Written with CRLF because memo controls give their text back with CRLF line ends (see the
  // description test), so this round-trips unchanged.
  s.AllowedRemoteIPs = "127.0.0.*\r\n203.0.113.3";
  settings_.ScreenSavers.idleDelay = 45;
  settings_.ScreenSavers.defaultSaver = "/usr/lib/xscreensaver/apollonian";
  settings_.Messages.emailNotesAddress = "me@example.org";
  settings_.Messages.DefaultAwayMessage = "Back soon";
  settings_.Messages.secsBeforeDefaultMsg = 30;
  settings_.Messages.awayMessages = "Lunch=Gone\r\nTea=Kettle\r\n";
  settings_.BrivakBar.color = "$00102030";
  settings_.BrivakBar.statusFont = ",Tahoma,12,,$0000FFFF,1,";
  const TBrivakSettings before(settings_);
  auto dialog = Make();
  dialog->ShowPage(5);  // entering the saver page selects the default saver
  dialog->ControlsToSettings();
  ExpectSameSettings(dialog->Draft(), before);
}

TEST_F(TfrmOptionsTest, MultiUserWithoutAnAdminIsRefusedAndTheStoreStaysByteForByte) {
  // Saving once first makes the store file exist, so the refused OK can be shown to leave it byte
  // for byte.
  settings_.Save({}, false);
  const std::string stored = test::ReadAll(dir_.Folder() + "config/registry.ini");
  ASSERT_FALSE(stored.empty());
  // An Unlock-level account only, so multi-user mode has users but no Admin.
  users_.AddUser("bob", "pw", kLevelUnlock);
  auto dialog = Make();
  // Choosing "Username & Password" turns multi-user mode on.
  auto* method = Find<QComboBox>(*dialog, "cboUnlockMechanism");
  // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the test
  // emits it to run the dialog's handler.
  method->setCurrentIndex(1);
  emit method->activated(1);
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "chkMultiUser")->isChecked());
  // The refusal shows one message, turns to page 3, keeps the dialog open (result 0), and neither
  // applies nor writes.
  dialog->btnOKClick();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].starts_with("No User Accounts|In order to use multi-user mode")) << messages_[0];
  EXPECT_EQ(dialog->CurrentPage(), 3);
  EXPECT_EQ(dialog->result(), 0);
  EXPECT_EQ(applied_, 0);
  EXPECT_FALSE(settings_.Security.MultiUser);
  EXPECT_EQ(test::ReadAll(dir_.Folder() + "config/registry.ini"), stored);

  // With an Admin account the same OK applies and saves.
  users_.AddUser("root", "pw", kLevelAdmin);
  dialog->btnOKClick();
  EXPECT_EQ(applied_, 1);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(settings_.Security.MultiUser);
  EXPECT_NE(test::ReadAll(dir_.Folder() + "config/registry.ini"), stored);
}

// "Make Deploy Folder" takes the controls (the master typed a moment ago included), shows the
// progress in the memo and the final message; only a run without a failure closes as OK does.
TEST_F(TfrmOptionsTest, MakeDeployFolderUsesTheEditedSettingsAndClosesOnlyAfterASuccess) {
  // Records what each deploy call received, so the test can show it came from the controls rather
  // than the stored settings.
  struct Run {
    std::string masterIP;
    bool idleLock;
    std::vector<std::string> presets;
    bool onlyCurrentLayout;
  };
  std::vector<Run> runs;
  bool succeed = false;
  // The fake deploy always reports one progress line, adds a failure line while succeed is false,
  // and returns a title and text that the dialog shows as its final message.
  deploy_ = [&](const TBrivakSettings& edited, const std::vector<std::string>& presets,
                bool onlyCurrentLayout, const std::function<void(const std::string&)>& progress) {
    runs.push_back({edited.Security.masterIP, edited.Security.idleLock, presets, onlyCurrentLayout});
    progress("Copying settings.ini");
    if (!succeed) progress("Failed: /home/u/BrivakDeploy/userlist.dat: disk full");
    return DeployOutcome{succeed, "Pre-Deployment", succeed ? "prepared" : "could not be fully prepared"};
  };
  settings_.Security.idleLock = true;
  auto dialog = Make();
  ASSERT_TRUE(Find<QPushButton>(*dialog, "btnMakeDeployFolder")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(*dialog, "btnUSBexport")->isEnabled());  // no export in this dialog
  EXPECT_TRUE(
      Find<QLabel>(*dialog, "lblDeployFolder")->text().contains(QStringLiteral("/home/u/BrivakDeploy/")));
  // Changed only in the widgets, with no ControlsToSettings call, so the deploy button must read
  // the controls itself.
  Find<QLineEdit>(*dialog, "edtMasterIP2")->setText(QStringLiteral("127.0.0.9"));
  Find<QCheckBox>(*dialog, "chkIdleLock")->setChecked(false);
  Find<QCheckBox>(*dialog, "chkCurrentLayoutOnly")->setChecked(true);

  Find<QPushButton>(*dialog, "btnMakeDeployFolder")->click();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].masterIP, "127.0.0.9");
  EXPECT_FALSE(runs[0].idleLock);
  EXPECT_TRUE(runs[0].onlyCurrentLayout);
  // The preset list handed to deploy is the dialog's current one.
  EXPECT_EQ(runs[0].presets, dialog->Presets());
  EXPECT_EQ(dialog->DeployMemo()->toPlainText().toStdString(),
            "Copying settings.ini\nFailed: /home/u/BrivakDeploy/userlist.dat: disk full");
  // One message only: the outcome of the run.
  EXPECT_EQ(messages_, std::vector<std::string>{"Pre-Deployment|could not be fully prepared"});
  // A failed run keeps the dialog open and applies nothing.
  EXPECT_EQ(dialog->result(), 0);
  EXPECT_EQ(applied_, 0);

  succeed = true;
  Find<QPushButton>(*dialog, "btnMakeDeployFolder")->click();
  // The memo holds only the second run's line, so each run clears it first.
  EXPECT_EQ(dialog->DeployMemo()->toPlainText().toStdString(),
            "Copying settings.ini");  // a new run starts afresh
  EXPECT_EQ(messages_.back(), "Pre-Deployment|prepared");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // A successful run also applies, and the edited master IP reaches settings_.
  EXPECT_EQ(applied_, 1);
  EXPECT_EQ(settings_.Security.masterIP, "127.0.0.9");

  // Multi-user mode without an Admin account stops before anything is written.
  users_.AddUser("bob", "pw", kLevelUnlock);
  auto refused = Make();
  Find<QCheckBox>(*refused, "chkMultiUser")->setChecked(true);
  Find<QPushButton>(*refused, "btnMakeDeployFolder")->click();
  // The count stays at the two earlier runs, so deploy was never called for the refused dialog,
  // which turned to the same page 3 as the refused OK.
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_EQ(refused->CurrentPage(), 3);
}

TEST_F(TfrmOptionsTest, CancelLeavesTheSettingsAsTheyWereAlsoWhatTheListPagesChose) {
  const TBrivakSettings before(settings_);
  auto dialog = Make();
  dialog->ShowPage(1);
  // Row 0 is the subfolder file, so setting it changes the draft away from simple.ini.
  dialog->SelectLayoutRow(0);
  dialog->btnSetAsLayoutClick();
  EXPECT_EQ(dialog->Draft().General.LayoutFile, Data("layouts/slf/more/plain.slf"));
  // inputAnswer_ is still empty here, so this exercises the add handler with no answer before the
  // cancel.
  dialog->btnAddPresetMsgClick();
  // reject discards the draft: apply never runs and settings_ equals its copy from before.
  dialog->reject();
  EXPECT_EQ(applied_, 0);
  ExpectSameSettings(settings_, before);
}

TEST_F(TfrmOptionsTest, TheLayoutPageListsSubfolderRowsAndDeletesTheRowsOwnFile) {
  auto dialog = Make();
  const auto& rows = dialog->LayoutRows();
  // Both extensions are listed and the subfolder row comes first, while simple.ini keeps the title
  // read from its file.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].path, Data("layouts/slf/more/plain.slf"));
  EXPECT_EQ(rows[1].title, "Simple");
  // The current layout is selected; Delete on the subfolder row removes that file only.
  dialog->SelectLayoutRow(0);
  // A refused confirmation leaves the file; each attempt asks again, which is why two
  // confirmations are recorded.
  confirmAnswer_ = false;
  dialog->btnDeleteClick();
  EXPECT_TRUE(fs::exists(Data("layouts/slf/more/plain.slf")));
  confirmAnswer_ = true;
  dialog->btnDeleteClick();
  EXPECT_EQ(confirms_, (std::vector<std::string>{"Confirm Delete", "Confirm Delete"}));
  EXPECT_FALSE(fs::exists(Data("layouts/slf/more/plain.slf")));
  // Only the selected row's file goes; the other layout in the kind's folder stays.
  EXPECT_TRUE(fs::exists(Data("layouts/slf/simple.ini")));
  ASSERT_EQ(dialog->LayoutRows().size(), 1u);

  // Copy to New refuses names that leave the folder, and copies into the kind's folder.
  dialog->SelectLayoutRow(0);
  // A name that climbs out of the folder is refused with one message and no file is written.
  inputAnswer_ = QStringLiteral("../outside.ini");
  dialog->btnCopyClick();
  EXPECT_FALSE(fs::exists(Data("layouts/outside.ini")));
  EXPECT_EQ(messages_.size(), 1u);
  // After the deletion row 0 is simple.ini; the copy lands in the slf folder and the list grows
  // back to two rows.
  inputAnswer_ = QStringLiteral("copy.ini");
  dialog->btnCopyClick();
  EXPECT_TRUE(fs::exists(Data("layouts/slf/copy.ini")));
  EXPECT_EQ(dialog->LayoutRows().size(), 2u);

  // HTML kind.
  Find<QRadioButton>(*dialog, "radLayoutHTML")->click();
  ASSERT_EQ(dialog->LayoutRows().size(), 1u);
  EXPECT_EQ(dialog->LayoutRows()[0].title, "Blue");
  // Edit Now hands the selected file's path to the opener callback.
  dialog->btnEditNowClick();
  EXPECT_EQ(opened_, (std::vector<std::string>{Data("layouts/html/blue.html")}));
}

TEST_F(TfrmOptionsTest, TheTreeShowsItsPagesAndTheDialogOpensOnTheLayouts) {
  auto dialog = Make();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Options"));
  // The dialog opens on the layout page (1) although no tree item is current.
  EXPECT_EQ(dialog->CurrentPage(), 1);
  EXPECT_EQ(dialog->Tree()->currentItem(), nullptr);
  const auto entries = dialog->TreeEntries();
  // One tree entry per described page, twelve in all; selecting each by its exact text must show
  // that entry's page.
  ASSERT_EQ(entries.size(), core::OptionsPages().size());
  ASSERT_EQ(entries.size(), 12u);
  for (const auto& [text, page] : entries) {
    dialog->Tree()->setCurrentItem(dialog->Tree()->findItems(text, Qt::MatchExactly).value(0));
    EXPECT_EQ(dialog->CurrentPage(), page) << text.toStdString();
  }
  // Tree order is not page order: the fifth entry, Network, shows page 11.
  EXPECT_EQ(entries[4], (std::pair<QString, int>{QStringLiteral("Network"), 11}));
  // Shows the local IP given in the ports, and the default hotkey in words.
  EXPECT_EQ(Find<QLabel>(*dialog, "lblMyIP")->text(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Find<QLabel>(*dialog, "lblHotkey")->text(), QStringLiteral("Ctrl + Alt + S"));
}

// "Help" opens the options page of the help in the program's own pop-up window, which does not
// block the dialog; a second click raises the same window.
TEST_F(TfrmOptionsTest, HelpOpensTheOptionsPageInAPopUpThatLeavesTheDialogFree) {
  // The help page sits under the bin folder passed to the dialog.
  fs::create_directories(dir_.Folder() + "bin/htmlhelp");
  test::WriteAll(dir_.Folder() + "bin/htmlhelp/brivakoptions.html",
                 "<html><body><h2>The options window</h2></body></html>");
  auto dialog = Make();
  QLabel* help = Find<QLabel>(*dialog, "lblHelp");
  ASSERT_NE(help, nullptr);
  // The label's link is fired by hand with the text "help".
  emit help->linkActivated(QStringLiteral("help"));
  QDialog* window = dialog->HelpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Brivak Help - Options Window"));
  // A fixed-size, non-modal window that stays on top, titled for this dialog.
  EXPECT_EQ(window->size(), QSize(926, 700));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  auto* browser = window->findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->source().toLocalFile().toStdString(), dir_.Folder() + "bin/htmlhelp/brivakoptions.html");
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("The options window")));
  // Help must not go through the opener callback.
  EXPECT_TRUE(opened_.empty()) << "no browser of the desktop";
  // A second activation makes no new viewer: one HelpViewer child remains and HelpWindow returns
  // the same window.
  emit help->linkActivated(QStringLiteral("help"));
  EXPECT_EQ(dialog->findChildren<HelpViewer*>().size(), 1);
  EXPECT_EQ(dialog->HelpWindow(), window);
}

// The help page the link opens is shipped.
TEST(OptionsHelp, TheOptionsHelpPageIsShipped) {
  // A plain test without the fixture: BRIVAK_SOURCE_DIR comes from the build, and the check is on
  // the source tree's help folder.
  EXPECT_TRUE(fs::is_regular_file(std::string(BRIVAK_SOURCE_DIR) + "/help/brivakoptions.html"));
}

// Over a lock screen, a click on a layout row sets it and previews it there; elsewhere it only sets.
TEST_F(TfrmOptionsTest, AClickOnALayoutRowPreviewsItOnTheLockScreen) {
  std::vector<std::pair<std::string, bool>> previewed;
  // Set before Make, so the dialog receives a preview function, the sign that it sits over a lock
  // screen.
  preview_ = [&](const std::string& path, bool html) { previewed.emplace_back(path, html); };
  auto dialog = Make();
  auto* list = Find<QTreeWidget>(*dialog, "lvLayouts");
  ASSERT_NE(list, nullptr);
  // The row is selected first so the item clicked and the dialog's current row agree.
  dialog->SelectLayoutRow(0);
  emit list->itemClicked(list->topLevelItem(0), 0);
  EXPECT_EQ(dialog->Draft().General.LayoutFile, Data("layouts/slf/more/plain.slf"));
  ASSERT_EQ(previewed.size(), 1u);
  // The path and the html flag are passed to preview; an slf file gives false.
  EXPECT_EQ(previewed[0], (std::pair<std::string, bool>{Data("layouts/slf/more/plain.slf"), false}));
  Find<QRadioButton>(*dialog, "radLayoutHTML")->click();
  dialog->SelectLayoutRow(0);
  emit list->itemClicked(list->topLevelItem(0), 0);
  ASSERT_EQ(previewed.size(), 2u);
  // After switching kinds, the html page previews with true.
  EXPECT_EQ(previewed[1], (std::pair<std::string, bool>{Data("layouts/html/blue.html"), true}));

  // Without a preview function the click still sets the layout, yet the preview count stays at
  // two.
  preview_ = nullptr;
  auto plain = Make();
  auto* plainList = Find<QTreeWidget>(*plain, "lvLayouts");
  plain->SelectLayoutRow(1);
  emit plainList->itemClicked(plainList->topLevelItem(1), 0);
  EXPECT_EQ(plain->Draft().General.LayoutFile, Data("layouts/slf/simple.ini"));
  EXPECT_EQ(previewed.size(), 2u);
}

// "View Server Status" lists what the run served, as the remote control records it.
TEST_F(TfrmOptionsTest, ServerStatusListsTheRecentCommands) {
  auto dialog = Make();
  // The fifth tree entry is Network, the page that holds the status button.
  dialog->ShowPage(dialog->TreeEntries()[4].second);
  QString shown;
  QString title;
  // Queued before the click: the button opens a modal window whose own event loop runs this timer,
  // which reads the window and presses its OK. Without it the click would block the test.
  QTimer::singleShot(0, [&] {
    QWidget* status = QApplication::activeModalWidget();
    if (status == nullptr) {
      ADD_FAILURE() << "no status window";
      return;
    }
    title = status->windowTitle();
    if (auto* text = status->findChild<QPlainTextEdit*>(QStringLiteral("memServerStatus")))
      shown = text->toPlainText();
    if (auto* ok = status->findChild<QPushButton*>(QStringLiteral("btnStatusOK"))) ok->click();
  });
  Find<QPushButton>(*dialog, "btnServerStatus")->click();
  EXPECT_EQ(title, QStringLiteral("Server Status"));
  // The status shows exactly the single line returned by the recent-commands callback.
  EXPECT_EQ(shown, QStringLiteral("12/9/2026 8:00:00 AM  127.0.0.1  GET /query  ok"));
}

TEST_F(TfrmOptionsTest, UnreadableStoredValuesOpenWithTheirDefaults) {
  // Four unreadable values: a non-numeric font size, an unknown colour name, a startup mode of 9
  // and a hotkey index of 40.
  settings_.BrivakBar.statusFont = ",Tahoma,big,,clLime,1,";
  settings_.BrivakBar.color = "clNoSuchColour";
  settings_.General.StartupMode = 9;
  settings_.General.hkHotKeyIndex = 40;
  auto dialog = Make();
  // Each opens with its control's default, and each is logged once to the "mem" channel, hence
  // four lines.
  EXPECT_EQ(Find<QComboBox>(*dialog, "cboStartupMode")->currentIndex(), 1);
  EXPECT_EQ(Find<QComboBox>(*dialog, "cboKey")->currentText(), QStringLiteral("S"));
  EXPECT_EQ(Find<QComboBox>(*dialog, "cboBrivakBarFontSize")->currentText(), QStringLiteral("8"));
  const auto lines = log_.Channel("mem");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Options: the stored"); }), 4);
  dialog->ControlsToSettings();
  // Only the size part is replaced; the rest of the stored font string, colour name included, is
  // kept.
  EXPECT_EQ(dialog->Draft().BrivakBar.statusFont, ",Tahoma,8,,clLime,1,");
  // The colour falls back to the dialog's default in stored form.
  EXPECT_EQ(dialog->Draft().BrivakBar.color, "$00303030");
}

TEST_F(TfrmOptionsTest, TheCouplingsOfUpdatesNotesAndRemoteAccess) {
  settings_.General.CheckForUpdates = false;
  settings_.General.WantsBetas = true;
  settings_.Security.AllowRemoteUnlocking = false;
  auto dialog = Make();
  auto* updates = Find<QComboBox>(*dialog, "cboUpdates");
  // With updates off the combo shows 0 whatever WantsBetas holds; choosing 2 later makes both true
  // in the draft.
  EXPECT_EQ(updates->currentIndex(), 0) << "off whatever WantsBetas says";
  updates->setCurrentIndex(2);
  emit updates->activated(2);
  // The allowed-IP memo is usable only while remote unlocking is on; the click turns it on.
  EXPECT_FALSE(Find<QPlainTextEdit>(*dialog, "memAllowedRemoteIPs")->isEnabled());
  Find<QCheckBox>(*dialog, "chkAllowRemoteHTTPunlocking")->click();
  EXPECT_TRUE(Find<QPlainTextEdit>(*dialog, "memAllowedRemoteIPs")->isEnabled());
  auto* askName = Find<QCheckBox>(*dialog, "chkAskName");
  auto* reqName = Find<QCheckBox>(*dialog, "chkReqName");
  auto* askEmail = Find<QCheckBox>(*dialog, "chkAskEmail");
  auto* reqEmail = Find<QCheckBox>(*dialog, "chkReqEmail");
  // setChecked here only prepares the state; the click()s below trigger the couplings.
  reqName->setChecked(true);
  askName->click();  // unchecking Ask unchecks REQUIRE
  EXPECT_FALSE(reqName->isChecked());
  reqEmail->click();  // checking REQUIRE checks Ask
  EXPECT_TRUE(askEmail->isChecked());
  dialog->ControlsToSettings();
  EXPECT_TRUE(dialog->Draft().General.CheckForUpdates && dialog->Draft().General.WantsBetas);
  EXPECT_TRUE(dialog->Draft().Security.AllowRemoteUnlocking);
}

TEST_F(TfrmOptionsTest, TheNetworkPageShowsTheTlsFingerprintAndEditsRefusePlainRemote) {
  struct Case {
    std::string fingerprint;
    bool refusing;
    std::string shown;
  };
  const std::string print =
      "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89";
  // Case one shows a given fingerprint as is, with refusal off. Case two, with an empty
  // fingerprint, shows a fixed sentence and starts with refusal on.
  for (const Case& c :
       {Case{print, false, print}, Case{"", true, "none: commands are taken in plain HTTP only"}}) {
    fingerprint_ = c.fingerprint;
    settings_.Security.RefusePlainRemote = c.refusing;
    auto dialog = Make();
    auto* shown = Find<QLineEdit>(*dialog, "edtTlsFingerprint");
    EXPECT_EQ(shown->text().toStdString(), c.shown);
    EXPECT_TRUE(shown->isReadOnly());
    auto* refuse = Find<QCheckBox>(*dialog, "chkRefusePlainRemote");
    EXPECT_EQ(refuse->isChecked(), c.refusing);
    // Toggling and pressing OK must apply and save the flipped value in both cases.
    refuse->click();
    dialog->btnOKClick();
    EXPECT_EQ(settings_.Security.RefusePlainRemote, !c.refusing) << "applied and saved";
  }
}

TEST_F(TfrmOptionsTest, PresetsAreEditedOnTheirPageAndALineBreakIsRefused) {
  auto dialog = Make();
  dialog->ShowPage(4);
  auto* box = Find<QComboBox>(*dialog, "cboPresetMsgs");
  auto* text = Find<QPlainTextEdit>(*dialog, "memPresetMsg");
  // The default presets give four entries, the first showing "Gone To Lunch".
  EXPECT_EQ(box->count(), 4);
  EXPECT_EQ(text->toPlainText(), QStringLiteral("Gone To Lunch"));
  // Edits reach the preset list at once, keyed by the part before '='.
  text->setPlainText(QStringLiteral("Back at two"));
  EXPECT_EQ(dialog->Presets()[0], "Lunch=Back at two");
  // A line break is refused with a message and the text is put back, so the preset keeps its last
  // good value.
  text->setPlainText(QStringLiteral("two\nlines"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(dialog->Presets()[0], "Lunch=Back at two");
  EXPECT_EQ(text->toPlainText(), QStringLiteral("Back at two"));
  // An engaged but empty answer; the added entry comes out as myPreset4 with placeholder text.
  inputAnswer_ = QString();
  dialog->btnAddPresetMsgClick();
  EXPECT_EQ(dialog->Presets().back(), "myPreset4=enter message here");
  // Copies the selected preset's text into the default away message.
  dialog->btnUseAsDefaultMsgClick();
  EXPECT_EQ(Find<QPlainTextEdit>(*dialog, "memDefaultAwayMessage")->toPlainText(), QStringLiteral("enter message here"));
  // Deleting the selected, just-added preset brings the count back to four.
  dialog->btnDelPresetMsgClick();
  EXPECT_EQ(dialog->Presets().size(), 4u);
}

TEST_F(TfrmOptionsTest, TheSaverPageSelectsTheDefaultAndRemoveChangesTheFile) {
  settings_.ScreenSavers.defaultSaver = "/usr/lib/xscreensaver/apollonian";
  auto dialog = Make();
  dialog->ShowPage(5);
  // Shows the key from screensavers.dat for the default saver's path, not the path.
  EXPECT_EQ(Find<QLabel>(*dialog, "lblDefaultSaver")->text(), QStringLiteral("Apollonian"));
  // Remove rewrites the saver file itself, leaving only GLMatrix, and the list drops to one row.
  dialog->tbSSremoveClick();
  EXPECT_EQ(core::ReadScreenSavers(Data("screensavers.dat")),
            (std::vector<core::SaverRow>{{"GLMatrix", "/usr/lib/xscreensaver/glmatrix"}}));
  EXPECT_EQ(Find<QTreeWidget>(*dialog, "sslv")->topLevelItemCount(), 1);
}

// Every options page drawn into build/<preset>/screenshots/ (beside the tests' folder): no page asks
// for more room than the dialog gives it, and on none is a text clipped or a control drawn over
// another. Run under Xvfb by the suite (unit_ui_screenshots).
TEST_F(TfrmOptionsTest, ScreenshotsOfEveryPageShowEveryControlWhole) {
  // Written beside the test binary's folder; mkpath also succeeds when the folder exists.
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/");
  ASSERT_TRUE(QDir().mkpath(folder));
  auto dialog = Make();
  // Shown so that sizes and geometry are real ones.
  dialog->show();
  for (const auto& [text, page] : dialog->TreeEntries()) {
    dialog->ShowPage(page);
    // Lets the page switch and layouts settle before sizes are measured and the grab is taken.
    QCoreApplication::processEvents();
    // A page whose minimum size exceeds the notebook's current size would be squeezed.
    const QSize need = dialog->Page(page)->minimumSizeHint();
    const QSize have = dialog->Notebook()->size();
    EXPECT_LE(need.width(), have.width()) << text.toStdString();
    EXPECT_LE(need.height(), have.height()) << text.toStdString();
    for (const std::string& fault : brivak::test::LayoutFaults(dialog.get()))
      ADD_FAILURE() << text.toStdString() << ": " << fault;
    // Spaces are dropped so the page name can serve as the file name.
    QString name = text;
    name.remove(QLatin1Char(' '));
    EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("options-") + name + QStringLiteral(".png")));
  }
}

}  // namespace
}  // namespace brivak::ui

namespace brivak::ui {
namespace {

// Every control of the description is built under its name, and what is done to it reaches the
// setting it names (and only that one is read back from it).
TEST_F(TfrmOptionsTest, EveryDescribedControlIsBuiltAndEditsItsSetting) {
  auto dialog = Make();
  // Hand-built controls normalise their values on the first write; doing it here keeps that from
  // showing up as a change in the first item checked.
  dialog->ControlsToSettings();  // the pieces built by hand write their normal form once
  int checked = 0;
  // Walks the shared page description, so a control added there is checked here without a new
  // test.
  for (const core::OptionsPage& page : core::OptionsPages()) {
    for (const core::OptionItem& item : page.items) {
      const QString name = QString::fromStdString(item.name);
      // Custom items are built by hand; only their existence under the name is checked.
      if (item.kind == core::OptionKind::Custom) {
        EXPECT_NE(dialog->findChild<QWidget*>(name), nullptr) << item.name;
        continue;
      }
      // Expected starts from the current draft and gets only this item's change, so any other
      // setting moved by the control shows up as a mismatch.
      core::TBrivakSettings expected(dialog->Draft());
      switch (item.kind) {
        case core::OptionKind::Check: {
          auto* box = Find<QCheckBox>(*dialog, item.name.c_str());
          ASSERT_NE(box, nullptr);
          box->setChecked(!box->isChecked());
          item.value.flag(expected) = box->isChecked();
          break;
        }
        case core::OptionKind::Number: {
          auto* spin = Find<QSpinBox>(*dialog, item.name.c_str());
          ASSERT_NE(spin, nullptr);
          EXPECT_EQ(spin->minimum(), item.min) << item.name;
          EXPECT_EQ(spin->maximum(), item.max) << item.name;
          // Moves to the other end of the range, so the value changes and stays legal: a value
          // below max goes to max, one at max goes to min.
          spin->setValue(spin->value() == item.max ? item.min : item.max);
          item.value.setNumber(expected, spin->value());
          break;
        }
        case core::OptionKind::Choice: {
          auto* box = Find<QComboBox>(*dialog, item.name.c_str());
          ASSERT_NE(box, nullptr);
          EXPECT_EQ(box->count(), static_cast<int>(item.choices.size())) << item.name;
          // Switches between the first and last entries, so the index always changes when there
          // are two or more choices.
          box->setCurrentIndex(box->currentIndex() == 0 ? box->count() - 1 : 0);
          item.value.setNumber(expected, box->currentIndex());
          break;
        }
        case core::OptionKind::Text: {
          auto* line = Find<QLineEdit>(*dialog, item.name.c_str());
          ASSERT_NE(line, nullptr);
          // Appending keeps any existing text, so the value always changes.
          line->setText(line->text() + QStringLiteral("7"));
          item.value.text(expected) = line->text().toStdString();
          break;
        }
        case core::OptionKind::Memo: {
          auto* memo = Find<QPlainTextEdit>(*dialog, item.name.c_str());
          ASSERT_NE(memo, nullptr);
          memo->setPlainText(QStringLiteral("7\n8"));
          // The memo's plain "\n" is stored with CRLF line ends.
          item.value.text(expected) = "7\r\n8";
          break;
        }
        case core::OptionKind::Custom:
          break;
      }
      dialog->ControlsToSettings();
      ExpectSameSettings(dialog->Draft(), expected);
      ++checked;
    }
  }
  // Guards against an empty or shrunken description, which would let the loop pass having checked
  // almost nothing.
  EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace brivak::ui
