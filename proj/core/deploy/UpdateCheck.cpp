/*
 * Reads the update server's version file, decides whether a newer release or beta is due, and vets
 * the addresses the check may contact. ParseVersionFile pulls each field out with Between.
 * DecideUpdate runs the two time codes through ParseTimeCode and picks the texts and URL to show.
 * ParseUpdateAddress splits a URL into scheme, host, port and path and refuses what it cannot
 * accept; VersionFileAddress applies it to UpdateURL and puts in the fixed path. Every function
 * returns its verdict by value and keeps no state.
 */
#include "proj/core/deploy/UpdateCheck.h"

#include <cctype>
#include <charconv>

namespace brivak::core {
namespace {

// close is searched only after the end of open, so "<a>x</a>" with open "<a>" gives "x"; a missing
// tag gives an empty string, just as an empty element does.
std::string Between(std::string_view body, std::string_view open, std::string_view close) {
  const std::size_t start = body.find(open);
  if (start == std::string_view::npos) return "";
  const std::size_t from = start + open.size();
  const std::size_t end = body.find(close, from);
  if (end == std::string_view::npos) return "";
  return std::string(body.substr(from, end - from));
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 as a dotted quad of decimal numbers.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t start = 0;
  // A trailing dot yields an empty last part, which fails, so "127.0.0.1." is refused.
  while (start <= host.size()) {
    const std::size_t dot = host.find('.', start);
    const std::string_view part =
        std::string_view(host).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    int value = -1;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || ptr != part.data() + part.size() || value > 255) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// A ':' left in the host is refused here, so "a:b:80" (host "a:b" after rfind) has no valid host.
bool IsHostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

}  // namespace

VersionFile ParseVersionFile(std::string_view body) {
  VersionFile f;
  f.newVerNum = Between(body, "<version>", "</version>");
  f.newVerDate = Between(body, "<date>", "</date>");
  f.newVerTimeCode = Between(body, "<timecode>", "</timecode>");
  f.newVerURL = Between(body, "<url>", "</url>");
  f.newVerText = Between(body, "<text>", "</text>");
  f.newBetaVerNum = Between(body, "<bversion>", "</bversion>");
  f.newBetaVerDate = Between(body, "<bdate>", "</bdate>");
  f.newBetaVerTimeCode = Between(body, "<btimecode>", "</btimecode>");
  f.newBetaVerURL = Between(body, "<burl>", "</burl>");
  f.newBetaVerText = Between(body, "<btext>", "</btext>");
  return f;
}

// Trims spaces and tabs and drops one leading '+'; from_chars must then consume every character. "
// 42 " and "+42" give 42, while "42.0", "" and a number beyond int64 give nullopt.
std::optional<std::int64_t> ParseTimeCode(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

UpdateDecision DecideUpdate(const VersionFile& file, bool wantsBetas) {
  UpdateDecision d;
  const std::optional<std::int64_t> release = ParseTimeCode(file.newVerTimeCode);
  const std::optional<std::int64_t> beta = ParseTimeCode(file.newBetaVerTimeCode);
  // A missing beta code matters only when betas are wanted; otherwise beta is never dereferenced
  // below.
  if (!release || (wantsBetas && !beta)) {
    d.kind = UpdateDecision::Kind::BadTimeCode;
    return d;
  }
  // Strictly greater: a time code equal to kOwnTimeCode counts as current.
  const bool releaseDue = *release > kOwnTimeCode;
  const bool betaDue = wantsBetas && *beta > kOwnTimeCode;
  if (!releaseDue && !betaDue) return d;
  d.kind = UpdateDecision::Kind::Due;
  // The beta wins ties: release 100 and beta 100 show the beta, beta 90 shows the release. When
  // only the beta is due, its code is above the release's, so it is chosen.
  d.beta = wantsBetas && *beta >= *release;
  if (d.beta) {
    d.newVersion = file.newBetaVerNum + " (" + file.newBetaVerDate + ")";
    d.changes = file.newBetaVerText;
    d.downloadURL = file.newBetaVerURL;
  } else {
    d.newVersion = file.newVerNum + " (" + file.newVerDate + ")";
    d.changes = file.newVerText;
    d.downloadURL = file.newVerURL;
  }
  return d;
}

UpdateAddressResult ParseUpdateAddress(std::string_view url) {
  UpdateAddress a;
  std::string_view rest;
  // The scheme is required; plain http is kept only for loopback hosts, which is checked last,
  // after the port.
  if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    a.https = false;
    rest = url.substr(7);
  } else {
    return {std::nullopt, "\"" + std::string(url) + "\" is not an https:// address"};
  }
  // Without a '/', the whole rest is the authority and the path becomes "/"; any '?' or '#' stays
  // inside the path.
  const std::size_t pathStart = rest.find('/');
  std::string_view authority = rest.substr(0, pathStart);
  a.path = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
  if (a.path.find_first_of(" \r\n\t") != std::string::npos) {
    return {std::nullopt, "\"" + std::string(url) + "\" has blanks or line breaks in its path"};
  }
  std::string_view port;
  // Brackets mean an IPv6 host; only [::1] passes, with an optional ":port" right after the
  // bracket.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return {std::nullopt, "\"" + std::string(url) + "\" has no valid host"};
    a.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return {std::nullopt, "\"" + std::string(url) + "\" has no valid host"};
      port = after.substr(1);
    }
    if (a.host != "::1")
      return {std::nullopt, "\"" + std::string(url) + "\": only [::1] is accepted in brackets"};
  } else {
    // The last colon separates the port, so "host:8080" splits into "host" and "8080"; a bare
    // ":8080" leaves an empty host, which is refused.
    const std::size_t colon = authority.rfind(':');
    a.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (a.host.empty()) return {std::nullopt, "\"" + std::string(url) + "\" has no host"};
    for (char c : a.host) {
      if (!IsHostChar(c)) return {std::nullopt, "\"" + std::string(url) + "\" has no valid host"};
    }
  }
  // The port must be all digits within 1..65535, so "0", "65536" and "80a" fail. The text is kept
  // as given, so "0080" stays "0080".
  if (!port.empty()) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || ptr != port.data() + port.size() || value < 1 || value > 65535) {
      return {std::nullopt, "\"" + std::string(url) + "\" has no valid port"};
    }
    a.port = std::string(port);
  } else {
    a.port = a.https ? "443" : "80";
  }
  if (!a.https && !IsLoopbackHost(a.host)) {
    return {std::nullopt,
            "\"" + std::string(url) + "\" is plain HTTP to another computer; only https:// is accepted"};
  }
  return {a, ""};
}

UpdateAddressResult VersionFileAddress(std::string_view updateURL) {
  if (updateURL.empty()) return {std::nullopt, "no update server is set (UpdateURL)"};
  UpdateAddressResult result = ParseUpdateAddress(updateURL);
  if (result.address) result.address->path = kVersionFilePath;
  return result;
}

}  // namespace brivak::core
