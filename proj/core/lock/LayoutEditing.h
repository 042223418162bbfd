// Editing the current layout from the lock screen ("Edit this Layout's Code", F6): which file,
// which editor, and whether the saved source can still be shown as a lock layout.
#pragma once

#include <optional>
#include <string>

#include "proj/core/layout/LayoutsMenu.h"

namespace brivak::core {

enum class LayoutEditorKind {
  Program,  // the program's own editor, modal above the lock (the only one while locked)
  Desktop,  // the desktop's program for the file
};

// While locked nothing else may draw above the lock, so the program's editor opens; unlocked, an
// SLF layout or `AlwaysUseCodeEditor` opens it too and a page goes to the desktop.
LayoutEditorKind ChooseLayoutEditor(bool locked, bool alwaysUseCodeEditor, LayoutKind kind);

// The file to edit: the layout the settings name for this lock when it exists (so that a layout
// the lock fell back from can be mended from the lock), else the one shown.
std::string LayoutFileToEdit(const LockLayout& wanted, const std::string& shown, bool wantedExists);

// Why `source`, the text of an SLF layout, cannot be shown as the lock (a section the loader
// rejects, no unlock box); nullopt when it can. Images are not looked for. Pages are not checked
// here: the layout browser reports a page it cannot show.
std::optional<std::string> SlfSourceProblem(const std::string& source);

// What the lock does after the editor closed.
enum class LayoutEditOutcome {
  Unchanged,  // closed without saving: nothing to do
  Reload,     // saved and fit to show: the layout is applied again
  Fallback,   // saved but cannot be shown: the lock stays on its fallback layout and says why
  NotSaved,   // the file could not be written: the lock says why and keeps what it shows
};
struct LayoutEditResult {
  LayoutEditOutcome outcome = LayoutEditOutcome::Unchanged;
  std::string why;  // for Fallback and NotSaved
};
LayoutEditResult DecideAfterEdit(LayoutKind kind, bool saved, const std::string& writeError,
                                 const std::string& source);

}  // namespace brivak::core
