// The first-time, change-password and user dialogs, driven without exec().
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "common/Hash.h"
#include "platform/fake/MemoryFileSystem.h"
#include "unit/ui/PasswordDialogsTestSupport.h"

namespace brivak::ui {
namespace {

// Sends one key event of the given type straight to target, so the widget's handler runs before
// the call returns.
void Key(QWidget* target, Qt::Key key, const QString& text, QEvent::Type type = QEvent::KeyPress) {
  QKeyEvent event(type, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &event);
}

// A full Return keystroke, press then release, so a handler that acts on either one sees it.
void Enter(QWidget* target) {
  Key(target, Qt::Key_Return, "\r", QEvent::KeyPress);
  Key(target, Qt::Key_Return, "\r", QEvent::KeyRelease);
}

// Mixes in test::PasswordFixture, whose members (context, settings, users, registry, messages,
// exitRequests, log) the tests use directly.
class PasswordDialogsAccountTest : public ::testing::Test, public test::PasswordFixture {};

// OK turns on only when both boxes hold the same text of at least three characters: "ab"/"ab" is
// too short, "abc"/"ab" differs, and "abc"/"abc" passes.
TEST_F(PasswordDialogsAccountTest, FirstTimeNeedsThreeEqualCharacters) {
  FirstTimeDialog dialog(nullptr, context, Messages());
  EXPECT_EQ(dialog.windowTitle(), "Brivak Master Password");
  dialog.PasswordBox()->setText("ab");
  dialog.ConfirmBox()->setText("ab");
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  dialog.PasswordBox()->setText("abc");
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  dialog.ConfirmBox()->setText("abc");
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
}

TEST_F(PasswordDialogsAccountTest, FirstTimeStoresTheMasterPasswordInTheFormInUse) {
  // A fresh fixture on each pass, so the two storage forms never see each other's writes.
  for (const bool ini : {true, false}) {
    SCOPED_TRACE(ini ? "INI mode" : "registry form");
    test::PasswordFixture f;
    f.context.iniMode = ini;
    FirstTimeDialog dialog(nullptr, f.context, f.Messages());
    dialog.PasswordBox()->setText("master");
    // Return in the password box moves the focus to the confirm box instead of submitting.
    Enter(dialog.PasswordBox());
    EXPECT_EQ(dialog.focusWidget(), dialog.ConfirmBox());
    dialog.ConfirmBox()->setText("master");
    Enter(dialog.ConfirmBox());  // presses OK

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(f.settings.Security.passwordHash, Hash("master"));
    EXPECT_EQ(ini ? f.IniHash() : f.RegistryHash(), Hash("master"));
    EXPECT_EQ(ini ? f.RegistryHash() : f.IniHash(), "<none>");
    // With an empty user name the master password authenticates at level 2.
    EXPECT_EQ(Authenticate(f.users, "", "master", f.log, {}), 2);
  }
}

TEST_F(PasswordDialogsAccountTest, FirstTimeExitAsksToTerminateAndEscDoesNothing) {
  FirstTimeDialog dialog(nullptr, context, Messages());
  // Esc is ignored: it neither asks to exit nor closes the dialog. Only the Exit button raises
  // exitRequests and rejects the dialog.
  Key(&dialog, Qt::Key_Escape, "");
  EXPECT_EQ(exitRequests, 0);
  dialog.ExitButton()->click();
  EXPECT_EQ(exitRequests, 1);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(settings.Security.passwordHash.empty());
}

TEST_F(PasswordDialogsAccountTest, FirstTimeUnsavedPasswordIsNotInForce) {
  // With the next registry write failing, the save fails. The dialog stays open (result 0), the
  // hash in settings stays empty, and one Error message is shown.
  registry.FailNextWrite();
  FirstTimeDialog dialog(nullptr, context, Messages());
  dialog.PasswordBox()->setText("master");
  dialog.ConfirmBox()->setText("master");
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_TRUE(settings.Security.passwordHash.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Error");
}

// The master password is stored; the user list's "administrator" cannot be written. The person is
// told (and the console names the file), the list keeps what it had, and the dialog closes as OK,
// since the master password is in force.
TEST_F(PasswordDialogsAccountTest, FirstTimeReportsAUserListThatCannotBeWritten) {
  // A user list held in a memory file system with one user, bob, so its content can be compared
  // byte for byte after the failed save.
  const std::string path = "/data/userlist.dat";
  platform::MemoryFileSystem files;
  files.Put(path, "[bob]\r\nPassword=x\r\nPermissions=1\r\n", 0600);
  UserList memoryUsers(files, path);
  // Same settings, log and events as the fixture, but the users come from the memory-file list.
  PasswordContext memoryContext{settings, memoryUsers, log, events, false, [] { return std::int64_t{42}; }};
  // One rename fails, which is enough to make writing the user list fail while the master password
  // is still stored.
  files.FailRenames(1);
  FirstTimeDialog dialog(nullptr, memoryContext, Messages());
  dialog.PasswordBox()->setText("master");
  dialog.ConfirmBox()->setText("master");
  dialog.OkButton()->click();

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(settings.Security.passwordHash, Hash("master"));
  EXPECT_EQ(*files.ReadFile(path), "[bob]\r\nPassword=x\r\nPermissions=1\r\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, MessageIcon::kStop);
  EXPECT_EQ(messages[0].title, "Error");
  EXPECT_TRUE(
      messages[0].text.starts_with("The user 'administrator' could not be saved to the user list: " + path))
      << messages[0].text;
  bool named = false;
  // The mem channel must hold a line starting with "EX: " followed by the path.
  for (const std::string& line : log.Channel("mem")) named = named || (line.starts_with("EX: " + path));
  EXPECT_TRUE(named);
}

class PasswordChangeTest : public PasswordDialogsAccountTest {
 protected:
  // Each change test starts with "oldpw" as the stored master password.
  void SetUp() override { settings.Security.passwordHash = Hash("oldpw"); }

  // Fills each box and presses Return, checking that Return moves the focus from old to new to
  // confirm. Return in the confirm box submits.
  void Submit(ChangePasswordDialog& d, const char* oldPw, const char* newPw, const char* confirm) {
    d.OldBox()->setText(oldPw);
    Enter(d.OldBox());
    EXPECT_EQ(d.focusWidget(), d.NewBox());
    d.NewBox()->setText(newPw);
    Enter(d.NewBox());
    EXPECT_EQ(d.focusWidget(), d.ConfirmBox());
    d.ConfirmBox()->setText(confirm);
    Enter(d.ConfirmBox());
  }
};

TEST_F(PasswordChangeTest, InIniModeTheIniFormIsSaved) {
  context.iniMode = true;
  ChangePasswordDialog dialog(nullptr, context, Messages());
  EXPECT_EQ(dialog.windowTitle(), "Change Brivak Password");
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  Submit(dialog, "oldpw", "newpw", "newpw");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(IniHash(), Hash("newpw"));
  EXPECT_EQ(RegistryHash(), "<none>");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Password Changed");
  EXPECT_EQ(messages[0].text, "Password successfully changed.");
  // After a successful change, OK is disabled again.
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
}

TEST_F(PasswordChangeTest, OutsideIniModeTheRegistryFormIsSaved) {
  ChangePasswordDialog dialog(nullptr, context, Messages());
  Submit(dialog, "oldpw", "newpw", "newpw");
  EXPECT_EQ(RegistryHash(), Hash("newpw"));
  EXPECT_EQ(IniHash(), "<none>");
}

// Two failed submits. A wrong old password clears all three boxes and focuses the old one; a
// mismatch keeps the old password, clears the two new ones and focuses the new box. Neither stores
// anything, as the unchanged hash and zero registry writes show.
TEST_F(PasswordChangeTest, WrongOldClearsAllAndMismatchClearsTheNewOnes) {
  ChangePasswordDialog dialog(nullptr, context, Messages());
  Submit(dialog, "bad", "newpw", "newpw");
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_TRUE(dialog.OldBox()->text().isEmpty() && dialog.NewBox()->text().isEmpty() &&
              dialog.ConfirmBox()->text().isEmpty());
  EXPECT_EQ(dialog.focusWidget(), dialog.OldBox());

  Submit(dialog, "oldpw", "newpw", "other");
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(dialog.OldBox()->text(), "oldpw");
  EXPECT_TRUE(dialog.NewBox()->text().isEmpty() && dialog.ConfirmBox()->text().isEmpty());
  EXPECT_EQ(dialog.focusWidget(), dialog.NewBox());

  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "Your old password is incorrect.");
  EXPECT_EQ(messages[1].text, "New and Confirm fields do not match. Please reenter your new password.");
  EXPECT_EQ(settings.Security.passwordHash, Hash("oldpw"));
  EXPECT_EQ(registry.WriteCount(), 0);
}

TEST_F(PasswordDialogsAccountTest, AddUserWritesTheUser) {
  // Add mode with the title "Add User", an empty user name and level 0. The edit request below
  // passes false, a user and level 1, and the access list shows that level as its index.
  const EditUserRequest request{true, "Add User", "", 0};
  EditUserDialog dialog(nullptr, request, Messages());
  EXPECT_EQ(dialog.windowTitle(), "Add User");
  EXPECT_EQ(dialog.AccessList()->count(), 3);
  EXPECT_EQ(dialog.AccessList()->itemText(2), "Configure Brivak (Admin)");
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  dialog.UserBox()->setText("bob");
  dialog.PasswordBox()->setText("abc");
  dialog.ConfirmBox()->setText("abd");
  dialog.AccessList()->setCurrentIndex(1);
  // OK is enabled even when the two passwords differ. The mismatch is caught only on click, which
  // shows one message and clears the password box.
  ASSERT_TRUE(dialog.OkButton()->isEnabled());
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Passwords do not match");
  EXPECT_TRUE(dialog.PasswordBox()->text().isEmpty());

  dialog.PasswordBox()->setText("abc");
  dialog.ConfirmBox()->setText("abc");
  dialog.OkButton()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The dialog only returns its Result. ApplyEditUser writes it into users, and bob then
  // authenticates at level 1, the access index chosen.
  ApplyEditUser(users, request, dialog.Result());
  EXPECT_EQ(Authenticate(users, "bob", "abc", log, {}), 1);
}

TEST_F(PasswordDialogsAccountTest, EditUserKeepsTheHashUntilThePasswordIsChanged) {
  users.AddUser("bob", "bobpw", 1);
  const EditUserRequest request{false, "Edit User", "bob", 1};
  EditUserDialog dialog(nullptr, request, Messages());
  // An existing user's password box shows a readable placeholder and the confirm box is off, so OK
  // is allowed with no new password.
  EXPECT_EQ(dialog.PasswordBox()->text(), "(click to change)");
  EXPECT_EQ(dialog.PasswordBox()->echoMode(), QLineEdit::Normal);
  EXPECT_FALSE(dialog.ConfirmBox()->isEnabled());
  EXPECT_FALSE(dialog.ConfirmLabel()->isEnabled());
  EXPECT_EQ(dialog.AccessList()->currentIndex(), 1);
  EXPECT_TRUE(dialog.OkButton()->isEnabled());

  dialog.UserBox()->setText("robert");
  dialog.AccessList()->setCurrentIndex(2);
  dialog.OkButton()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // No password in the result means ApplyEditUser keeps the stored hash. The rename to robert and
  // level 2 are applied, and the old name no longer exists.
  EXPECT_FALSE(dialog.Result().password.has_value());
  ApplyEditUser(users, request, dialog.Result());
  EXPECT_EQ(Authenticate(users, "robert", "bobpw", log, {}), 2);
  EXPECT_EQ(Authenticate(users, "bob", "bobpw", log, {}), kLevelUserNotFound);
}

TEST_F(PasswordDialogsAccountTest, TypingIntoClickToChangeStartsANewPassword) {
  const EditUserRequest request{false, "Edit User", "bob", 1};
  EditUserDialog dialog(nullptr, request, Messages());
  // A key typed into the placeholder replaces it with that character and switches the box to
  // password echo.
  Key(dialog.PasswordBox(), Qt::Key_X, "x");
  EXPECT_EQ(dialog.PasswordBox()->text(), "x");
  EXPECT_EQ(dialog.PasswordBox()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dialog.ConfirmBox()->isEnabled());
  EXPECT_FALSE(dialog.OkButton()->isEnabled());  // an emptied or short password is not stored

  EditUserDialog clicked(nullptr, request, Messages());
  // A mouse press on the placeholder clears it. Once both boxes hold "newpw", the result carries
  // the new password.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(clicked.PasswordBox(), &press);
  EXPECT_TRUE(clicked.PasswordBox()->text().isEmpty());
  clicked.PasswordBox()->setText("newpw");
  clicked.ConfirmBox()->setText("newpw");
  EXPECT_TRUE(clicked.OkButton()->isEnabled());
  EXPECT_EQ(clicked.Result().password, std::optional<std::string>("newpw"));
}

TEST_F(PasswordDialogsAccountTest, EnterMovesTheFocusAndIsSwallowed) {
  EditUserDialog dialog(nullptr, EditUserRequest{true, "Add User", "", 0}, Messages());
  dialog.UserBox()->setText("bob");
  dialog.PasswordBox()->setText("abc");
  dialog.ConfirmBox()->setText("abc");
  dialog.UserBox()->setFocus();
  // Return moves the focus from the user box to the confirm box, then to the access list, then to
  // OK. None of these presses closes the dialog, even though the form is valid.
  Enter(dialog.UserBox());
  EXPECT_EQ(dialog.focusWidget(), dialog.ConfirmBox());
  Enter(dialog.ConfirmBox());
  EXPECT_EQ(dialog.focusWidget(), dialog.AccessList());
  EXPECT_EQ(dialog.result(), 0);
  Enter(dialog.AccessList());
  EXPECT_EQ(dialog.focusWidget(), dialog.OkButton());
  EXPECT_EQ(dialog.result(), 0);
}

}  // namespace
}  // namespace brivak::ui
