// The unlock prompts and Authorize, driven without a blocking exec() except where Authorize itself
// is under test (then a zero timer drives the open dialog).
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include "common/Hash.h"
#include "unit/ui/PasswordDialogsTestSupport.h"

namespace brivak::ui {
namespace {

using test::PasswordFixture;

// Sends a single key event, a press by default, to target and runs its handler before returning.
void Type(QWidget* target, Qt::Key key, const QString& text, QEvent::Type type = QEvent::KeyPress) {
  QKeyEvent event(type, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &event);
}

// True when the exact line is among the lines.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class PasswordPromptsUiTest : public ::testing::Test, public PasswordFixture {};

// A wrong password keeps the prompt open and clears the box. It shows one Error, writes a Security
// Event to the debug channel and sends one "/se:" line through the port fake with the action text
// appended.
TEST_F(PasswordPromptsUiTest, UnlockPromptRefusesAWrongPasswordAndStaysOpen) {
  settings.Security.passwordHash = Hash("secret");
  UnlockPrompt prompt(nullptr, context, "view Logs", Messages());
  EXPECT_EQ(prompt.windowTitle(), "Unlock Brivak");
  EXPECT_EQ(prompt.Instruction()->text(), "Enter password to view Logs");
  // OK is off while the password box is empty.
  EXPECT_FALSE(prompt.OkButton()->isEnabled());
  prompt.PasswordBox()->setText("wrong");
  ASSERT_TRUE(prompt.OkButton()->isEnabled());
  prompt.OkButton()->click();

  EXPECT_EQ(prompt.result(), 0);  // not closed
  EXPECT_TRUE(prompt.PasswordBox()->text().isEmpty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Error");
  EXPECT_EQ(messages[0].text, "Incorrect password..");
  EXPECT_TRUE(Contains(log.Channel("debug"), "Security Event: Incorrect password to view Logs"));
  EXPECT_EQ(port.sent, std::vector<std::string>{"127.0.0.1 /se:Incorrect password to view Logs"});

  prompt.PasswordBox()->setText("secret");
  prompt.OkButton()->click();
  EXPECT_EQ(prompt.result(), QDialog::Accepted);
}

class PasswordUserPromptTest : public PasswordPromptsUiTest {
 protected:
  // Multi-user mode with three users at levels 2, 1 and 0. eve, at level 0, is the disabled
  // account the next tests use.
  void SetUp() override {
    settings.Security.MultiUser = true;
    users.AddUser("administrator", "master", 2);
    users.AddUser("bob", "bobpw", 1);
    users.AddUser("eve", "evepw", 0);
  }
};

TEST_F(PasswordUserPromptTest, GrantsTheUsersLevel) {
  UserUnlockPrompt prompt(nullptr, context, "change Options");
  EXPECT_FALSE(prompt.OkButton()->isEnabled());
  prompt.UserBox()->setText("bob");
  EXPECT_FALSE(prompt.OkButton()->isEnabled());
  prompt.PasswordBox()->setText("bobpw");
  ASSERT_TRUE(prompt.OkButton()->isEnabled());
  prompt.OkButton()->click();
  EXPECT_EQ(prompt.result(), QDialog::Accepted);
  // The granted level is the user's stored level, here bob's 1.
  EXPECT_EQ(prompt.AccessLevelGranted(), 1);
}

TEST_F(PasswordUserPromptTest, DisabledAccountAndWrongPasswordEndWithNo) {
  for (const auto& [user, password] : {std::pair{"eve", "evepw"}, std::pair{"bob", "nope"},
                                       std::pair{"nobody", "x"}}) {
    SCOPED_TRACE(user);
    port.sent.clear();
    UserUnlockPrompt prompt(nullptr, context, "change Options");
    prompt.UserBox()->setText(user);
    prompt.PasswordBox()->setText(password);
    prompt.OkButton()->click();
    // Each refusal ends the prompt with result 7 and grants -1, whether the account is disabled,
    // the password is wrong or the user is unknown. Each one sends the same single security line.
    EXPECT_EQ(prompt.result(), 7);
    EXPECT_EQ(prompt.AccessLevelGranted(), -1);
    EXPECT_EQ(port.sent, std::vector<std::string>{"127.0.0.1 /se:Incorrect password to change Options"});
  }
}

TEST_F(PasswordUserPromptTest, CancelGrantsNothing) {
  UserUnlockPrompt prompt(nullptr, context, "change Options");
  prompt.CancelButton()->click();
  EXPECT_EQ(prompt.result(), QDialog::Rejected);
  // Cancel rejects and leaves the granted level at 0, not the -1 of a refused login.
  EXPECT_EQ(prompt.AccessLevelGranted(), 0);
}

TEST_F(PasswordUserPromptTest, ThreeAsOrADoubleClickFillInAdministrator) {
  UserUnlockPrompt typed(nullptr, context, "x");
  // Three A presses in a row, in either case, fill the box with "administrator" and move the focus
  // to the password box.
  for (int i = 0; i < 3; ++i) Type(typed.UserBox(), Qt::Key_A, i == 1 ? "A" : "a");
  EXPECT_EQ(typed.UserBox()->text(), "administrator");
  EXPECT_EQ(typed.focusWidget(), typed.PasswordBox());

  UserUnlockPrompt slow(nullptr, context, "x");
  Type(slow.UserBox(), Qt::Key_A, "a");
  Type(slow.UserBox(), Qt::Key_A, "a");
  ASSERT_EQ(slow.numAs(), 2);
  // A timer period ends.
  slow.ResetTimer()->setInterval(1);
  QElapsedTimer deadline;
  deadline.start();
  while (slow.numAs() != 0 && deadline.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_EQ(slow.numAs(), 0);
  Type(slow.UserBox(), Qt::Key_A, "a");
  // After the reset only one A is counted, so the box just gains a third "a" instead of being
  // filled in.
  EXPECT_EQ(slow.UserBox()->text(), "aaa");

  UserUnlockPrompt clicked(nullptr, context, "x");
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  // A double-click on the user label also fills in the name, while the label keeps its text and
  // tooltip.
  QCoreApplication::sendEvent(clicked.UserLabel(), &dbl);
  EXPECT_EQ(clicked.UserBox()->text(), "administrator");
  EXPECT_EQ(clicked.UserLabel()->text(), "&Username:");
  EXPECT_EQ(clicked.UserLabel()->toolTip(), "Double-click to use 'administrator'");
}

// A double-click on the picture of either prompt ends the program at once where the owner allows
// it; where it does not (a lock screen is up) the prompt stays and only the debug trace says so.
TEST_F(PasswordUserPromptTest, ADoubleClickOnThePictureAsksForTheImmediateExit) {
  const auto doubleClick = [](QWidget* target) {
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dbl);
  };
  int exits = 0;
  bool allowed = true;
  // Each double-click on a picture calls emergencyExit, and its return says whether the exit was
  // allowed.
  context.emergencyExit = [&] {
    ++exits;
    return allowed;
  };
  UserUnlockPrompt multi(nullptr, context, "x");
  doubleClick(multi.Image());
  EXPECT_EQ(exits, 1);
  UnlockPrompt single(nullptr, context, "x", Messages());
  doubleClick(single.Image());
  EXPECT_EQ(exits, 2);
  EXPECT_FALSE(Contains(log.Channel("debug"),
                        "Prompt image double-clicked: the program is not ended while a lock is up."));

  allowed = false;  // a lock screen exists
  doubleClick(single.Image());
  EXPECT_EQ(exits, 3);
  // A refused exit leaves the prompt open and writes the debug line.
  EXPECT_EQ(single.result(), 0) << "the prompt stays open";
  // With no emergencyExit set, a double-click calls nothing and is logged as refused, which gives
  // the second debug line.
  context.emergencyExit = nullptr;
  doubleClick(multi.Image());
  EXPECT_EQ(exits, 3);
  const auto debug = log.Channel("debug");
  EXPECT_EQ(std::count(debug.begin(), debug.end(),
                       "Prompt image double-clicked: the program is not ended while a lock is up."),
            2);
  // A plain click does nothing.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(single.Image(), &press);
  EXPECT_EQ(exits, 3);
}

TEST_F(PasswordUserPromptTest, EnterInTheUserNameMovesOnWithoutSubmitting) {
  UserUnlockPrompt prompt(nullptr, context, "x");
  prompt.UserBox()->setText("bob");
  prompt.PasswordBox()->setText("bobpw");
  Type(prompt.UserBox(), Qt::Key_Return, "\r");
  EXPECT_EQ(prompt.focusWidget(), prompt.PasswordBox());
  EXPECT_EQ(prompt.result(), 0);
}

TEST_F(PasswordUserPromptTest, WidthFollowsTheInstruction) {
  UserUnlockPrompt prompt(nullptr, context, "x");
  prompt.show();
  EXPECT_GE(prompt.width(), 332);
  prompt.close();
}

// Drives the modal dialog that Authorize opens, once it is shown.
template <typename Dialog, typename Action>
void WhenShown(Action action) {
  // A zero timer fires only once an event loop runs, here the modal loop Authorize opens, so the
  // active modal widget is the prompt.
  QTimer::singleShot(0, [action] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    // If no modal widget of that type is active, the action is skipped and the failure is
    // recorded.
    if (dialog == nullptr) {
      ADD_FAILURE() << "no prompt shown";
      return;
    }
    action(*dialog);
  });
}

TEST_F(PasswordUserPromptTest, AuthorizeRefusesALevelTooLow) {
  settings.Logging.LogBadPasswords = true;
  WhenShown<UserUnlockPrompt>([](UserUnlockPrompt& p) {
    p.UserBox()->setText("bob");
    p.PasswordBox()->setText("bobpw");
    p.OkButton()->click();
  });
  // bob's level 1 is below the required 2, so Authorize returns false even though the login
  // succeeded. The mem channel gets "Unlock", and the debug channel gets the Authorize trace and
  // the credentials event.
  EXPECT_FALSE(Authorize(nullptr, context, "change Options", 2));
  EXPECT_EQ(log.Channel("mem"), std::vector<std::string>{"Unlock"});
  EXPECT_TRUE(Contains(log.Channel("debug"), "42Authorize: change Options"));
  EXPECT_TRUE(Contains(log.Channel("debug"),
                       "Security Event: You don't have the proper credentials to change Options"));
}

TEST_F(PasswordUserPromptTest, AuthorizeReportsAFailedLoginOnce) {
  settings.Logging.LogBadPasswords = true;
  WhenShown<UserUnlockPrompt>([](UserUnlockPrompt& p) {
    p.UserBox()->setText("bob");
    p.PasswordBox()->setText("bad");
    p.OkButton()->click();
  });
  // With LogBadPasswords on, a bad password writes both the BAD USER/PASSWORD line and a security
  // event to the log channel.
  EXPECT_FALSE(Authorize(nullptr, context, "Exit Brivak", 1));
  const auto logLines = log.Channel("log");
  EXPECT_TRUE(Contains(logLines, "Exit Brivak: BAD USER/PASSWORD"));
  EXPECT_TRUE(Contains(logLines, "Security Event: Bad User/Password in Authorize routine (Exit Brivak)"));
}

TEST_F(PasswordPromptsUiTest, AuthorizeSingleUserGrantsAdminWithTheMasterPassword) {
  settings.Security.passwordHash = Hash("secret");
  settings.Security.UserExitBrivak = false;
  WhenShown<UnlockPrompt>([](UnlockPrompt& p) {
    p.PasswordBox()->setText("secret");
    p.OkButton()->click();
  });
  // In single-user mode the master password satisfies a request for level 2.
  EXPECT_TRUE(Authorize(nullptr, context, "change Options", 2));
  EXPECT_TRUE(Contains(log.Channel("debug"), "frmUnlock.Create"));

  // Rejecting the prompt makes Authorize return false and logs the cancel in the debug channel.
  WhenShown<UnlockPrompt>([](UnlockPrompt& p) { p.reject(); });
  EXPECT_FALSE(Authorize(nullptr, context, "change Options", 2));
  EXPECT_TRUE(Contains(log.Channel("debug"), "Modal Result: cancel"));
}

}  // namespace
}  // namespace brivak::ui
