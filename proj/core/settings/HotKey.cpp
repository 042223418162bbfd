/*
 * Turns the hotkey settings into their stored and registrable forms. DecodeHotKey reads the
 * shortcut text sHotKey and writes only the companions sHKmod, SHKid and sHKvirt. GetHotKeyText
 * and HotKeyItems read only hkCtrl, hkAlt, hkShift, hkWin and hkHotKeyIndex, and both go through
 * the index helpers KeyIndexToVK and KeyIndexToStr.
 */
#include "proj/core/settings/HotKey.h"

#include <string_view>

namespace brivak::core {
namespace {

// ASCII-only upper-casing, so the result does not depend on the locale.
char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Consumes `word` (compared without regard to ASCII case) from the front of `text`.
bool ConsumeWord(std::string_view& text, std::string_view word) {
  // A text shorter than the word cannot hold it; this check also keeps the loop's indexes inside
  // text.
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(word[i])) return false;
  }
  // Only a full match consumes; on a mismatch text is left untouched for the next word to try.
  text.remove_prefix(word.size());
  return true;
}

}  // namespace

bool DecodeHotKey(GeneralSettings& General) {
  std::string_view text = General.sHotKey;
  bool shift = false, ctrl = false, alt = false;
  // Repeats are accepted in any order: "ctrl+Ctrl+S" sets ctrl and leaves "S".
  for (;;) {
    if (ConsumeWord(text, "Shift+")) {
      shift = true;
    } else if (ConsumeWord(text, "Ctrl+")) {
      ctrl = true;
    } else if (ConsumeWord(text, "Alt+")) {
      alt = true;
    } else {
      break;
    }
  }
  // Exactly one character must remain. "Ctrl+Alt+S" leaves "S"; "Ctrl+F1" leaves "F1" and fails,
  // as do an empty text and modifiers alone.
  if (text.size() != 1) return false;
  const char key = AsciiUpper(text.front());
  if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) return false;

  // Example: "Ctrl+Shift+q" gives sHKmod 2 + 4 = 6 and key 'Q', code 81.
  General.sHKmod = (alt ? 1u : 0u) + (ctrl ? 2u : 0u) + (shift ? 4u : 0u);
  General.SHKid = key;
  General.sHKvirt = key;
  return true;
}

int KeyIndexToVK(int index) {
  // Example: index 2 gives 65 + 2 = 67, the code of C.
  return (index >= 0 && index <= 25) ? kVkA + index : kVkNone;
}

void KeyIndexToStr(int index, std::string& text) {
  // GetHotKeyText passes an empty string, so an index outside 0..25 leaves only the modifier
  // words.
  if (index >= 0 && index <= 25) text = std::string(1, static_cast<char>('A' + index));
}

std::string GetHotKeyText(const GeneralSettings& General) {
  std::string text;
  if (General.hkCtrl) text += "Ctrl + ";
  if (General.hkAlt) text += "Alt + ";
  if (General.hkShift) text += "Shift + ";
  if (General.hkWin) text += "Win + ";
  std::string letter;
  KeyIndexToStr(General.hkHotKeyIndex, letter);
  return text + letter;
}

std::vector<HotKeyItem> HotKeyItems(const GeneralSettings& General, bool showDebug) {
  std::vector<HotKeyItem> items;
  const int key = KeyIndexToVK(General.hkHotKeyIndex);
  if (key != kVkNone) {
    const std::uint32_t modifiers = (General.hkCtrl ? kModControl : 0u) | (General.hkAlt ? kModAlt : 0u) |
                                    (General.hkShift ? kModShift : 0u) | (General.hkWin ? kModWin : 0u);
    items.push_back({0, key, modifiers});
  }
  // Alt+Esc is added even when there is no id 0 item, so the list may hold only id 1.
  if (showDebug) items.push_back({1, kVkEscape, kModAlt});
  return items;
}

}  // namespace brivak::core
