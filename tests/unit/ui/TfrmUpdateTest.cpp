// The update check's window and client without TLS: addresses that may not be asked are refused
// before any request; a download from an HTTP server of the test on 127.0.0.1 is kept only when the
// answer is a 200 with the whole announced body; the install needs the administrator.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <filesystem>
#include <optional>

#include "proj/ui/dialogs/TfrmUpdate.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::ui {
namespace {

// Network callbacks arrive only while Qt processes events, so the tests pump in slices of at most
// 10 ms rather than block. Returns false once the deadline passes.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Answers every request with `reply` (raw bytes) and closes the connection.
class RawServer {
 public:
  // Port 0 lets the system pick a free port; Url reads it back through serverPort.
  explicit RawServer(QByteArray reply) : reply_(std::move(reply)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One newConnection signal can stand for several connections, so every pending connection is
      // taken.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // The reply goes out only once the blank line that ends the request headers has been
          // read.
          if (!socket->readAll().contains("\r\n\r\n")) return;
          // Counts the requests answered; a test reads it to prove that no request was made.
          ++requests;
          socket->write(reply_);
          socket->flush();
          socket->disconnectFromHost();
        });
        // The socket is its own context and is freed after the client disconnects.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  int requests = 0;

 private:
  QTcpServer server_;
  QByteArray reply_;
};

// Pumps until the completion callback fires. If it never fires within 10 s, the EXPECT fails and a
// failed result with "no answer" is returned, so the caller's checks still run.
UpdateClient::Downloaded Download(UpdateClient& client, const std::string& url, const std::string& target) {
  std::optional<UpdateClient::Downloaded> result;
  client.Download(url, target, {}, [&](const UpdateClient::Downloaded& r) { result = r; });
  EXPECT_TRUE(PumpUntil([&] { return result.has_value(); }));
  return result.value_or(UpdateClient::Downloaded{false, "no answer"});
}

TEST(UpdateClient, OnlyAWhole200IsKeptAndNothingPartialIsLeft) {
  test::TempDir dir;
  UpdateClient client;
  const std::string target = dir.File("setup.run");

  // Content-Length 5 matches the five bytes of "hello", so this is the one reply that is kept.
  RawServer whole("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  UpdateClient::Downloaded ok = Download(client, whole.Url("/setup.run"), target);
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(test::ReadAll(target), "hello");

  struct Case {
    const char* reply;
    const char* why;
  };
  // The server announces 100 bytes but sends 10, answers 404 with a full body, or sends a 200 with
  // no length.
  const Case refused[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten b", "incomplete"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nConnection: close\r\n\r\nnope!", "404"},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nno length", "no length"},
  };
  for (const Case& c : refused) {
    // The target is removed first, so the existence checks see only what this download leaves; a
    // file with ".part" appended must not remain either.
    std::filesystem::remove(target);
    RawServer server(c.reply);
    UpdateClient::Downloaded failed = Download(client, server.Url("/setup.run"), target);
    EXPECT_FALSE(failed.ok) << c.why;
    EXPECT_FALSE(failed.error.empty()) << c.why;
    EXPECT_FALSE(std::filesystem::exists(target)) << c.why;
    EXPECT_FALSE(std::filesystem::exists(target + ".part")) << c.why;
  }
}

TEST(UpdateClient, AddressesThatMayNotBeAskedAreRefusedWithoutARequest) {
  UpdateClient client;
  for (const std::string url : {"http://updates.example.org/x", "ftp://127.0.0.1/x", "", "https://"}) {
    std::optional<UpdateClient::Fetched> result;
    client.Get(url, [&](const UpdateClient::Fetched& r) { result = r; });
    // A refusal still arrives through the callback, so the test pumps for it.
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); })) << url;
    EXPECT_FALSE(result->ok) << url;
    EXPECT_FALSE(result->error.empty()) << url;
  }
}

