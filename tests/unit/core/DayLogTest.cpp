/*
 * Tests DayLog, which appends CRLF lines stamped in 12-hour time to one file per day, named from a
 * clock, inside a logs folder, writing a header only when it creates the file. It also tests
 * TightenDataFolder, which narrows POSIX modes on the data folder, its logs and the console files.
 * A FakeClock fixes the day, the file name, the header and every stamp, and each test gets a fresh
 * temporary folder from the fixture. WriteLog honours SetDoLog and throws when a line cannot be
 * written, while WL writes even with logging off and swallows failures. Further tests cover day
 * and year rollover, never truncating an existing file, turning control characters into spaces,
 * and keeping lines whole under concurrent writers.
 */
#include "proj/core/logs/DayLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"
#include "platform/fake/FakeClock.h"
#include "support/Disk.h"

namespace brivak::core {
namespace {

using logtest::At;
using logtest::CrLfLines;
using logtest::FileExists;
using logtest::ReadFile;

// The header line is followed by two blank lines, all ending in CRLF. The creation time is the
// fake clock's start, printed in the stamps' 12-hour form.
constexpr const char* kHeader = "-- Brivak3 log file -- created 12/9/2026 10:00:00 AM\r\n\r\n\r\n";

class DayLogTest : public ::testing::Test {
 protected:
  // Folder() ends in a separator, so this path ends in "Logs/".
  std::string LogsFolder() const { return dir_.Folder() + "Logs/"; }
  // The day file name is the month abbreviation, the two-digit day and the two-digit year of the
  // fake clock's day.
  std::string Today() const { return LogsFolder() + "Dec-09-26.txt"; }

