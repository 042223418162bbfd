/*
 * Asks logind on the system bus to suspend or hibernate. Both actions go through Call, which
 * builds the Manager method call named by `method` and turns CallAndReport's error string into the
 * result `done` takes, counting an empty string as success.
 */
#include "platform/linux/dbus/DBusPowerActions.h"

#include <QDBusMessage>

#include "platform/linux/dbus/DBusCall.h"

namespace brivak::platform {

DBusPowerActions::DBusPowerActions(QObject* parent) : QObject(parent) {}

void DBusPowerActions::Suspend(Done done) {
  Call("Suspend", std::move(done));
}
void DBusPowerActions::Hibernate(Done done) {
  Call("Hibernate", std::move(done));
}

// `method` is converted as Latin-1 and must be a method name of org.freedesktop.login1.Manager.
void DBusPowerActions::Call(const char* method, Done done) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(method));
  call << false;  // not interactive: no authentication dialog of the desktop
  CallAndReport(QDBusConnection::SystemBus, call, kAnswerWaitMs, this,
                [done = std::move(done)](const std::string& error) {
                  done({error.empty(), error});
                });
}

}  // namespace brivak::platform
