/*
 * Subscribes to power signals on the system bus and turns them into PowerEvent values for the
 * callback given to Start. logind's PrepareForSleep gives Suspending or Resumed, a change of
 * UPower's OnBattery gives PowerSourceChanged, and the display device's WarningLevel reaching low
 * gives BatteryLow. Start connects the three signal matches, then asks the bus without waiting
 * whether logind and UPower have owners and reports each absence through the note. The destructor
 * removes the matches only when Start ran and the bus is still connected.
 */
#include "platform/linux/dbus/DBusPowerEvents.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace brivak::platform {

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kUPower = QStringLiteral("org.freedesktop.UPower");
const QString kDisplayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// WarningLevel values at or above this count as low, so a critical level is also treated as low.
constexpr std::uint32_t kWarningLevelLow = 3;

}  // namespace

DBusPowerEvents::DBusPowerEvents(QObject* parent) : QObject(parent) {}

DBusPowerEvents::~DBusPowerEvents() {
  // Nothing was connected unless Start ran. Each disconnect repeats Start's service, path,
  // interface, signal name and slot, because a match is only removed when all of them are equal.
  if (!started_) return;
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return;
  bus.disconnect(kLogind, QStringLiteral("/org/freedesktop/login1"),
                 QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                 SLOT(PrepareForSleep(bool)));
  bus.disconnect(kUPower, QStringLiteral("/org/freedesktop/UPower"), kProperties,
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(UPowerChanged(QString, QVariantMap, QStringList)));
  bus.disconnect(kUPower, kDisplayDevice, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(DisplayDeviceChanged(QString, QVariantMap, QStringList)));
}

void DBusPowerEvents::Start(Callback callback, Note note) {
  // Start takes effect once; later calls keep the first callback and note.
  if (started_) return;
  started_ = true;
  callback_ = std::move(callback);
  note_ = std::move(note);
  QDBusConnection bus = QDBusConnection::systemBus();
  // Without a bus, no signals are connected and no service is checked; the note is the only
  // report.
  if (!bus.isConnected()) {
    if (note_) note_("No system bus: suspend, resume and battery events are not reported.");
    return;
  }
  // The matches are registered whether or not the services are present; CheckService only reports
  // their absence.
  bus.connect(kLogind, QStringLiteral("/org/freedesktop/login1"),
              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
              SLOT(PrepareForSleep(bool)));
  bus.connect(kUPower, QStringLiteral("/org/freedesktop/UPower"), kProperties,
              QStringLiteral("PropertiesChanged"), this,
              SLOT(UPowerChanged(QString, QVariantMap, QStringList)));
  bus.connect(kUPower, kDisplayDevice, kProperties, QStringLiteral("PropertiesChanged"), this,
              SLOT(DisplayDeviceChanged(QString, QVariantMap, QStringList)));
  CheckService(kLogind, "logind is not on the system bus: suspend and resume are not reported.");
  CheckService(kUPower,
               "UPower is not on the system bus: battery and power source changes are not reported.");
}

void DBusPowerEvents::CheckService(const QString& service, const std::string& missing) {
  QDBusConnection bus = QDBusConnection::systemBus();
  QDBusMessage ask = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  ask << service;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, 5000), this);
  // The watcher is a child of this object and the connection uses `this` as its context, so when
  // the object is destroyed the lambda is not run for it.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, missing](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<bool> reply = *call;
    // An error reply counts as missing as well, so a failed check still produces the note.
    if ((reply.isError() || !reply.value()) && note_) note_(missing);
    call->deleteLater();
  });
}

void DBusPowerEvents::PrepareForSleep(bool start) {
  // PrepareForSleep(true) arrives before sleeping and PrepareForSleep(false) after waking.
  if (callback_) callback_(start ? PowerEvent::Suspending : PowerEvent::Resumed);
}

void DBusPowerEvents::UPowerChanged(const QString&, const QVariantMap& changed, const QStringList&) {
  // Only whether OnBattery is among the changed properties matters; its new value is not passed
  // on.
  if (changed.contains(QStringLiteral("OnBattery")) && callback_) callback_(PowerEvent::PowerSourceChanged);
}

// The battery is low when the warning level rises to "low" or beyond; staying there is no news.
void DBusPowerEvents::DisplayDeviceChanged(const QString&, const QVariantMap& changed, const QStringList&) {
  const auto it = changed.find(QStringLiteral("WarningLevel"));
  if (it == changed.end()) return;
  const std::uint32_t level = it.value().toUInt();
  // warningLevel_ starts at 0, so the first reported low level fires. Example: levels 2, 3, 4, 3,
  // 1, 3 give BatteryLow at the first 3 and at the last 3 only; 4 after 3 and 3 after 4 stay low
  // and are no news.
  const bool becameLow = level >= kWarningLevelLow && warningLevel_ < kWarningLevelLow;
  warningLevel_ = level;
  if (becameLow && callback_) callback_(PowerEvent::BatteryLow);
}

}  // namespace brivak::platform