  brivak::test::TempDir dir_;
  platform::FakeClock clock_;  // 2026-12-09 10:00:00
  // Declared after dir_ and clock_ so that both exist when log_ is built, since members are
  // constructed in declaration order.
  DayLog log_{clock_, brivak::test::Disk(), LogsFolder()};
};

TEST_F(DayLogTest, FirstLineCreatesTheDayFileWithItsHeader) {
  // The first line creates both the folder and the file, then writes the header followed by the
  // stamped line.
  log_.WriteLog("Brivak Shutdown");
  EXPECT_EQ(ReadFile(Today()), std::string(kHeader) + "[10:00:00 AM] Brivak Shutdown\r\n");
  EXPECT_EQ(log_.CurrentFile(), Today());
  EXPECT_EQ(log_.TodayFile(), Today());
}

namespace fs = std::filesystem;
unsigned ModeOf(const std::string& path) {
  // Masking keeps only the permission bits, so the result compares directly with octal values such
  // as 0600.
  return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

// Day files hold user names and addresses: created owner-only, in an owner-only folder.
TEST_F(DayLogTest, DayFilesAndTheirFolderAreOwnerOnly) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX file modes and the editor's real-disk layout: checked on Linux; the Windows form is "
                  "not done yet";
#endif
  log_.WriteLog("Locked by remote address 127.0.0.5");
  EXPECT_EQ(ModeOf(Today()), 0600u);
  EXPECT_EQ(ModeOf(LogsFolder()), 0700u);
}

// What an earlier run left readable to others is narrowed at start; the rest is left alone.
TEST_F(DayLogTest, TighteningNarrowsTheDataFolderItsLogsAndTheConsoleFiles) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX file modes and the editor's real-disk layout: checked on Linux; the Windows form is "
                  "not done yet";
#endif
  const std::string data = dir_.Folder();
  fs::create_directories(LogsFolder());
  // Four log and console files plus userlist.dat all start at 0644, and both folders start at
  // 0755.
  for (const std::string& file : {Today(), LogsFolder() + "Dec-08-26.txt", data + "brivak3_debug_dump.txt",
                                  data + "brivak3_debug.txt", data + "userlist.dat"}) {
    logtest::WriteFile(file, "x");
    fs::permissions(file, fs::perms(0644));
  }
  fs::permissions(LogsFolder(), fs::perms(0755));
  fs::permissions(data, fs::perms(0755));
  const TightenResult result = TightenDataFolder(brivak::test::Disk(), data);
  EXPECT_TRUE(result.errors.empty());
  // Six changes: the four log and console files and the two folders. userlist.dat is not counted.
  EXPECT_EQ(result.changed.size(), 6u);
  for (const std::string& file : {Today(), LogsFolder() + "Dec-08-26.txt", data + "brivak3_debug_dump.txt",
                                  data + "brivak3_debug.txt"}) {
    EXPECT_EQ(ModeOf(file), 0600u) << file;
  }
  EXPECT_EQ(ModeOf(LogsFolder()), 0700u);
  EXPECT_EQ(ModeOf(data), 0700u);
  EXPECT_EQ(ModeOf(data + "userlist.dat"), 0644u) << "not a log: its own store decides";
  // Running it again when nothing is wider than owner-only changes nothing.
  EXPECT_TRUE(TightenDataFolder(brivak::test::Disk(), data).changed.empty())
      << "a second start changes nothing";
}

TEST_F(DayLogTest, EmptyTexts) {
  log_.WL("");          // an empty line, no time stamp
  log_.WriteLog("");    // the time stamp and a space
  // Advance takes milliseconds: 61000 ms moves the clock from 10:00:00 to 10:01:01.
  clock_.Advance(61000);
  log_.WL("Starting Brivak");
  EXPECT_EQ(ReadFile(Today()), std::string(kHeader) + "\r\n[10:00:00 AM] \r\n[10:01:01 AM] Starting Brivak\r\n");
}

TEST_F(DayLogTest, DoLogOffWithoutFileDropsTheLineAndCreatesNothing) {
  log_.SetDoLog(false);
  // With logging off and no day file, WriteLog neither throws nor creates the logs folder, yet
  // CurrentFile still names today's file.
  EXPECT_NO_THROW(log_.WriteLog("Locked by remote address 127.0.0.1"));
  EXPECT_FALSE(FileExists(LogsFolder()));
  EXPECT_EQ(log_.CurrentFile(), Today());
}

TEST_F(DayLogTest, DoLogOffStillAppendsToAFileWrittenByWL) {
  log_.SetDoLog(false);
  // WL ignores the logging flag and creates the file. WriteLog then appends to it, because the
  // file already exists.
  log_.WL("dpr: start! : ");
  log_.WriteLog("Brivak Shutdown");
  EXPECT_EQ(ReadFile(Today()), std::string(kHeader) + "[10:00:00 AM] dpr: start! : \r\n[10:00:00 AM] Brivak Shutdown\r\n");
}

TEST_F(DayLogTest, MidnightRolloverWritesIntoTwoFiles) {
  // Sets the clock to one second before midnight, so the 1000 ms advance below crosses into the
  // next day.
  clock_.Set(At(2026, 12, 9, 23, 59, 59));
  log_.WriteLog("before");
  clock_.Advance(1000);
  log_.WriteLog("after");
  // CrLfLines splits on CRLF, so the header and its two blank lines come out as three entries.
  EXPECT_EQ(CrLfLines(ReadFile(Today())),
            (std::vector<std::string>{"-- Brivak3 log file -- created 12/9/2026 11:59:59 PM", "", "",
                                      "[11:59:59 PM] before"}));
  const std::string next = LogsFolder() + "Dec-10-26.txt";
  // The new day's file gets its own header, created at 12:00:00 AM.
  EXPECT_EQ(ReadFile(next), "-- Brivak3 log file -- created 12/10/2026 12:00:00 AM\r\n\r\n\r\n[12:00:00 AM] after\r\n");
  EXPECT_EQ(log_.CurrentFile(), next);
}

TEST_F(DayLogTest, YearRolloverNamesTheNewYearsFile) {
  clock_.Set(At(2026, 12, 31, 23, 59, 59));
  log_.WriteLog("old");
  clock_.Advance(1000);
  log_.WriteLog("new");
  // Crossing the year changes the two-digit year in the new file's name.
  EXPECT_TRUE(FileExists(LogsFolder() + "Dec-31-26.txt"));
  EXPECT_TRUE(FileExists(LogsFolder() + "Jan-01-27.txt"));
}

TEST_F(DayLogTest, NewLogFileNeverTruncatesAnExistingFile) {
  std::filesystem::create_directories(LogsFolder());
  const std::string earlier = std::string(kHeader) + "[9:59:59 AM] written a moment before\r\n";
  logtest::WriteFile(Today(), earlier);
  // NewLogFile returns false for an existing file and leaves its content as it was. The later
  // WriteLog appends after it.
  EXPECT_FALSE(log_.NewLogFile(Today()));
  EXPECT_EQ(ReadFile(Today()), earlier);
  log_.WriteLog("next");
  EXPECT_EQ(ReadFile(Today()), earlier + "[10:00:00 AM] next\r\n");
}

TEST_F(DayLogTest, NewLogFileCreatesMissingFolders) {
  const std::string path = dir_.Folder() + "a/b/Logs/Dec-09-26.txt";
  // Returns true after creating every missing parent folder. The new file holds only the header.
  EXPECT_TRUE(log_.NewLogFile(path));
  EXPECT_EQ(ReadFile(path), kHeader);
}

TEST_F(DayLogTest, WLCreatesTheWholeFolderChainEvenWithDoLogOff) {
  DayLog early(clock_, brivak::test::Disk(),
               dir_.Folder() + "data/Brivak 3.0/Logs");  // no trailing "/": added
  early.SetDoLog(false);
  // WL creates the whole missing chain of folders even with logging off.
  early.WL("dpr: start! : ");
  EXPECT_EQ(ReadFile(dir_.Folder() + "data/Brivak 3.0/Logs/Dec-09-26.txt"),
            std::string(kHeader) + "[10:00:00 AM] dpr: start! : \r\n");
}

TEST_F(DayLogTest, ControlCharactersCannotSplitOrForgeLines) {
  // CR, LF and ESC each become a space, so CRLF turns into two spaces and the forged stamp stays
  // inside one line.
  log_.WriteLog("Username bob\r\n[10:00:00 AM] User admin authenticated with Admin access\x1b");
  // Tab and DEL are replaced by spaces as well.
  log_.WL("tab\tand\x7f");
  EXPECT_EQ(CrLfLines(ReadFile(Today())),
            (std::vector<std::string>{"-- Brivak3 log file -- created 12/9/2026 10:00:00 AM", "", "",
                                      "[10:00:00 AM] Username bob  [10:00:00 AM] User admin authenticated with Admin access ",
                                      "[10:00:00 AM] tab and "}));
}

// Ways the day file cannot be written: the logs folder is a plain file, or the day file a folder.
TEST_F(DayLogTest, UnwritableLineThrowsFromWriteLogButNotFromWL) {
  struct Case {
    const char* what;
    std::function<void(const std::string& logs)> arrange;
  };
  const Case cases[] = {
      {"logs folder is a file", [](const std::string& logs) { logtest::WriteFile(logs.substr(0, logs.size() - 1), "x"); }},
      {"day file is a folder", [](const std::string& logs) { std::filesystem::create_directories(logs + "Dec-09-26.txt"); }},
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, so one case's setup cannot affect the next.
    brivak::test::TempDir dir;
    const std::string logs = dir.Folder() + "Logs/";
    c.arrange(logs);
    DayLog log(clock_, brivak::test::Disk(), logs);
    // WriteLog reports the failed write as std::runtime_error, while WL swallows it.
    EXPECT_THROW(log.WriteLog("lost"), std::runtime_error) << c.what;
    EXPECT_NO_THROW(log.WL("lost")) << c.what;
  }
}

// Each writer writes `perThread` lines "t<id> n<seq> " + padding; checks that every line is there,
// whole, and in its thread's order.
void ExpectAllLinesWholeAndOrdered(const std::string& content, int threads, int perThread,
                                   const std::string& padding) {
  const std::vector<std::string> lines = CrLfLines(content);
  // Three header lines (the header and two blanks) plus every line written by every thread.
  ASSERT_EQ(lines.size(), 3u + static_cast<std::size_t>(threads * perThread));
  const std::string prefix = "[10:00:00 AM] t";
  const std::string suffix = " " + padding;
  // next[t] holds the sequence number expected next from thread t.
  std::vector<int> next(static_cast<std::size_t>(threads), 0);
  for (std::size_t i = 3; i < lines.size(); ++i) {
    // Shape: prefix <thread> " n" <sequence> suffix, nothing else.
    const std::string& line = lines[i];
    // rfind with a start of 0 acts as a starts-with check.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << "line " << i << ": " << line;
    // The size guard keeps compare within range when checking that the line ends with the padding.
    ASSERT_TRUE(line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
        << "line " << i << ": " << line;
    // Example: "[10:00:00 AM] t3 n42 " followed by the padding gives a middle of "3 n42", so
    // thread is "3" and seq is "42".
    const std::string middle = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    const std::size_t sep = middle.find(" n");
    ASSERT_NE(sep, std::string::npos) << line;
    const std::string thread = middle.substr(0, sep);
    const std::string seq = middle.substr(sep + 2);
    // Both parts must be digits only, so stoi cannot accept stray text after a number.
    ASSERT_TRUE(!thread.empty() && thread.find_first_not_of("0123456789") == std::string::npos) << line;
    ASSERT_TRUE(!seq.empty() && seq.find_first_not_of("0123456789") == std::string::npos) << line;
    const auto t = static_cast<std::size_t>(std::stoi(thread));
    ASSERT_LT(t, next.size());
    // Threads may interleave, but each thread's own lines must keep their order.
    ASSERT_EQ(std::stoi(seq), next[t]) << "thread " << t << " out of order";
    ++next[t];
  }
  // Every thread must reach perThread lines, so no line was lost.
  for (int n : next) EXPECT_EQ(n, perThread);
}

TEST_F(DayLogTest, ConcurrentWritersNeverLoseOrInterleaveLines) {
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  // The long padding makes any split or interleaved write show up as a malformed line.
  const std::string padding(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kLines; ++n) {
        const std::string text = "t" + std::to_string(t) + " n" + std::to_string(n) + " " + padding;
        // Even threads use WriteLog and odd threads use WL, so both entry points race on one
        // object.
        if (t % 2 == 0) {
          log_.WriteLog(text);
        } else {
          log_.WL(text);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  // 8 threads × 500 lines = 4000 lines, plus the 3 header lines.
  ExpectAllLinesWholeAndOrdered(ReadFile(Today()), kThreads, kLines, padding);
}

// Separate DayLog objects share no lock, as two processes writing the same day file would not:
// the single append per line alone keeps the lines whole, and only one header is written.
TEST_F(DayLogTest, SeparateWritersWithoutASharedLockKeepLinesWhole) {
  constexpr int kWriters = 4;
  constexpr int kLines = 500;
  const std::string padding(1000, 'y');
  std::vector<std::unique_ptr<DayLog>> logs;
  for (int i = 0; i < kWriters; ++i)
    logs.push_back(std::make_unique<DayLog>(clock_, brivak::test::Disk(), LogsFolder()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kLines; ++n) {
        logs[static_cast<std::size_t>(t)]->WL("t" + std::to_string(t) + " n" + std::to_string(n) + " " + padding);
      }
    });
  }
  for (auto& th : threads) th.join();
  const std::string content = ReadFile(Today());
  // The file must begin with exactly one header. A second header would also break the line count
  // checked next.
  ASSERT_EQ(content.rfind(kHeader, 0), 0u);
  ExpectAllLinesWholeAndOrdered(content, kWriters, kLines, padding);
}

}  // namespace
}  // namespace brivak::core
