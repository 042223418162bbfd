/*
 * Makes text safe as ASCII datagram bytes and decides the answer to a discovery datagram.
 * ToAsciiText walks the text once: ASCII bytes are copied, and Utf8SequenceLength measures each
 * non-ASCII character so that it is replaced by a single '?'. The two event builders put a fixed
 * prefix in front of that result.
 */
#include "proj/core/remote/RemoteRequest.h"

namespace brivak::core {

namespace {

// Length of the UTF-8 sequence starting at text[i] when it is well formed, else 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  // The valid lead bytes are C2-DF for two bytes, E0-EF for three, and F0-F4 for four. C0, C1,
  // F5-FF and a stray continuation byte as lead all give 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    // Every byte after the lead must be a continuation byte, 80-BF.
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string ToAsciiText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // An ASCII byte, including a control character, is copied unchanged.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, i);
    out.push_back('?');
    // A well-formed sequence is skipped whole, so "é" (C3 A9) gives one '?'. A malformed byte
    // moves on by one only, so each stray byte gets its own '?'.
    i += length == 0 ? 1 : length;
  }
  return out;
}

std::optional<std::string> DiscoveryAnswer(std::string_view datagram, std::string_view theLocalIP) {
  // This is a plain substring search, case-sensitive, anywhere in the datagram.
  if (datagram.find("/query?") == std::string_view::npos) return std::nullopt;
  if (theLocalIP.empty()) return std::nullopt;
  // The answer is one character long: the first character of theLocalIP.
  return std::string(1, theLocalIP.front());
}

std::string SecurityEventDatagram(std::string_view text) {
  return "/se:" + ToAsciiText(text);
}

std::string PowerEventDatagram(std::string_view text) {
  return "/pe:" + ToAsciiText(text);
}

}  // namespace brivak::core
