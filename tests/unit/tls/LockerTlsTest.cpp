// The manager's HTTP client with its TLS channel against the locker's command server: the request
// (with its credentials) reaches the handler only when the key is the pinned one or pinned now.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "../net/NetTestSupport.h"
#include "common/net/tls/TlsIdentity.h"
#include "manager/core/trust/KeyPins.h"
#include "manager/net/AsioHttpLookup.h"
#include "manager/net/LockerChannel.h"
#include "platform/fake/MemoryFileSystem.h"
#include "proj/net/CommandChannel.h"
#include "proj/net/HttpCommandServer.h"

namespace brivak::manager::net {
namespace {

using namespace brivak::nettest;

// A locker's command server on 127.0.0.1 (any free port), with TLS or plain only.
class Locker {
 public:
  // Each Locker has its own in-memory files, so every TLS Locker makes a new key pair with subject
  // "DESK-1". A plain Locker leaves options.tls unset, and managerKeys holds the DER keys it
  // obeys.
  explicit Locker(bool tls, const std::vector<std::string>& managerKeys = {}) {
    brivak::net::HttpServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    if (tls) {
      channel_ = brivak::net::MakeCommandTls(files_, "/d/tls", "brivak3", "DESK-1", managerKeys);
      options.tls = channel_.handoff;
    }
    server_ = std::make_unique<brivak::net::HttpCommandServer>(io_, handler, log_, options);
    EXPECT_TRUE(server_->Start());
    ioThread_.Run();
  }
  // The io thread stops before the server is destroyed.
  ~Locker() {
    ioThread_.Stop();
    server_.reset();
  }
  std::uint16_t Port() const { return server_->LocalPort(); }
  const std::string& Fingerprint() const { return channel_.fingerprint; }

  // Public so tests can read the requests it received.
  ScriptedHandler handler;

 private:
  platform::MemoryFileSystem files_;
  brivak::net::CommandTls channel_;
  boost::asio::io_context io_;
  WaitableLog log_;
  std::unique_ptr<brivak::net::HttpCommandServer> server_;
  IoThread ioThread_{io_};
};

class LockerTlsTest : public ::testing::Test {
 protected:
  // The folder for the pins file.
  void SetUp() override { files_.CreateFolders("/cfg"); }

  // One lookup through the client with the TLS channel; waits for its result.
  HttpLookupResult Lookup(std::uint16_t port, bool refusePlain = false,
                          const brivak::net::TlsIdentity* managerKey = nullptr) {
    // The channel takes the pin store, whether plain HTTP is refused, a sink for notes, and the
    // manager identity it offers as the client key, if any.
    auto tls = MakeLockerTls(
        pins_, [refusePlain] { return refusePlain; },
        [this](const std::string& line) { notes_.push_back(line); }, managerKey);
    // Each lookup has its own io_context and thread; the callback hands the result over under the
    // mutex.
    boost::asio::io_context io;
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<HttpLookupResult> result;
    HttpLookupOptions options;
    options.tls = tls;
    AsioHttpLookup http(
        io,
        [&](std::uint64_t, const HttpLookupResult& r) {
          std::lock_guard lock(mutex);
          result = r;
          cv.notify_all();
        },
        options);
    IoThread thread(io);
    thread.Run();
    HttpLookupRequest request;
    request.host = "127.0.0.1";
    request.port = port;
    request.target = "/query?s_username=admin&s_password=topsecret";
    // keyTarget has empty credentials. The obeying-locker test shows it is sent instead of target
    // when the locker lists the manager's key.
    request.keyTarget = "/query?s_username=&s_password=";
    request.connectTimeout = std::chrono::milliseconds(2000);
    request.readTimeout = std::chrono::milliseconds(5000);
    http.Start(1, request);
    std::unique_lock lock(mutex);
    // Waits up to ten seconds; on timeout the expectation fails and value_or returns an empty
    // result.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return result.has_value(); }));
    // Unlocked before Shutdown, so a late callback cannot block on the mutex.
    lock.unlock();
    http.Shutdown();
    thread.Stop();
    return result.value_or(HttpLookupResult{});
  }

  platform::MemoryFileSystem files_;
  // Pins are kept per test in files_ and shared by every lookup, so one lookup's pin governs the
  // next.
  KeyPins pins_{files_, "/cfg/lockerpins.txt"};
  std::vector<std::string> notes_;
};

TEST_F(LockerTlsTest, FirstContactPinsAndTheRequestGoesOverTls) {
  Locker locker(true);
  // No pin exists yet, so the locker's key is pinned and the request goes out over TLS.
  const HttpLookupResult result = Lookup(locker.Port());
  EXPECT_EQ(result.outcome, HttpLookupResult::Outcome::Ok) << result.error;
  ASSERT_EQ(locker.handler.Requests().size(), 1u);
  EXPECT_TRUE(locker.handler.Requests()[0].secure);
  EXPECT_EQ(locker.handler.Requests()[0].target, "/query?s_username=admin&s_password=topsecret");
  ASSERT_TRUE(pins_.Find("127.0.0.1"));
  EXPECT_EQ(pins_.Find("127.0.0.1")->fingerprint, locker.Fingerprint());
  EXPECT_EQ(pins_.Find("127.0.0.1")->subject, "DESK-1");
  // First contact gives exactly one note, naming the address, subject and fingerprint.
  EXPECT_EQ(notes_,
            std::vector<std::string>{"Pinned the key of 127.0.0.1 (DESK-1): " + locker.Fingerprint()});

  // The same key again: served.
  EXPECT_EQ(Lookup(locker.Port()).outcome, HttpLookupResult::Outcome::Ok);
  EXPECT_EQ(locker.handler.Requests().size(), 2u);
}

// The DER public key of a PEM certificate, as the locker's handler is to see it.
std::string CertificateKeyDer(const std::string& certificatePem) {
  BIO* bio = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!certificate) return {};
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(X509_get0_pubkey(certificate), &der);
  // A failed encode gives size 0 and so an empty string.
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(size > 0 ? size : 0));
  OPENSSL_free(der);
  X509_free(certificate);
  return out;
}

