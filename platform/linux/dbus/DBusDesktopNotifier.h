// Desktop notifications through org.freedesktop.Notifications on the session bus, asynchronous
// over QtDBus. Lives on the thread that creates it (the UI thread), where the answer is delivered.
#pragma once

#include <QObject>

#include "platform/DesktopNotifier.h"

namespace brivak::platform {

class DBusDesktopNotifier final : public QObject, public DesktopNotifier {
  Q_OBJECT

 public:
  explicit DBusDesktopNotifier(QObject* parent = nullptr);
  void Notify(const std::string& title, const std::string& text, int seconds, Done done) override;
};

}  // namespace brivak::platform
