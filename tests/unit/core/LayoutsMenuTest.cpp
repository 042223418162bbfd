/*
 * Tests how layout files become menu entries. LayoutsIntoMenu scans the slf and html layout
 * folders under a base folder into two sorted lists of titled entries, plus messages for missing
 * folders. ReadLayoutTitle supplies the titles. KindOfLayout and LayoutForLock decide how a lock
 * shows a layout, either from the settings or from an override path.
 */
#include "proj/core/layout/LayoutsMenu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/Files.h"
#include "support/TempDir.h"

namespace brivak::core {
namespace {

namespace fs = std::filesystem;

TEST(LayoutsMenu, SlfEntriesThenHtmlEntriesEachSortedByFileNameWithTitles) {
  test::TempDir dir;
  const std::string slf = dir.Folder() + "layouts/slf/";
  const std::string html = dir.Folder() + "layouts/html/";
  fs::create_directories(slf + "nested");
  fs::create_directories(html);
  // Written in an order that differs from the sorted one.
  test::WriteAll(slf + "zeta.SLF", "[Layout]\nTitle=Zeta\n");
  test::WriteAll(slf + "simple.ini", "[Layout]\r\nTitle=Simple\r\n");
  test::WriteAll(slf + "alpha.slf", "[General]\n");
  test::WriteAll(slf + "notes.txt", "x");
  test::WriteAll(slf + "nested/deep.ini", "[Layout]\nTitle=Deep\n");
  test::WriteAll(html + "plain.htm", "<html><body>no title</body></html>");
  test::WriteAll(html + "blue.html", "<html><head><TITLE>Blue Sky</Title></head></html>");
  test::WriteAll(html + "~blue.html", "<title>the lock's copy</title>");
  test::WriteAll(html + "info.php", "<title>Info</title>");
  test::WriteAll(html + "archive.MHT", "<title>Archive</title>");
  test::WriteAll(html + "picture.png", "x");
  test::WriteAll(html + "page.html5", "x");

  // SLF takes .slf and .ini in any case; HTML takes .html, .htm, .php and .mht. Copies with "~",
  // other extensions and nested folders are skipped, and each list is sorted by file name
  // regardless of case.
  const LayoutsMenuEntries entries = LayoutsIntoMenu(dir.Folder());
  // An entry's label is the title followed by the file name in parentheses. With no title it is
  // "Untitled", and Windows line endings in simple.ini are still read.
  EXPECT_EQ(entries.slf, (std::vector<LayoutMenuEntry>{{"Untitled (alpha.slf)", slf + "alpha.slf"},
                                                       {"Simple (simple.ini)", slf + "simple.ini"},
                                                       {"Zeta (zeta.SLF)", slf + "zeta.SLF"}}));
  EXPECT_EQ(entries.html, (std::vector<LayoutMenuEntry>{{"Untitled (archive.MHT)", html + "archive.MHT"},
                                                        {"Blue Sky (blue.html)", html + "blue.html"},
                                                        {"Info (info.php)", html + "info.php"},
                                                        {"Untitled (plain.htm)", html + "plain.htm"}}));
  EXPECT_TRUE(entries.missingFolders.empty());
}

TEST(LayoutsMenu, MissingFoldersAreReportedAndGiveNoEntries) {
  test::TempDir dir;
  fs::create_directories(dir.Folder() + "layouts/html");
  test::WriteAll(dir.Folder() + "layouts/html/only.htm", "<title>Only</title>");
  const LayoutsMenuEntries entries = LayoutsIntoMenu(dir.Folder());
  EXPECT_TRUE(entries.slf.empty());
  ASSERT_EQ(entries.html.size(), 1u);
  EXPECT_EQ(entries.missingFolders, std::vector<std::string>{"Layouts directory not found (normal)."});
  // A base folder without either layout folder gives one message for each missing folder.
  EXPECT_EQ(LayoutsIntoMenu(dir.Folder() + "none/").missingFolders.size(), 2u);
}

TEST(LayoutsMenu, TitlesByKind) {
  test::TempDir dir;
  test::WriteAll(dir / "a.ini", "[Layout]\nTitle=My Layout\n");
  test::WriteAll(dir / "b.slf", "[Other]\nTitle=No\n");
  test::WriteAll(dir / "c.html", "<html><head><tItLe>Mixed</TiTlE></head></html>");
  test::WriteAll(dir / "d.htm", "<html>none</html>");
  test::WriteAll(dir / "~c.html", "<title>Copy</title>");
  test::WriteAll(dir / "e.mht", "<title>Archive</title>");
  EXPECT_EQ(ReadLayoutTitle(dir / "a.ini"), "My Layout");
  // The title is read only from the [Layout] section, so a Title key elsewhere gives "Untitled",
  // as do a missing file and an .mht archive.
  EXPECT_EQ(ReadLayoutTitle(dir / "b.slf"), "Untitled");
  EXPECT_EQ(ReadLayoutTitle(dir / "c.html"), "Mixed");
  EXPECT_EQ(ReadLayoutTitle(dir / "d.htm"), "Untitled");
  // A "~" copy gets an empty title rather than "Untitled", which matches its exclusion from the
  // menu.
  EXPECT_EQ(ReadLayoutTitle(dir / "~c.html"), "");
  EXPECT_EQ(ReadLayoutTitle(dir / "e.mht"), "Untitled");
  EXPECT_EQ(ReadLayoutTitle(dir / "gone.ini"), "Untitled");
}

TEST(LayoutsMenu, KindsAndTheLayoutOfALock) {
  EXPECT_EQ(KindOfLayout("/l/a.HTML"), LayoutKind::Html);
  EXPECT_EQ(KindOfLayout("/l/a.php"), LayoutKind::Html);
  EXPECT_EQ(KindOfLayout("/l/a.Slf"), LayoutKind::Slf);
  EXPECT_EQ(KindOfLayout("/l/a.ini"), LayoutKind::Slf);
  // .mht is listed in the HTML menu yet counts as Other here.
  EXPECT_EQ(KindOfLayout("/l/a.mht"), LayoutKind::Other);

  GeneralSettings general;
  general.LayoutMode = 1;
  general.LayoutFile = "/d/layouts/html/bluegeneric.html";
  // An empty override gives the configured file, and LayoutMode 1 sets the first field.
  EXPECT_EQ(LayoutForLock(general, ""), (LockLayout{true, "/d/layouts/html/bluegeneric.html"}));
  EXPECT_EQ(LayoutForLock(general, "/srv/lobby.slf"), (LockLayout{false, "/srv/lobby.slf"}));
  EXPECT_EQ(LayoutForLock(general, "/srv/lobby.html"), (LockLayout{true, "/srv/lobby.html"}));
  // An override path sets the first field from its kind; only an SLF kind clears it, so an unknown
  // .txt counts like HTML.
  EXPECT_EQ(LayoutForLock(general, "/srv/notes.txt"), (LockLayout{true, "/srv/notes.txt"}));
  // An address is the browser's: the configured layout stays.
  EXPECT_TRUE(IsGotoAddress("http://intranet/lock.html"));
  EXPECT_EQ(LayoutForLock(general, "http://intranet/lock.slf"),
            (LockLayout{true, "/d/layouts/html/bluegeneric.html"}));
  general.LayoutMode = 0;
  // A file URL is also treated as an address, so the configured file stays and the first field
  // follows LayoutMode 0.
  EXPECT_EQ(LayoutForLock(general, "file:///x.html"),
            (LockLayout{false, "/d/layouts/html/bluegeneric.html"}));
}

}  // namespace
}  // namespace brivak::core
