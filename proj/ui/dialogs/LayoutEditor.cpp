/*
 * Builds and runs a modal, always-on-top dialog that shows a layout's path above its source in a
 * fixed-width, unwrapped editor, then blocks in exec() until the dialog closes. Save and Ctrl+S
 * both accept. Cancel, Escape or closing the window reject. Only an accepted dialog hands back the
 * edited text.
 */
#include "proj/ui/dialogs/LayoutEditor.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace brivak::ui {

std::optional<std::string> RunLayoutEditor(QWidget* parent, const std::string& path,
                                           const std::string& source) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("frmLayoutEditor"));
  dialog.setWindowTitle(QStringLiteral("Edit Layout"));
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dialog.setModal(true);
  auto* layout = new QVBoxLayout(&dialog);
  auto* file = new QLabel(QString::fromStdString(path));
  file->setObjectName(QStringLiteral("lblLayoutFile"));
  layout->addWidget(file);
  auto* text = new QPlainTextEdit;
  text->setObjectName(QStringLiteral("memLayoutSource"));
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setPlainText(QString::fromStdString(source));
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox;
  QPushButton* save = buttons->addButton(QStringLiteral("&Save"), QDialogButtonBox::AcceptRole);
  save->setObjectName(QStringLiteral("btnSave"));
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* shortcut = new QShortcut(QKeySequence::Save, &dialog);
  QObject::connect(shortcut, &QShortcut::activated, &dialog, &QDialog::accept);
  // Resizes to two thirds of the parent's size, so a 1200x900 parent gives 800x600; without a
  // parent the dialog keeps its own size.
  if (parent) dialog.resize(parent->width() * 2 / 3, parent->height() * 2 / 3);
  text->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The whole text is returned even if nothing changed, and it is read before the stack dialog and
  // its child widgets are destroyed.
  return text->toPlainText().toStdString();
}

}  // namespace brivak::ui
