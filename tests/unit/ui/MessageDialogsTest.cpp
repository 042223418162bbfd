/*
 * Tests the away-message picker, the leave-a-note form and the message reader. The picker's
 * countdown runs on timers inside exec(), so those tests bound exec() with a timer of their own.
 * The other checks call the dialogs' slots directly and read their widgets back.
 */
#include "proj/ui/dialogs/MessageDialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace brivak::ui {
namespace {

// Three presets, two of which share the name "Meeting", followed by the countdown seconds and the
// countdown flag.
core::AwayPickerRequest Request(std::int32_t seconds, bool countdown) {
  return {"Away", "Default text", {{"Lunch", "Gone To Lunch"}, {"Meeting", "In a meeting"}, {"Meeting", "Later"}},
          seconds, countdown};
}

TEST(MessageDialogsTest, ThePickerClosesWithTheDefaultWhenItsCountdownRunsOut) {
  TfrmPickAwayMsg untouched(nullptr, Request(1, true));
  EXPECT_EQ(untouched.StatusText(), QStringLiteral("Using default message in 1 seconds"));
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer guard;
  guard.setSingleShot(true);
  // If the countdown never closes the dialog, this timer rejects it after 5 s. exec() then returns
  // and the Accepted check fails instead of the test hanging.
  QObject::connect(&guard, &QTimer::timeout, &untouched, &QDialog::reject);
  guard.start(5000);
  const int result = untouched.exec();
  EXPECT_EQ(result, QDialog::Accepted);
  // Counting from 1 shows 1, then 0 a second later, so the close comes after about one second: at
  // least 900 ms, well under 4000.
  EXPECT_LT(elapsed.elapsed(), 4000);
  EXPECT_GE(elapsed.elapsed(), 900) << "two steps: 1, then 0 a second later";
  EXPECT_EQ(untouched.Chosen(), "Default text");
}

TEST(MessageDialogsTest, ZeroClosesAtOnceAndANegativeCountWaits) {
  TfrmPickAwayMsg zero(nullptr, Request(0, true));
  // A count of zero accepts with the default at once, so exec() returns without waiting on a
  // timer.
  EXPECT_EQ(zero.exec(), QDialog::Accepted);
  EXPECT_EQ(zero.Chosen(), "Default text");

  TfrmPickAwayMsg negative(nullptr, Request(-1, true));
  QTimer later;
  later.setSingleShot(true);
  bool stillOpen = false;
  // After 1.5 s the dialog must still be open; Ok then closes it. The chosen text is "Away", the
  // box's starting text, not the default.
  QObject::connect(&later, &QTimer::timeout, &negative, [&] {
    stillOpen = negative.isVisible();
    negative.Ok();
  });
  later.start(1500);
  negative.exec();
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(negative.Chosen(), "Away");
}

TEST(MessageDialogsTest, PresetsOkDefaultAndEsc) {
  {
    TfrmPickAwayMsg picker(nullptr, Request(10, true));
    picker.ChoosePreset(1);
    EXPECT_EQ(picker.StatusText(), QString()) << "choosing a preset stops the countdown";
    EXPECT_EQ(picker.Text()->toPlainText(), QStringLiteral("In a meeting"));
    picker.ChoosePreset(2);
    EXPECT_EQ(picker.Text()->toPlainText(), QStringLiteral("In a meeting")) << "a shared name: the first text";
    picker.Ok();
    EXPECT_EQ(picker.Chosen(), "In a meeting");
  }
  {
    TfrmPickAwayMsg picker(nullptr, Request(10, true));
    picker.Text()->setPlainText(QString());
    picker.Ok();
    EXPECT_EQ(picker.Chosen(), "") << "an emptied box gives an empty message";
  }
  {
    // With the countdown flag off the status text still shows the count. Reject, as Esc does,
    // gives the default text rather than the box's text.
    TfrmPickAwayMsg picker(nullptr, Request(10, false));
    EXPECT_EQ(picker.StatusText(), QStringLiteral("Using default message in 10 seconds"));
    picker.reject();  // Esc
    EXPECT_EQ(picker.Chosen(), "Default text");
  }
}

TEST(MessageDialogsTest, TheNoteFormWarnsInOrderAndFilesWhatIsShown) {
  core::MessageSettings settings;
  settings.askName = settings.reqName = true;
  settings.askEmail = settings.reqEmail = true;
  std::vector<std::string> warnings;
  // The callback records each warning instead of showing a box, so their order can be compared.
  TfrmLeaveMessage form(nullptr, settings, [&](QWidget*, const std::string& text) { warnings.push_back(text); });
  // Each LeaveNote is refused until the next required field is filled: name, then a valid email,
  // then the message, with one warning per refused call.
  form.LeaveNote();
  form.From()->setText(QStringLiteral("ann"));
  form.LeaveNote();
  form.Email()->setText(QStringLiteral("ann@example.org"));
  form.LeaveNote();
  form.Message()->setPlainText(QStringLiteral("back at 2"));
  form.Subject()->setText(QStringLiteral("hidden panel"));
  form.LeaveNote();
  EXPECT_EQ(warnings, (std::vector<std::string>{"You must enter in your name into the From field.",
                                                "You must enter in a valid email address.",
                                                "You must enter a message!"}));
  ASSERT_TRUE(form.Entry());
  EXPECT_EQ(form.Entry()->from, "ann");
  EXPECT_EQ(form.Entry()->subject, "") << "the subject panel is hidden";
  EXPECT_EQ(form.Entry()->message, "back at 2");
}

TEST(MessageDialogsTest, TheReadersButtonsShowTheMessageTheySelect) {
  // The reader lists three messages as "Message 1" to "Message 3" and starts on the first.
  core::TMessageList list;
  list.NewMessage({}, "ann", "one", "first body");
  list.NewMessage({}, "bob", "two", "second body");
  list.NewMessage({}, "cy", "three", "third body");
  TfrmMessages reader(nullptr, list);
  ASSERT_EQ(reader.List()->count(), 3);
  EXPECT_EQ(reader.List()->item(2)->text(), QStringLiteral("Message 3"));
  // The shown text is a From/Subject/Time header, then blank lines, then the body.
  EXPECT_TRUE(reader.ShownText().startsWith(QStringLiteral("From   : ann\nSubject: one\nTime   : ")));
  EXPECT_TRUE(reader.ShownText().endsWith(QStringLiteral("\n\n\nfirst body")));
  reader.Last();
  EXPECT_TRUE(reader.ShownText().endsWith(QStringLiteral("third body")));
  EXPECT_EQ(reader.List()->currentRow(), 2);
  reader.Previous();
  EXPECT_TRUE(reader.ShownText().endsWith(QStringLiteral("second body")));
  // Previous on the first message stays there, so Next then moves to the second.
  reader.First();
  reader.Previous();
  EXPECT_TRUE(reader.ShownText().endsWith(QStringLiteral("first body")));
  reader.Next();
  EXPECT_TRUE(reader.ShownText().endsWith(QStringLiteral("second body")));
}

}  // namespace
}  // namespace brivak::ui
