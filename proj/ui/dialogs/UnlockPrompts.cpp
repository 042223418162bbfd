// TfrmUnlock and TfrmUserUnlock.
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "proj/ui/dialogs/DialogParts.h"
#include "proj/ui/dialogs/UnlockPrompts.h"

namespace brivak::ui {

using parts::BoldLabel;
using parts::IsEnter;
using parts::LockImage;
using parts::MaskedBox;
using parts::Q;
using parts::S;

// --- TfrmUnlock -----------------------------------------------------------------------------------

UnlockPrompt::UnlockPrompt(QWidget* parent, PasswordContext& context, std::string activity,
                           MessageFunction messages)
    : QDialog(parent), context_(context), activity_(std::move(activity)), messages_(std::move(messages)) {
  // The prompt is modal and stays on top, so it is the only window taking input until it closes.
  setWindowTitle(Q(core::prompt_text::kUnlockCaption));
  setModal(true);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The instruction names the activity the password is asked for.
  instruction_ = BoldLabel(Q(core::EnterPasswordTo(activity_)), this);
  password_ = MaskedBox(this);
  ok_ = new QPushButton(tr("OK"), this);
  cancel_ = new QPushButton(tr("Cancel"), this);
  ok_->setDefault(true);
  // OK stays disabled until UnlockOkEnabled accepts the typed text, which the textChanged handler
  // below checks on each edit.
  ok_->setEnabled(false);

  auto* fields = new QVBoxLayout;
  fields->addWidget(instruction_);
  fields->addWidget(password_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  fields->addLayout(buttons);
  auto* top = new QHBoxLayout(this);
  // A double click on the lock image is passed to ImageDoubleClicked with the shared context.
  image_ = LockImage(this, [this] { parts::ImageDoubleClicked(context_); });
  top->addWidget(image_);
  top->addLayout(fields);

  connect(password_, &QLineEdit::textChanged, this,
          [this](const QString& text) { ok_->setEnabled(core::UnlockOkEnabled(S(text))); });
  connect(ok_, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  password_->setFocus();
}

void UnlockPrompt::OkClick() {
  context_.log.Debug("frmUnlock.OK.click");
  const std::string password = S(password_->text());
  // The check runs through CheckAtKeyboard, which counts guesses in context_.guesses under
  // GuessAccount(false, {}) with no user name. The lambda compares the password with the stored
  // passwordHash.
  const core::KeyboardGuess guess =
      core::CheckAtKeyboard(context_.guesses, core::GuessAccount(false, {}),
                            [&] { return Authenticate(password, context_.settings.Security.passwordHash); });
  // When the guess is held back, a stop message gives the number of seconds to wait and the prompt
  // stays open with the box cleared.
  if (!guess.checked) {
    messages_(this, MessageIcon::kStop, Q(core::prompt_text::kErrorTitle),
              Q(core::WaitBeforeNextTry(guess.waitSeconds)));
    password_->clear();
    password_->setFocus();
    return;
  }
  // A wrong password is logged as a security event naming the activity. The prompt then stays open
  // for another try, with the box cleared.
  if (!guess.accepted) {
    context_.events.SecurityEvent(core::security_event::IncorrectPasswordTo(activity_),
                                  EventSettingsOf(context_.settings));
    messages_(this, MessageIcon::kStop, Q(core::prompt_text::kErrorTitle),
              Q(core::prompt_text::kIncorrectPassword));
    password_->clear();
    password_->setFocus();
    return;
  }
  accept();
}

// --- TfrmUserUnlock -------------------------------------------------------------------------------

UserUnlockPrompt::UserUnlockPrompt(QWidget* parent, PasswordContext& context, std::string activity)
    : QDialog(parent), context_(context), activity_(std::move(activity)) {
  setWindowTitle(Q(core::prompt_text::kUnlockCaption));
  setModal(true);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  instruction_ = BoldLabel(Q(core::EnterPasswordTo(activity_)), this);
  // The label's tooltip and buddy tie it to the user box. A double click on it is caught by
  // eventFilter to fill in the administrator name.
  userLabel_ = new QLabel(Q(core::prompt_text::kUserNameLabel), this);
  userLabel_->setToolTip(Q(core::prompt_text::kUserNameHint));
  user_ = new QLineEdit(this);
  userLabel_->setBuddy(user_);
  auto* passwordLabel = new QLabel(tr("&Password:"), this);
  password_ = MaskedBox(this);
  passwordLabel->setBuddy(password_);
  ok_ = new QPushButton(tr("&OK"), this);
  cancel_ = new QPushButton(tr("&Cancel"), this);
  ok_->setDefault(true);
  ok_->setEnabled(false);

  auto* grid = new QGridLayout;
  grid->addWidget(instruction_, 0, 0, 1, 2);
  grid->addWidget(userLabel_, 1, 0);
  grid->addWidget(user_, 1, 1);
  grid->addWidget(passwordLabel, 2, 0);
  grid->addWidget(password_, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  grid->addLayout(buttons, 3, 0, 1, 2);
  auto* top = new QHBoxLayout(this);
  image_ = LockImage(this, [this] { parts::ImageDoubleClicked(context_); });
  top->addWidget(image_);
  top->addLayout(grid);

  // The timer ticks numAs_ every kPeriodMs, resetting its count of typed keys so that only keys
  // typed close together in time trigger the shortcut.
  timer_ = new QTimer(this);
  timer_->setInterval(core::AdministratorShortcut::kPeriodMs);
  connect(timer_, &QTimer::timeout, this, [this] { numAs_.Tick(); });
  timer_->start();

  // Alt+A is one of the three ways to fill in the administrator name, along with a double click on
  // the label and typed keys counted by numAs_.
  auto* altA = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_A), this);
  connect(altA, &QShortcut::activated, this, [this] { UseAdministrator(); });

  // Both boxes call UpdateOk, so OK follows UserUnlockOkEnabled over the user name and the
  // password together.
  connect(user_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(password_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // The filter is installed on both the user box and its label so that eventFilter can see their
  // key presses and double clicks.
  user_->installEventFilter(this);
  userLabel_->installEventFilter(this);
  user_->setFocus();
}

void UserUnlockPrompt::UseAdministrator() {
  user_->setText(Q(core::prompt_text::kAdministrator));
  password_->setFocus();
}

void UserUnlockPrompt::UpdateOk() {
  ok_->setEnabled(core::UserUnlockOkEnabled(S(user_->text()), S(password_->text())));
}

bool UserUnlockPrompt::eventFilter(QObject* watched, QEvent* event) {
  if (watched == userLabel_ && event->type() == QEvent::MouseButtonDblClick) {
    UseAdministrator();
    return true;
  }
  if (watched == user_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter in the user box only moves focus to the password box, so the default OK button is not
    // pressed with the password still empty.
    if (IsEnter(event)) {
      password_->setFocus();
      return true;  // not the default button
    }
    const QString text = key->text();
    // Only keys that produce exactly one character are counted, and KeyTyped decides when the
    // count calls for the administrator name.
    if (text.size() == 1 && numAs_.KeyTyped(text.at(0).unicode())) {
      UseAdministrator();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void UserUnlockPrompt::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The right edge of the instruction is measured in dialog coordinates after the dialog is shown,
  // when the layout has set its width. UserUnlockWidth then derives the dialog's width from it.
  const int labelRight = instruction_->mapTo(this, QPoint(instruction_->width(), 0)).x();
  resize(core::UserUnlockWidth(labelRight), height());
}

void UserUnlockPrompt::OkClick() {
  const std::string user = S(user_->text());
  const std::string password = S(password_->text());
  // The result starts as a bad password, so the grant below is 0 unless Authenticate actually ran
  // and granted a level.
  int result = kLevelBadPassword;
  const core::KeyboardGuess guess =
      core::CheckAtKeyboard(context_.guesses, core::GuessAccount(true, user), [&] {
        result = Authenticate(context_.users, user, password, context_.log,
                              AuthLogging{context_.settings.Logging.LogBadPasswords,
                                          context_.settings.Logging.LogUserWhoUnlocked});
        return core::UserUnlockGrant(result) > 0;
      });
  if (!guess.checked) {
    // Held back: nothing was tested; the prompt stays open and says how long to wait.
    instruction_->setText(Q(core::WaitBeforeNextTry(guess.waitSeconds)));
    password_->clear();
    password_->setFocus();
    return;
  }
  accessLevelGranted_ = core::UserUnlockGrant(result);
  // A level above 0 ends the prompt as Accepted, with AccessLevelGranted holding that level.
  if (accessLevelGranted_ > 0) {
    done(QDialog::Accepted);
    return;
  }
  // Unlike the single-user prompt, a failed login records the event and ends the dialog with
  // kModalNo rather than staying open.
  context_.events.SecurityEvent(core::security_event::IncorrectPasswordTo(activity_),
                                EventSettingsOf(context_.settings));
  done(core::kModalNo);
}

void UserUnlockPrompt::reject() {
  // Cancel, Escape and closing the window all go through reject, so each of them leaves the
  // granted level at 0.
  accessLevelGranted_ = 0;
  QDialog::reject();
}

}  // namespace brivak::ui
