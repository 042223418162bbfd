/*
 * Dialog that asks for the first administrator's name and, twice, a password, and hands them to
 * SetFirstAdmin to write into the given user list. The name box starts with kLoginDefaultUser and
 * the focus starts in the password box. Submit keeps the dialog open and shows the problem text
 * until SetFirstAdmin returns an empty string.
 */
#include "manager/ui/TfrmFirstAdmin.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "manager/core/settings/Login.h"
#include "manager/core/settings/UserListPlace.h"
#include "manager/ui/QtText.h"

namespace brivak::manager {

TfrmFirstAdmin::TfrmFirstAdmin(UserList& users, QWidget* parent) : QDialog(parent), users_(users) {
  setWindowTitle(tr("Brivak Manager: first start"));
  setObjectName("TfrmFirstAdmin");
  auto* intro = new QLabel(tr("There is no user list with an administrator yet (%1).\nChoose the "
                              "administrator's user name and password; the lockers must know the same pair.")
                               .arg(ToQ(users.Path())),
                           this);
  intro->setWordWrap(true);
  edtUsername_ = new QLineEdit(ToQ(std::string(kLoginDefaultUser)), this);
  edtUsername_->setObjectName("edtUsername");
  edtPassword_ = new QLineEdit(this);
  edtPassword_->setObjectName("edtPassword");
  edtPassword_->setEchoMode(QLineEdit::Password);
  edtAgain_ = new QLineEdit(this);
  edtAgain_->setObjectName("edtAgain");
  edtAgain_->setEchoMode(QLineEdit::Password);
  lblProblem_ = new QLabel(this);
  lblProblem_->setObjectName("lblProblem");
  auto* form = new QFormLayout;
  form->addRow(tr("&User name:"), edtUsername_);
  form->addRow(tr("&Password:"), edtPassword_);
  form->addRow(tr("The password &again:"), edtAgain_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmFirstAdmin::Submit);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addWidget(lblProblem_);
  layout->addWidget(buttons);
  edtPassword_->setFocus();
}

void TfrmFirstAdmin::Submit() {
  // Only the name is trimmed; the password and its repetition are passed exactly as typed.
  const std::string user = FromQ(edtUsername_->text().trimmed());
  const std::string password = FromQ(edtPassword_->text());
  const std::string problem = SetFirstAdmin(users_, user, password, FromQ(edtAgain_->text()));
  // A non-empty result is shown under the form, and the dialog stays open for another try.
  if (!problem.empty()) {
    lblProblem_->setText(ToQ(problem));
    return;
  }
  // User and Password are filled only here, after a successful write, so they stay empty unless
  // the dialog was accepted.
  user_ = user;
  password_ = password;
  accept();
}

}  // namespace brivak::manager
