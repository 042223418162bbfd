// The options window's user buttons over a user list on the in-memory file system, with the faults
// a disk has: a save that fails leaves the file as it was, is named on the console and in a message
// box, and the table shows what is on disk.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "common/Hash.h"
#include "platform/fake/MemoryFileSystem.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "proj/ui/dialogs/TfrmOptions.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::ui {
namespace {

// The read-only fault is set on this folder, the parent of kUserList, rather than on the file
// itself.
constexpr const char* kFolder = "/home/u/.local/share/brivak";
constexpr const char* kUserList = "/home/u/.local/share/brivak/userlist.dat";

// One disk fault: inject arms it on the in-memory file system and clear disarms it. The rename and
// short-write faults have an empty clear, so the retry in the test relies on them no longer
// striking by the time the action runs again.
struct Fault {
  const char* name;
  std::function<void(platform::MemoryFileSystem&)> inject;
  std::function<void(platform::MemoryFileSystem&)> clear;
};

// A function-local static builds the four faults once; the test runs every action under each of
// them.
const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"full disk", [](auto& fs) { fs.SetSpaceLeft(0); }, [](auto& fs) { fs.SetSpaceLeft(std::nullopt); }},
      {"read-only folder", [](auto& fs) { fs.SetReadOnly(kFolder); },
       [](auto& fs) { fs.SetReadOnly(kFolder, false); }},
      {"failed rename", [](auto& fs) { fs.FailRenames(1); }, [](auto&) {}},
      {"short write", [](auto& fs) { fs.ShortWrites(7, 1); }, [](auto&) {}},
  };
  return faults;
}

// One user-button action on the open dialog.
struct Action {
  const char* name;
  // Receives the user tree as well as the dialog, so an action can select a row before it presses
  // its button.
  std::function<void(TfrmOptions&, QTreeWidget&)> run;
  // The table after the action succeeds (from ["alice" Admin, "bob" Unlock]).
  std::vector<std::string> savedTable;
};

class TfrmOptionsUsersTest : public ::testing::Test {
 protected:
  // The user list is written before the settings load, so the dialog opens over a file already on
  // the in-memory disk. MultiUser is set after Load, so it overrides whatever was loaded for every
  // dialog that Make builds.
  TfrmOptionsUsersTest() {
    files_.Put(kUserList,
               "[alice]\r\nPassword=" + Hash("a-pw") +
                   "\r\nPermissions=2\r\n\r\n[bob]\r\nPassword=" + Hash("b-pw") + "\r\nPermissions=1\r\n",
               0600);
    settings_.Load();
    settings_.Security.MultiUser = true;
  }

  // The question callbacks stand in for the user. A message is recorded as "title|text" in
  // messages_. Confirm always answers yes and input always cancels. The edit dialog records
  // "caption:userName" in requests_ and returns answer_, so a test chooses that dialog's outcome
  // by setting answer_ before it acts.
  std::unique_ptr<TfrmOptions> Make() {
    OptionsQuestions questions;
    questions.message = [this](QWidget*, const QString& title, const QString& text) {
      messages_.push_back(title.toStdString() + "|" + text.toStdString());
    };
    questions.confirm = [](QWidget*, const QString&, const QString&) { return true; };
    questions.input = [](QWidget*, const QString&, const QString&, const QString&) { return std::nullopt; };
    questions.editUser = [this](QWidget*, const EditUserRequest& request) -> std::optional<EditUserResult> {
      requests_.push_back(request.caption + ":" + request.userName);
      return answer_;
    };
    auto dialog =
        std::make_unique<TfrmOptions>(OptionsPorts{settings_,
                                                   users_,
                                                   log_,
                                                   dir_.Folder() + "bin/",
                                                   dir_.Folder() + "data/",
                                                   "127.0.0.1",
                                                   "testhost",
                                                   [](const core::TBrivakSettings&) { return std::string(); },
                                                   {},
                                                   {},
                                                   {},
                                                   {}},
                                      nullptr, questions);
    // Fills the controls, including the users table; the tests assert that it shows the file's two
    // users before anything is pressed.
    dialog->SettingsToControls();
    return dialog;
  }

  // Each row is column 0 (the name) and column 2 (the permission name), joined by one space, as in
  // "alice Admin"; column 1 is skipped.
  static std::vector<std::string> Table(QTreeWidget& lv) {
    std::vector<std::string> rows;
    for (int i = 0; i < lv.topLevelItemCount(); ++i) {
      rows.push_back(lv.topLevelItem(i)->text(0).toStdString() + " " +
                     lv.topLevelItem(i)->text(2).toStdString());
    }
    return rows;
  }
  // Rereads the file through UserList, so the expectation compares with what is stored and not
  // with the dialog's memory.
  std::vector<std::string> OnDisk() {
    std::vector<std::string> rows;
    for (const UserRow& row : users_.LoadUserList(log_)) rows.push_back(row.name + " " + row.permissionName);
    return rows;
  }
  // Only lines on the "mem" channel that start with "EX: " count, so a failed save is expected to
  // log exactly one such line.
  std::vector<std::string> ExLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : log_.Channel("mem")) {
      if (line.starts_with("EX: ")) lines.push_back(line);
    }
    return lines;
  }

  test::TempDir dir_;
  test::RecordingLogSink log_;
  platform::MemoryFileSystem files_;
  platform::MemoryRegistryStore registry_;
  core::TBrivakSettings settings_{core::SettingsContext{registry_, files_, log_, dir_.Folder() + "bin/",
                                                        dir_.Folder() + "data/", "127.0.0.1",
                                                        "/usr/lib/xscreensaver"}};
  // users_ uses files_, so it must stay declared after files_; members are initialised in
  // declaration order, and settings_ depends on registry_, files_, log_ and dir_ in the same way.
  UserList users_{files_, kUserList};
  std::vector<std::string> messages_;
  std::vector<std::string> requests_;
  // What the fake edit dialog returns; nullopt acts as a cancelled dialog.
  std::optional<EditUserResult> answer_;
};

