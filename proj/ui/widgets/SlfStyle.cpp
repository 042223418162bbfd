/*
 * Turns SLF layout values into Qt objects: a packed colour into an opaque QColor, a font record
 * into a QFont, and a QColor back into a style-sheet hex text.
 */
#include "proj/ui/widgets/SlfStyle.h"

namespace brivak::ui {

QColor SlfQColor(core::SlfColor color) {
  // Red is the low byte and the top byte is dropped: 0x00336699 gives red 0x99, green 0x66, blue
  // 0x33.
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

QFont SlfQFont(const core::SlfFont& font) {
  QFont f(QString::fromStdString(font.face.name));
  // A size of zero or less keeps QFont's default point size.
  if (font.face.size > 0) f.setPointSize(font.face.size);
  f.setBold(font.face.bold);
  f.setItalic(font.face.italic);
  f.setUnderline(font.face.underline);
  f.setStrikeOut(font.face.strikeout);
  return f;
}

QString SlfCss(const QColor& color) {
  return color.name(QColor::HexRgb);
}

}  // namespace brivak::ui
