// The update check's decisions (`TfrmUpdate`, unit `unUpdate`): the version file that the update
// server publishes at "/dev/brivak-version.dat", whether a newer release or beta is due, what the
// updater window "Brivak Updater" shows and which address its install downloads; and the addresses
// that may be asked at all. Plain logic, no I/O; thread-safe.
//
// Time codes are whole day numbers (days since 30 December 1899) and are compared as numbers. A
// release time code that does not convert stops the check; a beta time code only matters, and so
// only stops the check, when betas are wanted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivak::core {

// This program's own release: its time code and its version text for the window.
inline constexpr std::int64_t kOwnTimeCode = 42754;
inline constexpr const char* kThisVersionText = "3.1 (January 19th, 2017)";
inline constexpr const char* kVersionFilePath = "/dev/brivak-version.dat";

inline constexpr const char* kUpdaterCaption = "Brivak Updater";
inline constexpr const char* kUpdaterHeading = "A new version of Brivak is available.";
inline constexpr const char* kBadTimeCodeText = "Could not read new version timecode.";
inline constexpr const char* kBadTimeCodeCaption = "Update Check - Error";
inline constexpr const char* kInstallActivity = "install new version of Brivak";
inline constexpr const char* kInstallRefusedText =
    "You must be a Brivak administrator to update to the new version.";
inline constexpr const char* kInstallRefusedCaption = "Brivak Update";

struct VersionFile {
  std::string newVerNum, newVerDate, newVerTimeCode, newVerURL, newVerText;
  std::string newBetaVerNum, newBetaVerDate, newBetaVerTimeCode, newBetaVerURL, newBetaVerText;
};

// Each field is the text between the first occurrence of its opening tag and the following closing
// tag; empty when the pair is missing.
VersionFile ParseVersionFile(std::string_view body);

// A whole decimal number (surrounding blanks allowed); nullopt otherwise or when out of range.
std::optional<std::int64_t> ParseTimeCode(std::string_view text);

struct UpdateDecision {
  enum class Kind {
    Current,      // "brivak version is current.": nothing is shown
    Due,          // the window shows the fields below
    BadTimeCode,  // "Could not read new version timecode."
  };
  Kind kind = Kind::Current;
  bool beta = false;        // the beta is shown and downloaded
  std::string newVersion;   // lblNewVer: version text + " (" + date text + ")"
  std::string changes;      // memChanges
  std::string downloadURL;  // what "Download and Install Update" fetches
};

UpdateDecision DecideUpdate(const VersionFile& file, bool wantsBetas);

// An address the update check may ask: "https://host[:port][/path]", or "http://..." only for a
// loopback host (127.0.0.0/8, "localhost", "[::1]").
struct UpdateAddress {
  bool https = true;
  std::string host;  // without brackets
  std::string port;  // "443" / "80" when not given
  std::string path;  // "/" when not given
};
struct UpdateAddressResult {
  std::optional<UpdateAddress> address;
  std::string error;  // why it is refused
};
UpdateAddressResult ParseUpdateAddress(std::string_view url);
// The version file's address from the setting UpdateURL (scheme, host and port; a path in it is
// replaced by the fixed one).
UpdateAddressResult VersionFileAddress(std::string_view updateURL);

}  // namespace brivak::core
