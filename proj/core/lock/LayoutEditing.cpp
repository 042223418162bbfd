/*
 * Decides which editor and file the layout editor uses, and what happens after a save: reload,
 * refuse the write, or keep the fallback. SlfSourceProblem runs the saved text through the SLF
 * loader to judge whether it can be shown as a lock layout.
 */
#include "proj/core/lock/LayoutEditing.h"

#include "common/IniFile.h"
#include "proj/core/layout/SlfLayout.h"

namespace brivak::core {

LayoutEditorKind ChooseLayoutEditor(bool locked, bool alwaysUseCodeEditor, LayoutKind kind) {
  if (locked || alwaysUseCodeEditor || kind == LayoutKind::Slf) return LayoutEditorKind::Program;
  return LayoutEditorKind::Desktop;
}

std::string LayoutFileToEdit(const LockLayout& wanted, const std::string& shown, bool wantedExists) {
  if (!wanted.path.empty() && wantedExists) return wanted.path;
  return shown;
}

std::optional<std::string> SlfSourceProblem(const std::string& source) {
  SlfLoadOptions options;
  // Every referenced file counts as present, so a missing image is never reported as a problem.
  options.fileExists = [](const std::string&) { return true; };
  const SlfLayout layout = LoadSlfLayout(IniDocument::Parse(source), options);
  if (!layout.problems.empty()) {
    const SlfProblem& first = layout.problems.front();
    // Only the loader's first problem is told, prefixed with its section name in brackets.
    return "[" + first.section + "]: " + first.message;
  }
  if (!layout.HasUnlockBox()) return "it shows no password box";
  return std::nullopt;
}

LayoutEditResult DecideAfterEdit(LayoutKind kind, bool saved, const std::string& writeError,
                                 const std::string& source) {
  if (!saved) return {};
  // A write error is reported before the source is checked, and only SLF sources are checked at
  // all; an HTML save goes straight to Reload.
  if (!writeError.empty()) return {LayoutEditOutcome::NotSaved, writeError};
  if (kind == LayoutKind::Slf) {
    if (auto why = SlfSourceProblem(source)) return {LayoutEditOutcome::Fallback, *why};
  }
  return {LayoutEditOutcome::Reload, {}};
}

}  // namespace brivak::core
