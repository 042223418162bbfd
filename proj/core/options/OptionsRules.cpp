/*
 * Plain functions that map the options dialog's controls to settings and back: a three-way update
 * choice built from two flags, a hotkey caption, the console bar's font text, the Ask/REQUIRE box
 * pairs, the multi-user refusal test and the unlock-method list with its notes. The only state is
 * the function-local constant lists, built on first use.
 */
#include "proj/core/options/OptionsRules.h"

#include <stdexcept>

namespace brivak::core {

const std::vector<std::string>& UpdateChoices() {
  static const std::vector<std::string> choices = {"Disabled", "Notify me of new releases",
                                                   "Notify me of new releases and beta versions"};
  return choices;
}

int UpdateChoiceOf(const GeneralSettings& general) {
  // Off wins over WantsBetas. CheckForUpdates false with WantsBetas true still gives 0, so a round
  // trip through TakeUpdateChoice clears WantsBetas.
  if (!general.CheckForUpdates) return 0;
  return general.WantsBetas ? 2 : 1;
}

void TakeUpdateChoice(GeneralSettings& general, int choice) {
  // Index 0 clears both flags, 1 sets only CheckForUpdates, and 2 sets both.
  general.CheckForUpdates = choice >= 1;
  general.WantsBetas = choice == 2;
}

std::string HotkeyLabel(bool ctrl, bool alt, bool shift, bool win, const std::string& letter) {
  std::string text;
  if (ctrl) text += "Ctrl + ";
  if (alt) text += "Alt + ";
  if (shift) text += "Shift + ";
  if (win) text += "Win + ";
  return text + letter;
}

FontSpec StoredBarFont(const std::string& statusFont) {
  FontSpec font;
  try {
    // Unreadable stored text raises invalid_argument. The handler then parses kDefaultStatusFont,
    // so the caller gets the default font instead of an error.
    SetFontFromID(font, statusFont);
  } catch (const std::invalid_argument&) {
    SetFontFromID(font, kDefaultStatusFont);
  }
  return font;
}

std::string BarFontText(const std::string& stored, int size, bool bold, const std::string& color) {
  FontSpec font = StoredBarFont(stored);
  font.name = "Tahoma";
  // A size of 0 or below keeps the stored size: with a stored 8, size 0 stays 8 and size 10 gives
  // 10.
  if (size > 0) font.size = size;
  font.bold = bold;
  // Whatever italic, underline or strikeout the stored text had is dropped.
  font.italic = font.underline = font.strikeout = false;
  font.color = color;
  return GetFontID(font);
}

const std::vector<std::pair<std::string, std::string>>& AskRequirePairs() {
  static const std::vector<std::pair<std::string, std::string>> pairs = {
      {"chkAskName", "chkReqName"}, {"chkAskSubject", "chkReqSubject"}, {"chkAskEmail", "chkReqEmail"}};
  return pairs;
}

bool RefusesMultiUser(bool multiUser, bool hasOneAdmin) {
  return multiUser && !hasOneAdmin;
}

const std::vector<std::string>& UnlockMethods() {
  static const std::vector<std::string> methods = {"Password", "Username & Password"};
  return methods;
}

std::string UnlockMethodNote(int index) {
  // Any index other than 1, including 0 and out-of-range ones, gets the single-password note.
  return index == 1 ? "A valid username and password unlocks Brivak."
                    : "A single master password will unlock Brivak.";
}

}  // namespace brivak::core
