// The main window over a real controller on loopback: it shows the controller's log, saves the
// settings it is given, and closes at once while a command waits on a silent locker.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/UserList.h"
#include "common/net/tls/TlsIdentity.h"
#include "manager/app/service/ManagerService.h"
#include "manager/core/settings/ManagerSettings.h"
#include "manager/ui/ComputerListView.h"
#include "manager/ui/LogPanelWidget.h"
#include "manager/ui/OptionsPage.h"
#include "manager/ui/TfrmManager.h"
#include "manager/core/trust/KeyPins.h"
#include "platform/fake/MemoryFileSystem.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/fake/RecordingProcesses.h"
#include "platform/linux/LinuxClock.h"
#include "tests/support/TempDir.h"
#include "support/Disk.h"

namespace brivak::manager {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or the deadline passes; returns `done()`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

// The controller's log holds the request of a command sent to 127.0.0.1.
bool SentRequestLogged(TfrmManager& window) {
  for (const std::string& line : window.Service().LogLines()) {
    if (line.rfind("Get http://127.0.0.1:", 0) == 0) return true;
  }
  return false;
}

// A TCP port on 127.0.0.1 whose connections are taken by the kernel and never answered: a locker
// that hangs.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A locker on 127.0.0.1 that answers every connection with its status record, on a thread of its
// own, until destroyed.
class QueryAnsweringLocker {
 public:
  explicit QueryAnsweringLocker(std::string name) {
    const std::string record = "<computername>" + name + "</computername>\r<internalip>127.0.0.1</internalip>\r"
                               "<status>Unlocked</status>\r<uptime>42</uptime>";
    const std::string body = "<HTML><BODY><B>200 " + record + "</B></BODY></HTML>\r\n";
    reply_ = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;  // shut down
        char request[4096];
        [[maybe_unused]] const ssize_t n = ::recv(client, request, sizeof request, 0);
        [[maybe_unused]] const ssize_t sent = ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  ~QueryAnsweringLocker() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  int Port() const { return port_; }

 private:
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class TfrmManagerTest : public ::testing::Test {
 protected:
  TfrmManagerTest() : users_(brivak::test::Disk(), dir_.File("userlist.dat")) {
    users_.AddUser("administrator", "secret", kLevelAdmin);
    registry_.Modify([](IniDocument& doc) {
      const std::string section(kManagerSettingsSection);
      doc.Write(section, "autorefresh", "0");
      doc.Write(section, "broadcastip", "127.0.0.1");
      doc.Write(section, "wolip", "127.0.0.1");
      doc.Write(section, "startip", "127.0.0.2");
      doc.Write(section, "endip", "127.0.0.3");
    });
  }

  std::unique_ptr<TfrmManager> MakeWindow(int lockerPort, int statusPort = 8777, KeyPins* pins = nullptr,
                                          const brivak::net::TlsIdentity* managerKey = nullptr) {
    app::ManagerServiceOptions options;
    options.credentials = {"administrator", "secret"};
    options.theLocalIP = "127.0.0.1";
    options.computerName = "station";
    options.programDir = dir_.Folder();
    options.bindAddress = "127.0.0.1";
    options.eventPort = 0;
    options.listenForEvents = false;
    options.lockerPort = lockerPort;
    options.statusPort = statusPort;
    options.readTimeout = 30s;  // far longer than the test may take: only Stop can end the wait
    options.discoverOnStart = false;
    return std::make_unique<TfrmManager>(
        TfrmManagerDeps{registry_,
                        processes_,
                        users_,
                        dir_.Folder(),
                        {},
                        [this](const QString&, bool folder) { return folder ? chosenFolder_ : chosenFile_; }},
        [this, options, pins, managerKey](app::ManagerObservers observers, app::UiPost post) {
          return std::make_unique<app::ManagerService>(
              app::ManagerServiceDeps{clock_, registry_, processes_, users_, brivak::test::Disk(),
                                      std::move(post), pins, managerKey, &brivak::test::Disk(),
                                      dir_.Folder()},
              options, std::move(observers));
        });
  }

  test::TempDir dir_;
  std::string chosenFile_;  // what the window's file questions answer
  std::string chosenFolder_;
  UserList users_;
  platform::MemoryRegistryStore registry_;
  platform::RecordingProcesses processes_;
  platform::LinuxClock clock_;
};

TEST_F(TfrmManagerTest, StartsWithTheCaptionSettingsAndTheControllersLog) {
  auto window = MakeWindow(8777);
  ASSERT_TRUE(window->Start().ok);
  EXPECT_EQ(window->windowTitle(), "Brivak Manager v0.51 Beta");
  EXPECT_EQ(window->Tabs()->tabText(window->Tabs()->currentIndex()), "Network");
  EXPECT_TRUE(WaitFor([&] { return window->Memo1()->toPlainText().contains("Brivak Manager v0.48 ready."); }));
  EXPECT_EQ(window->Options()->edBroadcastIP()->text(), "127.0.0.1");
  EXPECT_FALSE(window->Options()->chkAutoRefresh()->isChecked());
  EXPECT_EQ(window->lv()->model()->rowCount(), 0);
  EXPECT_FALSE(window->tbLock()->isEnabled());  // no row selected
  window->close();
}

// "Review program files and layouts" shows the folder of the locker at its stored location.
TEST_F(TfrmManagerTest, ReviewProgramFilesOpensTheLockersFolder) {
  auto window = MakeWindow(8777);
  ASSERT_TRUE(window->Start().ok);
  auto* review = window->findChild<QPushButton*>(QStringLiteral("tbReviewFiles"));
  ASSERT_NE(review, nullptr);
  review->click();  // no location stored yet: nothing is opened
  EXPECT_TRUE(processes_.Calls().empty());

  const std::string folder = dir_.Folder() + "locker";
  std::filesystem::create_directories(folder);
  registry_.Modify([&](IniDocument& doc) {
    doc.Write(std::string(kLockerGeneralSection), std::string(kLockerLocationKey), folder + "/brivak3");
  });
  review->click();
  ASSERT_EQ(processes_.Calls().size(), 1u);
  EXPECT_EQ(processes_.Calls()[0].argv, (std::vector<std::string>{"xdg-open", folder}));
  window->close();
}

// Help > Contents opens the page shipped beside the program, or says that it is missing.
TEST_F(TfrmManagerTest, HelpContentsOpensTheShippedPage) {
  auto window = MakeWindow(8777);
  ASSERT_TRUE(window->Start().ok);
  QAction* contents = nullptr;
  for (QAction* action : window->findChildren<QAction*>())
    if (action->text() == "Contents") contents = action;
  ASSERT_NE(contents, nullptr);
  contents->trigger();  // no page yet
  EXPECT_TRUE(processes_.Calls().empty());
  EXPECT_TRUE(window->statusBar()->currentMessage().contains("is missing"));

  const std::string page = dir_.Folder() + "htmlhelp/brivakmanager.html";
  std::filesystem::create_directories(dir_.Folder() + "htmlhelp");
  std::ofstream(page) << "<html></html>";
  contents->trigger();
  ASSERT_EQ(processes_.Calls().size(), 1u);
  EXPECT_EQ(processes_.Calls()[0].argv, (std::vector<std::string>{"xdg-open", page}));
  window->close();
}

// Keys > Export Manager Keys and Sign Deploy Folder: the keys file deployed lockers obey, and the
// signed manifest of a deployment folder; without a key, each says why nothing was written.
TEST_F(TfrmManagerTest, TheKeysMenuExportsTheKeysAndSignsADeployFolder) {
  const brivak::net::IdentityResult key = brivak::net::MakeIdentity("Brivak Manager on station");
  ASSERT_TRUE(key.ok);
  auto window = MakeWindow(8777, 8777, nullptr, &key.identity);
  ASSERT_TRUE(window->Start().ok);
  auto action = [&](const QString& text) {
    for (QAction* a : window->findChildren<QAction*>())
      if (a->text() == text) return a;
    return static_cast<QAction*>(nullptr);
  };
  QAction* exportKeys = action("Export Manager Keys...");
  QAction* sign = action("Sign Deploy Folder...");
  ASSERT_NE(exportKeys, nullptr);
  ASSERT_NE(sign, nullptr);

  exportKeys->trigger();  // cancelled: nothing written, nothing said
  EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
  chosenFile_ = dir_.File("managerkeys.pem");
  exportKeys->trigger();
  std::ifstream keysFile(chosenFile_);
  const std::string keys((std::istreambuf_iterator<char>(keysFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(keys.find("-----BEGIN PUBLIC KEY-----"), std::string::npos);
  EXPECT_NE(keys.find(key.identity.fingerprint), std::string::npos);
  EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Manager keys written to "));

  const std::string folder = dir_.File("deploy");
  std::filesystem::create_directories(folder + "/layouts");
  std::ofstream(folder + "/settings.ini") << "[General]\n";
  std::ofstream(folder + "/layouts/simple.ini") << "x\n";
  chosenFolder_ = folder;
  sign->trigger();
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/manifest.sha256"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/manifest.sig"));
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QString::fromStdString("Signed " + folder + "/: 2 files listed"));
  window->close();

  auto keyless = MakeWindow(8777);
  ASSERT_TRUE(keyless->Start().ok);
  chosenFile_ = dir_.File("other.pem");
  for (QAction* a : keyless->findChildren<QAction*>())
    if (a->text() == "Export Manager Keys...") a->trigger();
  EXPECT_FALSE(std::filesystem::exists(chosenFile_));
  EXPECT_TRUE(keyless->statusBar()->currentMessage().startsWith("The manager keys were not written: "));
  keyless->close();
}

TEST_F(TfrmManagerTest, SaveAndApplyStoresTheControlsValues) {
  auto window = MakeWindow(8777);
  ASSERT_TRUE(window->Start().ok);
  OptionsPage* options = window->Options();
  options->chkHideUpdate()->setChecked(false);
  options->spinUDPtimeout()->setValue(1200);
  options->txtWSport()->setText("9099");
  options->edWolIP()->setText("127.0.0.9");
  window->SaveAndApply();
  StoredManagerSettings stored = LoadSettings(registry_);
  EXPECT_FALSE(stored.settings.hideupdate);
  EXPECT_EQ(stored.settings.udptimeout, 1200);
  EXPECT_EQ(stored.settings.webserverport, 9099);
  EXPECT_EQ(stored.settings.wolip, "127.0.0.9");
  EXPECT_EQ(stored.settings.startip, "127.0.0.2");  // from the Network tab, unchanged

  options->txtWSport()->setText("");  // an empty port box keeps the stored port
  window->SaveAndApply();
  EXPECT_EQ(LoadSettings(registry_).settings.webserverport, 9099);
  window->close();
}

// The log panel speaks to administrators: the requests sent show only in its debug view.
TEST_F(TfrmManagerTest, TheRequestsSentShowOnlyInTheDebugView) {
  SilentListener locker;
  auto window = MakeWindow(locker.Port());
  ASSERT_TRUE(window->Start().ok);
  window->Service().SendCommand(std::vector<app::CommandTarget>{{"PC-1", "127.0.0.1"}}, LockCommand());
  ASSERT_TRUE(WaitFor([&] { return SentRequestLogged(*window); }));
  auto* debugView = window->findChild<QCheckBox*>("chkDebugView");
  ASSERT_NE(debugView, nullptr);
  // A line written after the request: once the panel shows it, the request has been laid out too.
  window->Service().AddToLog("after the request");
  ASSERT_TRUE(WaitFor([&] { return window->Memo1()->toPlainText().contains("after the request"); }));
  EXPECT_FALSE(window->Memo1()->toPlainText().contains("Get http://127.0.0.1:"));
  debugView->setChecked(true);
  EXPECT_TRUE(window->Memo1()->toPlainText().contains("Get http://127.0.0.1:"));
  EXPECT_TRUE(window->Memo1()->toPlainText().contains("Brivak Manager v0.48 ready."));
  debugView->setChecked(false);
  EXPECT_FALSE(window->Memo1()->toPlainText().contains("Get http://127.0.0.1:"));
  window->close();
}

TEST_F(TfrmManagerTest, ClosingWhileACommandWaitsOnASilentLockerIsPrompt) {
  SilentListener locker;
  auto window = MakeWindow(locker.Port());
  ASSERT_TRUE(window->Start().ok);
  window->Service().SendCommand(std::vector<app::CommandTarget>{{"PC-1", "127.0.0.1"}, {"PC-2", "127.0.0.1"}},
                                LockCommand());
  EXPECT_TRUE(WaitFor([&] { return SentRequestLogged(*window); }));
  ASSERT_FALSE(window->Service().Stopped());

  const auto before = std::chrono::steady_clock::now();
  window->close();
  EXPECT_TRUE(window->Service().Stopped());
  window.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  // Whatever was still queued for the window is dropped with it.
  QCoreApplication::processEvents();
  // The settings were saved on close.
  EXPECT_TRUE(registry_.Snapshot().SectionExists(kManagerSettingsSection));
}

// Closing during a discovery is not refused: the discovery is cancelled and the window closes at
// once, saving what its controls show (also values never applied with "Save and Apply").
TEST_F(TfrmManagerTest, ClosingDuringADiscoveryCancelsItAndSavesTheControls) {
  registry_.Modify([](IniDocument& doc) { doc.Write(std::string(kManagerSettingsSection), "udptimeout", "60000"); });
  auto window = MakeWindow(8777);
  ASSERT_TRUE(window->Start().ok);
  ASSERT_EQ(window->Service().StartDiscovery(), DiscoveryStart::Started);
  ASSERT_TRUE(window->Service().DiscoveryRunning());
  window->Options()->spinHTTPtimeout()->setValue(5400);  // shown, not applied
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(window->close());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_TRUE(window->Service().Stopped());
  const StoredManagerSettings stored = LoadSettings(registry_);
  EXPECT_EQ(stored.settings.httptimeout, 5400);
  EXPECT_EQ(stored.settings.udptimeout, 15000);  // what its box shows: the box goes to 15000
}

TEST_F(TfrmManagerTest, ClickOnTheManualScanBoxSetsTheLogPanelTo160Pixels) {
  auto window = MakeWindow(8777);
  ASSERT_TRUE(window->Start().ok);
  window->show();
  ASSERT_NE(window->ManualScanBox(), nullptr);
  EXPECT_NE(window->LogPanelHeight(), 160);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(window->ManualScanBox(), &press);
  EXPECT_EQ(window->LogPanelHeight(), 160);
  window->close();
}

// The "Key" column follows the pins, and "Accept Changed Key..." takes the changed key after the
// administrator's Yes.
TEST_F(TfrmManagerTest, TheKeyColumnShowsThePinAndTheChangedKeyIsAcceptedAfterTheConfirmation) {
  QueryAnsweringLocker locker("PC-KEY");
  platform::MemoryFileSystem files;
  files.CreateFolders("/cfg");
  KeyPins pins(files, "/cfg/lockerpins.txt");
  auto window = MakeWindow(locker.Port(), locker.Port(), &pins);
  ASSERT_TRUE(window->Start().ok);
  QAbstractItemModel* model = window->lv()->model();
  window->Service().Requery("127.0.0.1");
  ASSERT_TRUE(WaitFor([&] { return model->rowCount() == 1; }));
  auto key = [&] {
    window->lv()->Model()->InventoryChanged();
    return model->index(0, ComputerListModel::kPinColumn).data().toString().toStdString();
  };
  EXPECT_EQ(key(), "plain");
  pins.Check("127.0.0.1", OfferedKey{true, "PC-KEY", "AA:BB:CC:DD:EE"}, false);
  EXPECT_EQ(key(), "AA:BB:CC:DD...");
  pins.Check("127.0.0.1", OfferedKey{true, "PC-KEY", "11:22:33:44:55"}, false);
  EXPECT_EQ(key(), "key changed");

  window->lv()->SelectComputer(model->index(0, 0).data(ComputerListModel::kIdRole).toULongLong());
  ASSERT_NE(window->lv()->SelectedComputer(), nullptr);
  QAction* accept = nullptr;
  for (QAction* action : window->findChildren<QAction*>())
    if (action->text() == "Accept Changed Key...") accept = action;
  ASSERT_NE(accept, nullptr);
  // No; Yes to a key that another one replaced while the question was open (then the warning
  // that nothing was accepted is closed); Yes.
  struct Case {
    QMessageBox::StandardButton answer;
    const char* meanwhile;  // a key the locker shows while the question is open; null: none
    const char* shown;      // the changed key in the question
    const char* after;
  };
  for (const Case& c : {Case{QMessageBox::No, nullptr, "11:22:33:44:55", "key changed"},
                        Case{QMessageBox::Yes, "77:77:77:77:77", "11:22:33:44:55", "key changed"},
                        Case{QMessageBox::Yes, nullptr, "77:77:77:77:77", "77:77:77:77..."}}) {
    QString asked;
    int boxes = 0;
    std::function<void()> answer = [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return QTimer::singleShot(0, answer);
      if (++boxes == 1) {
        asked = box->text();
        if (c.meanwhile) pins.Check("127.0.0.1", OfferedKey{true, "PC-KEY", c.meanwhile}, false);
        box->button(c.answer)->click();
        if (c.meanwhile) QTimer::singleShot(0, answer);  // the warning that follows
      } else {
        box->button(QMessageBox::Ok)->click();
      }
    };
    QTimer::singleShot(0, answer);
    accept->trigger();
    EXPECT_TRUE(asked.contains(c.shown) && asked.contains("AA:BB:CC:DD:EE")) << asked.toStdString();
    EXPECT_EQ(boxes, c.meanwhile ? 2 : 1);
    EXPECT_EQ(key(), c.after);
  }
  EXPECT_EQ(pins.Find("127.0.0.1")->fingerprint, "77:77:77:77:77");
  EXPECT_TRUE(
      WaitFor([&] { return window->Memo1()->toPlainText().contains("Accepted the new key of 127.0.0.1"); }));
  window->close();
}

// Each status reply touches its own row only: no reset, one dataChanged on that row.
TEST_F(TfrmManagerTest, AStatusReplyUpdatesItsOwnRowWithOneDataChanged) {
  QueryAnsweringLocker locker("PC-ROW");
  auto window = MakeWindow(8777, locker.Port());
  ASSERT_TRUE(window->Start().ok);
  QAbstractItemModel* model = window->lv()->model();
  int resets = 0;
  int inserted = 0;
  std::vector<std::pair<QModelIndex, QModelIndex>> changed;
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
  QObject::connect(model, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from, to); });

  window->Service().Requery("127.0.0.1");
  ASSERT_TRUE(WaitFor([&] { return model->rowCount() == 1; }));
  EXPECT_EQ(inserted, 1);
  EXPECT_TRUE(changed.empty());

  window->Service().Requery("127.0.0.1");
  ASSERT_TRUE(WaitFor([&] { return !changed.empty(); }));
  QCoreApplication::processEvents();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].first.row(), 0);
  EXPECT_EQ(changed[0].first.column(), 0);
  EXPECT_EQ(changed[0].second.row(), 0);
  EXPECT_EQ(changed[0].second.column(), ComputerListModel::kPinColumn);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->index(0, 0).data().toString(), "PC-ROW");
  // A locker that answered in plain HTTP has no pin.
  EXPECT_EQ(model->headerData(ComputerListModel::kPinColumn, Qt::Horizontal).toString(), "Key");
  EXPECT_EQ(model->index(0, ComputerListModel::kPinColumn).data().toString(), "plain");
  window->close();
}

}  // namespace
}  // namespace brivak::manager
