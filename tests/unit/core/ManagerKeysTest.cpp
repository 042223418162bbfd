// The managers a locker obeys without a password: the keys file's blocks, its adoption from the
// program folder, and the handler's decision for a request that came with a client key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RemoteHandlerTestSupport.h"
#include "platform/fake/MemoryFileSystem.h"
#include "proj/core/remote/ManagerKeys.h"

namespace brivak::core {
namespace {

using remotetest::kRemote;

// Two DER blobs and their PEM blocks ("manager-a-key" and "manager-b-key!" in base64).
const std::string kKeyA = "manager-a-key";
const std::string kKeyB = "manager-b-key!";
const std::string kPemA = "-----BEGIN PUBLIC KEY-----\nbWFuYWdlci1hLWtleQ==\n-----END PUBLIC KEY-----\n";
const std::string kPemB = "-----BEGIN PUBLIC KEY-----\nbWFuYWdl\r\nci1iLWtleSE=\n-----END PUBLIC KEY-----\n";

TEST(ManagerKeysTest, EveryWellFormedBlockCountsAndTheRestIsIgnored) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"one key", kPemA, {kKeyA}},
      {"two managers, comments and pins around them",
       "# The public key of the Brivak manager\n# pin 127.0.0.2 DESK AB:CD\n" + kPemA + "\n# another\n" +
           kPemB,
       {kKeyA, kKeyB}},
      {"the same key twice counts once", kPemA + kPemA, {kKeyA}},
      {"a block that is no base64 is skipped",
       "-----BEGIN PUBLIC KEY-----\nnot*base64\n-----END PUBLIC KEY-----\n" + kPemB,
       {kKeyB}},
      {"data after the padding is no key",
       "-----BEGIN PUBLIC KEY-----\nbWE=bWE=\n-----END PUBLIC KEY-----\n",
       {}},
      {"a block without its end line is skipped, the next one counts",
       "-----BEGIN PUBLIC KEY-----\nbWFu\n" + kPemB,
       {kKeyB}},
      {"an empty block", "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n", {}},
      {"a certificate or a private key is no manager key",
       "-----BEGIN CERTIFICATE-----\nbWFuYWdlci1hLWtleQ==\n-----END CERTIFICATE-----\n"
       "-----BEGIN PRIVATE KEY-----\nbWFuYWdlci1hLWtleQ==\n-----END PRIVATE KEY-----\n",
       {}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ManagerKeysIn(c.text), c.keys) << c.what;
}

TEST(ManagerKeysTest, OnlyAListedKeyIsAManagersAndNoKeyNever) {
  const std::vector<std::string> keys = {kKeyA, kKeyB};
  EXPECT_TRUE(IsManagerKey(keys, kKeyB));
  EXPECT_FALSE(IsManagerKey(keys, "manager-a-ke"));
  EXPECT_FALSE(IsManagerKey(keys, ""));
  EXPECT_FALSE(IsManagerKey({}, ""));
  EXPECT_FALSE(IsManagerKey({""}, ""));
}

TEST(ManagerKeysTest, ANewDeploymentReplacesTheKeptKeysOwnerOnly) {
  platform::MemoryFileSystem files;
  files.CreateFolders("/app");
  files.CreateFolders("/data");
  std::string note;
  // No file anywhere: no keys, nothing said.
  EXPECT_TRUE(LoadManagerKeys(files, "/app/", "/data/", note).empty());
  EXPECT_EQ(note, "");

  // The first deployment brings one key: it is kept in the data folder, owner-only.
  files.ReplaceFile("/app/managerkeys.pem", kPemA, 0644);
  EXPECT_EQ(LoadManagerKeys(files, "/app/", "/data/", note), std::vector<std::string>{kKeyA});
  EXPECT_EQ(files.ReadFile("/data/managerkeys.pem"), kPemA);
  EXPECT_EQ(files.Mode("/data/managerkeys.pem"), 0600u);
  EXPECT_NE(note.find("Manager keys taken from /app/managerkeys.pem"), std::string::npos) << note;
  EXPECT_NE(note.find("1 manager key may command"), std::string::npos) << note;

  // The same file again: nothing is taken; the kept file stays as it is.
  LoadManagerKeys(files, "/app/", "/data/", note);
  EXPECT_EQ(note.find("taken"), std::string::npos) << note;

  // A new deployment with another manager's key replaces the lost one.
  files.ReplaceFile("/app/managerkeys.pem", kPemB, 0644);
  EXPECT_EQ(LoadManagerKeys(files, "/app/", "/data/", note), std::vector<std::string>{kKeyB});

  // Without a file in the program folder, the kept one counts; a loosened mode is made owner-only.
  files.RemoveFile("/app/managerkeys.pem");
  files.SetMode("/data/managerkeys.pem", 0644);
  EXPECT_EQ(LoadManagerKeys(files, "/app/", "/data/", note), std::vector<std::string>{kKeyB});
  EXPECT_EQ(files.Mode("/data/managerkeys.pem"), 0600u);
}

