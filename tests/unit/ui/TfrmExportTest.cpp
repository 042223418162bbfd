// The export dialog on the real disk: a volume folder of the test gets Brivak2Go with the settings
// (mode 0600, the [USB] section of the boxes), AUTORUN.INF and the program; a repeated export
// replaces the earlier files; the CD folder variant; a failure is no success and keeps the dialog
// open; without a volume OK is off; Escape closes without exporting.
#include "proj/ui/dialogs/TfrmExport.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/IniFile.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "support/Disk.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::ui {
namespace {

namespace fs = std::filesystem;

// Fixture that lays out a small install tree in a temporary folder: bin holds the program, data
// holds the user list and one HTML layout, and media/STICK and media/OTHER stand for mounted
// removable volumes that the dialog is told about.
class TfrmExportTest : public ::testing::Test {
 protected:
  TfrmExportTest() {
    for (const char* folder :
         {"bin", "data/layouts/slf", "data/layouts/html", "media/STICK", "media/OTHER"}) {
      fs::create_directories(dir_.File(folder));
    }
    test::WriteAll(dir_.File("bin/brivak3"), "ELF program");
    test::WriteAll(dir_.File("data/userlist.dat"), "[ann]\r\n");
    test::WriteAll(dir_.File("data/layouts/html/blue.html"), "<html>");
    // Load runs first, so the hash and layout path set next override whatever it read; LayoutFile
    // points inside data/layouts, which is why the export is expected to carry blue.html along.
    settings_.Load();
    // A non-empty hash, so that an export with the no-password box cleared has a password to write
    // into the [USB] section.
    settings_.Security.passwordHash = "a9644165c0f2e32161601551569ca460782fb56c";
    settings_.General.LayoutFile = dir_.File("data/layouts/html/blue.html");
  }

