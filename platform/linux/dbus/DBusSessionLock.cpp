#include "platform/linux/dbus/DBusSessionLock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cstdlib>

namespace brivak::platform {

DBusSessionLock::DBusSessionLock(QObject* parent) : QObject(parent) {}

void DBusSessionLock::LockSession(Done done) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    done("no system bus");
    return;
  }
  // The session of the desktop we run in; an empty id makes logind take the caller's own session.
  const char* id = std::getenv("XDG_SESSION_ID");
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("LockSession"));
  call << QString::fromUtf8(id ? id : "");
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerWaitMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [done = std::move(done)](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<> reply = *w;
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
