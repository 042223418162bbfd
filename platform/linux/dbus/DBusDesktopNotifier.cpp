#include "platform/linux/dbus/DBusDesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace brivak::platform {

DBusDesktopNotifier::DBusDesktopNotifier(QObject* parent) : QObject(parent) {}

void DBusDesktopNotifier::Notify(const std::string& title, const std::string& text, int seconds, Done done) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    done("no session bus");
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (ms, -1: the
  // server's own). The body is sent as plain text: the sender's words are never markup.
  QString body = QString::fromStdString(text).toHtmlEscaped();
  call << QStringLiteral("Brivak") << 0u << QString() << QString::fromStdString(title) << body
       << QStringList() << QVariantMap() << (seconds > 0 ? seconds * 1000 : -1);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerWaitMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [done = std::move(done)](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<unsigned> reply = *w;
            w->deleteLater();
            if (reply.isError()) {
              const QDBusError error = reply.error();
              done((error.name() + QStringLiteral(": ") + error.message()).toStdString());
              return;
            }
            done({});
          });
}

}  // namespace brivak::platform
