// The manager's keys file and the signed manifest of a deployment folder: what the manager writes
// is what a locker accepts (its keys file gives the key the handshake shows; the signature is
// checked as `openssl dgst -sha256 -verify` checks it).
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "common/net/tls/DeployManifest.h"
#include "common/net/tls/KeySigning.h"
#include "common/net/tls/TlsIdentity.h"
#include "manager/net/ManagerKey.h"
#include "platform/fake/MemoryFileSystem.h"
#include "proj/core/remote/ManagerKeys.h"

namespace brivak::net {
namespace {

// True when `signature` is one of `data` by the PEM public key (ECDSA over SHA-256, DER).
bool Verifies(const std::string& publicKeyPem, const std::string& data, const std::string& signature) {
  // If the PEM is not a public key, key is null and ok stays false; both frees below still run.
  BIO* bio = BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Short-circuiting skips init when no key was read. EVP_DigestVerify returns 1 only for a
  // matching signature; mismatches and errors both give false.
  const bool ok =
      key && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return ok;
}

// The SubjectPublicKeyInfo DER of the certificate's key, or empty when the PEM cannot be read or
// encoded.
std::string CertificateKeyDer(const std::string& certificatePem) {
  BIO* bio = BIO_new_mem_buf(certificatePem.data(), static_cast<int>(certificatePem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  unsigned char* der = nullptr;
  // i2d_PUBKEY allocates der when handed a null pointer; X509_get0_pubkey keeps ownership with the
  // certificate, so only der and the certificate are freed.
  const int size = certificate ? i2d_PUBKEY(X509_get0_pubkey(certificate), &der) : 0;
  std::string out = size > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(size)) : "";
  OPENSSL_free(der);
  X509_free(certificate);
  return out;
}

class DeploySigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // key_ is made in its member initializer before SetUp, so a failed MakeIdentity stops the test
    // here.
    ASSERT_TRUE(key_.ok);
    files_.CreateFolders("/deploy/layouts/html");
    files_.ReplaceFile("/deploy/update.sh", "#!/bin/sh\n", 0755);
    files_.ReplaceFile("/deploy/brivak3", "program", 0755);
    // A nested folder and a name with a space, to check the list paths.
    files_.ReplaceFile("/deploy/layouts/html/blue generic.html", "<html></html>", 0644);
  }

  // One identity per test, used for both signing and verification.
  IdentityResult key_ = MakeIdentity("Brivak Manager on MASTER");
  platform::MemoryFileSystem files_;
};

TEST_F(DeploySigningTest, TheManifestListsEveryFileSortedInTheFormSha256sumReads) {
  files_.ReplaceFile("/deploy/manifest.sha256", "old", 0644);  // neither the list nor its signature
  files_.ReplaceFile("/deploy/manifest.sig", "old", 0644);
  const ManifestResult manifest = MakeManifest(files_, "/deploy/");
  ASSERT_TRUE(manifest.ok());
  // Three files are listed even though five exist, because the two manifest files planted above
  // are left out.
  EXPECT_EQ(manifest.files, 3u);
  // sha256sum lines are digest, two spaces, path relative to the folder. Paths are sorted:
  // "brivak3" < "layouts/..." < "update.sh".
  EXPECT_EQ(manifest.text, Sha256Hex("program") + "  brivak3\n" + Sha256Hex("<html></html>") +
                               "  layouts/html/blue generic.html\n" + Sha256Hex("#!/bin/sh\n") +
                               "  update.sh\n");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(DeploySigningTest, ANameTheListCannotCarryStopsTheSigningAndAnOldManifestGoes) {
  // SignDeployFolder returns an empty string on success and a reason otherwise.
  ASSERT_EQ(SignDeployFolder(files_, "/deploy/", key_.identity.privateKeyPem), "");
  ASSERT_TRUE(files_.IsFile("/deploy/manifest.sha256"));
  // A newline would split a list line and a backslash is special to sha256sum. Each bad name is
  // removed after its round, so the next round starts clean.
  for (const std::string bad : {"/deploy/two\nlines", "/deploy/back\\slash"}) {
    files_.ReplaceFile(bad, "x", 0644);
    const std::string why = SignDeployFolder(files_, "/deploy/", key_.identity.privateKeyPem);
    EXPECT_NE(why.find("cannot be listed"), std::string::npos) << why;
    // The manifest written above is deleted along with its signature, so no stale pair stays
    // behind.
    EXPECT_FALSE(files_.IsFile("/deploy/manifest.sha256"));
    EXPECT_FALSE(files_.IsFile("/deploy/manifest.sig"));
    files_.RemoveFile(bad);
  }
  // A key that cannot sign signs nothing either.
  EXPECT_EQ(SignDeployFolder(files_, "/deploy/", "not a key"), "the manager's key cannot sign");
  // The loop already deleted the manifest, so this shows the bad key wrote none.
  EXPECT_FALSE(files_.IsFile("/deploy/manifest.sha256"));
}

TEST_F(DeploySigningTest, TheSignatureHoldsForTheManagersKeyAndNoOtherNorAnotherList) {
  std::size_t listed = 0;
  // SignDeployment writes both manifest files with the identity's private key and reports the
  // listed count through the pointer.
  ASSERT_EQ(manager::net::SignDeployment(files_, "/deploy/", key_.identity, &listed), "");
  EXPECT_EQ(listed, 3u);
  const std::string list = files_.ReadFile("/deploy/manifest.sha256").value_or("");
  const std::string signature = files_.ReadFile("/deploy/manifest.sig").value_or("");
  // The public key is taken from the certificate, as a locker holding only the certificate would.
  const std::string publicKey = PublicKeyPem(key_.identity.certificatePem);
  EXPECT_TRUE(Verifies(publicKey, list, signature));
  const IdentityResult other = MakeIdentity("Brivak Manager on ELSEWHERE");
  EXPECT_FALSE(Verifies(PublicKeyPem(other.identity.certificatePem), list, signature));
  std::string edited = list;
  // Swapping between '0' and '1' always changes the first digit, whatever it was.
  edited[0] = edited[0] == '0' ? '1' : '0';
  EXPECT_FALSE(Verifies(publicKey, edited, signature));
}

TEST_F(DeploySigningTest, TheExportedKeysFileGivesTheKeyTheHandshakeShows) {
  // The fields are address, subject and fingerprint, in the order the "# pin" line prints them.
  const std::vector<manager::KeyPin> pins = {{"127.0.0.7", "DESK-7", "AB:CD"}};
  ASSERT_EQ(manager::net::ExportManagerKeys(files_, "/deploy/managerkeys.pem", key_.identity, pins), "");
  const std::string text = files_.ReadFile("/deploy/managerkeys.pem").value_or("");
  EXPECT_NE(text.find("# pin 127.0.0.7 DESK-7 AB:CD\n"), std::string::npos) << text;
  EXPECT_NE(text.find(key_.identity.fingerprint), std::string::npos) << text;
  // A second manager's file appended: both count.
  const IdentityResult second = MakeIdentity("Brivak Manager on SECOND");
  // An empty pin list still gives the key block; appending it stands for a second manager's file
  // added to the first.
  const std::string both = text + manager::net::ManagerKeysText(second.identity, {});
  // Keys come back as DER in file order, matching each certificate's own key.
  const std::vector<std::string> keys = core::ManagerKeysIn(both);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], CertificateKeyDer(key_.identity.certificatePem));
  EXPECT_EQ(keys[1], CertificateKeyDer(second.identity.certificatePem));
}

}  // namespace
}  // namespace brivak::net
