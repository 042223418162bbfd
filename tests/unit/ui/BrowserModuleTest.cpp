#include <gtest/gtest.h>

#include <fstream>

#include "proj/ui/lockscreen/BrowserModule.h"
#include "support/TempDir.h"

namespace brivak::ui {
namespace {

// Without a usable module there is no engine, the reason names the file, and the module is not
// looked for again (a lock after a failed load does not retry it).
TEST(BrowserModule, AMissingOrBrokenModuleGivesNoEngineAndSaysWhy) {
  struct Case {
    const char* what;
    const char* contents;  // null: no file at all
  } cases[] = {{"missing", nullptr}, {"not a library", "#!/bin/sh\necho not a module\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    if (c.contents) std::ofstream(dir.File(kBrowserModuleFileName)) << c.contents;
    BrowserModule module(dir.Folder());
    EXPECT_EQ(module.Engine(), nullptr);
    EXPECT_NE(module.Error().find(dir.File(kBrowserModuleFileName)), std::string::npos) << module.Error();
    const std::string first = module.Error();
    EXPECT_EQ(module.Engine(), nullptr);
    EXPECT_EQ(module.Error(), first);
  }
}

}  // namespace
}  // namespace brivak::ui
