/*
 * Helpers shared by the password dialogs: UTF-8 text conversion, a drawn padlock label with an
 * optional double-click action, label and box styles, key tests, and storing the master password
 * hash. Each widget is created with the given parent, which owns it.
 */
#include "proj/ui/dialogs/DialogParts.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace brivak::ui::parts {

namespace {

// Runs its function on a double-click of the object it watches; the click goes no further.
class DoubleClickHook : public QObject {
 public:
  // Parented to the watched label, so it is deleted with that label.
  DoubleClickHook(QObject* parent, std::function<void()> run) : QObject(parent), run_(std::move(run)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Events other than a double-click go on to the base filter. Returning true stops the
    // double-click from reaching the label.
    if (event->type() != QEvent::MouseButtonDblClick) return QObject::eventFilter(watched, event);
    run_();
    return true;
  }

 private:
  std::function<void()> run_;
};

}  // namespace

QString Q(std::string_view text) {
  // Uses the explicit length, so the view need not be null-terminated.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string S(const QString& text) {
  return text.toStdString();
}

QLabel* LockImage(QWidget* parent, std::function<void()> onDoubleClick) {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(90, 90, 90), 5));
  painter.drawArc(QRectF(12, 4, 24, 26), 0, 180 * 16);
  painter.drawLine(QPointF(12, 17), QPointF(12, 24));
  painter.drawLine(QPointF(36, 17), QPointF(36, 24));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 160, 40));
  painter.drawRoundedRect(QRectF(6, 22, 36, 24), 4, 4);
  // The painter must be ended before the pixmap is handed to the label.
  painter.end();
  auto* label = new QLabel(parent);
  label->setPixmap(pixmap);
  label->setAlignment(Qt::AlignTop);
  // The hook is installed only when a callback was given.
  if (onDoubleClick) label->installEventFilter(new DoubleClickHook(label, std::move(onDoubleClick)));
  return label;
}

void ImageDoubleClicked(PasswordContext& context) {
  // An absent emergencyExit, or one that returns false, leaves only a debug line.
  if (!context.emergencyExit || !context.emergencyExit()) {
    context.log.Debug("Prompt image double-clicked: the program is not ended while a lock is up.");
  }
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));  // line breaks as Qt draws them
  auto* label = new QLabel(shown, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->setWordWrap(false);
  return label;
}

QLineEdit* MaskedBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setEchoMode(QLineEdit::Password);
  return box;
}

bool IsEnter(const QEvent* event) {
  // Both press and release count, for the main Return key and the keypad Enter key.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool IsTyped(const QKeyEvent* key) {
  const QString text = key->text();
  // Keys with no text, such as arrows, give false, as do control characters such as Tab or
  // Backspace, which are not printable.
  return !text.isEmpty() && text.at(0).isPrint();
}

bool StoreMaster(PasswordContext& context, const std::string& hash, QWidget* over,
                 const MessageFunction& messages) {
  // Only std::exception is caught; any other exception passes to the caller.
  try {
    if (context.storePasswordHash) {
      context.storePasswordHash(hash, context.iniMode);
    } else {
      core::StorePasswordHash(context.settings, hash, context.iniMode);
    }
    return true;
  } catch (const std::exception& e) {
    context.log.Mem(std::string("EX: ") + e.what());
    messages(over, MessageIcon::kStop, Q(core::prompt_text::kErrorTitle), QString::fromStdString(e.what()));
    return false;
  }
}

}  // namespace brivak::ui::parts
