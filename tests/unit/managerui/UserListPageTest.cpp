// The "Users" tab: the master copy keeps its last Admin, and a failed fetch is shown as an error,
// never as an empty list.
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/UserList.h"
#include "manager/core/commands/RemoteUserList.h"
#include "manager/ui/UserListPage.h"

namespace brivak::manager {
namespace {

// Holds the user list as an in-memory IniDocument and counts saves, so a test can see whether a
// change reached the master copy.
class MemoryUserListStore : public UserListStore {
 public:
  IniDocument Load() const override { return list; }
  void Save(const IniDocument& changed) override {
    ++saves;
    list = changed;
  }
  // Tests set list directly to seed the master copy; Save replaces it whole.
  IniDocument list;
  int saves = 0;
};

// Each user becomes a section with a "Password" of "hash-" plus the name and an integer
// "Permissions"; for example {"bob", kLevelUnlock} gives section bob with Password hash-bob.
IniDocument ListOf(const std::vector<std::pair<std::string, int>>& users) {
  IniDocument doc;
  for (const auto& [name, level] : users) {
    doc.Write(name, "Password", "hash-" + name);
    doc.WriteInteger(name, "Permissions", level);
  }
  return doc;
}

// Reads column 0 of each top-level row in order: one user per row.
QStringList Names(const QTreeWidget& view) {
  QStringList names;
  for (int i = 0; i < view.topLevelItemCount(); ++i) names << view.topLevelItem(i)->text(0);
  return names;
}

class UserListPageTest : public ::testing::Test {
 protected:
  UserListPageTest() {
    store_.list = ListOf({{"admin", kLevelAdmin}, {"bob", kLevelUnlock}});
  }

  // The page is built on the first call and the same page is returned after that; its fetch
  // function records the host and keeps the callback in pending_, which the test calls to end the
  // fetch.
  UserListPage& Page() {
    if (!page_) {
      page_.emplace(editor_, [this](const std::string& host, std::function<void(FetchResult<IniDocument>)> done) {
        hosts_.push_back(host);
        pending_ = std::move(done);
      });
    }
    return *page_;
  }

