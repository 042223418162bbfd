/*
 * Checks how the manager fetches, shows and edits user lists: its own master list and the lists
 * fetched from lockers. ParseUserListReply turns an HTTP reply into a parsed list or an error
 * text. UserListEditor shows either the master store or a copy made for each fetch. It sends Add,
 * Edit and Delete to the list shown, or to a Target captured earlier. Stores are reached only
 * through UserListStore and UserListCopies, so the tests swap in memory versions that count saves,
 * fail on demand and expose each copy. The master list must keep an Admin; a fetched copy need
 * not.
 */
#include "manager/core/commands/RemoteUserList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "common/Hash.h"
#include "unit/manager/LookupFakes.h"
#include "support/Disk.h"
#include "support/FileModes.h"
#include "support/TempDir.h"

namespace brivak::manager {
namespace {

// An in-memory store. Save replaces the whole document and counts the call, or throws while
// failSave is set, leaving doc as it was.
class MemoryStore : public UserListStore {
 public:
  IniDocument Load() const override { return doc; }
  void Save(const IniDocument& list) override {
    if (failSave) throw std::runtime_error("disk full");
    doc = list;
    ++saves;
  }
  IniDocument doc;
  int saves = 0;
  bool failSave = false;
};

// Parses INI text; the tests write their lists with CRLF line ends.
IniDocument List(std::string_view text) { return IniDocument::Parse(text); }

// Row names in the order shown.
std::vector<std::string> Names(const std::vector<UserRow>& rows) {
  std::vector<std::string> names;
  for (const UserRow& row : rows) names.push_back(row.name);
  return names;
}

TEST(RemoteUserListTest, ReplyIsReadBetweenTheTags) {
  // Only the sections between the userlist tags are parsed; the page around them is ignored.
  const FetchResult<IniDocument> r = ParseUserListReply(test::OkReply(
      "<HTML><BODY><B>200 <userlist>[ann]\r\nPassword=abc\r\nPermissions=2\r\n</userlist></B></BODY></HTML>\r\n"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value().SectionNames(), std::vector<std::string>{"ann"});
  EXPECT_EQ(r.value().ReadString("ann", "Password", ""), "abc");
}

TEST(RemoteUserListTest, FailedFetchesAreErrorsNotEmptyLists) {
  struct Case {
    HttpLookupResult result;
    std::string error;
  };
  // A 500 reply counts as failed even though its outcome is Ok.
  HttpLookupResult serverError = test::OkReply("Cannot open file");
  serverError.status = 500;
  // A timeout has its own message. Other failures quote the body received, so an empty body leaves
  // the text ending after the colon. Bodies without the tags, or with an unclosed tag, also fail.
  const std::vector<Case> cases = {
      {test::FailedReply(HttpLookupResult::Outcome::ConnectTimeout), "Connection timed out requesting user list."},
      {test::FailedReply(HttpLookupResult::Outcome::Failed), "Exception getting user list. Response from host was: "},
      {test::OkReply("<HTML><BODY><B>200 cant fetch user list, not authenticated</B></BODY></HTML>\r\n"),
       "Exception getting user list. Response from host was: <HTML><BODY><B>200 cant fetch user list, not "
       "authenticated</B></BODY></HTML>\r\n"},
      {test::OkReply("<userlist>[ann]\r\nPassword=ab"), "Exception getting user list. Response from host was: "
                                                        "<userlist>[ann]\r\nPassword=ab"},
      {serverError, "Exception getting user list. Response from host was: Cannot open file"},
  };
  for (const Case& c : cases) {
    const FetchResult<IniDocument> r = ParseUserListReply(c.result);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(RemoteUserListTest, AFailedFetchLeavesTheViewAsItWas) {
  MemoryStore master;
  UserListEditor editor(master);
  // A good fetch is shown first, so the test can see that the failed one does not replace it.
  ASSERT_TRUE(editor.ShowFetched("127.0.0.2", FetchResult<IniDocument>::Ok(List("[bob]\r\nPermissions=1\r\n"))).ok);
  const EditOutcome failed =
      editor.ShowFetched("127.0.0.3", ParseUserListReply(test::FailedReply(HttpLookupResult::Outcome::ConnectTimeout)));
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "Connection timed out requesting user list.");
  EXPECT_EQ(editor.ComputerHost(), "127.0.0.2");
  // Host and rows still belong to the first fetch.
  EXPECT_EQ(Names(editor.Rows()), std::vector<std::string>{"bob"});
}

TEST(RemoteUserListTest, ComputerEntriesAndTheirHost) {
  EXPECT_EQ(UserListComputerEntry("PC1", "127.0.0.2"), "PC1(127.0.0.2)");
  // The host comes from the last pair of parentheses, so names with parentheses of their own still
  // work. No parentheses gives an empty host.
  EXPECT_EQ(HostOfUserListEntry("PC1(127.0.0.2)"), "127.0.0.2");
  EXPECT_EQ(HostOfUserListEntry("Lab (west)(127.0.0.9)"), "127.0.0.9");
  EXPECT_EQ(HostOfUserListEntry("none"), "");
}

TEST(RemoteUserListTest, RowsShowHashAndLevelName) {
  MemoryStore master;
  master.doc = List("[ann]\r\nPassword=h1\r\nPermissions=2\r\n[bob]\r\nPermissions=x\r\n[cy]\r\nPassword=h3\r\nPermissions=1\r\n");
  UserListEditor editor(master);
  // Rows stay empty until a list is shown.
  EXPECT_TRUE(editor.Rows().empty());  // nothing shown yet
  editor.ShowMaster();
  // Each row gives the name, the stored hash and the level name. A missing Password shows as
  // empty, and a non-number Permissions shows as None.
  EXPECT_EQ(editor.Rows(), (std::vector<UserRow>{{"ann", "h1", "Admin"}, {"bob", "", "None"}, {"cy", "h3", "Unlock"}}));
}

TEST(RemoteUserListTest, TheLastAdminOfTheMastersListIsNeverRemoved) {
  MemoryStore master;
  master.doc = List("[ann]\r\nPassword=h1\r\nPermissions=2\r\n[bob]\r\nPassword=h2\r\nPermissions=1\r\n");
  UserListEditor editor(master);
  editor.ShowMaster();
  // Names match without regard to case, so "ANN" finds ann, the only Admin. Deleting or demoting
  // her is refused before anything is saved.
  const EditOutcome del = editor.Delete("ANN");
  EXPECT_FALSE(del.ok);
  EXPECT_EQ(del.error, "The manager's own user list must keep at least one Admin.");
  EXPECT_FALSE(editor.Edit("ann", "ann", std::nullopt, kLevelUnlock).ok);  // demotion
  EXPECT_EQ(master.saves, 0);
  EXPECT_TRUE(master.doc.SectionExists("ann"));
  // With a second Admin the first may go.
  ASSERT_TRUE(editor.Edit("bob", "bob", std::nullopt, kLevelAdmin).ok);
  EXPECT_TRUE(editor.Delete("ann").ok);
  EXPECT_EQ(Names(editor.Rows()), std::vector<std::string>{"bob"});
  // Renaming the only Admin keeps an Admin.
  EXPECT_TRUE(editor.Edit("bob", "bobby", std::nullopt, kLevelAdmin).ok);
  EXPECT_EQ(UserList::ReadLevel(master.doc, "bobby"), kLevelAdmin);
}

TEST(RemoteUserListTest, AComputerCopyMayLoseItsAdminsButTheMasterIsUntouched) {
  MemoryStore master;
  master.doc = List("[ann]\r\nPassword=h1\r\nPermissions=2\r\n");
  UserListEditor editor(master);
  // On a fetched copy the Admin rule does not apply, and the master is not saved.
  editor.ShowFetched("127.0.0.2", FetchResult<IniDocument>::Ok(List("[ann]\r\nPassword=r1\r\nPermissions=2\r\n")));
  EXPECT_TRUE(editor.Delete("ann").ok);
  EXPECT_TRUE(editor.Rows().empty());
  EXPECT_TRUE(master.doc.SectionExists("ann"));
  EXPECT_EQ(master.saves, 0);
}

// Delete erases from the list shown: looking at a locker's copy never costs the master a user.
TEST(RemoteUserListTest, DeleteRemovesTheUserFromTheListShownOnly) {
  MemoryStore master;
  master.doc = List("[ann]\r\nPassword=h1\r\nPermissions=2\r\n[bob]\r\nPassword=h2\r\nPermissions=1\r\n");
  UserListEditor editor(master);
  // The copy holds bob and a bare cy section. Deleting bob there leaves the master's bob in place.
  ASSERT_TRUE(editor.ShowFetched("127.0.0.2", FetchResult<IniDocument>::Ok(List("[bob]\r\nPermissions=1\r\n[cy]\r\n"))).ok);
  ASSERT_TRUE(editor.Delete("bob").ok);
  EXPECT_EQ(Names(editor.Rows()), std::vector<std::string>{"cy"});
  EXPECT_TRUE(master.doc.SectionExists("bob"));
  editor.ShowMaster();
  // Only after the master is shown does Delete reach its bob.
  ASSERT_TRUE(editor.Delete("bob").ok);
  EXPECT_EQ(Names(editor.Rows()), std::vector<std::string>{"ann"});
}

// Each fetch is a copy of its own: the edits of the first copy are still there after the next.
class RecordingCopies : public UserListCopies {
 public:
  // Each fetch gets a fresh MemoryStore. The raw pointer lets the test read a copy after the
  // editor takes ownership, and the host is recorded even when it repeats.
  std::unique_ptr<UserListStore> NewCopy(std::string_view host) override {
    // With fail set, the throw comes before anything is recorded.
    if (fail) throw std::runtime_error("no room");
    hosts.emplace_back(host);
    auto store = std::make_unique<MemoryStore>();
    stores.push_back(store.get());
    return store;
  }
  std::vector<std::string> hosts;
  std::vector<MemoryStore*> stores;
  bool fail = false;
};

TEST(RemoteUserListTest, EachFetchIsKeptAsACopyOfItsOwnAndItsEditsOutliveTheNextFetch) {
  MemoryStore master;
  RecordingCopies copies;
  UserListEditor editor(master, copies);
  ASSERT_TRUE(editor.ShowFetched("127.0.0.2", FetchResult<IniDocument>::Ok(List("[bob]\r\nPermissions=1\r\n"))).ok);
  // cy goes to the first copy, the one shown.
  ASSERT_TRUE(editor.Add("cy", "secret", kLevelUnlock).ok);
  ASSERT_TRUE(editor.ShowFetched("127.0.0.2", FetchResult<IniDocument>::Ok(List("[bob]\r\nPermissions=1\r\n"))).ok);
  ASSERT_EQ(copies.stores.size(), 2u);
  // Two fetches from the same host make two copies, not one reused copy.
  EXPECT_EQ(copies.hosts, (std::vector<std::string>{"127.0.0.2", "127.0.0.2"}));
  EXPECT_EQ(copies.stores[0]->doc.SectionNames(), (std::vector<std::string>{"bob", "cy"}));
  EXPECT_EQ(copies.stores[1]->doc.SectionNames(), std::vector<std::string>{"bob"});
  // The view shows the newest copy, which lacks cy.
  EXPECT_EQ(Names(editor.Rows()), std::vector<std::string>{"bob"});

  copies.fail = true;  // a copy that cannot be kept is not shown
  const EditOutcome failed =
      editor.ShowFetched("127.0.0.3", FetchResult<IniDocument>::Ok(List("[zed]\r\n")));
  EXPECT_FALSE(failed.ok);
  // The store's message is appended to the error, and the view keeps the earlier host.
  EXPECT_EQ(failed.error, "The fetched list could not be kept: no room");
  EXPECT_EQ(editor.ComputerHost(), "127.0.0.2");

  // The earlier copy can be shown again, with its edits; a copy that was never made cannot.
  EXPECT_EQ(editor.CopyHosts(), (std::vector<std::string>{"127.0.0.2", "127.0.0.2"}));
  // ShowCopy takes an index into CopyHosts and shows that copy with its edits. Index 2 is past the
  // end, so it fails and the view stays.
  ASSERT_TRUE(editor.ShowCopy(0));
  EXPECT_EQ(Names(editor.Rows()), (std::vector<std::string>{"bob", "cy"}));
  EXPECT_FALSE(editor.ShowCopy(2));
  EXPECT_EQ(Names(editor.Rows()), (std::vector<std::string>{"bob", "cy"}));
}

// An edit started on one list (the dialog opened) goes to that list, whatever is shown when it ends.
TEST(RemoteUserListTest, AnEditGoesToTheListItWasStartedOnEvenWhenAFetchCameMeanwhile) {
  MemoryStore master;
  master.doc = List("[ann]\r\nPassword=h1\r\nPermissions=2\r\n");
  RecordingCopies copies;
  UserListEditor editor(master, copies);
  editor.ShowMaster();
  // Captures the list shown now. The Add below goes to the master even though a copy is shown by
  // then.
  const UserListEditor::Target onMaster = editor.CurrentTarget();
  ASSERT_TRUE(editor.ShowFetched("127.0.0.2", FetchResult<IniDocument>::Ok(List("[bob]\r\n"))).ok);
  ASSERT_TRUE(editor.Add(onMaster, "dan", "secret", kLevelUnlock).ok);
  EXPECT_TRUE(master.doc.SectionExists("dan"));
  EXPECT_FALSE(copies.stores[0]->doc.SectionExists("dan"));

  // The first copy is shown now, so onCopy names it, and the Delete reaches it even after a second
  // copy is shown.
  const UserListEditor::Target onCopy = editor.CurrentTarget();
  ASSERT_TRUE(editor.ShowFetched("127.0.0.3", FetchResult<IniDocument>::Ok(List("[bob]\r\n"))).ok);
  ASSERT_TRUE(editor.Delete(onCopy, "bob").ok);
  EXPECT_FALSE(copies.stores[0]->doc.SectionExists("bob"));
  EXPECT_TRUE(copies.stores[1]->doc.SectionExists("bob"));
  EXPECT_EQ(Names(editor.Rows()), std::vector<std::string>{"bob"});  // the list shown is the latest
}

TEST(RemoteUserListTest, EditWithoutPasswordKeepsTheHashAlsoWhenRenamed) {
  MemoryStore master;
  master.doc = List("[ann]\r\nPassword=h1\r\nPermissions=2\r\n[bob]\r\nPassword=h2\r\nPermissions=1\r\n[cy]\r\nPassword=h3\r\nPermissions=0\r\n");
  UserListEditor editor(master);
  editor.ShowMaster();
  // With no new password, the hash moves to the new name and the old section is removed.
  ASSERT_TRUE(editor.Edit("bob", "robert", std::nullopt, kLevelAdmin).ok);
  EXPECT_FALSE(master.doc.SectionExists("bob"));
  EXPECT_EQ(master.doc.ReadString("robert", "Password", ""), "h2");
  EXPECT_EQ(UserList::ReadLevel(master.doc, "robert"), kLevelAdmin);
  // A new password is stored as its Hash.
  ASSERT_TRUE(editor.Edit("cy", "cy", std::string("newpass"), kLevelUnlock).ok);
  EXPECT_EQ(master.doc.ReadString("cy", "Password", ""), Hash("newpass"));
}

TEST(RemoteUserListTest, ARenameThatOnlyChangesCaseKeepsTheUserInPlace) {
  MemoryStore master;
  master.doc = List("[ann]\r\nPassword=h1\r\nPermissions=2\r\n[bob]\r\nPassword=h2\r\nPermissions=1\r\n[cy]\r\nPassword=h3\r\nPermissions=2\r\n");
  UserListEditor editor(master);
  editor.ShowMaster();
  // Bob keeps both his place between ann and cy and his hash.
  ASSERT_TRUE(editor.Edit("bob", "Bob", std::nullopt, kLevelUnlock).ok);
  EXPECT_EQ(Names(editor.Rows()), (std::vector<std::string>{"ann", "Bob", "cy"}));
  EXPECT_EQ(master.doc.ReadString("Bob", "Password", ""), "h2");
}

TEST(RemoteUserListTest, AddReplacesAnExistingUser) {
  MemoryStore master;
  master.doc = List("[ann]\r\nPassword=h1\r\nPermissions=2\r\n[bob]\r\nPassword=h2\r\nPermissions=1\r\n");
  UserListEditor editor(master);
  editor.ShowMaster();
  // BOB matches bob, so that entry is replaced where it stands and shown under the new spelling,
  // with a new hash and level.
  ASSERT_TRUE(editor.Add("BOB", "secret", kLevelNone).ok);
  EXPECT_EQ(Names(editor.Rows()), (std::vector<std::string>{"ann", "BOB"}));
  EXPECT_EQ(master.doc.ReadString("bob", "Password", ""), Hash("secret"));
  EXPECT_EQ(UserList::ReadLevel(master.doc, "bob"), kLevelNone);
}

TEST(RemoteUserListTest, EntriesAreChecked) {
  MemoryStore master;
  UserListEditor editor(master);
  // Add fails while no list is shown.
  EXPECT_FALSE(editor.Add("ann", "secret", kLevelAdmin).ok);  // nothing shown
  editor.ShowMaster();
  // Refused here: a one-letter name, a two-letter password, level 3 and a "]" in the name. Edit
  // and Delete of an unknown user are refused too, and none of these saves.
  EXPECT_FALSE(editor.Add("a", "secret", kLevelAdmin).ok);
  EXPECT_FALSE(editor.Add("ann", "ab", kLevelAdmin).ok);
  EXPECT_FALSE(editor.Add("ann", "secret", 3).ok);
  EXPECT_FALSE(editor.Add("a]nn", "secret", 2).ok);
  EXPECT_FALSE(editor.Edit("nobody", "nobody", std::nullopt, 1).ok);
  EXPECT_FALSE(editor.Delete("nobody").ok);
  EXPECT_EQ(master.saves, 0);
  // A two-letter name with a three-letter password is accepted.
  EXPECT_TRUE(editor.Add("an", "abc", kLevelAdmin).ok);
}

TEST(RemoteUserListTest, AFailedSaveIsReported) {
  MemoryStore master;
  master.failSave = true;
  UserListEditor editor(master);
  editor.ShowMaster();
  const EditOutcome r = editor.Add("ann", "secret", kLevelAdmin);
  EXPECT_FALSE(r.ok);
  // The store's exception text becomes the error.
  EXPECT_EQ(r.error, "disk full");
}

TEST(RemoteUserListTest, FileStoreWritesAnOwnerOnlyFile) {
  BRIVAK_SKIP_WITHOUT_FILE_MODES();
  const brivak::test::TempDir dir;
  const std::string path = dir.File("userlist.dat");
  // A store backed by a real file, so the file's mode can be checked after the first save.
  FileUserListStore store(brivak::test::Disk(), path);
  UserListEditor editor(store);
  editor.ShowMaster();
  ASSERT_TRUE(editor.Add("ann", "secret", kLevelAdmin).ok);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Only the owner may read and write the file: permission bits 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(store.Load().ReadString("ann", "Password", ""), Hash("secret"));
}

}  // namespace
}  // namespace brivak::manager
