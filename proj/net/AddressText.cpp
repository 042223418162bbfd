#include "proj/net/AddressText.h"

#include <algorithm>
#include <cstdio>

namespace brivak::net {

namespace {

boost::asio::ip::address Unmapped(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

}  // namespace

std::string RemoteAddressText(const boost::asio::ip::address& address) {
  const boost::asio::ip::address plain = Unmapped(address);
  if (plain.is_v4()) return plain.to_v4().to_string();
  // IPv6 is written as eight lowercase hex groups with no leading zeros and no "::" shortening, so
  // ::1 gives "0:0:0:0:0:0:0:1".
  const auto bytes = plain.to_v6().to_bytes();
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char group[8];
    const unsigned value = (static_cast<unsigned>(bytes[i]) << 8) | bytes[i + 1];
    std::snprintf(group, sizeof group, "%x", value);
    if (i != 0) text += ':';
    text += group;
  }
  return text;
}

bool IsLoopbackAddress(const boost::asio::ip::address& address) {
  const boost::asio::ip::address plain = Unmapped(address);
  if (plain.is_v4()) return (plain.to_v4().to_uint() >> 24) == 127;
  return plain.to_v6().is_loopback();
}

std::optional<boost::asio::ip::address_v4> ParseDottedIPv4(std::string_view text) {
  // Exactly four decimal parts of 0-255 without leading zeros, checked here: inet_pton (behind
  // make_address_v4) is that strict on Linux, but not everywhere (Wine's takes "1.2.3" as 1.2.0.3).
  if (text.empty() || text.size() > 15) return std::nullopt;
  int parts = 0;
  // The loop also runs when start equals the size, so a trailing dot yields an empty part and
  // fails: in "1.2.3.", the fourth part is empty.
  for (std::size_t start = 0; start <= text.size(); ++parts) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    start = dot + 1;
  }
  // "1.2.3" gives three parts and is rejected here.
  if (parts != 4) return std::nullopt;
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address_v4(std::string(text), ec);
  if (ec) return std::nullopt;
  return address;
}

}  // namespace brivak::net
