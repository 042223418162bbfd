/*
 * Escapes text byte by byte: each backslash is doubled, and each control byte becomes "\x" plus
 * two digits from kHex, so a line feed (0x0A) comes out as "\x0a".
 */
#include "manager/core/commands/OneLine.h"

namespace brivak::manager {

std::string OneLine(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace brivak::manager
