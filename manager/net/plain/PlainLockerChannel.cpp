// The manager's channel in a build without OpenSSL (Windows): plain HTTP only, until the channel
// has a form for the system's own TLS.
#include "manager/net/LockerChannel.h"

namespace brivak::manager::net {

std::shared_ptr<LockerTls> MakeLockerTls(KeyPins&, std::function<bool()>,
                                         std::function<void(const std::string&)>,
                                         const brivak::net::TlsIdentity*) {
  return nullptr;
}

}  // namespace brivak::manager::net
