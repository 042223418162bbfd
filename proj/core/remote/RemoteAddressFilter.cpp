/*
 * Decides from address text alone which peers the remote server accepts. AllowRemoteIP tries the
 * master address, then the local page addresses, then each line of the allowed list through
 * IPMatchMask. IsDottedIPv4 and the loopback tests classify single addresses without resolving or
 * parsing them as socket addresses.
 */
#include "proj/core/remote/RemoteAddressFilter.h"

#include <cctype>
#include <string>
#include <vector>

#include "common/Stools.h"

namespace brivak::core {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The unsigned char cast keeps tolower defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Lines ending at CR LF, a lone CR or a lone LF; a final line break adds no empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.push_back(text.substr(start, end - start));
    // A CR followed by LF is one break: "a\r\nb\n" gives "a" and "b", while "a\r\r" gives "a" and
    // an empty line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace

bool AllowRemoteIP(std::string_view address, std::string_view masterIP, bool allowRemoteUnlocking,
                   std::string_view allowedRemoteIPs, LogSink& log) {
  log.Debug("AllowRemoteIP:" + std::string(address));
  // The master address and the local page pass even with remote unlocking off; the list is read
  // only when it is on.
  if (address == masterIP) return true;
  if (IsLocalPageAddress(address)) return true;
  if (!allowRemoteUnlocking) return false;
  for (std::string_view line : Lines(allowedRemoteIPs)) {
    if (IPMatchMask(address, line)) return true;
  }
  return false;
}

bool IPMatchMask(std::string_view address, std::string_view mask) {
  const std::vector<std::string> addressParts = SplitDelimitedText(Lower(address), ".");
  const std::vector<std::string> maskParts = SplitDelimitedText(Lower(mask), ".");
  if (addressParts.size() != maskParts.size()) return false;
  for (std::size_t i = 0; i < maskParts.size(); ++i) {
    if (maskParts[i] != "*" && maskParts[i] != addressParts[i]) return false;
  }
  return true;
}

bool IsDottedIPv4(std::string_view text) {
  const std::vector<std::string> parts = SplitDelimitedText(text, ".");
  if (parts.size() != 4) return false;
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > 3) return false;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    if (part.size() > 1 && part.front() == '0') return false;
    // stoi cannot throw here, because every part is one to three digits.
    if (std::stoi(part) > 255) return false;
  }
  return true;
}

bool IsLocalPageAddress(std::string_view address) {
  return address == "127.0.0.1" || address == "0:0:0:0:0:0:0:1";
}

bool IsLoopbackAddress(std::string_view address) {
  if (address == "::1" || address == "0:0:0:0:0:0:0:1") return true;
  // A full four-part literal is required, so 127.1 is not treated as loopback.
  return IsDottedIPv4(address) && address.starts_with("127.");
}

}  // namespace brivak::core
