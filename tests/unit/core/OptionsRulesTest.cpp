// The options dialog's rules that every interface shares: the update choice both ways, the hotkey
// label, the bar's font as OK stores it, and the refusal of multi-user mode without an Admin.
#include "proj/core/options/OptionsRules.h"

#include <gtest/gtest.h>

namespace brivak::core {
namespace {

TEST(OptionsRules, UpdateChoiceShowsAndTakesBothSettings) {
  struct Case {
    bool check, betas;
    int shown;
  };
  for (const Case& c :
       {Case{false, false, 0}, Case{false, true, 0}, Case{true, false, 1}, Case{true, true, 2}}) {
    GeneralSettings general;
    general.CheckForUpdates = c.check;
    general.WantsBetas = c.betas;
    EXPECT_EQ(UpdateChoiceOf(general), c.shown) << c.check << c.betas;
  }
  for (int choice = 0; choice < 3; ++choice) {
    GeneralSettings general;
    general.WantsBetas = true;
    TakeUpdateChoice(general, choice);
    EXPECT_EQ(UpdateChoiceOf(general), choice);
    EXPECT_EQ(UpdateChoices().at(static_cast<std::size_t>(choice)).empty(), false);
  }
  GeneralSettings disabled;
  disabled.WantsBetas = true;
  TakeUpdateChoice(disabled, 0);
  EXPECT_FALSE(disabled.CheckForUpdates);
  EXPECT_FALSE(disabled.WantsBetas);  // "Disabled" turns both off
}

TEST(OptionsRules, HotkeyLabelNamesTheCheckedKeysInOrder) {
  EXPECT_EQ(HotkeyLabel(true, true, false, true, "L"), "Ctrl + Alt + Win + L");
  EXPECT_EQ(HotkeyLabel(false, false, true, false, "S"), "Shift + S");
  EXPECT_EQ(HotkeyLabel(false, false, false, false, "A"), "A");
}

TEST(OptionsRules, BarFontIsTahomaInTheChosenSizeColourAndBoldness) {
  struct Case {
    std::string stored;
    int size;
    bool bold;
    std::string color, expected;
  };
  const Case cases[] = {
      {",Arial,12,biu,clRed,1,", 0, false, "clLime", ",Tahoma,12,,clLime,1,"},  // size kept, styles gone
      {",Arial,12,,clRed,0,", 16, true, "$000000FF", ",Tahoma,16,b,$000000FF,0,"},
      {"not a font", 9, false, "clWhite", ",Tahoma,9,,clWhite,1,"},  // unreadable: the default's fields
  };
  for (const Case& c : cases)
    EXPECT_EQ(BarFontText(c.stored, c.size, c.bold, c.color), c.expected) << c.stored;
  EXPECT_EQ(StoredBarFont("garbage").name, "Tahoma");
}

TEST(OptionsRules, MultiUserModeNeedsAnAdminAccount) {
  EXPECT_TRUE(RefusesMultiUser(true, false));
  EXPECT_FALSE(RefusesMultiUser(true, true));
  EXPECT_FALSE(RefusesMultiUser(false, false));
}

}  // namespace
}  // namespace brivak::core
