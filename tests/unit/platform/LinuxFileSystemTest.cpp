// What only the real file system shows: failures the kernel reports, and no temporary or private
// file left behind by them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/SaveLeftovers.h"
#include "platform/linux/LinuxFileSystem.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace brivak::platform {
namespace {

using test::TempDir;

// A file from a drive: only a regular file within the limit is read; a FIFO is not waited on.
TEST(LinuxFileSystem, ReadSmallFileReadsOnlyARegularFileWithinTheLimit) {
  TempDir dir;
  LinuxFileSystem fs;
  test::WriteAll(dir / "small.ini", "[USB]\nlockOnInsert=1\n");
  test::WriteAll(dir / "large.ini", std::string(65 * 1024, 'x'));
  ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
  std::filesystem::create_directories(dir / "folder.ini");
  struct Case {
    const char* name;
    PrivateReadOutcome outcome;
  };
  for (const Case& c :
       {Case{"small.ini", PrivateReadOutcome::kRead}, Case{"large.ini", PrivateReadOutcome::kTooLong},
        Case{"fifo.ini", PrivateReadOutcome::kNotAFile}, Case{"zero.ini", PrivateReadOutcome::kNotAFile},
        Case{"folder.ini", PrivateReadOutcome::kNotAFile},
        Case{"missing.ini", PrivateReadOutcome::kCannotOpen}}) {
    const PrivateReadResult read = fs.ReadSmallFile(dir / c.name, 64 * 1024);
    EXPECT_EQ(read.outcome, c.outcome) << c.name;
  }
  EXPECT_EQ(fs.ReadSmallFile(dir / "small.ini", 64 * 1024).text, "[USB]\nlockOnInsert=1\n");
}

TEST(LinuxFileSystem, KernelFailuresAreReportedWithPathAndReason) {
  TempDir dir;
  LinuxFileSystem fs;
  std::filesystem::create_directories(dir / "folder");
  const AppendResult onFolder = fs.AppendToExisting(dir / "folder", "x");
  EXPECT_EQ(onFolder.outcome, AppendOutcome::kFailed);
  EXPECT_NE(onFolder.error.find(dir / "folder"), std::string::npos) << onFolder.error;
  const CreateResult missing = fs.CreateExclusive(dir / "missing/log.txt", "x");
  EXPECT_EQ(missing.outcome, CreateOutcome::kFailed);
  EXPECT_NE(missing.error.find(std::strerror(ENOENT)), std::string::npos) << missing.error;
  EXPECT_EQ(fs.ListFolder(dir.Path()), std::vector<std::string>{"folder"});
}

TEST(LinuxFileSystem, AFailedRenameRemovesTheTemporaryFileAndKeepsTheOldContent) {
  TempDir dir;
  LinuxFileSystem fs;
  // A folder in the file's place makes the final rename fail after the temporary file was written.
  const std::string path = dir / "a.ini";
  ASSERT_TRUE(std::filesystem::create_directory(path));
  test::WriteAll(path + "/inner", "old");
  const FileResult result = fs.ReplaceFile(path, "new");
  EXPECT_FALSE(result);
  EXPECT_NE(result.error.find("cannot replace"), std::string::npos) << result.error;
  EXPECT_EQ(fs.ListFolder(dir.Path()), std::vector<std::string>{"a.ini"});
  EXPECT_EQ(test::ReadAll(path + "/inner"), "old");
}

// A replacement's temporary has the shape that the start-up sweep removes (common/SaveLeftovers.h):
// one made from its template is removed, the file and nothing else is left.
TEST(LinuxFileSystem, AReplacementsTemporaryHasTheShapeTheStartSweepRemoves) {
  TempDir dir;
  const std::string path = dir.Folder() + "userlist.dat";
  EXPECT_EQ(brivak::SaveTemporaryTemplate(path), path + ".saving-XXXXXX");
  std::string made = brivak::SaveTemporaryTemplate(path);
  const int fd = ::mkstemp(made.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(brivak::IsSaveTemporaryOf("userlist.dat", made.substr(made.rfind('/') + 1))) << made;

  LinuxFileSystem files;
  ASSERT_TRUE(files.ReplaceFile(path, "[a]\r\n", 0600));
  const brivak::LeftoverSweep sweep = brivak::RemoveSaveLeftovers(files, path);
  EXPECT_EQ(sweep.removed, std::vector<std::string>{made});
  EXPECT_EQ(files.ListFolder(dir.Path()), std::vector<std::string>{"userlist.dat"});
}

}  // namespace
}  // namespace brivak::platform
