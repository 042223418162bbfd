#include <gtest/gtest.h>

#include <map>

#include "platform/SaverFiles.h"
#include "proj/app/SaverSearch.h"

namespace brivak::app {
namespace {

// The system's saver folders as a table.
class ListedSaverFiles : public platform::SaverFiles {
 public:
  std::map<std::string, std::vector<platform::SaverFile>> folders;
  std::vector<std::string> Folders() const override { return {"C:/windows", "C:/windows/system32"}; }
  std::vector<platform::SaverFile> List(const std::string& folder) const override {
    const auto it = folders.find(folder);
    return it == folders.end() ? std::vector<platform::SaverFile>{} : it->second;
  }
};

TEST(ScrSearch, BlankScreenFirstThenTheWindowsAndTheSystemFolderByDescriptionOrFileName) {
  ListedSaverFiles files;
  files.folders["C:/windows"] = {{"C:/windows/old.scr", ""}};
  files.folders["C:/windows/system32"] = {
      {"C:/windows/system32/Mystify.scr", "Mystify Screen Saver"},
      {"C:/windows/system32/SCRNSAVE.SCR", ""},  // the wildcard matches it; ".scr" in capitals does not
      {"C:/windows/system32/scrnsave.scr", "Blank"},
      {"C:/windows/system32/ssText3d.scr", "3D Direct3D Text"},
  };
  std::vector<std::string> searched;
  std::vector<int> counts;
  const SaverList found =
      SearchScrFiles(files, "C:/windows/system32",
                     {[&](const std::string& folder) { searched.push_back(folder); },
                      [&](const std::string&, const std::string&, int count) { counts.push_back(count); }});
  const SaverList expected{{"Blank Screen", "C:/windows/system32/scrnsave.scr"},
                           {"old", "C:/windows/old.scr"},
                           {"Mystify ", "C:/windows/system32/Mystify.scr"},
                           {"Blank Screen", "C:/windows/system32/scrnsave.scr"},
                           {"3D Text", "C:/windows/system32/ssText3d.scr"}};
  EXPECT_EQ(found, expected);
  EXPECT_EQ(searched, (std::vector<std::string>{"C:/windows", "C:/windows/system32"}));
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5}));

  std::atomic<bool> cancel{true};
  EXPECT_EQ(SearchScrFiles(files, "C:/windows/system32", {}, &cancel).size(), 1u)
      << "cancelled: Blank Screen only";
}

}  // namespace
}  // namespace brivak::app
