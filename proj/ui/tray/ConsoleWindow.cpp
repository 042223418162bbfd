/*
 * Builds a window with a coloured label strip above a read-only, non-wrapping text view, and
 * routes both widgets' events through this window's own filter. Mouse presses and unmodified keys
 * become actions: hide the window, copy the text, grow the window, or end the program. SetLines
 * loads a whole snapshot of the console, and Apply then follows it one change at a time. Only
 * tray-console events are applied. A click on the text ends the program only after SetExitOnClick
 * has supplied both callbacks.
 */
#include "proj/ui/tray/ConsoleWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace brivak::ui {

ConsoleWindow::ConsoleWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Brivak 3"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  strip_ = new QLabel(QStringLiteral("Brivak 3.1"), this);
  strip_->setObjectName(QStringLiteral("strip"));
  strip_->setAlignment(Qt::AlignCenter);
  strip_->setMinimumHeight(32);
  strip_->setAutoFillBackground(true);
  QPalette stripColours = strip_->palette();
  stripColours.setColor(QPalette::Window, QColor(0x20, 0x20, 0x40));
  stripColours.setColor(QPalette::WindowText, Qt::white);
  strip_->setPalette(stripColours);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("Memo1"));
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(strip_);
  layout->addWidget(text_, 1);
  // Mouse presses on the text arrive at its viewport, not at the text edit itself. Keys go to the
  // focused text edit. So all three objects need the filter.
  strip_->installEventFilter(this);
  text_->viewport()->installEventFilter(this);
  text_->installEventFilter(this);
  resize(480, 300);
}

void ConsoleWindow::SetLines(const std::vector<std::string>& lines) {
  QStringList all;
  for (const auto& line : lines) all << QString::fromStdString(line);
  text_->setPlainText(all.join(QLatin1Char('\n')));
  // Moving the cursor to the end scrolls the view to the newest line.
  text_->moveCursor(QTextCursor::End);
}

void ConsoleWindow::Apply(const core::ConsoleEvent& event) {
  // Events meant for any other console are dropped here.
  if (event.target != core::ConsoleTarget::kTray) return;
  switch (event.change) {
    case core::ConsoleChange::kNewLine:
      text_->appendPlainText(QString::fromStdString(event.text));
      break;
    case core::ConsoleChange::kAppendToLast: {
      // Inserting at the document's end without a line break extends the last line, whereas
      // appendPlainText would start a new one.
      QTextCursor cursor(text_->document());
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(QString::fromStdString(event.text));
      break;
    }
    case core::ConsoleChange::kCleared:
      text_->clear();
      break;
  }
}

QString ConsoleWindow::Text() const {
  return text_->toPlainText();
}

void ConsoleWindow::SetExitOnClick(std::function<bool()> exitOnClick, std::function<void()> exitProgram) {
  exitOnClick_ = std::move(exitOnClick);
  exitProgram_ = std::move(exitProgram);
}

void ConsoleWindow::ShowConsole() {
  int height = 400;
  // On a 1080-pixel-high screen: 1080 / 2 - 48 = 492. With no primary screen the height stays 400.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) height = screen->geometry().height() / 2 - 48;
  resize(680, height);
  show();
  raise();
  activateWindow();
}

void ConsoleWindow::ShowStartup() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Centres the window at its current size. For example, a 480x300 window on a 1920x1080 screen
    // at the origin lands at (720, 390).
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  // The attribute is set only for this show and cleared right after, so a later ShowConsole still
  // activates the window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  show();
  setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void ConsoleWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Z:
      // Each press adds 400 pixels; the code sets no upper limit.
      resize(width(), height() + 400);
      return;
    case Qt::Key_C:
      QGuiApplication::clipboard()->setText(text_->toPlainText());
      return;
    case Qt::Key_Escape:
      hide();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

bool ConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == strip_) {
      hide();
      return true;
    }
    // The click is consumed only when exitOnClick_ exists and answers true. Otherwise it goes on
    // to the text as usual.
    if (watched == text_->viewport() && exitOnClick_ && exitOnClick_()) {
      if (exitProgram_) exitProgram_();
      return true;
    }
  }
  // The read-only text takes the keys first: hand the window's keys to it.
  if (event->type() == QEvent::KeyPress && watched == text_) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only unmodified keys are taken, so modified keys such as Ctrl+C keep the text view's own
    // handling.
    if (key->modifiers() == Qt::NoModifier &&
        (key->key() == Qt::Key_Z || key->key() == Qt::Key_C || key->key() == Qt::Key_Escape)) {
      keyPressEvent(key);
      return true;
    }
  }
  // The base filter returns false, so every event not handled above reaches its widget.
  return QWidget::eventFilter(watched, event);
}

}  // namespace brivak::ui
