/*
 * Tests the log viewer dialog and its case-insensitive search helpers against a temporary Logs
 * folder that holds three day files. The fixture writes the files, and Make builds the dialog with
 * a fixed today that has the multi-line file and an open callback that records paths instead of
 * launching anything. The tests cover what is shown for a day with and without a file, which
 * calendar days are bold, forward and backward search with its status text and selection, folding
 * the left panel, saving, opening a long day at its end, and a layout check that also saves a
 * screenshot.
 */
#include "proj/ui/dialogs/TfrmLogs.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <filesystem>

#include "proj/ui/dialogs/LogSearch.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/ui/WindowLayoutChecks.h"

namespace brivak::ui {
namespace {

// Non-ASCII lines before the matches: "ß" upper-cases to two letters, "İ" lower-cases to two, and
// "Ä" is one letter in both cases; none of them may move a match or its selection.
const char* const kDay =
    "-- Brivak3 log file -- created 12/9/2026 8:00:00 AM\r\n"
    "\r\n"
    "\r\n"
    "[8:00:01 AM] Straße gesperrt, İstanbul Ärger\r\n"
    "[8:00:02 AM] Bad Password entered to exit Brivak: x\r\n"
    "[8:00:03 AM] ÄRGER in der STRASSE\r\n"
    "[8:00:04 AM] bad password entered again\r\n";

// Offsets in "Straße ÄRGER ärger STRASSE": ÄRGER starts at 7, ärger at 13 and STRASSE at 19; each
// search compares one character against one character, ignoring case.
TEST(LogSearch, MatchesIgnoreCaseOneCharacterAtATime) {
  const QString text = QString::fromUtf8("Straße ÄRGER ärger STRASSE");
  EXPECT_EQ(FindForward(text, QString::fromUtf8("ärger"), 0), 7);
  EXPECT_EQ(FindForward(text, QString::fromUtf8("ärger"), 8), 13);
  EXPECT_EQ(FindForward(text, QString::fromUtf8("ärger"), 14), -1);
  // "ß" stays a single character, so the six-character "Straße" cannot match the seven-letter
  // needle; the only match is STRASSE at 19.
  EXPECT_EQ(FindForward(text, QStringLiteral("strasse"), 0), 19) << "ß is not two letters here";
  EXPECT_EQ(FindForward(text, QString(), 0), -1);
  // A backward search from the text's end returns the last match whose end is not past the limit.
  EXPECT_EQ(FindBackward(text, QString::fromUtf8("ÄRGER"), static_cast<int>(text.size())), 13);
  // With a limit of 17, the match at 13 would end at 18, past the limit, so the one at 7 (ending
  // at 12) is returned.
  EXPECT_EQ(FindBackward(text, QString::fromUtf8("ÄRGER"), 17), 7) << "ends at or before the selection start";
  EXPECT_EQ(FindBackward(text, QString::fromUtf8("ÄRGER"), 4), -1);
  // A needle longer than the whole text finds nothing and does not produce a negative start.
  EXPECT_EQ(FindBackward(QStringLiteral("ab"), QStringLiteral("abc"), 2), -1);
}

// The first and last files of the month sit on either side of a month boundary, so a test can
// check that bold marks follow the month the calendar shows.
class TfrmLogsTest : public ::testing::Test {
 protected:
  TfrmLogsTest() {
    std::filesystem::create_directories(dir_.Folder() + "Logs");
    test::WriteAll(dir_.Folder() + "Logs/Dec-09-26.txt", kDay);
    test::WriteAll(dir_.Folder() + "Logs/Dec-01-26.txt", "x\r\n");
    test::WriteAll(dir_.Folder() + "Logs/Nov-30-26.txt", "y\r\n");
  }
  // The folder is passed with a trailing slash; the opener records each path and reports success,
  // so neither button launches anything.
  std::unique_ptr<TfrmLogs> Make() {
    return std::make_unique<TfrmLogs>(LogViewerPorts{dir_.Folder() + "Logs/", QDate(2026, 12, 9),
                                                     [this](const std::string& path) {
                                                       opened_.push_back(path);
                                                       return true;
                                                     }});
  }
  test::TempDir dir_;
  std::vector<std::string> opened_;
};

TEST_F(TfrmLogsTest, OpensOnTodaysFileWithItsInformation) {
  auto logs = Make();
  EXPECT_EQ(logs->windowTitle(), QStringLiteral("Log Viewer"));
  const QString text = logs->Text()->toPlainText();
  // The view puts a title line naming the day above the file's text, and it joins the lines with
  // LF.
  EXPECT_TRUE(text.startsWith(QStringLiteral("Log file for December 09, 2026\n-- Brivak3 log file")));
  EXPECT_EQ(logs->FileNameLabel()->text(), QStringLiteral("Dec-09-26.txt"));
  // The title line plus the seven file lines make eight; the ninth is the empty piece that follows
  // the final line break.
  EXPECT_EQ(logs->LinesLabel()->text(), QStringLiteral("9 lines"));
  // Characters of the text with its CR LF ends, the title line included.
  const int size = static_cast<int>(QString::fromUtf8(kDay).size()) + 32;
  EXPECT_EQ(logs->SizeLabel()->text().toStdString(), std::to_string(size) + " bytes");
  EXPECT_TRUE(logs->OpenButton()->isEnabled());
  logs->OpenButton()->click();
  logs->FolderButton()->click();
  // Open passes the file's full path; Folder passes the folder without its trailing slash.
  EXPECT_EQ(opened_, (std::vector<std::string>{dir_.Folder() + "Logs/Dec-09-26.txt", dir_.Path() + "/Logs"}));

  // Days with a file are bold, in the month shown.
  EXPECT_EQ(logs->Calendar()->dateTextFormat(QDate(2026, 12, 1)).fontWeight(), QFont::Bold);
  EXPECT_EQ(logs->Calendar()->dateTextFormat(QDate(2026, 12, 9)).fontWeight(), QFont::Bold);
  EXPECT_NE(logs->Calendar()->dateTextFormat(QDate(2026, 12, 2)).fontWeight(), QFont::Bold);
  // Switching to the previous month marks that month's day that has a file, and clears the earlier
  // month's marks, so marks exist only for the page shown.
  logs->Calendar()->setCurrentPage(2026, 11);
  EXPECT_EQ(logs->Calendar()->dateTextFormat(QDate(2026, 11, 30)).fontWeight(), QFont::Bold);
  EXPECT_NE(logs->Calendar()->dateTextFormat(QDate(2026, 12, 1)).fontWeight(), QFont::Bold);
}

TEST_F(TfrmLogsTest, ADayWithoutAFileSaysSoAndDisablesOnlyTheOpenButton) {
  auto logs = Make();
  logs->ShowDay(QDate(2026, 12, 5));
  EXPECT_EQ(logs->Text()->toPlainText(), QStringLiteral("No log file for December 05, 2026"));
  EXPECT_EQ(logs->FileNameLabel()->text(), QStringLiteral("(no file)"));
  EXPECT_TRUE(logs->LinesLabel()->text().isEmpty());
  EXPECT_FALSE(logs->OpenButton()->isEnabled());
  EXPECT_TRUE(logs->FolderButton()->isEnabled());
}

TEST_F(TfrmLogsTest, SearchGoesForwardAndBackOverNonAsciiLinesAndSelectsTheMatch) {
  auto logs = Make();
  // With an empty search box both search buttons stay disabled.
  EXPECT_FALSE(logs->ForwardButton()->isEnabled());
  logs->SearchBox()->setText(QStringLiteral("PASSWORD"));
  EXPECT_TRUE(logs->ForwardButton()->isEnabled() && logs->BackButton()->isEnabled());
  const QString text = logs->Text()->toPlainText();
  // Both offsets are taken in the displayed text, so they include the title line.
  const int first = static_cast<int>(text.indexOf(QStringLiteral("Password")));
  const int second = static_cast<int>(text.indexOf(QStringLiteral("password")));
  ASSERT_GT(second, first);

  logs->LookForward();
  // A forward match reports its 0-based offset and selects exactly the matched text.
  EXPECT_EQ(logs->Status()->currentMessage(), QStringLiteral("found at ") + QString::number(first));
  EXPECT_EQ(logs->Text()->textCursor().selectedText(), QStringLiteral("Password"));
  logs->LookForward();
  EXPECT_EQ(logs->Status()->currentMessage(), QStringLiteral("found at ") + QString::number(second));
  EXPECT_EQ(logs->Text()->textCursor().selectedText(), QStringLiteral("password"));
  logs->LookForward();
  // A third forward step past the last match finds nothing and says so.
  EXPECT_EQ(logs->Status()->currentMessage(), QStringLiteral("nothing found!"));

  // Back from the end of the text: the last match first, then the one before it (1-based status).
  QTextCursor end = logs->Text()->textCursor();
  // The cursor is moved to the end so the backward search starts after the last match.
  end.movePosition(QTextCursor::End);
  logs->Text()->setTextCursor(end);
  logs->LookBack();
  EXPECT_EQ(logs->Status()->currentMessage(), QStringLiteral("found at ") + QString::number(second + 1));
  // The status is 1-based, but the selection still starts at the 0-based offset.
  EXPECT_EQ(logs->Text()->textCursor().selectionStart(), second);
  logs->LookBack();
  EXPECT_EQ(logs->Status()->currentMessage(), QStringLiteral("found at ") + QString::number(first + 1));
  EXPECT_EQ(logs->Text()->textCursor().selectedText(), QStringLiteral("Password"));
  logs->LookBack();
  EXPECT_EQ(logs->Status()->currentMessage(), QStringLiteral("nothing found!"));

  // Non-ASCII matches select exactly what they matched.
  logs->Text()->moveCursor(QTextCursor::Start);
  logs->SearchBox()->setText(QString::fromUtf8("ärger"));
  logs->LookForward();
  // "İ" on the same line lower-cases to two characters; a search over a lower-cased copy of the
  // text would shift this selection by one.
  EXPECT_EQ(logs->Text()->textCursor().selectedText(), QString::fromUtf8("Ärger"));
  logs->LookForward();
  EXPECT_EQ(logs->Text()->textCursor().selectedText(), QString::fromUtf8("ÄRGER"));
}

TEST_F(TfrmLogsTest, TheStripFoldsAndUnfoldsTheLeftPanelAndSaveAsWritesTheLines) {
  auto logs = Make();
  logs->show();
  // The width is read after show, once the panel is laid out; unfolding must give back the same
  // width.
  const int width = logs->LeftPanel()->width();
  logs->ToggleLeftPanel();
  EXPECT_FALSE(logs->LeftPanel()->isVisible());
  logs->ToggleLeftPanel();
  EXPECT_TRUE(logs->LeftPanel()->isVisible());
  EXPECT_EQ(logs->LeftPanel()->width(), width);

  const std::string saved = dir_.Folder() + "saved.txt";
  // The saved file joins the lines with CR LF, unlike the LF of the view, and keeps the non-ASCII
  // letters.
  ASSERT_TRUE(logs->SaveTo(QString::fromStdString(saved)));
  const std::string data = test::ReadAll(saved);
  EXPECT_TRUE(data.starts_with("Log file for December 09, 2026\r\n-- Brivak3 log file")) << data;
  EXPECT_NE(data.find("Straße gesperrt"), std::string::npos);

  // A Save As that cannot write says so, and one that can says where.
  EXPECT_FALSE(logs->SaveAs(QString::fromStdString(dir_.Folder() + "missing/folder/saved.txt")));
  EXPECT_TRUE(logs->Status()->currentMessage().startsWith(QStringLiteral("Could not save the log to ")));
  EXPECT_TRUE(logs->SaveAs(QString::fromStdString(saved)));
  EXPECT_EQ(logs->Status()->currentMessage(), QStringLiteral("Saved to ") + QString::fromStdString(saved));
}

// A long day opens at its end, where the newest lines are.
TEST_F(TfrmLogsTest, ALongDayOpensAtItsNewestLines) {
  // A file of 400 lines, long enough that the text view has to scroll.
  std::string many = "-- Brivak3 log file\r\n";
  for (int i = 0; i < 400; ++i) many += "[8:00:00 AM] line " + std::to_string(i) + "\r\n";
  test::WriteAll(dir_.Folder() + "Logs/Dec-05-26.txt", many);
  auto logs = Make();
  logs->show();
  logs->ShowDay(QDate(2026, 12, 5));
  // Lets the layout and the scroll to the end run before the bar is read.
  QCoreApplication::processEvents();
  QScrollBar* bar = logs->Text()->verticalScrollBar();
  // The maximum must be above zero, or the equality below would hold trivially at 0.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

// The viewer drawn into build/<preset>/screenshots/: the whole left panel shows, no text is clipped
// and no control is drawn over another. Run under Xvfb by the suite (unit_ui_screenshots).
TEST_F(TfrmLogsTest, AScreenshotOfTheViewerShowsEveryControlWhole) {
  auto logs = Make();
  logs->show();
  QCoreApplication::processEvents();
  // The panel got at least as much height as it asks for, so none of its controls is cut off.
  EXPECT_LE(logs->LeftPanel()->minimumSizeHint().height(), logs->LeftPanel()->height());
  // Every problem that LayoutFaults reports becomes a separate failure, so one run lists them all.
  for (const std::string& fault : brivak::test::LayoutFaults(logs.get())) ADD_FAILURE() << fault;
  // The screenshots folder is placed relative to the folder of the test program.
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(logs->grab().save(folder + QStringLiteral("log-viewer.png")));
}

}  // namespace
}  // namespace brivak::ui
