// The desktop session's own lock through logind on the system bus
// (org.freedesktop.login1.Manager.LockSession of this session), asynchronous over QtDBus. Lives
// on the thread that creates it (the UI thread), where the answer is delivered.
#pragma once

#include <QObject>

#include "platform/SessionLock.h"

namespace brivak::platform {

class DBusSessionLock final : public QObject, public SessionLock {
  Q_OBJECT

 public:
  explicit DBusSessionLock(QObject* parent = nullptr);
  void LockSession(Done done) override;
};

}  // namespace brivak::platform
