#include "platform/linux/dbus/DBusSessionLock.h"

#include <QDBusMessage>

#include "platform/linux/dbus/DBusCall.h"

#include <cstdlib>

namespace brivak::platform {

DBusSessionLock::DBusSessionLock(QObject* parent) : QObject(parent) {}

void DBusSessionLock::LockSession(Done done) {
  // The session of the desktop we run in; an empty id makes logind take the caller's own session.
  const char* id = std::getenv("XDG_SESSION_ID");
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("LockSession"));
  call << QString::fromUtf8(id ? id : "");
  CallAndReport(QDBusConnection::SystemBus, call, kAnswerWaitMs, this, std::move(done));
}

}  // namespace brivak::platform
