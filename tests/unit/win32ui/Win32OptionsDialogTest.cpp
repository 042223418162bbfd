// The Win32 options dialog under Wine, built from the one description of the pages: every described
// control shows its setting and gives a changed value back through OK to `apply`; the bar's colour
// text and font come back as the shared rules make them; Cancel and the lock's end apply nothing,
// also while OK's refusal box is open.
#include "proj/win32ui/Win32OptionsDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/fake/MemoryFileSystem.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/win32/WinText.h"

namespace brivak::win32ui {
namespace {

// Only Mem lines are kept; the other log outputs are dropped.
class QuietLog : public LogSink {
 public:
  void WriteLog(std::string_view) override {}
  void Mem(std::string_view text) override { lines.emplace_back(text); }
  void LastMem(std::string_view) override {}
  void Debug(std::string_view) override {}
  std::vector<std::string> lines;
};

// The buffer has room for the terminating null, then is resized to drop it.
std::string TextOf(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return platform::win32::Narrow(text);
}

void SetText(HWND control, const std::string& text) {
  ::SetWindowTextW(control, platform::win32::Widen(text).c_str());
}

// Runs `work` from a timer of the thread: it fires inside any modal loop (a message box's too).
std::function<void()> g_timed;
// A thread timer (null window) is killed at once, so it fires only once. std::exchange empties
// g_timed before `work` runs, so `work` may call After again.
void CALLBACK RunTimed(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  if (auto work = std::exchange(g_timed, {})) work();
}
// Thread timers are dispatched by any message loop on the thread, a message box's included, so
// `work` runs about 50 ms later within whatever loop is running.
void After(std::function<void()> work) {
  g_timed = std::move(work);
  ::SetTimer(nullptr, 0, 50, &RunTimed);
}

class Win32OptionsDialogTest : public ::testing::Test {
 protected:
  Win32OptionsDialogTest()
      : settings_({registry_, files_, log_, "C:/brivak/", "C:/data/", "127.0.0.1", "C:/windows/system32"}),
        users_(files_, "C:/data/userlist.dat") {
    // Known values for the colour and the font, so the font string expected after OK can be traced
    // field by field.
    settings_.BrivakBar.color = "$00303030";
    settings_.BrivakBar.statusFont = ",Tahoma,8,,clLime,1,";
  }

  Win32OptionsPorts Ports() {
    // The apply callback keeps a copy of the edited settings and reports no error. applied_ stays
    // empty unless OK reaches it.
    Win32OptionsPorts ports{settings_, users_, log_, [this](const core::TBrivakSettings& edited) {
                              applied_.emplace(edited);
                              return std::string();
                            }};
    ports.theLocalIP = "127.0.0.1";
    ports.theLocalHost = "desk";
    return ports;
  }

  platform::MemoryRegistryStore registry_;
  platform::MemoryFileSystem files_;
  QuietLog log_;
  core::TBrivakSettings settings_;
  UserList users_;
  Win32MainLoop loop_;
  std::optional<core::TBrivakSettings> applied_;
};

TEST_F(Win32OptionsDialogTest, EveryDescribedControlShowsItsSettingAndOkGivesTheChangeBack) {
  files_.CreateFolders("C:/data");
  users_.AddUser("boss", "pw", 2);  // multi-user mode, when a change turns it on, has its Admin
  Win32OptionsDialog dialog(nullptr, Ports());
  dialog.SettingsToControls();
  core::TBrivakSettings expected(settings_);
  int changed = 0;
  // For each described item except Custom, the test checks that the control shows the setting,
  // changes the value, and records the same change in `expected`.
  for (const core::OptionsPage& page : core::OptionsPages()) {
    for (const core::OptionItem& item : page.items) {
      if (item.kind == core::OptionKind::Custom) continue;
      HWND control = dialog.Control(item.name);
      ASSERT_NE(control, nullptr) << item.name;
      const core::OptionValue& v = item.value;
      switch (item.kind) {
        case core::OptionKind::Check:
          EXPECT_EQ(::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED, v.flag(settings_))
              << item.name;
          ::SendMessageW(control, BM_SETCHECK, v.flag(settings_) ? BST_UNCHECKED : BST_CHECKED, 0);
          v.flag(expected) = !v.flag(settings_);
          break;
        case core::OptionKind::Number: {
          EXPECT_EQ(TextOf(control), std::to_string(v.number(settings_))) << item.name;
          // Goes to max unless the value is already max, then to min. With min 1 and max 10, a
          // value of 5 becomes 10 and a value of 10 becomes 1.
          const int other = v.number(settings_) == item.max ? item.min : item.max;
          SetText(control, std::to_string(other));
          v.setNumber(expected, other);
          break;
        }
        case core::OptionKind::Choice: {
          EXPECT_EQ(::SendMessageW(control, CB_GETCURSEL, 0, 0), v.number(settings_)) << item.name;
          // Index 0 becomes the last choice; any other index becomes 0.
          const int other = v.number(settings_) == 0 ? static_cast<int>(item.choices.size()) - 1 : 0;
          ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(other), 0);
          v.setNumber(expected, other);
          break;
        }
        case core::OptionKind::Text:
        case core::OptionKind::Memo:
          EXPECT_EQ(TextOf(control), v.text(settings_)) << item.name;
          SetText(control, v.text(settings_) + "7");
          v.text(expected) = v.text(settings_) + "7";
          break;
        case core::OptionKind::Custom:
          break;
      }
      ++changed;
    }
  }
  // More than 40 controls must have been found and changed.
  EXPECT_GT(changed, 40);
  EXPECT_EQ(TextOf(dialog.Control("edtBrivakBarColor")), settings_.BrivakBar.color);
  SetText(dialog.Control("edtBrivakBarColor"), "$00FF0000");
  SetText(dialog.Control("cboBrivakBarFontSize"), "12");
  ::SendMessageW(dialog.Control("tbBrivakBarFontBold"), BM_SETCHECK, BST_CHECKED, 0);

