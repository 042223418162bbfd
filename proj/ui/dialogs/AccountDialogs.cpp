// TfrmFirstTime, TfrmChangePassword and TfrmEditUser.
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "common/Hash.h"
#include "proj/ui/dialogs/DialogParts.h"
#include "proj/ui/dialogs/AccountDialogs.h"

namespace brivak::ui {

using parts::BoldLabel;
using parts::IsEnter;
using parts::IsTyped;
using parts::MaskedBox;
using parts::Q;
using parts::S;
using parts::StoreMaster;

// --- TfrmFirstTime --------------------------------------------------------------------------------

FirstTimeDialog::FirstTimeDialog(QWidget* parent, PasswordContext& context, MessageFunction messages)
    : QDialog(parent), context_(context), messages_(std::move(messages)) {
  setWindowTitle(Q(core::prompt_text::kFirstTimeCaption));
  setModal(true);
  // Kept above other windows, since it asks for the first master password.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* text = BoldLabel(Q(core::prompt_text::kFirstTimeText), this);
  text->setWordWrap(true);
  auto* passwordLabel = new QLabel(tr("&Password:"), this);
  password_ = MaskedBox(this);
  passwordLabel->setBuddy(password_);
  auto* confirmLabel = new QLabel(tr("&Confirm:"), this);
  confirm_ = MaskedBox(this);
  confirmLabel->setBuddy(confirm_);
  ok_ = new QPushButton(tr("&OK"), this);
  exit_ = new QPushButton(tr("E&xit"), this);
  ok_->setDefault(true);
  // Stays off until UpdateOk sees acceptable text in both boxes.
  ok_->setEnabled(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(text, 0, 0, 1, 2);
  grid->addWidget(passwordLabel, 1, 0);
  grid->addWidget(password_, 1, 1);
  grid->addWidget(confirmLabel, 2, 0);
  grid->addWidget(confirm_, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(exit_);
  grid->addLayout(buttons, 3, 0, 1, 2);
  setMinimumWidth(460);

  connect(password_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(confirm_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OkClick(); });
  // requestExit may be empty; the dialog is rejected either way.
  connect(exit_, &QPushButton::clicked, this, [this] {
    if (context_.requestExit) context_.requestExit();
    reject();
  });
  // Lets eventFilter take Enter in both boxes before the default OK button sees it.
  password_->installEventFilter(this);
  confirm_->installEventFilter(this);
  password_->setFocus();
}

void FirstTimeDialog::UpdateOk() {
  ok_->setEnabled(core::FirstTimeOkEnabled(S(password_->text()), S(confirm_->text())));
}

bool FirstTimeDialog::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == password_ || watched == confirm_) && IsEnter(event)) {
    // Press and release are both consumed; the action runs on the release.
    if (event->type() == QEvent::KeyRelease) {
      // Enter in the password box moves to Confirm only when core::FirstTimeEnterMovesOn accepts
      // the text so far; otherwise it is ignored.
      if (watched == password_ && core::FirstTimeEnterMovesOn(S(password_->text()))) {
        confirm_->setFocus();
      } else if (watched == confirm_) {
        ok_->click();  // does nothing while OK is disabled
      }
    }
    return true;  // the press never reaches the default button
  }
  return QDialog::eventFilter(watched, event);
}

void FirstTimeDialog::keyPressEvent(QKeyEvent* event) {
  // Dropping Escape keeps QDialog from rejecting the dialog.
  if (event->key() == Qt::Key_Escape) return;  // no Cancel in this dialog
  QDialog::keyPressEvent(event);
}