  MemoryUserListStore store_;
  // Built from store_, which is declared before it and so exists first.
  UserListEditor editor_{store_};
  std::vector<std::string> hosts_;
  std::function<void(FetchResult<IniDocument>)> pending_;
  std::optional<UserListPage> page_;
};

TEST_F(UserListPageTest, ShowsTheMasterCopyWithHashAndLevel) {
  UserListPage& page = Page();
  // Rows follow the list's order; column 1 shows the stored hash as text and column 2 the level's
  // name.
  ASSERT_EQ(Names(*page.usersLv()), (QStringList{"admin", "bob"}));
  EXPECT_EQ(page.usersLv()->topLevelItem(0)->text(1), "hash-admin");
  EXPECT_EQ(page.usersLv()->topLevelItem(0)->text(2), "Admin");
  EXPECT_EQ(page.usersLv()->topLevelItem(1)->text(2), "Unlock");
}

TEST_F(UserListPageTest, RefusesToDeleteTheLastAdmin) {
  UserListPage& page = Page();
  // admin is the only Admin, so deleting it is refused: nothing is saved, the section stays, and
  // the status label gives the reason with the word Admin.
  EXPECT_FALSE(page.DeleteUser("admin"));
  EXPECT_EQ(store_.saves, 0);
  EXPECT_TRUE(store_.list.SectionExists("admin"));
  EXPECT_EQ(Names(*page.usersLv()), (QStringList{"admin", "bob"}));
  EXPECT_FALSE(page.lblUserListStatus()->text().isEmpty());
  EXPECT_TRUE(page.lblUserListStatus()->text().contains("Admin"));

  // Demoting the last Admin is refused the same way; another user can go.
  EXPECT_FALSE(page.EditUser("admin", "admin", std::nullopt, kLevelUnlock));
  // The -1 default would show a lost section; the level is still kLevelAdmin.
  EXPECT_EQ(store_.list.ReadInteger("admin", "Permissions", -1), kLevelAdmin);
  EXPECT_TRUE(page.DeleteUser("bob"));
  EXPECT_EQ(Names(*page.usersLv()), QStringList{"admin"});
  // One save, for bob's deletion; both refused changes left the count at 0.
  EXPECT_EQ(store_.saves, 1);
}

TEST_F(UserListPageTest, AWrittenListIsShownAfterAnAdd) {
  UserListPage& page = Page();
  // AddUser writes the master copy and the tree is refreshed, with carol last.
  ASSERT_TRUE(page.AddUser("carol", "secret", kLevelAdmin));
  EXPECT_EQ(Names(*page.usersLv()), (QStringList{"admin", "bob", "carol"}));
  EXPECT_TRUE(page.DeleteUser("admin"));  // carol is an Admin now
  EXPECT_FALSE(page.AddUser("x", "secret", kLevelAdmin));  // a one-letter name is refused
  // The refused add leaves the list as it was.
  EXPECT_EQ(Names(*page.usersLv()), (QStringList{"bob", "carol"}));
}

TEST_F(UserListPageTest, AFailedFetchShowsAnErrorAndKeepsTheListShown) {
  UserListPage& page = Page();
  // RequestComputerList hands the host to the fetch function and returns; the test then ends the
  // fetch by calling pending_ with a failure.
  page.RequestComputerList("127.0.0.7");
  ASSERT_EQ(hosts_, std::vector<std::string>{"127.0.0.7"});
  ASSERT_TRUE(pending_);
  pending_(FetchResult<IniDocument>::Fail("Connection timed out requesting user list."));

  // On failure the editor stays on the master view, and the shown-list label still names the own
  // list, while the status shows both the error and the host.
  EXPECT_EQ(editor_.CurrentView(), UserListEditor::View::Master);
  EXPECT_EQ(Names(*page.usersLv()), (QStringList{"admin", "bob"}));  // not an empty list
  EXPECT_TRUE(page.lblUserListStatus()->text().contains("Connection timed out requesting user list."));
  EXPECT_TRUE(page.lblUserListStatus()->text().contains("127.0.0.7"));
  EXPECT_TRUE(page.lblShownList()->text().contains("own user list"));
}

TEST_F(UserListPageTest, AFetchedListIsShownAsTheComputersCopy) {
  UserListPage& page = Page();
  page.RequestComputerList("127.0.0.7");
  // A successful fetch switches the editor to the Computer view and the tree to the fetched users.
  pending_(FetchResult<IniDocument>::Ok(ListOf({{"kiosk", kLevelUnlock}})));
  EXPECT_EQ(editor_.CurrentView(), UserListEditor::View::Computer);
  EXPECT_EQ(Names(*page.usersLv()), QStringList{"kiosk"});
  EXPECT_TRUE(page.lblShownList()->text().contains("127.0.0.7"));
  // Edits of the copy stay in memory: the master copy is not written.
  EXPECT_TRUE(page.DeleteUser("kiosk"));
  EXPECT_EQ(store_.saves, 0);
  // The copy had one user, so after the delete the tree is empty.
  EXPECT_TRUE(Names(*page.usersLv()).isEmpty());
}

TEST_F(UserListPageTest, ALateReplyForAnEarlierRequestIsIgnored) {
  UserListPage& page = Page();
  page.RequestComputerList("127.0.0.7");
  // Moving the first callback out keeps it for later, while the second request sets pending_
  // again; the stale first reply leaves the master view shown, and only the second reply's list
  // appears.
  auto first = std::move(pending_);
  page.RequestComputerList("127.0.0.8");
  first(FetchResult<IniDocument>::Ok(ListOf({{"stale", kLevelAdmin}})));
  EXPECT_EQ(editor_.CurrentView(), UserListEditor::View::Master);
  pending_(FetchResult<IniDocument>::Ok(ListOf({{"fresh", kLevelAdmin}})));
  EXPECT_EQ(Names(*page.usersLv()), QStringList{"fresh"});
}

TEST_F(UserListPageTest, TheComputerBoxListsTheInventoryAndItsHostIsFetched) {
  UserListPage& page = Page();
  TComputerList inventory;
  // The status record gives the name and address; the box item joins them as the name followed by
  // the address in parentheses, with no space between.
  inventory.ResponseToLV("<computername>PC (lab)</computername><internalip>127.0.0.5</internalip>");
  page.PopulateUserListComputers(inventory);
  ASSERT_EQ(page.cboUserListComputer()->count(), 1);
  EXPECT_EQ(page.cboUserListComputer()->itemText(0), "PC (lab)(127.0.0.5)");
  // Emitting activated by hand stands in for the user picking the item; the page then fetches the
  // list of that item's host.
  emit page.cboUserListComputer()->activated(0);
  EXPECT_EQ(hosts_, std::vector<std::string>{"127.0.0.5"});
}

}  // namespace
}  // namespace brivak::manager