  // Builds a dialog over the real disk with the given volumes and an optional preferred one; the
  // message callback records each box as "title|text" instead of showing it, so tests read the
  // outcome from messages_ and nothing modal blocks.
  std::unique_ptr<TfrmExport> Make(std::vector<std::string> volumes, const std::string& preferred = {}) {
    return std::make_unique<TfrmExport>(
        ExportPorts{test::Disk(),
                    log_,
                    settings_,
                    {"Lunch=Gone To Lunch"},
                    dir_.File("bin/"),
                    dir_.File("data/"),
                    std::move(volumes),
                    preferred,
                    dir_.File("cd/"),
                    [this](QWidget*, const QString& title, const QString& text) {
                      messages_.push_back(title.toStdString() + "|" + text.toStdString());
                    }});
  }
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void; a missing name marks the test failed and returns null.
  template <typename T>
  T* Find(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // dir_, log_ and registry_ are declared before settings_, and members are built in declaration
  // order, so settings_'s initializer can already use them.
  test::TempDir dir_;
  test::RecordingLogSink log_;
  platform::MemoryRegistryStore registry_;
  core::TBrivakSettings settings_{core::SettingsContext{registry_, test::Disk(), log_, dir_.File("bin/"),
                                                        dir_.File("data/"), "127.0.0.1",
                                                        "/usr/lib/xscreensaver"}};
  std::vector<std::string> messages_;
};

TEST_F(TfrmExportTest, TheChosenVolumeGetsTheSetAndARepeatedExportReplacesIt) {
  const std::string stick = dir_.File("media/STICK");
  // The preferred stick is listed second, so the combo has to choose it by name rather than take
  // the first entry.
  auto dialog = Make({dir_.File("media/OTHER"), stick}, stick);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export to Removable Media"));
  EXPECT_EQ(Find<QComboBox>(*dialog, "JvDriveCombo1")->currentText().toStdString(), stick);
  EXPECT_EQ(Find<QLabel>(*dialog, "lblWrittenTo")->text().toStdString(),
            "Files will be written to " + stick + "/Brivak2Go/");
  // With this box cleared the export writes a password key; the second export below leaves the box
  // as it starts and expects no password key.
  Find<QCheckBox>(*dialog, "chkNoPassword")->setChecked(false);

  dialog->btnOKClick();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "Brivak2Go Export successful|Brivak2Go Export successful.\n\nFiles have been written to " +
                stick + "/Brivak2Go/");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->Status(), QStringLiteral("Brivak2Go Export complete!"));
  // The settings file lands inside the export folder; the last check of this block confirms that
  // no copy is left beside the program in bin.
  const std::string settingsFile = stick + "/Brivak2Go/settings.ini";
  const IniDocument exported = IniDocument::Parse(test::ReadAll(settingsFile));
  EXPECT_EQ(exported.Read("USB", "lockOnInsert"), "1");
  EXPECT_EQ(exported.Read("USB", "unlockOnInsert"), "1");
  EXPECT_TRUE(exported.Read("USB", "password").has_value());
  struct stat st {};
  ASSERT_EQ(::stat(settingsFile.c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared with
  // 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::ReadAll(stick + "/Brivak2Go/brivak3"), "ELF program");
  EXPECT_EQ(test::ReadAll(stick + "/Brivak2Go/userlist.dat"), "[ann]\r\n");
  EXPECT_EQ(test::ReadAll(stick + "/Brivak2Go/layouts/html/blue.html"), "<html>");
  EXPECT_NE(test::ReadAll(stick + "/AUTORUN.INF").find("Brivak2Go"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_.File("bin/settings.ini")));

  // Again, with other boxes: every file is replaced.
  test::WriteAll(dir_.File("data/userlist.dat"), "[bob]\r\n");
  // A second dialog over the same stick with no preferred volume; the user list was changed on
  // disk first, so the copied file shows whether the earlier one was replaced.
  auto again = Make({stick});
  Find<QCheckBox>(*again, "chkAutoLock")->setChecked(false);
  again->btnOKClick();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(again->result(), QDialog::Accepted);
  const IniDocument second = IniDocument::Parse(test::ReadAll(settingsFile));
  // Clearing the auto-lock box is expected to turn into lockOnInsert=0, where the first export
  // wrote 1.
  EXPECT_EQ(second.Read("USB", "lockOnInsert"), "0");
  EXPECT_FALSE(second.Read("USB", "password").has_value());
  EXPECT_EQ(test::ReadAll(stick + "/Brivak2Go/userlist.dat"), "[bob]\r\n");
}

TEST_F(TfrmExportTest, TheCdFolderVariantAndAFailureThatKeepsTheDialogOpen) {
  // No volumes at all: the label reports that no drive is mounted, and OK starts disabled.
  auto dialog = Make({});
  auto* ok = Find<QPushButton>(*dialog, "btnOK");
  EXPECT_FALSE(ok->isEnabled()) << "no removable volume: nothing to export to";
  EXPECT_EQ(Find<QLabel>(*dialog, "lblWrittenTo")->text(), QStringLiteral("No removable drive is mounted."));
  // Row 2 of the target list is the floppy choice, which keeps OK disabled; row 1 is the CD
  // folder, which enables it.
  Find<QListWidget>(*dialog, "lv")->setCurrentRow(2);
  EXPECT_FALSE(ok->isEnabled()) << "nothing is exported to a floppy";
  Find<QListWidget>(*dialog, "lv")->setCurrentRow(1);
  ASSERT_TRUE(ok->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(*dialog, "edCDfolder")->text().toStdString(), dir_.File("cd/"));
  ok->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].starts_with("Brivak2Go Export successful|")) << messages_[0];
  EXPECT_EQ(test::ReadAll(dir_.File("cd/brivak3")), "ELF program");
  EXPECT_NE(test::ReadAll(dir_.File("cd/AUTORUN.INF")).find("brivak3"), std::string::npos);
  // The settings live in the registry here, so the CD set has no settings file to copy.
  EXPECT_FALSE(fs::exists(dir_.File("cd/settings.ini"))) << "registry mode: no settings file to copy";

  // A folder below a file cannot be made: no success, the dialog stays open.
  test::WriteAll(dir_.File("plain-file"), "x");
  auto failing = Make({});
  Find<QListWidget>(*failing, "lv")->setCurrentRow(1);
  // The parent of this path is a regular file, so the folder cannot be created and the export
  // fails.
  Find<QLineEdit>(*failing, "edCDfolder")->setText(QString::fromStdString(dir_.File("plain-file/cd")));
  failing->btnOKClick();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_TRUE(messages_[1].starts_with("Brivak2Go Export failed|")) << messages_[1];
  // The failure text must not carry the success wording.
  EXPECT_EQ(messages_[1].find("successful."), std::string::npos) << messages_[1];
  EXPECT_NE(failing->result(), QDialog::Accepted);
  EXPECT_EQ(failing->Status(), QStringLiteral("Brivak2Go Export failed."));
}

TEST_F(TfrmExportTest, EscapeClosesWithoutExporting) {
  auto dialog = Make({dir_.File("media/STICK")});
  // Shown first, so that Escape reaches a visible dialog and the isVisible check afterwards proves
  // that it closed; a QDialog rejects on Escape.
  dialog->show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(dialog.get(), &escape);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
  // Nothing was created on the volume, and no message box was raised.
  EXPECT_FALSE(fs::exists(dir_.File("media/STICK/Brivak2Go")));
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace brivak::ui
