// The manager's key in a build without OpenSSL (Windows): none yet, so no keys file and no
// signed deployments; the lockers take the password as before.
#include "manager/net/ManagerKey.h"

namespace brivak::manager::net {

brivak::net::IdentityResult LoadManagerKey(platform::FileSystem&, const std::string&, const std::string&) {
  brivak::net::IdentityResult result;
  result.error = "this build has no manager key (no TLS yet)";
  return result;
}

std::string ManagerKeysText(const brivak::net::TlsIdentity&, const std::vector<KeyPin>&) {
  return {};
}

std::string ExportManagerKeys(platform::FileSystem&, const std::string&, const brivak::net::TlsIdentity&,
                              const std::vector<KeyPin>&) {
  return "this build has no manager key (no TLS yet)";
}

std::string SignDeployment(platform::FileSystem&, const std::string&, const brivak::net::TlsIdentity&,
                           std::size_t*) {
  return "this build has no manager key (no TLS yet)";
}

}  // namespace brivak::manager::net
