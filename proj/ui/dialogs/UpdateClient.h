// The update check's requests: the version file and the download of a release. HTTPS with the
// server's certificate and host name verified against the system's trust store, or against the CA
// bundle that the environment variable SSL_CERT_FILE names (as OpenSSL's own tools read it); plain
// HTTP only to a loopback address (core::ParseUpdateAddress decides). Redirections are followed only
// to addresses as safe as the first; every transfer stops after 30 s without progress and after
// 120 s in all.
//
// Asynchronous: Qt's network layer does the transfer off the GUI thread's work; the callbacks run
// on the GUI thread. A download goes to a temporary name beside its target, and only a 200 answer
// whose body has exactly the announced length (Content-Length) is renamed to the target; anything
// else leaves no file. GUI thread only; the callbacks are not called after the client is destroyed.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace brivak::ui {

inline constexpr int kUpdateStallTimeoutMs = 30000;
inline constexpr int kUpdateTotalTimeoutMs = 120000;

class UpdateClient : public QObject {
  Q_OBJECT

 public:
  explicit UpdateClient(QObject* parent = nullptr);
  ~UpdateClient() override;

  struct Fetched {
    bool ok = false;
    std::string body;
    std::string error;  // why it failed (the TLS error included)
  };
  // GETs `url` (refused at once, with the reason, when the address may not be asked).
  void Get(const std::string& url, std::function<void(const Fetched&)> done);

  struct Downloaded {
    bool ok = false;
    std::string error;
  };
  // Downloads `url` to the file `target` (its folder must exist). `progress` gets percents.
  void Download(const std::string& url, const std::string& target, std::function<void(int percent)> progress,
                std::function<void(const Downloaded&)> done);

 private:
  QNetworkRequest Request(const std::string& url, std::string& error) const;
  void Watch(QNetworkReply* reply);

  QNetworkAccessManager* manager_;
};

}  // namespace brivak::ui
