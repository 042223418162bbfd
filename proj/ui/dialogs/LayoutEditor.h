// "Edit Layout": the program's own editor of a layout's source, modal above the lock (it opens as a
// child of the lock window, so that it gets the keyboard through the lock's grab). It only edits:
// the caller writes what it returns. GUI thread only.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace brivak::ui {

// The text to save when "&Save" (or Ctrl+S) closes the editor, nullopt on "Cancel" or Escape.
std::optional<std::string> RunLayoutEditor(QWidget* parent, const std::string& path,
                                           const std::string& source);

}  // namespace brivak::ui
