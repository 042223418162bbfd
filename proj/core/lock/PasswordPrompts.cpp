/*
 * Pure helpers behind the lock's password prompts: prompt and refusal texts, when OK buttons
 * enable, where Enter moves the focus, and the verdicts of Authorize and of a password change, all
 * from plain values handed in by the dialogs. Three of them also change state: StorePasswordHash
 * saves the settings, WriteAdministrator adds a user, and CheckAtKeyboard updates the shared guess
 * throttle around the caller's own check. The dialogs act on the returned reports and texts.
 */
#include "proj/core/lock/PasswordPrompts.h"

#include <algorithm>

#include "common/Hash.h"
#include "proj/core/remote/RemoteEvents.h"

namespace brivak::core {

std::string EnterPasswordTo(std::string_view activity) {
  return "Enter password to " + std::string(activity);
}

std::string AuthorizeTraceLine(std::int64_t tickCount, std::string_view activity) {
  return std::to_string(tickCount) + "Authorize: " + std::string(activity);
}

// Single-user: only kModalOk grants. Multi-user: OK grants only when the granted level reaches
// `level` (granted 1 against level 2 gives a security event and no grant); Cancel only notes it on
// the console; any other result counts as a bad user or password, with the event-log line only
// when logBadPasswords is set.
AuthorizeReport DecideAuthorize(bool multiUser, std::string_view activity, int level, int modalResult,
                                int accessLevelGranted, bool logBadPasswords) {
  AuthorizeReport report;
  if (!multiUser) {
    if (modalResult == kModalOk) {
      report.granted = true;
    } else {
      report.debugLines.push_back("Modal Result: cancel");
    }
    return report;
  }
  if (modalResult == kModalOk) {
    std::string name;
    IntToPermissions(accessLevelGranted, name);
    report.consoleLines.push_back(name);
    if (accessLevelGranted < level) {
      report.securityEvent = security_event::NoCredentialsTo(activity);
    } else {
      report.granted = true;
    }
  } else if (modalResult == kModalCancel) {
    report.consoleLines.push_back("Modal Result: Cancel");
  } else {
    if (logBadPasswords) report.eventLogLine = std::string(activity) + ": BAD USER/PASSWORD";
    report.securityEvent = security_event::BadUserPasswordInAuthorize(activity);
  }
  return report;
}

bool UnlockOkEnabled(std::string_view password) {
  return !password.empty();
}

bool UserUnlockOkEnabled(std::string_view user, std::string_view password) {
  return !user.empty() && !password.empty();
}

// Only the unlock and administrator levels pass through; every other result, including other valid
// levels, becomes kLevelBadPassword.
int UserUnlockGrant(int authenticateResult) {
  return authenticateResult == kLevelUnlock || authenticateResult == kLevelAdmin ? authenticateResult
                                                                                 : kLevelBadPassword;
}

// The dialog grows with its label but never below 332: a label ending at 300 gives 332, one ending
// at 320 gives 345.
int UserUnlockWidth(int labelRight) {
  return std::max(labelRight + 25, 332);
}

// Counts every 'a' or 'A' since construction; other keys neither count nor reset, so the third 'a'
// and every later one return true.
bool AdministratorShortcut::KeyTyped(char32_t key) {
  if (key != U'a' && key != U'A') return false;
  ++numAs_;
  return numAs_ >= 3;
}

// Counts code points rather than bytes, so "é" (two bytes) has length 1; the minimum-length rules
// below rely on this.
std::size_t TextLength(std::string_view utf8) {
  // Continuation bytes (10xxxxxx) do not start a character.
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool FirstTimeOkEnabled(std::string_view password, std::string_view confirm) {
  return TextLength(password) >= kMinMasterPasswordLength &&
         TextLength(confirm) >= kMinMasterPasswordLength && password == confirm;
}

bool FirstTimeEnterMovesOn(std::string_view password) {
  return TextLength(password) > 2;
}

ChangePasswordVerdict DecideChangePassword(std::string_view oldPassword, std::string_view newPassword,
                                           std::string_view confirm, std::string_view passwordHash) {
  if (!Authenticate(oldPassword, passwordHash)) return ChangePasswordVerdict::kWrongOld;
  if (newPassword != confirm) return ChangePasswordVerdict::kMismatch;
  return ChangePasswordVerdict::kAccept;
}

// The hash is set before saving because the save writes the live settings; if the save throws, the
// previous hash is restored and the exception passes on.
void StorePasswordHash(TBrivakSettings& settings, const std::string& hash, bool iniForm) {
  const std::string previous = settings.Security.passwordHash;
  settings.Security.passwordHash = hash;
  const auto presets = SplitAwayMessages(settings.Messages.awayMessages);
  try {
    if (iniForm) {
      settings.SaveINI(presets, false);
    } else {
      settings.Save(presets, false);
    }
  } catch (...) {
    // An unsaved password must not stay in force: the next start would not know it.
    settings.Security.passwordHash = previous;
    throw;
  }
}

// The returned hash is what the caller stores as the master password hash.
std::string WriteAdministrator(UserList& users, std::string_view password) {
  users.AddUser(prompt_text::kAdministrator, password, kLevelAdmin);
  return Hash(password);
}

namespace {

bool PasswordEntered(const EditUserFields& f) {
  return !f.showsClickToChange && TextLength(f.password) >= kMinPasswordLength;
}

}  // namespace

// In add mode, unequal passwords do not disable OK; EditUserPasswordsMismatch reports them. While
// "click to change" shows, the old password is kept and OK needs only the user name.
bool EditUserOkEnabled(const EditUserFields& f) {
  if (TextLength(f.userName) < kMinUserLength) return false;
  if (f.addMode) {
    return TextLength(f.password) >= kMinPasswordLength && TextLength(f.confirm) >= kMinPasswordLength;
  }
  if (f.showsClickToChange) return true;
  return f.password == f.confirm && TextLength(f.password) >= kMinPasswordLength;
}

bool EditUserPasswordsMismatch(const EditUserFields& f) {
  return f.addMode && f.password != f.confirm;
}

// The checks run in this order, so one Enter from the user name can go on to the confirm box when
// a password is already entered and confirm is enabled; from confirm it stops at access, since the
// access check has already run.
EditUserFocus EditUserEnter(EditUserFocus focus, const EditUserFields& f) {
  if (focus == EditUserFocus::kAccess && PasswordEntered(f)) focus = EditUserFocus::kOk;
  if (focus == EditUserFocus::kConfirm && PasswordEntered(f)) focus = EditUserFocus::kAccess;
  if (focus == EditUserFocus::kUserName && TextLength(f.userName) >= kMinUserLength) {
    focus = EditUserFocus::kPassword;  // the password box is always enabled in this dialog
  }
  if (focus == EditUserFocus::kPassword && PasswordEntered(f) && f.confirmEnabled) {
    focus = EditUserFocus::kConfirm;
  }
  return focus;
}

// While the throttle still makes this account wait, `check` is not called and `checked` stays
// false; without a throttle every guess is checked and the wait stays 0.
KeyboardGuess CheckAtKeyboard(GuessThrottle* throttle, std::string_view account,
                              const std::function<bool()>& check) {
  KeyboardGuess guess;
  if (throttle) {
    guess.waitSeconds = WaitSeconds(throttle->Remaining(GuessThrottle::kKeyboard, account));
    if (guess.waitSeconds > 0) return guess;
  }
  guess.checked = true;
  guess.accepted = check();
  if (!throttle) return guess;
  if (guess.accepted) {
    throttle->RecordSuccess(GuessThrottle::kKeyboard, account);
  } else {
    guess.waitSeconds = WaitSeconds(throttle->RecordFailure(GuessThrottle::kKeyboard, account));
  }
  return guess;
}

// Single-user locks, and an empty user name, count guesses against the administrator account.
std::string GuessAccount(bool multiUser, std::string_view user) {
  if (!multiUser || user.empty()) return std::string(prompt_text::kAdministrator);
  return std::string(user);
}

std::string WaitBeforeNextTry(int seconds) {
  return "Too many wrong passwords: the next one is checked in " + std::to_string(seconds) +
         (seconds == 1 ? " second." : " seconds.");
}

// Single-user with a 1-second wait gives "Incorrect password. Try again in 1 second."
std::string UnlockRefusalText(bool multiUser, int secondsToWait) {
  std::string text = multiUser ? "Incorrect user name or password." : "Incorrect password.";
  if (secondsToWait > 0) {
    text +=
        " Try again in " + std::to_string(secondsToWait) + (secondsToWait == 1 ? " second." : " seconds.");
  }
  return text;
}

}  // namespace brivak::core
