// A password context over a temporary data folder, an in-memory registry form and recording
// writers, for the dialog tests.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "common/UserList.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/ui/dialogs/PasswordDialogWidgets.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"
#include "support/Disk.h"

namespace brivak::ui::test {

// Stands in for the port the EventReporter sends through. Each datagram is kept in `sent` as
// "address bytes", so a test can check what would have gone out and to which address.
class RecordingDatagramPort : public core::DatagramPort {
 public:
  void SendDatagram(const std::string& masterIP, const std::string& bytes) override {
    sent.push_back(masterIP + " " + bytes);
  }
  std::vector<std::string> sent;
};

struct ShownMessage {
  MessageIcon icon;
  std::string title;
  std::string text;
};

class PasswordFixture {
 public:
  // Points security reports at the local address and turns reporting on, so password events pass
  // through `events` into `port`, where tests can read them.
  PasswordFixture() {
    settings.Security.masterIP = "127.0.0.1";
    settings.Security.ReportSecurityEvents = true;
  }

  // Records message boxes instead of showing them.
  MessageFunction Messages() {
    // Keeps each message as std::string copies of the Qt texts. The parent widget is ignored, so a
    // test can compare with plain string literals.
    return [this](QWidget*, MessageIcon icon, const QString& title, const QString& text) {
      messages.push_back({icon, title.toStdString(), text.toStdString()});
    };
  }
  std::string IniHash() const {
    return IniFile(brivak::test::Disk(), settings.SettingsFile())
        .Load()
        .ReadString("Security", "passwordHash", "<none>");
  }
  // Does the same check against the in-memory registry, under the "Brivak 3.0\\Security" key.
  std::string RegistryHash() const {
    return registry.Snapshot().ReadString("Brivak 3.0\\Security", "passwordHash", "<none>");
  }

  // Members are built in declaration order. The folder, registry and log must therefore come
  // before `settings`, and every object the context refers to must come before `context`.
  brivak::test::TempDir dir;
  platform::MemoryRegistryStore registry;
  brivak::test::RecordingLogSink log;
  core::TBrivakSettings settings{core::SettingsContext{registry, brivak::test::Disk(), log, dir.Folder(),
                                                       dir.Folder(), "127.0.0.1", "/sys"}};
  UserList users{brivak::test::Disk(), dir / "userlist.dat"};
  RecordingDatagramPort port;
  core::EventReporter events{log, port};
  int exitRequests = 0;
  // The int64 callable always returns 42, so that value is fixed in every test. The last callable
  // only counts calls in `exitRequests`.
  PasswordContext context{settings, users, log, events, false, [] { return std::int64_t{42}; }, {},
                          [this] { ++exitRequests; }};
  std::vector<ShownMessage> messages;
};

}  // namespace brivak::ui::test
