// The first start of the manager's window without a user list holding an administrator: the
// administrator's user name and password (typed twice) become the list's first Admin
// (SetFirstAdmin); the pair is then the login. Cancel writes nothing and ends the program.
// Thread-safety: user-interface thread only.
#pragma once

#include <QDialog>
#include <string>

#include "common/UserList.h"

class QLabel;
class QLineEdit;

namespace brivak::manager {

class TfrmFirstAdmin : public QDialog {
  Q_OBJECT

 public:
  // `users` must outlive the dialog.
  explicit TfrmFirstAdmin(UserList& users, QWidget* parent = nullptr);

  // The pair written (after Accepted).
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }

 private:
  void Submit();

  UserList& users_;
  QLineEdit* edtUsername_;
  QLineEdit* edtPassword_;
  QLineEdit* edtAgain_;
  QLabel* lblProblem_;
  std::string user_;
  std::string password_;
};

}  // namespace brivak::manager
