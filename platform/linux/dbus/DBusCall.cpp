/*
 * Sends one D-Bus method call without blocking and turns its reply into a single string for
 * `done`: empty on success, else the error name and message joined by ": ". A
 * QDBusPendingCallWatcher parented to `context` carries the pending call, and its finished signal
 * is delivered on `context`'s thread.
 */
#include "platform/linux/dbus/DBusCall.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace brivak::platform {

void CallAndReport(QDBusConnection::BusType type, const QDBusMessage& call, int waitMs, QObject* context,
                   std::function<void(const std::string& error)> done) {
  QDBusConnection bus =
      type == QDBusConnection::SystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
  // With no bus, `done` runs at once, before CallAndReport returns, so callers must cope with the
  // answer arriving inside their own call.
  if (!bus.isConnected()) {
    done(type == QDBusConnection::SystemBus ? "no system bus" : "no session bus");
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, waitMs), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [done = std::move(done)](QDBusPendingCallWatcher* w) {
                     const QDBusMessage reply = w->reply();
                     // deleteLater rather than delete, since the watcher is still emitting the
                     // signal that runs this lambda.
                     w->deleteLater();
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                       done((reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
                       return;
                     }
                     done({});
                   });
}

}  // namespace brivak::platform
