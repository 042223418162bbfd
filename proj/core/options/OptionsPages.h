// The options dialog described once, free of any toolkit: its pages in tree order, and on each page
// the controls with their kind, name, caption, settings key, range and typing filter. The Qt dialog
// builds its pages from this description; another interface builds its own from the same.
//
// Only keys that have an effect in this program are described: a key nothing reads is not offered.
// Pieces that are more than one value (the user table, the list pages, the hotkey text, the update
// choice, the deployment buttons) are described as Custom items by name; the interface supplies
// them.
//
// Threads: the description is constant data, built once; readable from any thread.
#pragma once

#include <string>
#include <vector>

#include "proj/core/settings/BrivakSettings.h"

namespace brivak::core {

enum class OptionKind {
  Check,   // a check box: a flag
  Number,  // a spin box: an integer within [min, max]
  Choice,  // a drop-down list: the index of `choices` is the value
  Text,    // one line of text
  Memo,    // several lines of text, stored with CR LF between them
  Custom,  // a piece the interface builds itself, named by `name`
};

// How a control reads and writes its setting; only the accessors of its kind are set.
struct OptionValue {
  bool& (*flag)(TBrivakSettings&) = nullptr;                 // Check
  std::string& (*text)(TBrivakSettings&) = nullptr;          // Text, Memo
  int (*number)(const TBrivakSettings&) = nullptr;           // Number, Choice
  void (*setNumber)(TBrivakSettings&, int value) = nullptr;  // Number, Choice
};

struct OptionItem {
  OptionKind kind = OptionKind::Check;
  std::string name;                  // the control's name ("chkIdleLock"); unique in the dialog
  std::string caption;               // the text on or before the control; "&" marks the access key
  std::string key;                   // the stored key it edits ("[Security] idleLock"); Custom: what it edits
  std::string group;                 // the titled group it sits in; empty: directly on the page
  bool sameRow = false;              // on the row of the item before it
  int min = 0, max = 0, step = 1;    // Number
  std::string suffix;                // Number: the unit after the value
  std::string allowed;               // Text, Memo: the only characters that may be typed; empty: any
  std::vector<std::string> choices;  // Choice
  int fallback = 0;                  // Choice: shown when the stored value is out of range
  std::string note;                  // a line of explanation shown below the control
  OptionValue value;
};

struct OptionsPage {
  int number = 0;       // the notebook page the tree entry shows
  std::string tree;     // the entry in the navigation tree
  std::string heading;  // the page's title
  std::vector<OptionItem> items;
};

// Every page, in tree order.
const std::vector<OptionsPage>& OptionsPages();
// The item named `name`, or null.
const OptionItem* FindOption(const std::string& name);
// Every settings key some item edits, in page order (a Custom item may name several, separated by
// ", ").
std::vector<std::string> OfferedKeys();

}  // namespace brivak::core
