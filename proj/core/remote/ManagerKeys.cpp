/*
 * Reads the manager public keys. LoadManagerKeys copies a changed keys file from the program
 * folder over the data folder's copy and enforces owner-only mode. ManagerKeysIn then scans the
 * text for PEM public-key blocks, and DecodeBase64 turns each body into DER bytes. IsManagerKey is
 * an exact lookup in the resulting list.
 */
#include "proj/core/remote/ManagerKeys.h"

#include <algorithm>
#include <optional>

namespace brivak::core {

namespace {

constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";

// Maps the standard base64 alphabet to 0..63; any other character gives -1.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The bytes of a PEM body (line breaks and blanks skipped); nullopt when it is no base64.
std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padding > 0) return std::nullopt;  // a stray character, or data after '='
    // Six bits enter per character, and a byte leaves whenever eight are buffered. Bits left under
    // eight at the end are discarded. Only the low bits of buffer are read, so its growth past
    // them does not affect the output.
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // More than two '=' signs, or a body that yields no bytes, rejects the block.
  if (padding > 2 || out.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::vector<std::string> ManagerKeysIn(std::string_view pemText) {
  std::vector<std::string> keys;
  std::size_t at = 0;
  while ((at = pemText.find(kBegin, at)) != std::string_view::npos) {
    const std::size_t body = at + kBegin.size();
    const std::size_t end = pemText.find(kEnd, body);
    if (end == std::string_view::npos) break;
    // A second begin line before this block's end: the first block is broken; go on from there.
    const std::size_t nextBegin = pemText.find(kBegin, body);
    // For begin A, begin B, end, block A is skipped and scanning restarts at B, so B can still be
    // read.
    if (nextBegin != std::string_view::npos && nextBegin < end) {
      at = nextBegin;
      continue;
    }
    if (std::optional<std::string> der = DecodeBase64(pemText.substr(body, end - body))) {
      // A key listed twice is kept once, in the order it first appears.
      if (std::find(keys.begin(), keys.end(), *der) == keys.end()) keys.push_back(std::move(*der));
    }
    at = end + kEnd.size();
  }
  return keys;
}

bool IsManagerKey(const std::vector<std::string>& keys, std::string_view clientKey) {
  if (clientKey.empty()) return false;
  return std::find(keys.begin(), keys.end(), clientKey) != keys.end();
}

std::vector<std::string> LoadManagerKeys(platform::FileSystem& files, const std::string& appPath,
                                         const std::string& appData, std::string& note) {
  note.clear();
  const std::string kept = appData + kManagerKeysFile;
  const std::string delivered = appPath + kManagerKeysFile;
  // This step is skipped when both folders are the same, so the file is never copied onto itself.
  if (appPath != appData && files.IsFile(delivered)) {
    const std::optional<std::string> fresh = files.ReadFile(delivered);
    const std::optional<std::string> old = files.ReadFile(kept);
    // Only a readable program-folder file that differs from the kept copy replaces it; a missing
    // kept copy counts as different.
    if (fresh && fresh != old) {
      platform::FileResult written = files.ReplaceFile(kept, *fresh, 0600);
      // The mode is set again after the replace. A failure in either step goes into the note
      // instead of stopping the load.
      if (written) written = files.SetMode(kept, 0600);
      note = written ? "Manager keys taken from " + delivered + ". "
                     : "The manager keys of " + delivered + " could not be kept: " + written.error + ". ";
    }
  }
  // A kept file whose mode is not 0600, or cannot be read, is set to 0600 on every start, whether
  // or not a copy happened.
  if (files.IsFile(kept) && files.Mode(kept).value_or(0) != 0600) files.SetMode(kept, 0600);
  const std::optional<std::string> text = files.ReadFile(kept);
  std::vector<std::string> keys = text ? ManagerKeysIn(*text) : std::vector<std::string>{};
  if (!keys.empty()) {
    // The count follows any copy note, for example "2 manager keys may command...". Nothing is
    // added when no key was found.
    note += std::to_string(keys.size()) + (keys.size() == 1 ? " manager key" : " manager keys") +
            " may command this computer without a password (" + kept + ")";
  }
  return keys;
}

}  // namespace brivak::core
