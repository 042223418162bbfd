// The visitor notes' two forms on Windows: the note form "Leave a Secure Note" (the panels that the
// Messages settings ask for, checked by core::CheckNote) and the message reader "Messages" (its
// selection is core::MessageReader). UI thread only.
#pragma once

#include <optional>

#include "proj/core/lock/VisitorMessages.h"
#include "proj/win32ui/dialogs/Win32Form.h"

namespace brivak::win32ui {

class Win32NoteForm final : public Win32Form {
 public:
  Win32NoteForm(HWND owner, const core::MessageSettings& settings);
  // After Run: the note when "&Leave Note" passed the checks; nullopt when cancelled.
  const std::optional<core::NoteEntry>& Entry() const { return entry_; }

 private:
  void OnCommand(int id, int code) override;
  bool OnInput(const MSG& msg) override;
  void LeaveNote();

  core::MessageSettings settings_;
  HWND from_ = nullptr, subject_ = nullptr, email_ = nullptr, message_ = nullptr;
  std::optional<core::NoteEntry> entry_;
};

class Win32MessageReader final : public Win32Form {
 public:
  // `messages` must outlive the reader.
  Win32MessageReader(HWND owner, const core::TMessageList& messages);

 private:
  void OnCommand(int id, int code) override;
  void Show();

  const core::TMessageList& messages_;
  core::MessageReader reader_;
  HWND list_ = nullptr, text_ = nullptr;
};

}  // namespace brivak::win32ui
