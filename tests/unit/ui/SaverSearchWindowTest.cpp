/*
 * Runs SaverSearchWindow against a temporary folder of executable scripts. It checks the window
 * title, the count and status texts, the list rows, and the screensavers.dat file it rewrites. A
 * second case points the output at a folder that does not exist and expects Run to report failure.
 */
#include "proj/ui/dialogs/SaverSearchWindow.h"

#include <sys/stat.h>

#include <QTreeWidget>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/TempDir.h"

namespace brivak::ui {
namespace {

class SaverSearchWindowTest : public ::testing::Test {
 protected:
  SaverSearchWindowTest() {
    // Makes 40 scripts, hack100 to hack139, each with mode 0755 so they are executable.
    std::filesystem::create_directories(dir.File("hacks"));
    for (int i = 0; i < 40; ++i) {
      const std::string hack = dir.File("hacks/hack" + std::to_string(100 + i));
      brivak::test::WriteAll(hack, "#!/bin/sh\n");
      chmod(hack.c_str(), 0755);
    }
    folders.hackFolders = {dir.File("hacks")};
    folders.configFolder = dir.File("config");
    folders.SysDir = "/sys/dir";
  }

  brivak::test::TempDir dir;
  app::SaverSearchFolders folders;
  // The list file the window rewrites. The first test seeds it with a "Mine" entry to show that
  // the old contents are discarded.
  std::string dat = dir.File("screensavers.dat");
};

// The window lists what the search thread finds while its own loop runs, then writes the list and
// closes by itself.
TEST_F(SaverSearchWindowTest, ListsTheSaversCountsThemWritesTheListAndCloses) {
  brivak::test::WriteAll(dat, "[ScreenSavers]\r\nMine=/home/me/mine\r\n");
  SaverSearchWindow window(folders, dat);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Searching for ScreenSavers"));
  // Run returns the number of savers found, and the status labels agree with it.
  EXPECT_EQ(window.Run(), 41);
  EXPECT_EQ(window.Count(), QStringLiteral("Found 41"));
  EXPECT_EQ(window.Searching(), QStringLiteral("Search complete"));
  const auto* list = window.findChild<QTreeWidget*>(QStringLiteral("lvSavers"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 41);
  // Row 40 is the last of the 41 rows and holds hack139. Column 1 carries the full path.
  EXPECT_EQ(list->topLevelItem(40)->text(1), QString::fromStdString(dir.File("hacks/hack139")));
  const std::string text = brivak::test::ReadAll(dat);
  EXPECT_EQ(text.find("Mine="), std::string::npos) << "a new search starts the list afresh";
  EXPECT_NE(text.find("hack139=" + dir.File("hacks/hack139")), std::string::npos);
}

// A list that cannot be written is said, and the window still closes.
TEST_F(SaverSearchWindowTest, AListThatCannotBeWrittenIsSaid) {
  // The parent folder "missing" does not exist, so writing the list fails. Run then returns -1 and
  // Error begins with "cannot write".
  SaverSearchWindow window(folders, dir.File("missing/screensavers.dat"));
  EXPECT_EQ(window.Run(), -1);
  EXPECT_TRUE(window.Error().startsWith(QStringLiteral("cannot write"))) << window.Error().toStdString();
}

}  // namespace
}  // namespace brivak::ui
