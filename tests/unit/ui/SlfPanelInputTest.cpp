// The unlock panel's behaviour: OK from both buttons and Enter, moving between the edits, focus
// colours, the message-count label, and the live clock and uptime labels.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <chrono>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

#include "RecordingLog.h"
#include "SlfTestSupport.h"
#include "proj/ui/lockscreen/AnalogClock.h"
#include "proj/ui/lockscreen/SlfPanel.h"

namespace brivak::ui {
namespace {

using core::SlfControl;
using testing::Press;
using testing::SlfFromText;
using testing::Type;

// Puts the user name edit at top 0 with an empty mask and the password edit at top 40. The
// EXITOKBUTTON2 section configures both OK buttons.
constexpr char kUnlockBox[] =
    "[EXITUSERNAMEBOX]\ntop=0\nmask=\n[EXITPASSWORDBOX]\ntop=40\n[EXITOKBUTTON2]\nleft=250\n";

// Records okClicked; counts the other signals.
struct Signals {
  // Connects lambdas that capture `this`, so a Signals object must not outlive its panel or be
  // copied after construction.
  explicit Signals(SlfPanel& panel) {
    QObject::connect(&panel, &SlfPanel::okClicked,
                     [this](const QString& u, const QString& p) { ok.emplace_back(u, p); });
    QObject::connect(&panel, &SlfPanel::changePasswordClicked, [this] { ++change; });
    QObject::connect(&panel, &SlfPanel::leaveMessageClicked, [this] { ++leave; });
    QObject::connect(&panel, &SlfPanel::messageCountClicked, [this] { ++messages; });
  }
  std::vector<std::pair<QString, QString>> ok;
  int change = 0, leave = 0, messages = 0;
};

// Shows the panel as the active window so that focus behaves as on a desktop.
bool ShowActive(QWidget& w) {
  // Qt reports keyboard focus only inside the active window. The function waits up to 5 s for
  // activation and returns whether it happened, so focus checks are not run against an inactive
  // window.
  w.show();
  w.activateWindow();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (QApplication::activeWindow() != &w && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return QApplication::activeWindow() == &w;
}

TEST(SlfPanelInput, EnterInThePasswordEditSubmitsTheTypedTexts) {
  SlfPanel panel;
  panel.Apply(SlfFromText(kUnlockBox));
  Signals sig(panel);
  Type(panel.UserNameEdit(), "bob");
  Type(panel.PasswordEdit(), "secret");
  ASSERT_TRUE(sig.ok.empty());
  // Return in the password edit submits once with both texts. Typing alone never submits.
  Press(panel.PasswordEdit(), Qt::Key_Return);
  ASSERT_EQ(sig.ok.size(), 1u);
  EXPECT_EQ(sig.ok[0].first, "bob");
  EXPECT_EQ(sig.ok[0].second, "secret");
}

TEST(SlfPanelInput, BothOkButtonsSubmitAndOtherButtonsSignal) {
  SlfPanel panel;
  panel.Apply(SlfFromText(
      "[EXITPASSWORDBOX]\n[EXITOKBUTTON2]\n[CHANGEPASSWORDBUTTON2]\n[LEAVEMESSAGEBUTTON2]\n"));
  Signals sig(panel);
  panel.PasswordEdit()->setText("pw");
  // One click on each OK button gives two okClicked signals, each carrying the password text.
  for (const SlfControl c : {SlfControl::OkButtonFlat, SlfControl::OkButton}) {
    qobject_cast<QAbstractButton*>(panel.Control(c))->click();
  }
  ASSERT_EQ(sig.ok.size(), 2u);
  EXPECT_EQ(sig.ok[1].second, "pw");
  // Both change-password buttons signal, so the count is 2. Only the flat leave-message button is
  // clicked, so the count is 1. None of these clicks adds an OK submission.
  for (const SlfControl c : {SlfControl::ChangePasswordButtonFlat, SlfControl::ChangePasswordButton,
                             SlfControl::LeaveMessageButtonFlat}) {
    qobject_cast<QAbstractButton*>(panel.Control(c))->click();
  }
  EXPECT_EQ(sig.change, 2);
  EXPECT_EQ(sig.leave, 1);
  EXPECT_EQ(sig.ok.size(), 2u);
}

TEST(SlfPanelInput, EnterInTheUserNameMovesToThePasswordAndFocusColours) {
  SlfPanel panel;
  panel.resize(400, 200);
  // Adds a navy back colour for the user name edit, so the colour can be compared with focus and
  // without focus.
  panel.Apply(SlfFromText(std::string(kUnlockBox) + "[EXITUSERNAMEBOX2]\nbackcolor=clNavy\nmask=\n"));
  ASSERT_TRUE(ShowActive(panel));
  Signals sig(panel);
  QLineEdit* user = panel.UserNameEdit();
  QLineEdit* password = panel.PasswordEdit();

  QEvent enter(QEvent::Enter);
  // Only an Enter event is sent. Focus follows the pointer with no click.
  QApplication::sendEvent(user, &enter);  // the pointer over the edit focuses it
  EXPECT_TRUE(user->hasFocus());
  // The pixel is sampled 4 px inside the right edge at mid-height, away from the text. It reads
  // red while the edit has focus, and the configured navy once focus has moved on.
  EXPECT_EQ(user->grab().toImage().pixelColor(user->width() - 4, user->height() / 2), QColor(255, 0, 0));

  // Return in the user name moves focus to the password edit and does not submit.
  Press(user, Qt::Key_Return);
  EXPECT_TRUE(password->hasFocus());
  EXPECT_TRUE(sig.ok.empty());
  EXPECT_EQ(user->grab().toImage().pixelColor(user->width() - 4, user->height() / 2), QColor(0, 0, 128));

  QApplication::sendEvent(user, &enter);
  EXPECT_TRUE(user->hasFocus());
  QApplication::sendEvent(password, &enter);
  EXPECT_TRUE(password->hasFocus());
}

TEST(SlfPanelInput, FocusBoxPrefersThePasswordEdit) {
  SlfPanel panel;
  panel.Apply(SlfFromText(kUnlockBox));
  ASSERT_TRUE(ShowActive(panel));
  panel.UserNameEdit()->setFocus();
  // With a password edit shown, FocusBox moves focus there even from the user name edit.
  panel.FocusBox();
  EXPECT_TRUE(panel.PasswordEdit()->hasFocus());

  // When the password edit is hidden with visible=0, FocusBox falls back to the user name edit,
  // and HasUnlockBox turns false.
  panel.Apply(SlfFromText("[EXITUSERNAMEBOX]\n[EXITPASSWORDBOX]\nvisible=0\n"));
  panel.setFocus();
  panel.FocusBox();
  EXPECT_TRUE(panel.UserNameEdit()->hasFocus());
  EXPECT_FALSE(panel.HasUnlockBox());
}

TEST(SlfPanelInput, ClearPasswordAndClearBoth) {
  SlfPanel panel;
  panel.Apply(SlfFromText(kUnlockBox));
  panel.UserNameEdit()->setText("u");
  panel.PasswordEdit()->setText("p");
  // ClearPassword empties only the password. ClearBoth empties both edits.
  panel.ClearPassword();
  EXPECT_EQ(panel.UserNameEdit()->text(), "u");
  EXPECT_TRUE(panel.PasswordEdit()->text().isEmpty());
  panel.PasswordEdit()->setText("p");
  panel.ClearBoth();
  EXPECT_TRUE(panel.UserNameEdit()->text().isEmpty());
  EXPECT_TRUE(panel.PasswordEdit()->text().isEmpty());
}

TEST(SlfPanelInput, MessageCountLabelClickAndDoubleClick) {
  testing::RecordingLog log;
  SlfPanel panel(nullptr, &log);
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[MESSAGECOUNTLABEL]\nleft=5\n"));
  auto* label = qobject_cast<QLabel*>(panel.Control(SlfControl::MessageCountLabel));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "0 Messages");
  EXPECT_EQ(label->toolTip(), "Click to view messages (requires authorization)");
  Signals sig(panel);

  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // A single press emits messageCountClicked once and logs the click.
  QApplication::sendEvent(label, &press);
  EXPECT_EQ(sig.messages, 1);
  EXPECT_EQ(testing::RecordingLog::Count(log.debug, "MessageCountLabel - Clicked"), 1);

  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  // A double click only logs. The signal count stays at 1.
  QApplication::sendEvent(label, &dbl);
  EXPECT_EQ(sig.messages, 1);
  EXPECT_EQ(testing::RecordingLog::Count(log.debug, "MessageCountLabel - Double Clicked"), 1);

  // The label says "Message" for 1 and "Messages" for other counts, then resizes to its size hint.
  panel.SetMessageCount(1);
  EXPECT_EQ(label->text(), "1 Message");
  panel.SetMessageCount(12);
  EXPECT_EQ(label->text(), "12 Messages");
  EXPECT_EQ(label->size(), label->sizeHint());  // autosize re-measures
}

TEST(SlfPanelInput, TickWritesClockLabelsInTheirFormat) {
  SlfPanel panel;
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[CLOCKLABEL]\nformat=hh:nn:ss\n[CLOCKLABEL2]\nleft=9\n"
                          "[ANALOGCLOCK]\n"));
  const platform::LocalTime now{2024, 3, 5, 14, 7, 9, 0, 2};
  // 14:07:09 is shown as "2:07:09 pm" on both labels. CLOCKLABEL2 has no format, and it overrides
  // the hh:nn:ss given to label 1 by CLOCKLABEL.
  panel.Tick(now, 0, 0);
  auto* clock1 = qobject_cast<QLabel*>(panel.Control(SlfControl::ClockLabel1));
  auto* clock2 = qobject_cast<QLabel*>(panel.Control(SlfControl::ClockLabel2));
  // "CLOCKLABEL2" configures clock label 1 as well, so both end at its place.
  EXPECT_EQ(clock1->x(), 9);
  EXPECT_EQ(clock1->text(), "2:07:09 pm");
  EXPECT_EQ(clock2->text(), "2:07:09 pm");
  EXPECT_EQ(clock2->size(), clock2->sizeHint());
  auto* analog = qobject_cast<AnalogClock*>(panel.Control(SlfControl::AnalogClock));
  EXPECT_EQ(analog->Hour(), 14);
  EXPECT_EQ(analog->Minute(), 7);
  EXPECT_EQ(analog->Second(), 9);

