/*
 * Checks the helpers behind the layout and preset lists of the options dialog. It covers listing
 * layout files of both kinds with their titles, picking the row of the current layout, refusing
 * copy names that leave the layout folder, and reading HTML titles. It also covers reading and
 * removing screen savers from a sectioned file, and editing the "name=text" preset strings. Disk
 * cases build their files in a temporary folder, and each result is compared with exact expected
 * rows.
 */
#include "proj/core/layout/OptionsLists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/Disk.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace brivak::core {
namespace {

TEST(OptionsLists, LayoutsOfBothKindsAreListedWithTitlesAndTheirOwnPaths) {
  test::TempDir dir;
  // The two kinds of layout get separate folders from the same base, so each listing below sees
  // only its own files.
  const std::string slf = LayoutFolder(dir.Folder(), false);
  const std::string html = LayoutFolder(dir.Folder(), true);
  // The "more" subfolder shows that a layout one level down is still listed, with its full path in
  // the third field.
  std::filesystem::create_directories(slf + "more");
  std::filesystem::create_directories(html);
  test::WriteAll(slf + "simple.ini", "[Layout]\r\nTitle=Simple\r\n");
  test::WriteAll(slf + "more/plain.slf", "[General]\r\n");
  // notes.txt and ~blue.html are written so the expected rows can show that other extensions and
  // names starting with "~" are left out.
  test::WriteAll(slf + "notes.txt", "x");
  test::WriteAll(html + "blue.html", "<html><head><title>Blue</title></head></html>");
  test::WriteAll(html + "mixed.htm", "<HTML><Title>Mixed Case</TITLE></HTML>");
  test::WriteAll(html + "~blue.html", "<title>copy</title>");

  // A layout with no Title line is shown as "Untitled". The expected order puts plain.slf before
  // simple.ini, which follows the file names and not the titles.
  EXPECT_EQ(ListLayouts(slf, false), (std::vector<LayoutRow>{{"Untitled", "plain.slf", slf + "more/plain.slf"},
                                                            {"Simple", "simple.ini", slf + "simple.ini"}}));
  EXPECT_EQ(ListLayouts(html, true), (std::vector<LayoutRow>{{"Blue", "blue.html", html + "blue.html"},
                                                             {"Mixed Case", "mixed.htm", html + "mixed.htm"}}));
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(ListLayouts(dir.Folder() + "missing/", true).empty());
}

TEST(OptionsLists, TheCurrentLayoutIsSelectedWithoutRegardToCaseElseTheFirstRow) {
  const std::vector<LayoutRow> rows{{"A", "a.ini", "/d/a.ini"}, {"B", "b.ini", "/d/B.ini"}};
  // "/d/b.INI" matches the stored "/d/B.ini" only because the comparison ignores case, so row 1 is
  // chosen.
  EXPECT_EQ(LayoutRowToSelect(rows, "/d/b.INI"), 1u);
  EXPECT_EQ(LayoutRowToSelect(rows, "/d/gone.ini"), 0u);
  // With no rows there is nothing to select, which is why the result is optional.
  EXPECT_EQ(LayoutRowToSelect({}, "/d/a.ini"), std::nullopt);
}

TEST(OptionsLists, CopyNamesStayInTheLayoutFolder) {
  for (const char* name : {"copy.ini", "my layout.html"}) EXPECT_EQ(RefuseLayoutName(name), "") << name;
  // An empty result means the name is accepted. A separator of either kind or a ".." part makes it
  // refused.
  for (const char* name : {"", "../evil.ini", "sub/x.ini", "..", "a\\b.ini"}) EXPECT_NE(RefuseLayoutName(name), "") << name;
}

TEST(OptionsLists, HtmlTitlesAreFoundInAnyCase) {
  EXPECT_EQ(HtmlTitle("<TITLE>Up</TITLE>"), "Up");
  EXPECT_EQ(HtmlTitle("<tItLe>Mixed</TiTlE> rest"), "Mixed");
  // When there is no closing tag, the title runs to the end of the text.
  EXPECT_EQ(HtmlTitle("<title>Open"), "Open");
}

TEST(OptionsLists, ScreenSaversAreReadInFileOrderAndRemovedByName) {
  test::TempDir dir;
  const std::string file = dir.Folder() + "screensavers.dat";
  test::WriteAll(file, "[ScreenSavers]\r\nGLMatrix=/usr/lib/xscreensaver/glmatrix\r\nApollonian=/usr/lib/xscreensaver/apollonian\r\n");
  EXPECT_EQ(ReadScreenSavers(file), (std::vector<SaverRow>{{"GLMatrix", "/usr/lib/xscreensaver/glmatrix"},
                                                           {"Apollonian", "/usr/lib/xscreensaver/apollonian"}}));
  RemoveScreenSaver(brivak::test::Disk(), file, "GLMatrix");
  EXPECT_EQ(ReadScreenSavers(file), (std::vector<SaverRow>{{"Apollonian", "/usr/lib/xscreensaver/apollonian"}}));
  // A file that does not exist reads as no screen savers.
  EXPECT_TRUE(ReadScreenSavers(dir.Folder() + "none.dat").empty());
}

TEST(OptionsLists, PresetsAreEditedByName) {
  std::vector<std::string> presets{"Lunch=Gone To Lunch", "Gone for day=I'm gone", "Meeting=In a meeting", "odd"};
  // An entry without "=" has no name.
  EXPECT_EQ(PresetName("odd"), "");
  EXPECT_EQ(PresetText(presets, "Meeting"), "In a meeting");
  // Setting an empty text removes the entry, so the next one moves to the front.
  SetPresetText(presets, "Lunch", "");
  EXPECT_EQ(presets.front(), "Gone for day=I'm gone");
  // An unknown name is appended at the end, not inserted.
  SetPresetText(presets, "Lunch", "Back at two");
  EXPECT_EQ(presets.back(), "Lunch=Back at two");
  // After the removal above, Meeting sits at index 1 and is replaced there in place.
  SetPresetText(presets, "Meeting", "Board meeting");
  EXPECT_EQ(presets[1], "Meeting=Board meeting");
  std::vector<std::string> four{"a=1", "b=2", "c=3", "d=4"};
  // An empty name gets a generated one; with four entries it is "myPreset4".
  EXPECT_EQ(AddPreset(four, ""), "myPreset4");
  EXPECT_EQ(four.back(), "myPreset4=enter message here");
  EXPECT_TRUE(PresetTextAcceptable("one line"));
  EXPECT_FALSE(PresetTextAcceptable("two\nlines"));
  EXPECT_FALSE(PresetTextAcceptable("two\rlines"));
}

}  // namespace
}  // namespace brivak::core
