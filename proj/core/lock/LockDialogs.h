// The dialogs of a lock as the lock session sees them: prompts, message boxes and the windows that
// open above the lock screen, modal, with the keyboard. An interface (Qt, Win32) implements it
// beside LockWindows and LockPanel; main thread only.
//
// Modal calls may pump events while they are open; the session guards itself against re-entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proj/core/lock/AwayMessages.h"
#include "proj/core/lock/VisitorMessages.h"

namespace brivak::core {

enum class MessageIcon { Information, Warning, Stop };

// What the away-message picker ("Away Message") starts with.
struct AwayPickerRequest {
  std::string current;         // the away message now: the text box starts with it
  std::string defaultMessage;  // DefaultAwayMessage
  std::vector<AwayPreset> presets;
  std::int32_t seconds = 10;  // secsBeforeDefaultMsg
  bool countdown = true;      // false: "Change Away Message", which waits for the user
};

class LockDialogs {
 public:
  virtual ~LockDialogs() = default;

  // The first-time password dialog; true when a master password is stored in the settings after it.
  virtual bool RunFirstTimeDialog() = 0;
  // The password prompt for `activity` ("unlock Brivak", "unlock && exit Brivak", ...); true when the
  // level granted is at least `level`. Always prompts: the unlocked-in-place rule is the session's.
  virtual bool Authorize(const std::string& activity, int level) = 0;
  // A message box with an OK button.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // A question box with OK and Cancel above the lock screen, modal; true on OK.
  virtual bool Confirm(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // The change-password dialog; true when it changed the settings (the session saves them).
  virtual bool RunChangePasswordDialog() = 0;
  // The options dialog and the log viewer above the lock, with the keyboard (the caller has
  // authorised them). The options dialog applies and saves its settings itself on OK.
  virtual void RunOptionsDialog() = 0;
  virtual void RunLogViewer() = 0;
  // The program's layout editor "Edit Layout" on `source`, the text of the layout at `path`
  // (modal, above the lock, with the keyboard; the caller has authorised it). The text to save
  // when the user saves, nullopt when it is closed without saving. It writes nothing itself.
  virtual std::optional<std::string> RunLayoutEditor(const std::string& path, const std::string& source) = 0;
  // "Make Deploy Folder" from the lock screen (F3; the caller has authorised it): writes the
  // deployment folder from the current settings, its progress on the console, and shows the final
  // message above the lock.
  virtual void RunDeployment() = 0;
  // The export dialog ("Export to Removable Media") above the lock, the volume at `mountPoint`
  // chosen (the caller has authorised it).
  virtual void RunExportDialog(const std::string& mountPoint) = 0;

  // --- Visitor notes and the away message ---
  // The note form "Leave a Secure Note" (modal): the entry when a note passed the checks and was
  // left, nullopt on cancel.
  virtual std::optional<NoteEntry> RunNoteForm(const MessageSettings& settings) = 0;
  // The message reader "Messages" (modal), opened on the first message.
  virtual void ShowMessages(const TMessageList& messages) = 0;
  // The away-message picker (modal); returns the away message chosen.
  virtual std::string RunAwayPicker(const AwayPickerRequest& request) = 0;

  // Closes every dialog open above the lock as if cancelled: each modal call above returns soon
  // after (the lock is to end). Harmless when none is open.
  virtual void CancelDialogs() = 0;

  // --- Help and documents ---
  // The help viewer on the program's help pages.
  virtual void ShowHelp() = 0;
  // An information dialog of the menu ("About...", "Readme.txt"): a read-only text.
  virtual void ShowText(const std::string& caption, const std::string& text) = 0;
  // Opens a file or web address with the desktop's default program; false when it cannot.
  virtual bool OpenDocument(const std::string& pathOrUrl) = 0;
};

}  // namespace brivak::core