// The handler of a locker deployed with manager A's key.
class ManagerKeyHandlerTest : public remotetest::RemoteHandlerFixture {
 protected:
  HttpReply Send(const std::string& target, bool secure, const std::string& clientKey) {
    HttpRequest request{"GET", target, "", "", kRemote};
    request.secure = secure;
    request.clientKey = clientKey;
    return keyed_.Handle(request);
  }

  RemoteHandlerConfig keyedConfig_ = [this] {
    RemoteHandlerConfig keyed = config_;
    keyed.managerKeys = {kKeyA};
    return keyed;
  }();
  RemoteCommandHandler keyed_{keyedConfig_, [this] { return settings_; }, users_, effects_, log_, guesses_};
};

TEST_F(ManagerKeyHandlerTest, TheManagersKeyStandsForTheAdministrator) {
  struct Case {
    const char* what;
    std::string target;
    bool secure;
    std::string clientKey;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"manager A over TLS, no password", "/unlock", true, kKeyA, "unlocking"},
      {"manager A, with a wrong password beside it", "/unlock?s_username=admin&s_password=wrong", true, kKeyA,
       "unlocking"},
      {"another key, no password", "/unlock", true, kKeyB, "cant Shutdown, not authenticated"},
      {"another key takes the password path", std::string("/unlock?") + remotetest::kAdminCreds, true, kKeyB,
       "unlocking"},
      {"no certificate, no password", "/unlock", true, "", "cant Shutdown, not authenticated"},
      {"a key on a plain request is never believed", "/unlock", false, kKeyA,
       "cant Shutdown, not authenticated"},
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.target, c.secure, c.clientKey).reason, c.reason) << c.what;
  // The request still names the command: without a command word the manager gets the plain answer.
  EXPECT_EQ(Send("/", true, kKeyA).reason, "OK");
  const std::vector<std::string> debug = log_.Channel("debug");
  EXPECT_NE(std::find(debug.begin(), debug.end(), "*** MANAGER KEY OF 127.0.2.3 ACCEPTED ***"), debug.end());
}

TEST_F(ManagerKeyHandlerTest, TheManagersRequestIsNoGuessAndIsNotHeldBack) {
  for (int i = 0; i < 5; ++i)
    Send("/unlock?s_username=admin&s_password=guess" + std::to_string(i), true, kKeyB);
  ASSERT_GT(Send("/unlock?s_username=admin&s_password=guess5", true, kKeyB).delay.count(), 0);
  // The manager names the same account with a stale password: its key decides, at once.
  const HttpReply manager = Send("/unlock?s_username=admin&s_password=stale", true, kKeyA);
  EXPECT_EQ(manager.reason, "unlocking");
  EXPECT_EQ(manager.delay.count(), 0);
  // The guesser stays slowed.
  EXPECT_GT(Send("/unlock?s_username=admin&s_password=guess9", true, kKeyB).delay.count(), 0);
}

TEST_F(ManagerKeyHandlerTest, TheManagersRequestDoesNotLiftTheDelayOnTheAdministrator) {
  settings_.multiUser = false;  // every guess is aimed at the administrator
  for (int i = 0; i < 5; ++i) Send("/unlock?s_password=guess" + std::to_string(i), true, "");
  const auto before = Send("/unlock?s_password=guess5", true, "").delay;
  ASSERT_GT(before.count(), 0);
  EXPECT_EQ(Send("/unlock", true, kKeyA).reason, "unlocking");
  EXPECT_GT(Send("/unlock?s_password=guess6", true, "").delay, before);
}

}  // namespace
}  // namespace brivak::core
