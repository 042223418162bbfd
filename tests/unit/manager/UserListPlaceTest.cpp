/*
 * Checks where the user list lives and how the first administrator gets into it, all on an
 * in-memory file system that records modes, read-only folders and free space. FindUserListPlace
 * takes an optional explicit path, the config folder and an older list location, and returns a
 * path with an error and a note. SetFirstAdmin checks the three entered fields before anything is
 * written. The stored account is then tried through ManagerLogin.
 */
#include "manager/core/settings/UserListPlace.h"

#include <gtest/gtest.h>

#include "manager/core/settings/Login.h"
#include "platform/fake/MemoryFileSystem.h"

namespace brivak::manager {
namespace {

constexpr const char* kConfig = "/home/ann/.config";
// The path expected when no explicit file is given: a program folder under the config folder.
constexpr const char* kPlace = "/home/ann/.config/brivak/userlist.dat";
constexpr const char* kOld = "/usr/lib/brivak/userlist.dat";

TEST(UserListPlaceTest, TheListLivesInTheConfigFolderAndAnOldOneIsCopiedThereOnce) {
  platform::MemoryFileSystem files;
  files.Put(kOld, "[boss]\nPassword=x\nPermissions=2\n");
  // The old list is copied, not moved. The new file gets owner-only mode 0600 and its new folder
  // 0700, and the note names both paths.
  const UserListPlace first = FindUserListPlace(files, std::nullopt, kConfig, kOld);
  EXPECT_EQ(first.path, kPlace);
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(first.note, std::string("Copied the user list from ") + kOld + " to " + kPlace + ".");
  EXPECT_EQ(files.ReadFile(kPlace).value_or(""), "[boss]\nPassword=x\nPermissions=2\n");
  EXPECT_EQ(files.Mode(kPlace).value_or(0), 0600u);
  EXPECT_EQ(files.Mode("/home/ann/.config/brivak").value_or(0), 0700u);
  EXPECT_TRUE(files.IsFile(kOld));  // left where it was

  // Once copied, the list in the config folder is the list: a changed old one is not read again.
  files.Put(kOld, "[other]\nPassword=y\nPermissions=2\n");
  // The config copy now exists, so nothing is copied and the note is empty.
  const UserListPlace again = FindUserListPlace(files, std::nullopt, kConfig, kOld);
  EXPECT_EQ(again.path, kPlace);
  EXPECT_EQ(again.note, "");
  EXPECT_EQ(files.ReadFile(kPlace).value_or(""), "[boss]\nPassword=x\nPermissions=2\n");
}

TEST(UserListPlaceTest, AGivenFileIsUsedAsItIsAndAFailedFolderIsSaid) {
  platform::MemoryFileSystem files;
  // An explicit path is returned as given, and the config subfolder is not created.
  EXPECT_EQ(FindUserListPlace(files, std::string("/srv/list.dat"), kConfig, kOld).path, "/srv/list.dat");
  EXPECT_FALSE(files.IsFolder("/home/ann/.config/brivak"));

  // Without an old list nothing is written: the first start asks for the administrator.
  const UserListPlace fresh = FindUserListPlace(files, std::nullopt, kConfig, kOld);
  EXPECT_EQ(fresh.path, kPlace);
  EXPECT_FALSE(files.IsFile(kPlace));

  // The config folder exists but is read-only, so the copy cannot be made. The path is still
  // returned, and the error carries the file system's own message.
  platform::MemoryFileSystem locked;
  locked.Put("/home/ann/.config/keep", "");
  locked.Put(kOld, "[boss]\n");
  locked.SetReadOnly("/home/ann/.config");
  const UserListPlace refused = FindUserListPlace(locked, std::nullopt, kConfig, kOld);
  EXPECT_EQ(refused.path, kPlace);
  EXPECT_NE(refused.error.find("Read-only file system"), std::string::npos) << refused.error;
}

TEST(UserListPlaceTest, TheFirstAdministratorIsWrittenOnlyFromAWholeAnswer) {
  platform::MemoryFileSystem files;
  files.CreateFolders("/home/ann/.config/brivak", 0700);
  UserList users(files, kPlace);
  EXPECT_TRUE(NeedsFirstAdmin(users));
  struct Case {
    const char* name;
    const char* password;
    const char* again;
    const char* problem;
  };
  // Each refusal returns its message and leaves the file unwritten. A name of spaces counts as
  // empty, and the repeated password must match case and all.
  const Case refused[] = {
      {"  ", "pw", "pw", "Enter the administrator's user name."},
      {"ann", "", "", "Enter a password."},
      {"ann", "pw", "pW", "The passwords do not match."},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(SetFirstAdmin(users, c.name, c.password, c.again), c.problem) << c.name;
    EXPECT_FALSE(files.IsFile(kPlace));
  }
  // A list holding only an Unlock user still has no administrator.
  users.AddUser("visitor", "v", 1);
  EXPECT_TRUE(NeedsFirstAdmin(users));

  // The name is stored trimmed, so the later login with the bare name is accepted, and the written
  // list has mode 0600.
  EXPECT_EQ(SetFirstAdmin(users, " ann ", "s3cret", "s3cret"), "");
  EXPECT_FALSE(NeedsFirstAdmin(users));
  EXPECT_EQ(files.Mode(kPlace).value_or(0), 0600u);
  ManagerLogin login(users);
  EXPECT_EQ(login.Submit("ann", "s3cret"), LoginOutcome::Accepted);

  platform::MemoryFileSystem full;
  full.CreateFolders("/home/ann/.config/brivak", 0700);
  // With no space left the write fails, and SetFirstAdmin returns the file system's message
  // instead of an empty string.
  full.SetSpaceLeft(0);
  UserList noRoom(full, kPlace);
  EXPECT_NE(SetFirstAdmin(noRoom, "ann", "pw", "pw").find("No space left on device"), std::string::npos);
}

}  // namespace
}  // namespace brivak::manager
