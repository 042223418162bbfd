/*
 * Checks UpdateScriptText, which writes a shell script from a master address, a program folder and
 * an optional rsync port, together with IsValidMasterAddress and ShellQuote, which guard its
 * inputs. The expected script is compared byte for byte. It stops the running program and waits
 * for it to exit, copies the deployment from the master into a private staging folder, checks a
 * signed manifest there when the computer holds manager keys, installs into the program and data
 * folders, and starts the program again. The other tests show that the master and the folder each
 * enter the script once, shell-quoted, and that refused input yields an empty script and an error.
 */
#include "proj/core/deploy/UpdateScript.h"

#include <gtest/gtest.h>

namespace brivak::core {
namespace {

// Only the MASTER and APPPATH lines depend on the inputs. set -- fills the positional arguments so
// that "$@" adds --password-file only when the secret file exists, is owned by the user and has no
// group or other permission bits. running() compares each process's executable link with the
// program path, and the loop polls it every 0.2 s up to 150 times, 30 s in all. The first rsync,
// with no destination, only lists the module to see whether the master answers.
const char* const kExpectedScript = R"SCRIPT(#!/bin/sh
echo "Brivak is updating ..."
#
echo "------------------------------"
echo "     Brivak Update Script"
echo "------------------------------"
echo
echo

MASTER='192.168.1.10'
APPPATH='/opt/brivak/'
DATA="${XDG_DATA_HOME:-$HOME/.local/share}/Brivak 3.0/"
# The module admits only its rsync user, with the secret kept in a file of this user's own.
SECRET="${XDG_CONFIG_HOME:-$HOME/.config}/brivak/deploy.secret"
SOURCE="rsync://brivak@$MASTER/BrivakDeploy/"
if [ ! -f "$SECRET" ]; then
  echo "The deployment secret $SECRET is missing; the master will refuse the copy."
  set --
elif [ -n "$(find "$SECRET" -prune -perm /077)" ] || [ ! -O "$SECRET" ]; then
  echo "The deployment secret $SECRET is readable by others or not yours; it is not used."
  set --
else
  set -- --password-file="$SECRET"
fi

# This line closes Brivak within the window.
# brivak3 /UPDATEKILL

echo "Terminating Brivak..."
"${APPPATH}brivak3" /r
# A lock is handed over to the watchdog, which keeps the screens covered until brivak3 runs again.
# Waits (up to 30 s) until no program of this user runs from this folder's brivak3.
running() {
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "${APPPATH}brivak3" ] && return 0
  done
  return 1
}
i=0
while [ "$i" -lt 150 ] && running; do
  sleep 0.2
  i=$((i + 1))
done


# A line in today's day log of brivak3 (the data folder's Logs, owner-only).
daylog() {
  LOGS="${DATA}Logs/"
  NOW=$(LC_ALL=C date '+%-I:%M:%S %p')
  FILE="${LOGS}$(LC_ALL=C date +%b-%d-%y).txt"
  (
    umask 077
    mkdir -p "$LOGS" || exit 0
    if [ ! -e "$FILE" ]; then
      printf -- '-- Brivak3 log file -- created %s %s\r\n\r\n\r\n' "$(LC_ALL=C date +%-m/%-d/%Y)" "$NOW" >"$FILE"
    fi
    printf '[%s] %s\r\n' "$NOW" "$1" >>"$FILE"
  )
}

# The managers' keys this computer got at its deployment. With them, the copy from the master is
# installed only when the manifest is signed by one of them and lists every file with its SHA-256.
KEYS="${DATA}managerkeys.pem"
WHY=""
verified() {
  dir="$1"
  if ! command -v openssl >/dev/null 2>&1 || ! command -v sha256sum >/dev/null 2>&1; then
    WHY="openssl or sha256sum is missing, so the files cannot be checked"
    return 1
  fi
  if [ ! -f "$dir/manifest.sha256" ] || [ ! -f "$dir/manifest.sig" ]; then
    WHY="the deployment folder has no signed manifest"
    return 1
  fi
  keydir=$(mktemp -d) || { WHY="no temporary folder"; return 1; }
  awk -v dir="$keydir" '/-----BEGIN PUBLIC KEY-----/ { n++; on = 1 }
    on { print > (dir "/key" n ".pem") }
    /-----END PUBLIC KEY-----/ { on = 0 }' "$KEYS"
  signer=""
  for key in "$keydir"/key*.pem; do
    [ -f "$key" ] || continue
    if openssl dgst -sha256 -verify "$key" -signature "$dir/manifest.sig" "$dir/manifest.sha256" >/dev/null 2>&1; then
      signer="$key"
      break
    fi
  done
  rm -rf "$keydir"
  if [ -z "$signer" ]; then
    WHY="the manifest is not signed by a manager key of this computer"
    return 1
  fi
  if ! (cd "$dir" && sha256sum --quiet --strict -c manifest.sha256) >/dev/null 2>&1; then
    WHY="a file differs from the signed manifest or is missing"
    return 1
  fi
  # Nothing beside the listed files: every file copied must be one the manifest names.
  listed=$(sed 's/^[0-9a-f]\{64\}  //' "$dir/manifest.sha256" | LC_ALL=C sort)
  present=$(cd "$dir" && find . ! -type d ! -path ./manifest.sha256 ! -path ./manifest.sig | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$listed" != "$present" ]; then
    WHY="the deployment folder holds files the signed manifest does not list"
    return 1
  fi
  return 0
}

echo
echo "Contacting Master computer..."
if rsync --contimeout=10 --timeout=30 "$@" "$SOURCE" >/dev/null 2>&1; then
  # Everything comes into a private folder first; nothing is installed before it is checked.
  STAGE=$(mktemp -d "${TMPDIR:-/tmp}/brivak-update.XXXXXX") || STAGE=""
  if [ -z "$STAGE" ] || ! rsync -rt --timeout=60 "$@" "$SOURCE" "$STAGE/"; then
    echo "The files could not be copied from the master; nothing was installed."
    daylog "Update not installed: the files could not be copied from $MASTER"
  elif [ -f "$KEYS" ] && ! verified "$STAGE"; then
    echo "Update refused: $WHY. Nothing was installed."
    daylog "Update refused: $WHY; nothing was installed"
  else
    if [ -f "$KEYS" ]; then
      echo "The files are signed by a manager key of this computer."
    else
      echo "This computer holds no manager key: the files are installed unchecked."
    fi
    echo
    echo "Copying Program Files..."
    failed=0
    if [ -w "$APPPATH" ]; then
      rsync -rt --checksum "$STAGE/" "$APPPATH" || failed=1
    else
      echo "The program files come with the package; refreshing the layouts, the user list and the settings only."
      mkdir -p "$DATA" && rsync -t --checksum "$STAGE/settings.ini" "${DATA}settings.ini" || failed=1
    fi
    mkdir -p "${DATA}layouts" || failed=1
    rsync -rt --checksum "$STAGE/layouts/" "${DATA}layouts/" || failed=1
    if [ -f "$STAGE/userlist.dat" ]; then rsync -t --checksum "$STAGE/userlist.dat" "$DATA" || failed=1; fi
    if [ -f "$STAGE/managerkeys.pem" ]; then
      (umask 077 && cp "$STAGE/managerkeys.pem" "${KEYS}.new" && mv "${KEYS}.new" "$KEYS") || failed=1
    fi
    if [ "$failed" -ne 0 ]; then echo "Some files could not be copied."; fi
  fi
  [ -n "$STAGE" ] && rm -rf "$STAGE"
else
  echo "The master computer does not answer; nothing was copied."
fi
echo "Process Complete. Running Brivak."
echo "This window may be closed."

"${APPPATH}brivak3" </dev/null >/dev/null 2>&1 &
exit
)SCRIPT";

// In the script, verified() splits the key file into one file per PEM block and accepts the first
// key whose signature check passes. sha256sum then checks every listed file, and the sorted list
// of names must equal the sorted files present besides the manifest and its signature. With no key
// file the staged files are installed unchecked. When the program folder is not writable, only
// settings.ini, layouts and the user list reach the data folder. New manager keys are written to a
// .new file and moved into place.
TEST(UpdateScript, TheScriptForAMasterAndAProgramFolderIsExactlyTheseBytes) {
  const UpdateScriptResult result = UpdateScriptText("192.168.1.10", "/opt/brivak/");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.script, kExpectedScript);
}

