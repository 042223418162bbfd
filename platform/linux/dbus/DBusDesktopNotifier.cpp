#include "platform/linux/dbus/DBusDesktopNotifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include "platform/linux/dbus/DBusCall.h"

namespace brivak::platform {

DBusDesktopNotifier::DBusDesktopNotifier(QObject* parent) : QObject(parent) {}

void DBusDesktopNotifier::Notify(const std::string& title, const std::string& text, int seconds, Done done) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (ms, -1: the
  // server's own). The body is sent as plain text: the sender's words are never markup.
  QString body = QString::fromStdString(text).toHtmlEscaped();
  call << QStringLiteral("Brivak") << 0u << QString() << QString::fromStdString(title) << body
       << QStringList() << QVariantMap() << (seconds > 0 ? seconds * 1000 : -1);
  CallAndReport(QDBusConnection::SessionBus, call, kAnswerWaitMs, this, std::move(done));
}

}  // namespace brivak::platform
