// The couplings and rules of the options dialog that hold in every interface: the update choice,
// the hotkey label, the bar's font as OK stores it, the pairs of the note fields, and the refusal
// of multi-user mode without an Admin account. Plain functions; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/Stools.h"
#include "proj/core/settings/BrivakSettings.h"

namespace brivak::core {

// The bar's looks shown when the stored ones cannot be read.
inline constexpr const char* kDefaultBarColor = "$00303030";
inline constexpr const char* kDefaultStatusFont = ",Tahoma,8,,clLime,1,";

// "Check for Updates: " entries: 0 "Disabled", 1 "Notify me of new releases", 2 "... and beta
// versions". CheckForUpdates off shows "Disabled" whatever WantsBetas says.
const std::vector<std::string>& UpdateChoices();
int UpdateChoiceOf(const GeneralSettings& general);
void TakeUpdateChoice(GeneralSettings& general, int choice);

// The hotkey label: "Ctrl + ", "Alt + ", "Shift + ", "Win + " as checked, then the letter.
std::string HotkeyLabel(bool ctrl, bool alt, bool shift, bool win, const std::string& letter);

// The bar's console font as stored; the default font when the text cannot be read.
FontSpec StoredBarFont(const std::string& statusFont);
// The font text OK stores: name "Tahoma", `size` when above 0 (else the stored size), the colour
// text `color`, bold when the toggle is down; no other style.
std::string BarFontText(const std::string& stored, int size, bool bold, const std::string& color);

// The note fields: each "Ask" box with its "REQUIRE" box. Checking a REQUIRE box checks its Ask
// box; unchecking an Ask box unchecks its REQUIRE box.
const std::vector<std::pair<std::string, std::string>>& AskRequirePairs();

// OK refuses multi-user mode while the user list holds no Admin account: the message box's caption
// and text, and the page it shows.
inline constexpr const char* kNoAccountsCaption = "No User Accounts";
inline constexpr const char* kNoAccountsText =
    "In order to use multi-user mode, you must have at least 1 Admin account.\r\n\r\n"
    "Please add one user account by clicking the Add User button.";
inline constexpr int kAccountsPage = 3;
bool RefusesMultiUser(bool multiUser, bool hasOneAdmin);

// The unlock-method entries; choosing one sets multi-user mode to its index (0 off, 1 on).
const std::vector<std::string>& UnlockMethods();
// The explanation of each unlock method's sub-page.
std::string UnlockMethodNote(int index);

}  // namespace brivak::core