void FirstTimeDialog::OkClick() {
  const std::string password = S(password_->text());
  // On a mismatch both boxes are emptied and typing starts again in the password box.
  if (password != S(confirm_->text())) {
    messages_(this, MessageIcon::kStop, Q(core::prompt_text::kErrorTitle),
              Q(core::prompt_text::kPasswordsDoNotMatch));
    password_->clear();
    confirm_->clear();
    password_->setFocus();
    return;
  }
  // The settings first: a master password that could not be saved is not in force.
  if (!StoreMaster(context_, Hash(password), this, messages_)) return;
  try {
    // Given the plain password, not the hash used for the settings.
    core::WriteAdministrator(context_.users, password);
  } catch (const std::exception& e) {
    // The master password is in force; only its twin in the user list is missing, which matters
    // once multi-user mode is on. The person is told rather than left to find out at an unlock.
    context_.log.Mem(std::string("EX: ") + e.what());
    messages_(this, MessageIcon::kStop, Q(core::prompt_text::kErrorTitle),
              QStringLiteral("The user 'administrator' could not be saved to the user list: ") +
                  QString::fromStdString(e.what()));
  }
  // Accepted even when the user-list write threw, since the master password is already stored.
  accept();
}

// --- TfrmChangePassword ---------------------------------------------------------------------------

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent, PasswordContext& context,
                                           MessageFunction messages)
    : QDialog(parent), context_(context), messages_(std::move(messages)) {
  setWindowTitle(Q(core::prompt_text::kChangePasswordCaption));
  setModal(true);
  auto* text = BoldLabel(Q(core::prompt_text::kChangePasswordText), this);
  auto* oldLabel = new QLabel(tr("&Old:"), this);
  old_ = MaskedBox(this);
  oldLabel->setBuddy(old_);
  auto* newLabel = new QLabel(tr("&New:"), this);
  new_ = MaskedBox(this);
  newLabel->setBuddy(new_);
  auto* confirmLabel = new QLabel(tr("&Confirm:"), this);
  confirm_ = MaskedBox(this);
  confirmLabel->setBuddy(confirm_);
  ok_ = new QPushButton(tr("&OK"), this);
  cancel_ = new QPushButton(tr("Cancel"), this);
  ok_->setEnabled(false);  // submitted by Enter only
  // With no auto-default button, Enter cannot press OK or Cancel and reaches eventFilter.
  ok_->setAutoDefault(false);
  cancel_->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(text, 0, 0, 1, 2);
  grid->addWidget(oldLabel, 1, 0);
  grid->addWidget(old_, 1, 1);
  grid->addWidget(newLabel, 2, 0);
  grid->addWidget(new_, 2, 1);
  grid->addWidget(confirmLabel, 3, 0);
  grid->addWidget(confirm_, 3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  grid->addLayout(buttons, 4, 0, 1, 2);

  // Escape also rejects, through QDialog's default handling.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  old_->installEventFilter(this);
  new_->installEventFilter(this);
  confirm_->installEventFilter(this);
  old_->setFocus();
}

bool ChangePasswordDialog::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == old_ || watched == new_ || watched == confirm_) && IsEnter(event)) {
    // Unlike the first-time dialog, this acts on the press. An empty box ignores Enter; otherwise
    // focus moves Old to New to Confirm, and Enter in a filled Confirm runs OkAction.
    if (event->type() == QEvent::KeyPress) {
      auto* box = static_cast<QLineEdit*>(watched);
      if (!box->text().isEmpty()) {
        if (box == old_)
          new_->setFocus();
        else if (box == new_)
          confirm_->setFocus();
        else
          OkAction();
      }
    }
    // Press and release are both consumed, so no button ever sees Enter.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void ChangePasswordDialog::OkAction() {
  const std::string newPassword = S(new_->text());
  // The verdict compares the old password against the stored hash and checks that New equals
  // Confirm.
  switch (core::DecideChangePassword(S(old_->text()), newPassword, S(confirm_->text()),
                                     context_.settings.Security.passwordHash)) {
    case core::ChangePasswordVerdict::kWrongOld:
      messages_(this, MessageIcon::kStop, Q(core::prompt_text::kErrorTitle),
                Q(core::prompt_text::kOldPasswordIncorrect));
      // A wrong old password empties all three boxes and restarts at Old.
      old_->clear();
      new_->clear();
      confirm_->clear();
      old_->setFocus();
      return;
    case core::ChangePasswordVerdict::kMismatch:
      messages_(this, MessageIcon::kStop, Q(core::prompt_text::kErrorTitle),
                Q(core::prompt_text::kNewConfirmMismatch));
      // A mismatch keeps Old and retypes only New and Confirm.
      new_->clear();
      confirm_->clear();
      new_->setFocus();
      return;
    case core::ChangePasswordVerdict::kAccept:
      break;
  }
  // The success message appears only once the new hash is stored; on failure the dialog stays
  // open.
  if (!StoreMaster(context_, Hash(newPassword), this, messages_)) return;
  messages_(this, MessageIcon::kInformation, Q(core::prompt_text::kPasswordChangedTitle),
            Q(core::prompt_text::kPasswordChanged));
  accept();
}