  ::PostMessageW(dialog.Window(), WM_COMMAND, IDOK, 0);
  // OK was posted before Run, so it waits in the queue and Run's loop handles it.
  ASSERT_TRUE(dialog.Run(loop_));
  ASSERT_TRUE(applied_.has_value());
  for (const core::OptionsPage& page : core::OptionsPages()) {
    for (const core::OptionItem& item : page.items) {
      const core::OptionValue& v = item.value;
      switch (item.kind) {
        case core::OptionKind::Check:
          EXPECT_EQ(v.flag(*applied_), v.flag(expected)) << item.name;
          break;
        case core::OptionKind::Number:
        case core::OptionKind::Choice:
          EXPECT_EQ(v.number(*applied_), v.number(expected)) << item.name;
          break;
        case core::OptionKind::Text:
        case core::OptionKind::Memo:
          EXPECT_EQ(v.text(*applied_), v.text(expected)) << item.name;
          break;
        case core::OptionKind::Custom:
          break;
      }
    }
  }
  EXPECT_EQ(applied_->BrivakBar.color, "$00FF0000");
  // The size goes from 8 to 12 and the bold flag adds "b" in the fourth field; the other fields
  // are kept.
  EXPECT_EQ(applied_->BrivakBar.statusFont, ",Tahoma,12,b,clLime,1,");
  EXPECT_EQ(settings_.BrivakBar.color, "$00303030") << "the live settings are the owner's to change";
}

// The layout page lists the layouts of the kind chosen, the current one selected; the row clicked
// and the kind are what OK stores.
TEST_F(Win32OptionsDialogTest, TheLayoutPageListsTheLayoutsAndTheRowClickedIsStored) {
  // The layout list is read from disk, not from files_, so real files are written under the temp
  // folder. The folder name includes the process id.
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  std::string appData = platform::win32::Narrow(temp);
  for (char& c : appData) c = c == '\\' ? '/' : c;
  appData += "brivak-options-test-" + std::to_string(::GetCurrentProcessId()) + "/";
  const std::string folder = appData + "layouts/slf/";
  std::filesystem::create_directories(folder);
  for (const char* name : {"one.ini", "two.ini"}) {
    std::ofstream(folder + name) << "[Layout]\r\nTitle=Layout " << name << "\r\n";
  }
  settings_.General.LayoutMode = 0;
  settings_.General.LayoutFile = folder + "TWO.ini";  // the stored path, in another case
  Win32OptionsPorts ports = Ports();
  ports.appData = appData;
  Win32OptionsDialog dialog(nullptr, std::move(ports));
  dialog.SettingsToControls();
  HWND list = dialog.Control("lvLayouts");
  ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  // Row 1 is two.ini, matched against the stored "TWO.ini" in another case.
  EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(::SendMessageW(dialog.Control("radLayoutNormal"), BM_GETCHECK, 0, 0), BST_CHECKED);

  ::SendMessageW(list, LB_SETCURSEL, 0, 0);
  ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  ::SendMessageW(dialog.Control("radLayoutHTML"), BM_CLICK, 0, 0);  // no HTML layouts here
  EXPECT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  ::PostMessageW(dialog.Window(), WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(dialog.Run(loop_));
  ASSERT_TRUE(applied_.has_value());
  // The row clicked before switching to HTML is what OK stores, along with the HTML mode 1.
  EXPECT_EQ(applied_->General.LayoutFile, folder + "one.ini");
  EXPECT_EQ(applied_->General.LayoutMode, 1);
  std::filesystem::remove_all(appData);
}

// The user table lists the user-list file; "&Delete User" erases the selected user from the file
// at once, without asking (and without OK).
TEST_F(Win32OptionsDialogTest, TheUserTableListsTheUsersAndDeleteWritesTheFileAtOnce) {
  files_.CreateFolders("C:/data");
  users_.AddUser("boss", "pw", 2);
  users_.AddUser("guest", "pw", 1);
  settings_.Security.MultiUser = true;
  Win32OptionsDialog dialog(nullptr, Ports());
  dialog.SettingsToControls();
  HWND table = dialog.Control("usersLV");
  HWND remove = dialog.Control("btnDeleteUser");
  // Both users in the file appear as rows, and the table is enabled because MultiUser is on.
  ASSERT_EQ(::SendMessageW(table, LB_GETCOUNT, 0, 0), 2);
  EXPECT_TRUE(::IsWindowEnabled(table));
  EXPECT_FALSE(::IsWindowEnabled(remove)) << "no row selected";

  ::SendMessageW(table, LB_SETCURSEL, 1, 0);
  ::SendMessageW(::GetParent(table), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(table), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(table));
  wchar_t row[64] = {};
  ::SendMessageW(table, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(row));
  // A row's text up to its first tab is the user's name.
  const std::string chosen = platform::win32::Narrow(row).substr(0, platform::win32::Narrow(row).find('\t'));
  ASSERT_TRUE(::IsWindowEnabled(remove));
  ::SendMessageW(remove, BM_CLICK, 0, 0);

  EXPECT_EQ(::SendMessageW(table, LB_GETCOUNT, 0, 0), 1);
  // The file is read again through users_: one user is left, and it is not the one deleted.
  const std::vector<UserRow> left = users_.LoadUserList(log_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].name, chosen);
  EXPECT_TRUE(chosen == "boss" || chosen == "guest") << chosen;

  ::SendMessageW(dialog.Control("chkMultiUser"), BM_CLICK, 0, 0);  // off: the table closes
  // Unchecking multi-user mode disables the table.
  EXPECT_FALSE(::IsWindowEnabled(table));
}

TEST_F(Win32OptionsDialogTest, CancelAppliesNothing) {
  // With multi-user mode off, the permission boxes start disabled.
  settings_.Security.MultiUser = false;
  Win32OptionsDialog dialog(nullptr, Ports());
  dialog.SettingsToControls();
  // The user permissions are open exactly while multi-user mode is checked.
  HWND right = dialog.Control("chkUserViewLogs");
  EXPECT_FALSE(::IsWindowEnabled(right));
  ::SendMessageW(dialog.Control("chkMultiUser"), BM_CLICK, 0, 0);
  EXPECT_TRUE(::IsWindowEnabled(right));
  // A changed colour followed by Cancel: Run returns false and apply is never called.
  SetText(dialog.Control("edtBrivakBarColor"), "$00FF0000");
  ::PostMessageW(dialog.Window(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(dialog.Run(loop_));
  EXPECT_FALSE(applied_.has_value());
}

TEST_F(Win32OptionsDialogTest, TheLocksEndWhileOksRefusalIsOpenClosesBothAndAppliesNothing) {
  // Multi-user mode without an Admin: OK refuses in a message box, which is open when the lock ends.
  Win32OptionsDialog dialog(nullptr, Ports());
  // No user has been added, so checking multi-user mode leaves it without an Admin, and OK refuses
  // in a message box.
  dialog.SettingsToControls();
  ::SendMessageW(dialog.Control("chkMultiUser"), BM_SETCHECK, BST_CHECKED, 0);
  ::PostMessageW(dialog.Window(), WM_COMMAND, IDOK, 0);
  // The timer is set before Run; it fires inside the refusal box's loop, and Cancel then closes
  // both the box and the dialog.
  After([&dialog] { dialog.Cancel(); });
  EXPECT_FALSE(dialog.Run(loop_));
  EXPECT_FALSE(applied_.has_value());
}

}  // namespace
}  // namespace brivak::win32ui
