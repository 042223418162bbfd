// libFuzzer target for the update check: any bytes are read as the update server's version file and
// decided with and without betas, and their first line is read as an UpdateURL setting. Nothing may
// crash; a due update always shows and downloads the fields of one release (the newest wanted), and
// an accepted address is https, or plain HTTP to loopback, with a valid port and a path without
// blanks.
#include <string>
#include <string_view>

#include "proj/core/deploy/UpdateCheck.h"
#include "FuzzSupport.h"

using namespace brivak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const core::VersionFile file = core::ParseVersionFile(text);
  for (const bool wantsBetas : {false, true}) {
    const core::UpdateDecision d = core::DecideUpdate(file, wantsBetas);
    if (d.kind != core::UpdateDecision::Kind::Due) continue;
    fuzz::Check(!d.beta || wantsBetas);
    fuzz::Check(d.downloadURL == (d.beta ? file.newBetaVerURL : file.newVerURL));
    fuzz::Check(d.changes == (d.beta ? file.newBetaVerText : file.newVerText));
  }

  const core::UpdateAddressResult result = core::VersionFileAddress(text.substr(0, text.find('\n')));
  fuzz::Check(result.address.has_value() == result.error.empty());
  if (result.address) {
    const core::UpdateAddress& a = *result.address;
    fuzz::Check(!a.host.empty());
    fuzz::Check(a.path == core::kVersionFilePath);
    const int port = std::stoi(a.port);
    fuzz::Check(port >= 1 && port <= 65535);
    if (!a.https) fuzz::Check(a.host == "localhost" || a.host == "::1" || a.host.starts_with("127."));
  }
  return 0;
}
