// The web server of a build without OpenSSL (Windows): plain HTTP only, until there is a form for
// the system's own TLS.
#include "manager/net/WebServerTls.h"

namespace brivak::manager::net {

WebTls MakeWebTls(platform::FileSystem&, const std::string&, const std::string&, const std::string&) {
  WebTls out;
  out.error = "this build speaks plain HTTP only";
  return out;
}

}  // namespace brivak::manager::net