  // This layout has only CLOCKLABEL, so its format takes effect. Label 2 is hidden now and keeps
  // its old text.
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[CLOCKLABEL]\nformat=hh:nn:ss\n"));
  panel.Tick({2024, 3, 5, 8, 1, 2, 0, 2}, 0, 0);
  EXPECT_EQ(clock1->text(), "08:01:02");
  EXPECT_EQ(clock2->text(), "2:07:09 pm");  // hidden: not refreshed
}

TEST(SlfPanelInput, TickWritesUptimes) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  SlfPanel panel;
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[BRIVAKUPTIMELABEL]\n[SYSTEMUPTIMELABEL]\ntop=30\n"));
  auto* lock = qobject_cast<QLabel*>(panel.Control(SlfControl::BrivakUptimeLabel));
  auto* system = qobject_cast<QLabel*>(panel.Control(SlfControl::SystemUptimeLabel));
  for (const Case& c : {Case{5, "5 sec"}, Case{75, "1 min 15 sec"}, Case{3725, "1 hrs 2 min 5 sec"},
                        Case{90061, "1 days 1 hrs 1 min 1 sec"}}) {
    // The second argument sets the lock uptime and the third the system uptime. For example, 90061
    // = 86400 + 3600 + 60 + 1 gives "1 days 1 hrs 1 min 1 sec". The units are never made singular.
    panel.Tick({}, c.seconds, c.seconds + 60);
    EXPECT_EQ(lock->text().toStdString(), c.text);
  }
  // The last system uptime was 90061 + 60 = 90121, one minute more than the lock uptime.
  EXPECT_EQ(system->text().toStdString(), "1 days 1 hrs 2 min 1 sec");
}

}  // namespace
}  // namespace brivak::ui