TEST_F(LockerTlsTest, TheManagersKeyReachesTheLockerAsTheClientKey) {
  const brivak::net::IdentityResult manager = brivak::net::MakeIdentity("Brivak Manager on MASTER");
  ASSERT_TRUE(manager.ok);
  Locker locker(true);
  // Offering the manager's identity makes the locker see its public key as the client key.
  ASSERT_EQ(Lookup(locker.Port(), false, &manager.identity).outcome, HttpLookupResult::Outcome::Ok);
  // Without the key, the same locker sees no client key.
  ASSERT_EQ(Lookup(locker.Port()).outcome, HttpLookupResult::Outcome::Ok);
  const auto requests = locker.handler.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string expected = CertificateKeyDer(manager.identity.certificatePem);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(requests[0].clientKey, expected);
  // Without a manager identity, the locker sees an empty client key.
  EXPECT_EQ(requests[1].clientKey, "");
}

TEST_F(LockerTlsTest, ALockerThatObeysTheManagersKeyNeverGetsThePassword) {
  const brivak::net::IdentityResult manager = brivak::net::MakeIdentity("Brivak Manager on MASTER");
  const brivak::net::IdentityResult other = brivak::net::MakeIdentity("Brivak Manager on OTHER");
  ASSERT_TRUE(manager.ok);
  ASSERT_TRUE(other.ok);
  const std::string key = CertificateKeyDer(manager.identity.certificatePem);
  // This manager's key is second in the locker's list; being listed at all is what counts.
  Locker deployed(true, {CertificateKeyDer(other.identity.certificatePem), key});
  // The locker lists this key, so only the credential-free keyTarget is sent.
  ASSERT_EQ(Lookup(deployed.Port(), false, &manager.identity).outcome, HttpLookupResult::Outcome::Ok);
  // Another manager, and a manager without a key, at the same locker: the password as before.
  ASSERT_EQ(Lookup(deployed.Port()).outcome, HttpLookupResult::Outcome::Ok);
  const brivak::net::IdentityResult third = brivak::net::MakeIdentity("Brivak Manager on THIRD");
  ASSERT_EQ(Lookup(deployed.Port(), false, &third.identity).outcome, HttpLookupResult::Outcome::Ok);
  const auto requests = deployed.handler.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/query?s_username=&s_password=");
  EXPECT_EQ(requests[0].clientKey, key);
  EXPECT_EQ(requests[1].target, "/query?s_username=admin&s_password=topsecret");
  EXPECT_EQ(requests[2].target, "/query?s_username=admin&s_password=topsecret");

  // A locker deployed without this manager's key gets the password from it.
  Locker plainDeployment(true);
  // Without forgetting, this new key at the same address would be refused as a changed key.
  pins_.Forget("127.0.0.1");
  ASSERT_EQ(Lookup(plainDeployment.Port(), false, &manager.identity).outcome, HttpLookupResult::Outcome::Ok);
  ASSERT_EQ(plainDeployment.handler.Requests().size(), 1u);
  // The locker lists no manager key, so the manager's identity alone does not hold back the
  // password.
  EXPECT_EQ(plainDeployment.handler.Requests()[0].target, "/query?s_username=admin&s_password=topsecret");
}

TEST_F(LockerTlsTest, AnotherKeyAtThePinnedAddressGetsNothing) {
  {
    // The scope destroys the first locker, but its pin stays in pins_.
    Locker first(true);
    ASSERT_EQ(Lookup(first.Port()).outcome, HttpLookupResult::Outcome::Ok);
  }
  Locker other(true);  // a new key pair, same address
  // The new key at the pinned address is refused before any request is sent, so the handler stays
  // empty.
  const HttpLookupResult result = Lookup(other.Port());
  EXPECT_EQ(result.outcome, HttpLookupResult::Outcome::Failed);
  EXPECT_EQ(result.error, RefusalText(PinVerdict::kKeyChanged, "127.0.0.1"));
  EXPECT_TRUE(other.handler.Requests().empty());
}

TEST_F(LockerTlsTest, APlainOnlyLockerIsAskedInPlainUnlessRefusedOrPinned) {
  Locker plain(false);
  // Allowed: a new connection in plain HTTP.
  EXPECT_EQ(Lookup(plain.Port()).outcome, HttpLookupResult::Outcome::Ok);
  ASSERT_EQ(plain.handler.Requests().size(), 1u);
  EXPECT_FALSE(plain.handler.Requests()[0].secure);

  // Refused by the setting: nothing reaches the handler.
  const HttpLookupResult refused = Lookup(plain.Port(), true);
  EXPECT_EQ(refused.error, RefusalText(PinVerdict::kPlainRefused, "127.0.0.1"));
  EXPECT_EQ(plain.handler.Requests().size(), 1u);

  // Pinned before (a TLS locker was there): a plain answer is a downgrade, refused.
  {
    Locker secure(true);
    ASSERT_EQ(Lookup(secure.Port()).outcome, HttpLookupResult::Outcome::Ok);
  }
  const HttpLookupResult downgraded = Lookup(plain.Port());
  EXPECT_EQ(downgraded.error, RefusalText(PinVerdict::kPlainPinned, "127.0.0.1"));
  EXPECT_EQ(plain.handler.Requests().size(), 1u);
}

}  // namespace
}  // namespace brivak::manager::net
