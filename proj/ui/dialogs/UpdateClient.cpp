/*
 * Fetches the update version file and the setup download with one QNetworkAccessManager without
 * blocking the GUI thread. Request checks each address with ParseUpdateAddress and sets the trust
 * store, the stall timeout and user-verified redirects. Watch then lets only acceptable redirect
 * targets through and aborts a reply that runs past the total timeout. Get delivers the body,
 * while Download streams it into a ".part" file and renames it only after the byte count matches
 * Content-Length. Both report through their done callback, which is called asynchronously on every
 * path, errors included.
 */
#include "proj/ui/dialogs/UpdateClient.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <memory>

#include "proj/core/deploy/UpdateCheck.h"

namespace brivak::ui {

namespace {

std::string S(const QString& text) {
  return text.toStdString();
}

// The trust store: the system's, or the bundle SSL_CERT_FILE names. A bundle that cannot be read
// trusts nothing, so that a typo never falls back to the system's store silently.
QSslConfiguration TlsConfiguration() {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  const char* bundle = std::getenv("SSL_CERT_FILE");
  if (bundle != nullptr && *bundle != '\0') {
    // QSslCertificate::fromPath returns an empty list for a file that cannot be read, which leaves
    // the configuration with no trusted authorities at all.
    config.setCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(bundle), QSsl::Pem));
  }
  // Peer verification is required, so a certificate that does not chain to the chosen store fails
  // the request.
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return config;
}

int HttpStatus(const QNetworkReply* reply) {
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

std::string ReplyError(const QNetworkReply* reply) {
  if (reply->error() != QNetworkReply::NoError) return S(reply->errorString());
  // A network error wins over the status. Otherwise anything but 200 is an error, for example "the
  // server answered 404", or "answered 0" when no HTTP status was set.
  if (HttpStatus(reply) != 200) return "the server answered " + std::to_string(HttpStatus(reply));
  return {};
}

}  // namespace

UpdateClient::UpdateClient(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

UpdateClient::~UpdateClient() = default;

QNetworkRequest UpdateClient::Request(const std::string& url, std::string& error) const {
  const core::UpdateAddressResult address = core::ParseUpdateAddress(url);
  // A refused address returns a default request and fills error, and callers check error before
  // using the request.
  if (!address.address) {
    error = address.error;
    return {};
  }
  QNetworkRequest request{QUrl(QString::fromStdString(url))};
  request.setSslConfiguration(TlsConfiguration());
  // The transfer timeout aborts when no data moves for kUpdateStallTimeoutMs, while Watch adds a
  // limit on the whole transfer.
  request.setTransferTimeout(kUpdateStallTimeoutMs);
  // Every redirection is checked as the first address was (no HTTPS to plain HTTP, no plain HTTP
  // away from loopback).
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  return request;
}

void UpdateClient::Watch(QNetworkReply* reply) {
  connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
    if (core::ParseUpdateAddress(S(target.toString())).address) {
      // With UserVerifiedRedirectPolicy a redirect is followed only after redirectAllowed is
      // emitted, so a target that ParseUpdateAddress refuses is aborted instead.
      emit reply->redirectAllowed();
    } else {
      reply->abort();
    }
  });
  // The timer is a child of the reply, so it is destroyed with the reply. An abort ends in
  // finished with an error, which ReplyError reports.
  auto* total = new QTimer(reply);
  total->setSingleShot(true);
  connect(total, &QTimer::timeout, reply, &QNetworkReply::abort);
  total->start(kUpdateTotalTimeoutMs);
}

void UpdateClient::Get(const std::string& url, std::function<void(const Fetched&)> done) {
  std::string error;
  const QNetworkRequest request = Request(url, error);
  if (!error.empty()) {
    // The error is delivered from the event loop rather than inside Get, so callers see the same
    // order as for a real reply.
    QTimer::singleShot(0, this, [done = std::move(done), error] { done({false, {}, error}); });
    return;
  }
  QNetworkReply* reply = manager_->get(request);
  Watch(reply);
  connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
    reply->deleteLater();
    Fetched fetched;
    fetched.error = ReplyError(reply);
    fetched.ok = fetched.error.empty();
    if (fetched.ok) fetched.body = reply->readAll().toStdString();
    done(fetched);
  });
}

void UpdateClient::Download(const std::string& url, const std::string& target,
                            std::function<void(int percent)> progress,
                            std::function<void(const Downloaded&)> done) {
  std::string error;
  const QNetworkRequest request = Request(url, error);
  const QString finalName = QString::fromStdString(target);
  // The data goes to target plus ".part", truncated if it exists. The QFile is shared by the
  // handlers below so it lives as long as any of them.
  auto part = std::make_shared<QFile>(finalName + QStringLiteral(".part"));
  if (error.empty() && !part->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    error = "cannot write " + S(part->fileName()) + ": " + S(part->errorString());
  }
  if (!error.empty()) {
    QTimer::singleShot(0, this, [done = std::move(done), error] { done({false, error}); });
    return;
  }
  // The partial file is made readable and writable by its owner only.
  part->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QNetworkReply* reply = manager_->get(request);
  Watch(reply);
  auto written = std::make_shared<qint64>(0);
  auto failedWrite = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::readyRead, this, [reply, part, written, failedWrite] {
    const QByteArray data = reply->readAll();
    // A short write sets failedWrite, which stays set, while written still counts every byte
    // received for the length check.
    if (part->write(data) != data.size()) *failedWrite = true;
    *written += data.size();
  });
  connect(reply, &QNetworkReply::downloadProgress, this,
          [progress = std::move(progress)](qint64 got, qint64 total) {
            // Progress is whole percent, for example 512 of 2048 bytes gives 25. An unknown total
            // (0 or -1) reports nothing.
            if (progress && total > 0) progress(static_cast<int>(got * 100 / total));
          });
  connect(reply, &QNetworkReply::finished, this,
          [reply, part, written, failedWrite, finalName, done = std::move(done)] {
            reply->deleteLater();
            const QByteArray rest =
                reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
            if (!rest.isEmpty()) {
              if (part->write(rest) != rest.size()) *failedWrite = true;
              *written += rest.size();
            }
            part->close();
            Downloaded result;
            result.error = ReplyError(reply);
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if (result.error.empty() && *failedWrite) result.error = "cannot write " + S(part->fileName());
            // Without Content-Length, completeness cannot be proved, so the download is refused.
            if (result.error.empty() && !announced.isValid()) result.error = "the server announced no length";
            // For example, 900 bytes written against an announced 1000 gives "incomplete download:
            // 900 of 1000 bytes".
            if (result.error.empty() && announced.toLongLong() != *written) {
              result.error = "incomplete download: " + std::to_string(*written) + " of " +
                             std::to_string(announced.toLongLong()) + " bytes";
            }
            if (result.error.empty()) {
              // QFile::rename does not replace an existing file, so any earlier download of the
              // same name is removed first.
              QFile::remove(finalName);
              if (!part->rename(finalName)) result.error = "cannot rename the download to " + S(finalName);
            }
            // On any error the ".part" file is deleted, so no partial setup is left behind under
            // either name.
            if (!result.error.empty()) part->remove();
            result.ok = result.error.empty();
            done(result);
          });
}

}  // namespace brivak::ui