// The expected tables follow from alice (Admin) and bob (Unlock). Add appends carol. Edit on row 1
// replaces bob with carol. Delete on row 1 removes bob.
const std::vector<Action>& Actions() {
  static const std::vector<Action> actions = {
      {"add",
       [](TfrmOptions& d, QTreeWidget&) { d.btnAddUserClick(); },
       {"alice Admin", "bob Unlock", "carol Unlock"}},
      {"edit (rename and new password)",
       [](TfrmOptions& d, QTreeWidget& lv) {
         // Row 1 is bob, because the table lists alice and then bob.
         lv.setCurrentItem(lv.topLevelItem(1));
         d.btnEditUserClick();
       },
       {"alice Admin", "carol Unlock"}},
      {"delete",
       [](TfrmOptions& d, QTreeWidget& lv) {
         lv.setCurrentItem(lv.topLevelItem(1));
         d.btnDeleteUserClick();
       },
       {"alice Admin"}},
  };
  return actions;
}

// Four faults times three actions gives twelve passes, each with a fresh dialog over the same two
// users.
TEST_F(TfrmOptionsUsersTest, AFailedSaveKeepsTheFileIsReportedAndTheTableShowsTheDisk) {
  const std::vector<std::string> before{"alice Admin", "bob Unlock"};
  for (const Fault& fault : Faults()) {
    for (const Action& action : Actions()) {
      SCOPED_TRACE(std::string(fault.name) + " / " + action.name);
      // Rewriting both users undoes the previous pass's successful retry, so every pass starts
      // from alice and bob.
      users_.SaveUserList({{"alice", Hash("a-pw"), "Admin"}, {"bob", Hash("b-pw"), "Unlock"}});
      const std::string stored = *files_.ReadFile(kUserList);
      messages_.clear();
      log_.Clear();
      // Both add and edit take this answer: carol, with password c-pw at the Unlock level.
      answer_ = EditUserResult{"carol", std::string("c-pw"), kLevelUnlock};
      auto dialog = Make();
      auto* lv = dialog->findChild<QTreeWidget*>(QStringLiteral("usersLV"));
      ASSERT_NE(lv, nullptr);
      ASSERT_EQ(Table(*lv), before);

      // Comparing the strike count before and after shows that the action reached the fault, so
      // the pass is not won by an action that never wrote.
      const int struckBefore = files_.FaultsStruck();
      fault.inject(files_);
      action.run(*dialog, *lv);
      // The fault is cleared before the checks, so the retry further down runs on a sound disk.
      fault.clear(files_);

      EXPECT_GT(files_.FaultsStruck(), struckBefore) << "the fault never struck";
      EXPECT_EQ(*files_.ReadFile(kUserList), stored) << "the old file is whole";
      EXPECT_EQ(Table(*lv), before) << "the table shows the disk, not the unsaved edit";
      // Exactly one message is allowed, so a failure must not be reported twice.
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_TRUE(
          messages_[0].starts_with("Brivak|The user list could not be saved: " + std::string(kUserList)))
          << messages_[0];
      const std::vector<std::string> ex = ExLines();
      ASSERT_EQ(ex.size(), 1u);
      EXPECT_NE(ex[0].find(kUserList), std::string::npos) << ex[0];

      // The same action without the fault saves, says nothing, and the table follows the file.
      action.run(*dialog, *lv);
      // Still one message: the successful retry adds none.
      EXPECT_EQ(messages_.size(), 1u);
      EXPECT_EQ(OnDisk(), action.savedTable);
      EXPECT_EQ(Table(*lv), action.savedTable);
    }
  }
}

TEST_F(TfrmOptionsUsersTest, CancelledDialogsWriteNothingAndSayNothing) {
  // With no answer the edit dialog reports cancel, and the add dialog does the same.
  answer_.reset();
  const std::string stored = *files_.ReadFile(kUserList);
  auto dialog = Make();
  auto* lv = dialog->findChild<QTreeWidget*>(QStringLiteral("usersLV"));
  ASSERT_NE(lv, nullptr);
  // With zero space any write would fail and be reported, so an empty message list shows that
  // nothing was written.
  files_.SetSpaceLeft(0);  // a write would fail loudly
  dialog->btnAddUserClick();
  // Row 0 is alice, which the request list below confirms as "Edit User:alice".
  lv->setCurrentItem(lv->topLevelItem(0));
  dialog->btnEditUserClick();
  // Both dialogs were really asked: add with an empty user name, then edit with alice.
  EXPECT_EQ(requests_, (std::vector<std::string>{"Add User:", "Edit User:alice"}));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(ExLines().empty());
  EXPECT_EQ(*files_.ReadFile(kUserList), stored);
  EXPECT_EQ(Table(*lv), (std::vector<std::string>{"alice Admin", "bob Unlock"}));
}

}  // namespace
}  // namespace brivak::ui