TEST(UpdateScript, AHostNameMasterAndAProgramFolderWithQuotesAndBlanksAreQuotedForTheShell) {
  // The folder holds a single quote, $HOME and backquotes; between single quotes the shell expands
  // none of them, and each quote becomes '\'' (close, escaped quote, reopen).
  const UpdateScriptResult result = UpdateScriptText("deploy-master.lan", "/home/ann/it's $HOME `x`/");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_NE(result.script.find("\nMASTER='deploy-master.lan'\n"), std::string::npos);
  EXPECT_NE(result.script.find("\nAPPPATH='/home/ann/it'\\''s $HOME `x`/'\n"), std::string::npos);
  // The values appear nowhere else: every later use goes through the quoted variables.
  EXPECT_EQ(result.script.find("deploy-master.lan"), result.script.find("MASTER='") + 8);
  // 8 and 9 are the lengths of MASTER=' and APPPATH='. find returns the first occurrence, so each
  // value must first appear right after its own assignment.
  EXPECT_EQ(result.script.find("/home/ann"), result.script.find("APPPATH='") + 9);
}

// why only names the generated test; it plays no part in the check.
struct RefusedCase {
  const char* masterIP;
  const char* why;
};

class RefusedMaster : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedMaster, NoScriptIsWrittenAndTheRefusalSaysWhy) {
  // The check and the writer refuse the same addresses, and the writer's error must say that
  // nothing was written.
  EXPECT_FALSE(IsValidMasterAddress(GetParam().masterIP));
  const UpdateScriptResult result = UpdateScriptText(GetParam().masterIP, "/opt/brivak/");
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.script, "");
  EXPECT_NE(result.error.find("no update script was written"), std::string::npos) << result.error;
}

