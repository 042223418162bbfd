/*
 * Parses the parts of HTTP requests that the console reads, and escapes text for JSON replies. The
 * cookie and form parsers walk their input as views, cutting one pair off the front on each pass.
 * FormValue is the first hit of FormValues, and HostAllowed compares names after HostName has
 * normalized them. None of the functions keeps state between calls.
 */
#include "manager/core/web/ConsoleHttp.h"

#include <cstdio>

namespace brivak::manager {

namespace {

// Strips only blanks and tabs from both ends; other whitespace stays.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Returns the value of one hex digit of either case, or -1 when c is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes form text, so "a+b%41" becomes "a bA". A "%" that is not followed by two hex digits, as
// in "50%" or "%zz", is copied unchanged.
std::string FormDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      // Both digits were checked above, so the byte is in 0..255, and the next line skips past
      // them.
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Cuts the header at each ";", trims the pair and compares the trimmed name exactly. The first
// match wins, so "a=1; a=2" gives "1". A piece without "=" is skipped.
std::optional<std::string> CookieValue(std::string_view cookieHeader, std::string_view name) {
  while (!cookieHeader.empty()) {
    const std::size_t end = cookieHeader.find(';');
    const std::string_view pair = Trim(cookieHeader.substr(0, end));
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && Trim(pair.substr(0, equals)) == name) {
      return std::string(Trim(pair.substr(equals + 1)));
    }
    // The last piece has been read. Without this break, npos + 1 wraps to zero, nothing is removed
    // and the loop never ends.
    if (end == std::string_view::npos) break;
    cookieHeader.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::vector<std::string> FormValues(std::string_view form, std::string_view name) {
  std::vector<std::string> values;
  while (!form.empty()) {
    const std::size_t end = form.find('&');
    const std::string_view pair = form.substr(0, end);
    const std::size_t equals = pair.find('=');
    // Keys are decoded before they are compared, so "us%65r" matches "user". A field without "="
    // counts as present with an empty value.
    const std::string key = FormDecode(pair.substr(0, equals));
    if (key == name) {
      values.push_back(equals == std::string_view::npos ? std::string()
                                                        : FormDecode(pair.substr(equals + 1)));
    }
    if (end == std::string_view::npos) break;
    form.remove_prefix(end + 1);
  }
  return values;
}

std::optional<std::string> FormValue(std::string_view form, std::string_view name) {
  std::vector<std::string> values = FormValues(form, name);
  if (values.empty()) return std::nullopt;
  return std::move(values.front());
}

std::string HostName(std::string_view hostHeader) {
  hostHeader = Trim(hostHeader);
  // A bracketed IPv6 literal keeps its brackets and drops whatever follows "]", so "[::1]:888"
  // gives "[::1]". Without a "]", the whole text is kept.
  if (!hostHeader.empty() && hostHeader.front() == '[') {
    const std::size_t close = hostHeader.find(']');
    return Lower(close == std::string_view::npos ? hostHeader : hostHeader.substr(0, close + 1));
  }
  // Everything from the first ":" on is taken as the port, so "Example.com:8080" gives
  // "example.com". An unbracketed "::1" gives the empty name.
  return Lower(hostHeader.substr(0, hostHeader.find(':')));
}

// Each allowed entry also goes through HostName, so an entry may carry a port or capitals. An
// empty host never matches.
bool HostAllowed(std::string_view hostHeader, const std::vector<std::string>& allowed) {
  const std::string host = HostName(hostHeader);
  if (host.empty()) return false;
  for (const std::string& entry : allowed) {
    if (!entry.empty() && HostName(entry) == host) return true;
  }
  return false;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x",
                        static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buffer;
        } else if (c == '<') {
          out += "\\u003c";  // never closes a script element it may be placed in
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace brivak::manager
