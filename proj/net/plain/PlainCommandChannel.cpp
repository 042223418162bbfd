// The command channel of a build without OpenSSL (Windows): plain HTTP only, until the channel has
// a form for the system's own TLS.
#include "proj/net/CommandChannel.h"

namespace brivak::net {

CommandTls MakeCommandTls(platform::FileSystem&, const std::string&, const std::string&, const std::string&,
                          const std::vector<std::string>&) {
  CommandTls out;
  out.error = "this build speaks plain HTTP only";
  return out;
}

}  // namespace brivak::net
