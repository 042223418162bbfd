#include <gtest/gtest.h>

#include <filesystem>

#include "manager/app/service/FolderUserListCopies.h"
#include "support/Disk.h"
#include "support/TempDir.h"

namespace brivak::manager::apptest {
namespace {

// The permission bits (Linux); Windows has none, where the data folder's access list stands in.
void ExpectMode(const std::filesystem::path& path, unsigned mode) {
#if defined(_WIN32)
  EXPECT_TRUE(brivak::test::Disk().Mode(path.generic_string())) << path;
  (void)mode;
#else
  EXPECT_EQ(brivak::test::Disk().Mode(path.string()), std::optional<unsigned>(mode)) << path;
#endif
}

TEST(FolderUserListCopiesTest, EachFetchGetsAnOwnerOnlyFileInAPrivateFolder) {
  test::TempDir dir;
  const std::filesystem::path folder = dir / "data/brivak/manager/userlists";
  app::FolderUserListCopies copies(brivak::test::Disk(), folder.generic_string());
  UserListStore* kept = nullptr;
  auto first = copies.NewCopy("127.0.0.2");
  auto second = copies.NewCopy("127.0.0.2");
  auto odd = copies.NewCopy("../x y");
  first->Save(IniDocument::Parse("[bob]\r\nPassword=h\r\nPermissions=1\r\n"));
  second->Save(IniDocument::Parse("[cy]\r\n"));
  kept = first.get();
  ExpectMode(folder, 0700);
  for (const char* name : {"127.0.0.2-1.dat", "127.0.0.2-2.dat", "_.._x_y-1.dat"}) {
    ASSERT_TRUE(std::filesystem::exists(folder / name)) << name;
    ExpectMode(folder / name, 0600);
  }
  EXPECT_EQ(kept->Load().SectionNames(), std::vector<std::string>{"bob"});
  EXPECT_EQ(second->Load().SectionNames(), std::vector<std::string>{"cy"});
  // A later run takes the next free number: nothing of the earlier copies is overwritten.
  app::FolderUserListCopies again(brivak::test::Disk(), folder.generic_string());
  again.NewCopy("127.0.0.2");
  EXPECT_TRUE(std::filesystem::exists(folder / "127.0.0.2-3.dat"));
  EXPECT_EQ(kept->Load().SectionNames(), std::vector<std::string>{"bob"});
}

}  // namespace
}  // namespace brivak::manager::apptest
