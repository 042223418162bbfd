/*
 * Builds and runs the "Users" tab: a computer chooser, the user table, a caption naming the list
 * shown, the edit buttons and a status line. Every change goes through the UserListEditor. After
 * each edit or fetch, ShowRows redraws the table from editor_.Rows() and keeps the previously
 * selected name selected. Choosing a computer starts a fetch through fetch_ and records its host
 * in pendingHost_; ShowFetched accepts only the result for that host. A late result for an earlier
 * choice, or one arriving after "Refresh" cleared the host, changes nothing. Refusals go to the
 * status line in red and out through the logLine signal.
 */
#include "manager/ui/UserListPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/UserList.h"
#include "manager/ui/QtText.h"
#include "manager/ui/TfrmEditUser.h"

namespace brivak::manager {

UserListPage::UserListPage(UserListEditor& editor, FetchUserList fetch, QWidget* parent)
    : QWidget(parent),
      editor_(editor),
      fetch_(std::move(fetch)),
      cboUserListComputer_(new QComboBox(this)),
      usersLv_(new QTreeWidget(this)),
      lblShownList_(new QLabel(this)),
      lblStatus_(new QLabel(this)),
      tbUserAdd_(new QPushButton(tr("Add"), this)),
      tbUserEdit_(new QPushButton(tr("Edit"), this)),
      tbUserDelete_(new QPushButton(tr("Delete"), this)),
      tbUserRefresh_(new QPushButton(tr("Refresh"), this)) {
  cboUserListComputer_->setObjectName("cboUserListComputer");
  usersLv_->setObjectName("usersLv");
  lblStatus_->setObjectName("lblUserListStatus");
  lblStatus_->setWordWrap(true);
  usersLv_->setHeaderLabels({tr("User"), tr("Password Hash"), tr("Permission Level")});
  usersLv_->setRootIsDecorated(false);
  usersLv_->setSelectionBehavior(QAbstractItemView::SelectRows);
  usersLv_->setSelectionMode(QAbstractItemView::SingleSelection);

  auto* chooser = new QHBoxLayout;
  chooser->addWidget(new QLabel(tr("Editing List for Computer:"), this));
  chooser->addWidget(cboUserListComputer_, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {tbUserAdd_, tbUserEdit_, tbUserDelete_, tbUserRefresh_}) buttons->addWidget(button);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(chooser);
  layout->addWidget(lblShownList_);
  layout->addWidget(usersLv_, 1);
  layout->addLayout(buttons);
  layout->addWidget(lblStatus_);

  // The entry's text is turned back into a host by HostOfUserListEntry; an entry that yields an
  // empty host starts no fetch.
  connect(cboUserListComputer_, &QComboBox::activated, this, [this](int index) {
    const std::string host = HostOfUserListEntry(FromQ(cboUserListComputer_->itemText(index)));
    if (!host.empty()) RequestComputerList(host);
  });
  connect(tbUserAdd_, &QPushButton::clicked, this, [this] { AddClicked(); });
  connect(tbUserEdit_, &QPushButton::clicked, this, [this] { EditClicked(); });
  connect(tbUserDelete_, &QPushButton::clicked, this, [this] {
    const std::string name = SelectedUser();
    if (!name.empty()) DeleteUser(name);
  });
  connect(tbUserRefresh_, &QPushButton::clicked, this, [this] { LoadUserList(); });
  connect(usersLv_, &QTreeWidget::itemDoubleClicked, this, [this] { EditClicked(); });

  // ShowMaster comes before ShowRows so that the first rows drawn are the master copy's.
  editor_.ShowMaster();
  ShowRows();
}

void UserListPage::PopulateUserListComputers(const TComputerList& inventory) {
  const QString current = cboUserListComputer_->currentText();
  cboUserListComputer_->clear();
  AddComputerEntries(inventory.Items());
  // When the previous entry is gone, findText gives -1 and setCurrentIndex(-1) leaves no current
  // entry rather than a stale one.
  const int again = cboUserListComputer_->findText(current);
  cboUserListComputer_->setCurrentIndex(again);
}

void UserListPage::AddComputerEntries(const std::vector<TComputer>& computers) {
  // One insertion for the whole list: thousands of entries are added at once.
  QStringList entries;
  entries.reserve(static_cast<qsizetype>(computers.size()));
  for (const TComputer& computer : computers)
    entries << ToQ(UserListComputerEntry(computer.ComputerName, computer.RemoteIP));
  cboUserListComputer_->addItems(entries);
}

void UserListPage::LoadUserList() {
  // Clearing pendingHost_ first means a fetch still under way is dropped by ShowFetched when it
  // completes, so "Refresh" wins over it.
  pendingHost_.clear();
  editor_.ShowMaster();
  ShowRows();
  emit logLine(QStringLiteral(":LoadUserList : %1 users found").arg(usersLv_->topLevelItemCount()));
  ShowStatus({}, false);
}

void UserListPage::RequestComputerList(const std::string& host) {
  pendingHost_ = host;
  emit logLine(ToQ("Requesting user list from " + host + "..."));
  ShowStatus(ToQ("Requesting user list from " + host + "..."), false);
  // Without a fetch function the failure still goes through ShowFetched. pendingHost_ is already
  // set, so it passes the host check and is shown and logged like a real failed fetch.
  if (!fetch_) {
    ShowFetched(host, FetchResult<IniDocument>::Fail("No way to reach " + host + "."));
    return;
  }
  // The callback may run after the page is destroyed; the QPointer is then null and the result is
  // dropped.
  QPointer<UserListPage> self(this);
  fetch_(host, [self, host](FetchResult<IniDocument> fetched) {
    if (self) self->ShowFetched(host, fetched);
  });
}

void UserListPage::ShowFetched(const std::string& host, const FetchResult<IniDocument>& fetched) {
  // Example: the user picks A, then B; A's result arrives while pendingHost_ is "B" and returns
  // here. If A is picked twice, the first result clears pendingHost_, so the second is ignored.
  if (host != pendingHost_) return;  // the user asked for another list meanwhile
  pendingHost_.clear();
  const EditOutcome outcome = editor_.ShowFetched(host, fetched);
  if (!outcome.ok) {
    // The view keeps the list it showed: a failed fetch is not an empty list.
    ShowStatus(ToQ("Could not fetch the user list of " + host + ": " + outcome.error), true);
    emit logLine(ToQ(outcome.error));
    return;
  }
  ShowRows();
  ShowStatus(ToQ("User list of " + host + " fetched."), false);
}

bool UserListPage::AddUser(const std::string& name, const std::string& password, int level) {
  // The table is redrawn whether or not the editor accepted, so it always matches editor_.Rows().
  const bool ok = Report(editor_.Add(name, password, level), ToQ("User " + name + " saved."));
  ShowRows();
  return ok;
}

bool UserListPage::EditUser(const std::string& oldName, const std::string& newName,
                            const std::optional<std::string>& newPassword, int level) {
  const bool ok = Report(editor_.Edit(oldName, newName, newPassword, level), ToQ("User " + newName + " saved."));
  ShowRows();
  return ok;
}

bool UserListPage::DeleteUser(const std::string& name) {
  const bool ok = Report(editor_.Delete(name), ToQ("User " + name + " deleted."));
  ShowRows();
  return ok;
}

std::string UserListPage::SelectedUser() const {
  const QTreeWidgetItem* item = usersLv_->currentItem();
  // A row can be current without being selected; only a selected row counts, and otherwise the
  // result is "".
  if (item == nullptr || !item->isSelected()) return {};
  return FromQ(item->text(0));
}

void UserListPage::ShowRows() {
  // The name is taken before clear() destroys the items. Rows are then matched by name, so after a
  // rename the old name matches nothing and no row stays selected.
  const QString selected = ToQ(SelectedUser());
  usersLv_->clear();
  for (const UserRow& row : editor_.Rows()) {
    auto* item = new QTreeWidgetItem(usersLv_, {ToQ(row.name), ToQ(row.hash), ToQ(row.permissionName)});
    if (item->text(0) == selected) {
      usersLv_->setCurrentItem(item);
      item->setSelected(true);
    }
  }
  switch (editor_.CurrentView()) {
    case UserListEditor::View::Master:
      lblShownList_->setText(tr("The manager's own user list (userlist.dat)"));
      break;
    case UserListEditor::View::Computer:
      lblShownList_->setText(ToQ("Copy of the user list of " + editor_.ComputerHost() +
                                 " (kept in this manager's folder; it is not sent back)"));
      break;
    case UserListEditor::View::None:
      lblShownList_->setText(tr("No user list shown"));
      break;
  }
}

void UserListPage::ShowStatus(const QString& text, bool error) {
  lblStatus_->setText(text);
  // An empty style sheet puts the text back in the default colour.
  lblStatus_->setStyleSheet(error ? QStringLiteral("color: #b00000;") : QString());
}

bool UserListPage::Report(const EditOutcome& outcome, const QString& done) {
  if (!outcome.ok) {
    ShowStatus(ToQ(outcome.error), true);
    emit logLine(ToQ(outcome.error));
    return false;
  }
  ShowStatus(done, false);
  return true;
}

void UserListPage::AddClicked() {
  // The dialog pumps events: a fetch may complete meanwhile; the edit stays on this list.
  const UserListEditor::Target target = editor_.CurrentTarget();
  TfrmEditUser dialog(true, this);
  if (dialog.exec() == QDialog::Accepted) {
    // An Add dialog with no new password passes "" to the editor.
    Report(editor_.Add(target, dialog.UserName(), dialog.NewPassword().value_or(std::string()), dialog.Level()),
           ToQ("User " + dialog.UserName() + " saved."));
    ShowRows();
  }
  // Focus returns to the table whether the dialog was accepted or cancelled.
  usersLv_->setFocus();
}

void UserListPage::EditClicked() {
  const std::string name = SelectedUser();
  if (name.empty()) return;
  // The item cannot be null here: a non-empty name means SelectedUser found a current, selected
  // row.
  const QTreeWidgetItem* item = usersLv_->currentItem();
  const UserListEditor::Target target = editor_.CurrentTarget();
  TfrmEditUser dialog(false, this);
  // The dialog is prefilled with the level read back from the third column's permission name.
  dialog.SetUser(name, PermissionsToInt(FromQ(item->text(2))));
  if (dialog.exec() == QDialog::Accepted) {
    // `name` was taken before exec, so the edit applies to the row selected when the dialog
    // opened, even if the table was redrawn meanwhile.
    Report(editor_.Edit(target, name, dialog.UserName(), dialog.NewPassword(), dialog.Level()),
           ToQ("User " + dialog.UserName() + " saved."));
    ShowRows();
  }
  usersLv_->setFocus();
}

}  // namespace brivak::manager
