// The description of the options dialog against the settings' own key table: every control edits
// exactly the stored key it names, within its range, and only keys with an effect are offered.
#include "proj/core/options/OptionsPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "unit/core/SettingsTestSupport.h"

namespace brivak::core::settingstest {
namespace {

using OptionsDescription = SettingsFixture;

// The stored value of every key, by "[Section] key".
std::map<std::string, std::string> Values(const TBrivakSettings& s) {
  std::map<std::string, std::string> values;
  for (const KeyRow& row : Keys()) values["[" + row.section + "] " + row.key] = row.get(s);
  return values;
}

// Changes the value of `item` to another one its control can show.
void ChangeThrough(const OptionItem& item, TBrivakSettings& s) {
  const OptionValue& v = item.value;
  switch (item.kind) {
    case OptionKind::Check:
      v.flag(s) = !v.flag(s);
      return;
    case OptionKind::Number:
      v.setNumber(s, v.number(s) == item.max ? item.min : item.max);
      return;
    case OptionKind::Choice:
      v.setNumber(s, v.number(s) == 0 ? static_cast<int>(item.choices.size()) - 1 : 0);
      return;
    case OptionKind::Text:
    case OptionKind::Memo:
      v.text(s) += "7";
      return;
    case OptionKind::Custom:
      return;
  }
}

TEST_F(OptionsDescription, EveryControlEditsExactlyTheStoredKeyItNames) {
  std::set<std::string> names;
  int simple = 0;
  for (const OptionsPage& page : OptionsPages()) {
    for (const OptionItem& item : page.items) {
      EXPECT_TRUE(names.insert(item.name).second) << "two controls named " << item.name;
      if (item.kind == OptionKind::Custom) continue;
      ++simple;
      TBrivakSettings settings = Make();
      settings.Load();
      const auto before = Values(settings);
      ASSERT_TRUE(before.contains(item.key)) << item.name << " names the unknown key " << item.key;
      ChangeThrough(item, settings);
      const auto after = Values(settings);
      for (const auto& [key, value] : after) {
        EXPECT_EQ(value != before.at(key), key == item.key) << item.name << " and " << key;
      }
    }
  }
  EXPECT_GT(simple, 50);
}

TEST_F(OptionsDescription, RangesChoicesAndTypingFiltersAreSound) {
  for (const OptionsPage& page : OptionsPages()) {
    for (const OptionItem& item : page.items) {
      if (item.kind == OptionKind::Number) {
        EXPECT_LT(item.min, item.max) << item.name;
        EXPECT_GT(item.step, 0) << item.name;
      }
      if (item.kind == OptionKind::Choice) {
        ASSERT_FALSE(item.choices.empty()) << item.name;
        EXPECT_GE(item.fallback, 0) << item.name;
        EXPECT_LT(item.fallback, static_cast<int>(item.choices.size())) << item.name;
      }
    }
  }
  // The hotkey's letter falls back to S, the start-up mode to the tray.
  EXPECT_EQ(FindOption("cboKey")->choices.at(static_cast<std::size_t>(FindOption("cboKey")->fallback)), "S");
  EXPECT_EQ(FindOption("cboStartupMode")->fallback, 1);
  // A master station may be named: letters pass its filter; the address list takes IPv6 too.
  EXPECT_NE(FindOption("edtMasterIP2")->allowed.find('m'), std::string::npos);
  EXPECT_NE(FindOption("memAllowedRemoteIPs")->allowed.find(':'), std::string::npos);
  EXPECT_EQ(FindOption("memAllowedRemoteIPs")->allowed.find('z'), std::string::npos);
}

// Keys that nothing in this program reads are not offered: a control for them would change nothing.
TEST_F(OptionsDescription, KeysWithoutAnEffectAreNotOffered) {
  const std::vector<std::string> offered = OfferedKeys();
  for (const char* idle : {"[General] Latitude", "[General] Longitude", "[General] City", "[General] State",
                           "[Security] PreventAutoPlay", "[Security] unlockMode", "[Logging] LogLockUnlock",
                           "[Messages] allowNotes", "[Messages] emailNotes", "[Messages] emailNotesAddress",
                           "[Advanced] disableNavSounds", "[Security] UserChangePassword"}) {
    EXPECT_EQ(std::count(offered.begin(), offered.end(), idle), 0) << idle;
  }
  for (const char* live :
       {"[General] UpdateURL", "[BrivakBar] color", "[BrivakBar] statusFont", "[General] LayoutMode",
        "[General] LayoutFile", "[Security] multiUser", "[General] AlwaysUseCodeEditor",
        "[General] HideStartupConsole", "[Security] UserChangeSS"}) {
    EXPECT_GE(std::count(offered.begin(), offered.end(), live), 1) << live;
  }
}

}  // namespace
}  // namespace brivak::core::settingstest
