/*
 * Turns NetworkManager's networking on or off through its Enable method on the system bus and
 * hands `done` a success flag (true when the error string is empty) together with the error text.
 */
#include "platform/linux/dbus/DBusNetworkSwitch.h"

#include <QDBusMessage>

#include "platform/linux/dbus/DBusCall.h"

namespace brivak::platform {

DBusNetworkSwitch::DBusNetworkSwitch(QObject* parent) : QObject(parent) {}

void DBusNetworkSwitch::Enable(bool on, Done done) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop/NetworkManager"),
      QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("Enable"));
  // Enable's single boolean argument: true turns networking on, false turns it off.
  call << on;
  CallAndReport(QDBusConnection::SystemBus, call, kAnswerWaitMs, this,
                [done = std::move(done)](const std::string& error) { done(error.empty(), error); });
}

}  // namespace brivak::platform