// --- TfrmEditUser ---------------------------------------------------------------------------------

EditUserDialog::EditUserDialog(QWidget* parent, const EditUserRequest& request, MessageFunction messages)
    : QDialog(parent), addMode_(request.addMode), messages_(std::move(messages)) {
  setWindowTitle(Q(request.caption));
  setModal(true);
  auto* header = BoldLabel(Q(core::prompt_text::kEditUserHeader), this);
  header->setAutoFillBackground(true);
  header->setStyleSheet("background-color: #202838; color: white; padding: 8px;");
  auto* text = BoldLabel(Q(core::prompt_text::kEditUserText), this);
  auto* userLabel = new QLabel(tr("&Username"), this);
  user_ = new QLineEdit(this);
  userLabel->setBuddy(user_);
  auto* passwordLabel = new QLabel(tr("&Password:"), this);
  password_ = MaskedBox(this);
  passwordLabel->setBuddy(password_);
  confirmLabel_ = new QLabel(tr("&Confirm:"), this);
  confirm_ = MaskedBox(this);
  confirmLabel_->setBuddy(confirm_);
  auto* accessLabel = new QLabel(tr("&Access:"), this);
  access_ = new QComboBox(this);
  // One item per level in order from kLevelNone to kLevelAdmin; the constructor selects an item by
  // level and Result reads the index back as the level.
  for (int level = kLevelNone; level <= kLevelAdmin; ++level) {
    access_->addItem(Q(PermissionsDialogText(level)));
  }
  accessLabel->setBuddy(access_);
  ok_ = new QPushButton(tr("OK"), this);
  cancel_ = new QPushButton(tr("Cancel"), this);
  ok_->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(header, 0, 0, 1, 2);
  grid->addWidget(text, 1, 0, 1, 2);
  grid->addWidget(userLabel, 2, 0);
  grid->addWidget(user_, 2, 1);
  grid->addWidget(passwordLabel, 3, 0);
  grid->addWidget(password_, 3, 1);
  grid->addWidget(confirmLabel_, 4, 0);
  grid->addWidget(confirm_, 4, 1);
  grid->addWidget(accessLabel, 5, 0);
  grid->addWidget(access_, 5, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  grid->addLayout(buttons, 6, 0, 1, 2);

  // In edit mode the password box shows the click-to-change text unmasked, and Confirm is disabled
  // until LeaveClickToChange.
  if (!addMode_) {
    user_->setText(Q(request.userName));
    clickToChange_ = true;
    password_->setEchoMode(QLineEdit::Normal);
    password_->setText(Q(core::prompt_text::kClickToChange));
    confirm_->clear();
    confirm_->setEnabled(false);
    confirmLabel_->setEnabled(false);
    // Out-of-range levels are clamped: a level above kLevelAdmin selects kLevelAdmin, one below
    // kLevelNone selects kLevelNone.
    access_->setCurrentIndex(std::clamp(request.level, kLevelNone, kLevelAdmin));
  } else {
    access_->setCurrentIndex(kLevelNone);
  }

  connect(user_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(password_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(confirm_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // All six widgets are filtered so Enter is handled by HandleEnter wherever the focus is.
  for (QWidget* w :
       {static_cast<QWidget*>(user_), static_cast<QWidget*>(password_), static_cast<QWidget*>(confirm_),
        static_cast<QWidget*>(access_), static_cast<QWidget*>(ok_), static_cast<QWidget*>(cancel_)}) {
    w->installEventFilter(this);
  }
  // Sets OK's first state from the prefilled fields.
  UpdateOk();
  user_->setFocus();
}

bool EditUserDialog::ShowsClickToChange() const {
  return clickToChange_;
}

void EditUserDialog::LeaveClickToChange() {
  // Runs once: later clicks or keys in the password box leave what was typed.
  if (!clickToChange_) return;
  clickToChange_ = false;
  password_->clear();
  confirm_->clear();
  confirm_->setEnabled(true);
  confirmLabel_->setEnabled(true);
  password_->setEchoMode(QLineEdit::Password);
  confirm_->setEchoMode(QLineEdit::Password);
  UpdateOk();
}

// A snapshot of the dialog's state for the core rules that decide OK, mismatches and Enter.
core::EditUserFields EditUserDialog::Fields() const {
  core::EditUserFields f;
  f.addMode = addMode_;
  f.userName = S(user_->text());
  f.password = S(password_->text());
  f.confirm = S(confirm_->text());
  f.showsClickToChange = ShowsClickToChange();
  f.confirmEnabled = confirm_->isEnabled();
  return f;
}

EditUserResult EditUserDialog::Result() const {
  EditUserResult result;
  result.userName = S(user_->text());
  // While the click-to-change text is shown, it is never returned as a password; result.password
  // keeps its default.
  if (!ShowsClickToChange()) result.password = S(password_->text());
  result.level = access_->currentIndex();
  return result;
}

void EditUserDialog::UpdateOk() {
  ok_->setEnabled(core::EditUserOkEnabled(Fields()));
}

void EditUserDialog::OkClick() {
  // On a mismatch both boxes are emptied and focus returns to Password; the dialog stays open.
  if (core::EditUserPasswordsMismatch(Fields())) {
    messages_(this, MessageIcon::kStop, Q(core::prompt_text::kEditUserMismatchTitle),
              Q(core::prompt_text::kEditUserMismatch));
    password_->clear();
    confirm_->clear();
    password_->setFocus();
    return;
  }
  accept();
}

void EditUserDialog::HandleEnter() {
  using core::EditUserFocus;
  QWidget* focused = focusWidget();
  // Any other widget, such as Cancel, counts as kOther.
  EditUserFocus focus = EditUserFocus::kOther;
  if (focused == user_)
    focus = EditUserFocus::kUserName;
  else if (focused == password_)
    focus = EditUserFocus::kPassword;
  else if (focused == confirm_)
    focus = EditUserFocus::kConfirm;
  else if (focused == access_)
    focus = EditUserFocus::kAccess;
  else if (focused == ok_)
    focus = EditUserFocus::kOk;

  if (focus == EditUserFocus::kOk) {
    ok_->click();  // Enter on the focused OK button still submits
    return;
  }
  // core::EditUserEnter picks the widget to focus next from the current focus and the fields;
  // kOther leaves focus where it is.
  switch (core::EditUserEnter(focus, Fields())) {
    case EditUserFocus::kUserName:
      user_->setFocus();
      break;
    case EditUserFocus::kPassword:
      password_->setFocus();
      break;
    case EditUserFocus::kConfirm:
      confirm_->setFocus();
      break;
    case EditUserFocus::kAccess:
      access_->setFocus();
      break;
    case EditUserFocus::kOk:
      ok_->setFocus();
      break;
    case EditUserFocus::kOther:
      break;
  }
}

bool EditUserDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter is taken from every filtered widget, acted on at the press and swallowed at the release.
  if (IsEnter(event)) {
    if (event->type() == QEvent::KeyPress) HandleEnter();
    return true;
  }
  // The first mouse press or typed key in the password box clears the click-to-change text and
  // masks both boxes.
  if (watched == password_ && clickToChange_) {
    if (event->type() == QEvent::MouseButtonPress) {
      LeaveClickToChange();
    } else if (event->type() == QEvent::KeyPress && IsTyped(static_cast<QKeyEvent*>(event))) {
      LeaveClickToChange();  // the key itself then goes into the emptied box
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace brivak::ui
