// What a person sees wrong in a window, found from the widgets themselves so that a screenshot test
// can fail on it: a control whose text does not fit (clipped), a control that reaches out of its
// parent (cut off), two controls drawn over each other, and a label whose mnemonic "&" has no
// buddy (Qt then shows the "&" itself). Only visible controls count; the inner parts of composite
// controls (a combo box's editor, a list's scroll bars, the calendar's buttons) are their own
// business.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>

#include <string>
#include <vector>

namespace brivak::test {

inline bool IsComposite(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QCalendarWidget*>(w);
}

inline bool IsControl(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QLineEdit*>(w) || IsComposite(w);
}

// The text as drawn: a single "&" marks the mnemonic and is not drawn, "&&" draws one "&".
inline QString DrawnText(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

inline bool HasMnemonic(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] != QLatin1Char('&')) return true;
    ++i;
  }
  return false;
}

inline std::string Describe(const QWidget* w) {
  QString text;
  if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
  return std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "' \"" +
         text.toStdString() + "\"";
}

// How wide a control must be to show its whole text.
inline int NeededWidth(const QWidget* w) {
  const QFontMetrics metrics = w->fontMetrics();
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->wordWrap() || label->textFormat() == Qt::RichText || label->text().contains(QLatin1Char('<')))
      return 0;
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
      widest = std::max(widest, metrics.horizontalAdvance(label->buddy() ? DrawnText(line) : line));
    return widest;
  }
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) return w->sizeHint().width();
  if (auto* button = qobject_cast<const QPushButton*>(w)) {
    if (button->text().isEmpty()) return 0;
    const QStyle* style = w->style();
    return metrics.horizontalAdvance(DrawnText(button->text())) +
           style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
  }
  return 0;
}

// Every fault of the visible controls under `root`, one line each; empty when the window is fine.
inline std::vector<std::string> LayoutFaults(QWidget* root) {
  std::vector<QWidget*> controls;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || !IsControl(w) || w->isWindow()) continue;
    bool inner = false;
    for (QWidget* up = w->parentWidget(); up && up != root; up = up->parentWidget())
      inner = inner || IsComposite(up);
    if (!inner) controls.push_back(w);
  }
  std::vector<std::string> faults;
  for (QWidget* w : controls) {
    if (auto* label = qobject_cast<QLabel*>(w);
        label && label->textFormat() != Qt::RichText && !label->buddy() && HasMnemonic(label->text())) {
      faults.push_back(Describe(w) + " shows its '&': the label has no buddy");
    }
    if (const int need = NeededWidth(w); w->width() < need) {
      faults.push_back(Describe(w) + " is clipped: " + std::to_string(w->width()) + " wide, its text needs " +
                       std::to_string(need));
    }
    if (w->height() < w->fontMetrics().height()) {
      faults.push_back(Describe(w) + " is clipped: " + std::to_string(w->height()) + " high");
    }
    if (QWidget* parent = w->parentWidget(); parent && !parent->rect().contains(w->geometry())) {
      faults.push_back(Describe(w) + " reaches out of its parent " + Describe(parent));
    }
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i];
      QWidget* b = controls[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      const QRect ra(a->mapTo(root, QPoint(0, 0)), a->size());
      const QRect rb(b->mapTo(root, QPoint(0, 0)), b->size());
      if (ra.intersects(rb)) faults.push_back(Describe(a) + " overlaps " + Describe(b));
    }
  }
  return faults;
}

}  // namespace brivak::test