TEST(TfrmUpdate, TheInstallNeedsTheAdministratorAndARefusalClosesTheWindow) {
  test::TempDir dir;
  test::RecordingLogSink log;
  std::vector<std::string> asked, messages, opened;
  // The ports are positional: the third answers the administrator check (here always no), the
  // fourth shows messages, the fifth is left empty and the sixth opens the downloaded file.
  UpdaterPorts ports{log,
                     dir.File("data/"),
                     [&](QWidget*, const std::string& activity, int level) {
                       // Records the asked activity and its level, for example "install new
                       // version of Brivak 2".
                       asked.push_back(activity + " " + std::to_string(level));
                       return false;
                     },
                     [&](QWidget*, const QString& title, const QString& text) {
                       messages.push_back(title.toStdString() + "|" + text.toStdString());
                     },
                     {},
                     [&](const std::string& path) {
                       opened.push_back(path);
                       return true;
                     }};
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  UpdateClient client;
  core::UpdateDecision decision;
  decision.kind = core::UpdateDecision::Kind::Due;
  decision.newVersion = "3.2 (May 1st, 2027)";
  decision.changes = "Faster locks.";
  decision.downloadURL = server.Url("/brivak-3.2.run");
  TfrmUpdate window(ports, client, decision);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Brivak Updater"));
  window.show();
  // With the administrator refused, the expectations below require one message, a hidden window,
  // no request to the server and nothing opened.
  window.tbInstallUpdateClick();
  EXPECT_EQ(asked, std::vector<std::string>{"install new version of Brivak 2"});
  EXPECT_EQ(messages, std::vector<std::string>{
                          "Brivak Update|You must be a Brivak administrator to update to the new version."});
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(server.requests, 0);
  EXPECT_TRUE(opened.empty());
}

// The administrator says yes, the download completes and is offered; `canOpen` says whether the
// opener succeeds.
struct InstallFixture {
  // The administrator check and the confirmation both say yes, and the opener records the path and
  // returns canOpen.
  explicit InstallFixture(bool canOpen)
      : server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"),
        ports{log,
              dir.File("data/"),
              [](QWidget*, const std::string&, int) { return true; },
              [this](QWidget*, const QString& title, const QString& text) {
                messages.push_back(title.toStdString() + "|" + text.toStdString());
              },
              [](QWidget*, const QString&, const QString&) { return true; },
              [this, canOpen](const std::string& path) {
                opened.push_back(path);
                return canOpen;
              }} {
    decision.kind = core::UpdateDecision::Kind::Due;
    decision.newVersion = "3.2 (May 1st, 2027)";
    decision.downloadURL = server.Url("/brivak-3.2.run");
  }
  // Where the tests expect the download to land: the URL's last part under data/updates/.
  std::string Downloaded() { return dir.File("data/updates/brivak-3.2.run"); }

  // dir and log are declared before ports, which refers to them, so they are built before it.
  test::TempDir dir;
  test::RecordingLogSink log;
  std::vector<std::string> messages, opened;
  RawServer server;
  UpdaterPorts ports;
  UpdateClient client;
  core::UpdateDecision decision;
};

TEST(TfrmUpdate, ADownloadThatCannotBeOpenedIsToldInAMessage) {
  InstallFixture f(false);
  TfrmUpdate window(f.ports, f.client, f.decision);
  window.show();
  std::optional<bool> finished;
  // installFinished carries whether the file was downloaded; the test waits for the signal itself.
  QObject::connect(&window, &TfrmUpdate::installFinished, [&](bool downloaded) { finished = downloaded; });
  window.tbInstallUpdateClick();
  ASSERT_TRUE(PumpUntil([&] { return finished.has_value(); }));
  EXPECT_EQ(f.opened, std::vector<std::string>{f.Downloaded()});
  ASSERT_EQ(f.messages.size(), 1u);
  // The message names the full path of the file that could not be opened.
  EXPECT_EQ(f.messages[0], "Brivak Update|Cannot open " + f.Downloaded());
  EXPECT_FALSE(window.isVisible());
}

TEST(TfrmUpdate, AWindowClosedWhileItsDownloadRunsIsLeftAlone) {
  InstallFixture f(true);
  // The window is created on the heap so that it can be deleted while its download is still
  // pending.
  auto* window = new TfrmUpdate(f.ports, f.client, f.decision);
  window->show();
  window->tbInstallUpdateClick();
  delete window;  // as a close with WA_DeleteOnClose does, before the server has answered
  // The file still appears, so the download goes on after its window is gone.
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(f.Downloaded()); }));
  // The condition never holds, so this pumps for a fixed 200 ms to let any late callbacks run.
  PumpUntil([] { return false; }, 200);  // the download's last callbacks run, on no window
  // No opener call and no message may come after the window is deleted.
  EXPECT_TRUE(f.opened.empty());
  EXPECT_TRUE(f.messages.empty());
}

}  // namespace
}  // namespace brivak::ui