// The rows accept only dotted IPv4 with four numbers from 0 to 255 and no leading zero, or host
// names whose labels are non-empty, with no hyphen leading the name or ending a label and no
// trailing dot. Blanks, quotes, line breaks, shell characters, wildcards, underscores and IPv6 are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedMaster,
    ::testing::Values(RefusedCase{"", "empty"}, RefusedCase{"192.168.1.256", "octet above 255"},
                      RefusedCase{"192.168.1", "three numbers"}, RefusedCase{"1.2.3.4.5", "five numbers"},
                      RefusedCase{"010.1.1.1", "leading zero"}, RefusedCase{"1.2.3.4 ", "trailing blank"},
                      RefusedCase{"1.2.3.4;reboot", "command"}, RefusedCase{"$(reboot)", "substitution"},
                      RefusedCase{"`id`", "backquotes"}, RefusedCase{"host'name", "quote"},
                      RefusedCase{"a b", "blank"}, RefusedCase{"master\nrm -rf /", "line break"},
                      RefusedCase{"-oProxyCommand=x", "leading hyphen"}, RefusedCase{"host-.lan", "hyphen at end"},
                      RefusedCase{"a..b", "empty label"}, RefusedCase{"master.", "trailing dot"},
                      RefusedCase{"192.168.1.*", "wildcard"}, RefusedCase{"::1", "IPv6"},
                      RefusedCase{"ma_ster", "underscore"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) {
      // Test names may hold only letters, digits and underscores, so "octet above 255" becomes
      // "octet_above_255".
      std::string name = info.param.why;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(UpdateScript, AcceptedMasterAddresses) {
  // The 63-letter name passes and the 64-letter one below fails, which sets this single-label
  // name's limit at 63.
  const std::string longest(63, 'a');
  for (const std::string address : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.0.0.1", "master",
                                    "Master-1.corp.example", "a", "x1.y2", longest.c_str()}) {
    EXPECT_TRUE(IsValidMasterAddress(address)) << address;
  }
  EXPECT_FALSE(IsValidMasterAddress(std::string(64, 'a')));
}

TEST(UpdateScript, TheMastersPortGoesIntoTheSourceUnlessItIsTheDaemonsOwn) {
  const std::string plain = "\nSOURCE=\"rsync://brivak@$MASTER/BrivakDeploy/\"\n";
  // 0, meaning no port given, and 873, rsync's default daemon port, both keep the plain source;
  // another port in range follows $MASTER.
  EXPECT_NE(UpdateScriptText("127.0.0.1", "/opt/brivak/", 0).script.find(plain), std::string::npos);
  EXPECT_NE(UpdateScriptText("127.0.0.1", "/opt/brivak/", 873).script.find(plain), std::string::npos);
  EXPECT_NE(UpdateScriptText("127.0.0.1", "/opt/brivak/", 18730)
                .script.find("\nSOURCE=\"rsync://brivak@$MASTER:18730/BrivakDeploy/\"\n"),
            std::string::npos);
  // -1 and 65536 lie just outside 0 to 65535.
  for (int bad : {-1, 65536}) {
    const UpdateScriptResult result = UpdateScriptText("127.0.0.1", "/opt/brivak/", bad);
    EXPECT_FALSE(result.ok()) << bad;
    EXPECT_EQ(result.script, "");
  }
}

TEST(UpdateScript, AProgramFolderThatIsNoAbsoluteFolderIsRefused) {
  // The script runs "${APPPATH}brivak3", so the folder must be absolute and end in a slash; a line
  // break in it is refused as well.
  for (const char* appPath : {"", "opt/brivak/", "/opt/brivak", "/opt/bri\nvak/"}) {
    const UpdateScriptResult result = UpdateScriptText("127.0.0.1", appPath);
    EXPECT_FALSE(result.ok()) << appPath;
    EXPECT_EQ(result.script, "");
  }
}

TEST(UpdateScript, ShellQuoteKeepsEveryCharacterLiteral) {
  // The empty string becomes '' so it stays one argument; only the single quote needs escaping,
  // since $, backquotes and double quotes are literal between single quotes.
  EXPECT_EQ(ShellQuote(""), "''");
  EXPECT_EQ(ShellQuote("plain"), "'plain'");
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellQuote("$x `y` \"z\""), "'$x `y` \"z\"'");
}

}  // namespace
}  // namespace brivak::core
