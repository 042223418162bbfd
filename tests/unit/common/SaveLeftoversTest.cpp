#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/SaveLeftovers.h"
#include "platform/fake/MemoryFileSystem.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak {
namespace {

constexpr const char* kFolder = "/home/u/data";
constexpr const char* kStore = "/home/u/data/userlist.dat";

std::string At(const std::string& name) {
  return std::string(kFolder) + "/" + name;
}

TEST(SaveLeftoversTest, OnlyTheExactTemporaryShapeOfTheStoreIsRemoved) {
  platform::MemoryFileSystem files;
  files.Put(kStore, "[a]\r\n", 0600);
  const std::vector<std::string> leftovers = {"userlist.dat.saving-Ab3xZ9", "userlist.dat.saving-000000"};
  // Names a person (or another program) may have made, and other stores' temporaries: all kept.
  const std::vector<std::string> kept = {
      "userlist.dat.backup",          // six letters, but not the program's shape
      "userlist.dat.Ab3xZ9",          // an older build's temporary: cannot be told from a person's file
      "userlist.dat.saving-Ab3xZ",    // five characters
      "userlist.dat.saving-Ab3xZ99",  // seven
      "userlist.dat.saving-Ab_xZ9",   // not a letter or digit
      "userlist.dat.saving-Ab3xZ9.bak",
      "userlist.dat.lock",
      "Userlist.dat.saving-Ab3xZ9",  // another file's name (names are case-sensitive here)
      "settings.ini.saving-Ab3xZ9",  // another store's: swept with that store only
      "xuserlist.dat.saving-Ab3xZ9",
  };
  for (const std::string& name : leftovers) files.Put(At(name), "[a]\r\n[b", 0600);
  for (const std::string& name : kept) files.Put(At(name), "data", 0600);
  files.CreateFolders(At("userlist.dat.saving-Folder"));  // a folder of that shape: never removed

  test::RecordingLogSink log;
  const LeftoverSweep sweep = RemoveSaveLeftovers(files, kStore);
  ReportSaveLeftovers(sweep, log);

  EXPECT_EQ(sweep.removed, (std::vector<std::string>{At(leftovers[1]), At(leftovers[0])}));  // listing order
  EXPECT_TRUE(sweep.errors.empty());
  for (const std::string& name : leftovers) EXPECT_FALSE(files.IsFile(At(name))) << name;
  for (const std::string& name : kept) EXPECT_EQ(files.ReadFile(At(name)), "data") << name;
  EXPECT_TRUE(files.IsFolder(At("userlist.dat.saving-Folder")));
  EXPECT_EQ(files.ReadFile(kStore), "[a]\r\n");
  EXPECT_EQ(
      log.Channel("mem"),
      (std::vector<std::string>{"Removed the temporary file of an interrupted save: " + At(leftovers[1]),
                                "Removed the temporary file of an interrupted save: " + At(leftovers[0])}));
}

TEST(SaveLeftoversTest, AFolderThatCannotBeChangedIsReportedAndAMissingOneIsNothing) {
  platform::MemoryFileSystem files;
  EXPECT_TRUE(RemoveSaveLeftovers(files, kStore).removed.empty());
  EXPECT_TRUE(RemoveSaveLeftovers(files, kStore).errors.empty());

  files.Put(At("userlist.dat.saving-Ab3xZ9"), "x", 0600);
  files.SetReadOnly(kFolder);
  const LeftoverSweep sweep = RemoveSaveLeftovers(files, kStore);
  EXPECT_TRUE(sweep.removed.empty());
  ASSERT_EQ(sweep.errors.size(), 1u);
  EXPECT_NE(sweep.errors[0].find("userlist.dat.saving-Ab3xZ9"), std::string::npos) << sweep.errors[0];
  EXPECT_TRUE(files.IsFile(At("userlist.dat.saving-Ab3xZ9")));
}

// The sweep waits for a save of the file in progress elsewhere: it takes the file's save lock.
TEST(SaveLeftoversTest, WithALockPathTheSweepRunsUnderTheSaveLock) {
  platform::MemoryFileSystem files;
  files.Put(At("registry.ini.saving-Ab3xZ9"), "x", 0600);
  std::string error;
  auto held = files.Lock(At("registry.ini.lock"), true, 0600, error);
  ASSERT_NE(held, nullptr) << error;
  LeftoverSweep sweep;
  std::thread sweeper(
      [&] { sweep = RemoveSaveLeftovers(files, At("registry.ini"), At("registry.ini.lock")); });
  // While the lock is held elsewhere, the leftover stays (the sweeper waits).
  EXPECT_TRUE(files.IsFile(At("registry.ini.saving-Ab3xZ9")));
  held.reset();
  sweeper.join();
  EXPECT_EQ(sweep.removed, std::vector<std::string>{At("registry.ini.saving-Ab3xZ9")});
}

}  // namespace
}  // namespace brivak
