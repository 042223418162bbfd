#include "manager/core/commands/OneLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivak::manager {
namespace {

TEST(OneLineTest, ControlCharactersAndBackslashesAreWrittenAsEscapes) {
  struct Case {
    std::string text;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"PC-17", "PC-17"},
      {"x\nRESULT lock 127.0.0.9 DONE locked", "x\\x0aRESULT lock 127.0.0.9 DONE locked"},
      {"a\r\nb", "a\\x0d\\x0ab"},
      {"name\tfield", "name\\x09field"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      // A backslash is doubled, so a text that looks like an escape cannot pass for one.
      {"C:\\x0a", "C:\\\\x0a"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // other bytes stay
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OneLine(c.text), c.line) << c.line;
    EXPECT_EQ(OneLine(c.text).find_first_of("\r\n\t"), std::string::npos);
  }
}

}  // namespace
}  // namespace brivak::manager
