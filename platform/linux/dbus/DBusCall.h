// One asynchronous D-Bus call and its report, as every system-bus and session-bus service of the
// locker makes it: the call goes out without blocking, and `done` gets "" when the service
// accepted, else "<error name>: <message>" ("no system bus" / "no session bus" at once when the bus
// cannot be had). The answer is handed over on the thread of `context`, which must outlive it or
// take the answer with it when destroyed.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>
#include <string>

namespace brivak::platform {

// `waitMs`: how long the service may take to answer before the call counts as failed.
void CallAndReport(QDBusConnection::BusType bus, const QDBusMessage& call, int waitMs, QObject* context,
                   std::function<void(const std::string& error)> done);

}  // namespace brivak::platform
