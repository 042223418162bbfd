// The manager's channel to lockers over TLS (OpenSSL): TLS 1.3 only; the locker's certificate is
// not checked against any authority but against the pin of its address (trust on first contact).
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <optional>

#include "common/net/tls/TlsIdentity.h"
#include "manager/net/LockerChannel.h"

namespace brivak::manager::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Outcome = HttpLookupResult::Outcome;

// Builds a failed result from an outcome, an error text and an optional partial body; status and
// reason keep their defaults.
HttpLookupResult Failure(Outcome outcome, std::string error, std::string body = {}) {
  HttpLookupResult result;
  result.outcome = outcome;
  result.error = std::move(error);
  result.body = std::move(body);
  return result;
}

// Whether the locker named the manager key `keyId` among the authorities of its certificate request.
bool NamesManagerKey(SSL* ssl, const std::string& keyId) {
  // An empty id means no manager key was loaded into the context (see MakeLockerTls), so no locker
  // can be taken to name it and the password request is used.
  if (keyId.empty()) return false;
  // The authorities the locker listed in its certificate request; null when it sent none, which
  // the loop condition checks before each entry.
  const STACK_OF(X509_NAME)* names = SSL_get0_peer_CA_list(ssl);
  for (int i = 0; names != nullptr && i < sk_X509_NAME_num(names); ++i) {
    X509_NAME* name = sk_X509_NAME_value(names, i);
    char organization[64] = {};
    char common[80] = {};
    // A field that is absent gives a count of zero or less and the entry is skipped; otherwise the
    // count is the length of the text copied into the buffer.
    const int o = X509_NAME_get_text_by_NID(name, NID_organizationName, organization, sizeof organization);
    const int c = X509_NAME_get_text_by_NID(name, NID_commonName, common, sizeof common);
    // An entry matches only when both its organization equals the manager-key organization and its
    // common name equals this manager's key id.
    if (o > 0 && c > 0 &&
        std::string(organization, static_cast<std::size_t>(o)) == brivak::net::kManagerKeyOrganization &&
        std::string(common, static_cast<std::size_t>(c)) == keyId) {
      return true;
    }
  }
  return false;
}

// The key a connected peer shows: its certificate's common name and SHA-256 fingerprint.
OfferedKey PeerKey(SSL* ssl) {
  OfferedKey offered;
  // Set even when no certificate follows: the connection did speak TLS, and the pins see a TLS
  // peer with an empty subject and fingerprint.
  offered.tls = true;
  // The get1 form takes a reference, released by X509_free below on the path that found a
  // certificate.
  X509* peer = SSL_get1_peer_certificate(ssl);
  if (!peer) return offered;
  char name[256] = {};
  const int n = X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof name);
  if (n > 0) offered.subject.assign(name, static_cast<std::size_t>(n));
  unsigned char* der = nullptr;
  // With a null output pointer, i2d_X509 allocates the DER buffer itself, freed by OPENSSL_free
  // afterwards.
  const int size = i2d_X509(peer, &der);
  if (size > 0)
    offered.fingerprint = brivak::net::DerFingerprint(std::string(reinterpret_cast<char*>(der), size));
  OPENSSL_free(der);
  X509_free(peer);
  return offered;
}

// Settings shared by every Job made from one MakeLockerTls call; `pins` is a reference, so the
// KeyPins must outlive this object and every Job holding it.
struct Shared {
  asio::ssl::context context{asio::ssl::context::tls_client};
  KeyPins& pins;
  std::function<bool()> refusePlain;
  std::function<void(const std::string&)> note;
  std::string keyId;  // ManagerKeyId of the manager's own key; empty without one

  Shared(KeyPins& p, std::function<bool()> r, std::function<void(const std::string&)> n)
      : pins(p), refusePlain(std::move(r)), note(std::move(n)) {}
  void Note(const std::string& line) const {
    if (note) note(line);
  }
};

// One exchange with a locker: handshake, pin check, write the request, read the header, read the
// body. Each step's callback first checks finished_, so after Finish or Abort the remaining
// callbacks return at once and done_ runs at most once.
class Job : public std::enable_shared_from_this<Job> {
 public:
  Job(std::shared_ptr<Shared> shared, beast::tcp_stream stream, SecureExchange exchange, SecureDone done)
      : shared_(std::move(shared)),
        stream_(std::move(stream), shared_->context),
        exchange_(std::move(exchange)),
        done_(std::move(done)) {}

  void Run() {
    // The request follows the handshake's last message at once: not held for an acknowledgement.
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().set_option(asio::ip::tcp::no_delay(true), ignored);
    // Set once and never renewed, so the handshake, the write and both reads all share a single
    // exchange_.timeout.
    beast::get_lowest_layer(stream_).expires_after(exchange_.timeout);
    stream_.async_handshake(
        asio::ssl::stream_base::client,
        [self = shared_from_this()](const beast::error_code& ec) { self->OnHandshake(ec); });
  }

  // Marks the job finished before closing, so the callbacks that then complete with errors return
  // without calling done_.
  void Abort() {
    finished_ = true;
    Close();
  }

 private:
  void OnHandshake(const beast::error_code& ec) {
    if (finished_) return;
    // A timeout counts as a failure and not as a locker without TLS, so plain HTTP is not allowed.
    if (ec == beast::error::timeout) {
      Finish(Failure(Outcome::ReadTimeout, "TLS handshake timed out"), false);
      return;
    }
    // Asked again on each handshake, so a change of the setting applies from the next exchange.
    const bool refusePlain = shared_->refusePlain && shared_->refusePlain();
    if (ec) {
      // The locker answered the hello with something else, or closed: it offers no TLS.
      const PinVerdict verdict = shared_->pins.Check(exchange_.host, OfferedKey{}, refusePlain);
      if (MaySend(verdict)) {
        // An empty result with plainAllowed true: the pins let this host be sent the request
        // without TLS, and that exchange is left to done_'s caller.
        Finish({}, true);
      } else {
        Refuse(verdict);
      }
      return;
    }
    const OfferedKey offered = PeerKey(stream_.native_handle());
    const PinVerdict verdict = shared_->pins.Check(exchange_.host, offered, refusePlain);
    // First contact with this host: its key is now pinned and the event is logged.
    if (verdict == PinVerdict::kPinnedNow) {
      shared_->Note("Pinned the key of " + exchange_.host + " (" + offered.subject +
                    "): " + offered.fingerprint);
    }
    if (!MaySend(verdict)) {
      Refuse(verdict);
      return;
    }
    // A locker that obeys this manager's key gets the request without the password.
    const bool byKey =
        !exchange_.keyRequest.empty() && NamesManagerKey(stream_.native_handle(), shared_->keyId);
    asio::async_write(stream_, asio::buffer(byKey ? exchange_.keyRequest : exchange_.request),
                      [self = shared_from_this()](const beast::error_code& writeEc, std::size_t) {
                        self->OnWritten(writeEc);
                      });
  }

  void Refuse(PinVerdict verdict) {
    const std::string text = RefusalText(verdict, exchange_.host);
    shared_->Note(text);
    Finish(Failure(Outcome::Failed, text), false);
  }

  // A write error goes through OnRead; parser_ is still empty then, so the partial body is empty.
  void OnWritten(const beast::error_code& ec) {
    if (finished_) return;
    if (ec) {
      OnRead(ec);
      return;
    }
    // A fresh parser whose body limit makes async_read fail with body_limit on a reply larger than
    // maxReplyBytes.
    parser_.emplace();
    parser_->body_limit(exchange_.maxReplyBytes);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](const beast::error_code& headerEc, std::size_t) {
                              self->OnHeader(headerEc);
                            });
  }

  void OnHeader(const beast::error_code& ec) {
    if (finished_) return;
    if (ec) {
      OnRead(ec);
      return;
    }
    // A declared length over the limit is refused right after the header, before any of the body
    // is read.
    const auto length = parser_->content_length();
    if (length && *length > exchange_.maxReplyBytes) {
      OnRead(http::error::body_limit);
      return;
    }
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](const beast::error_code& readEc, std::size_t) { self->OnRead(readEc); });
  }

  void OnRead(const beast::error_code& ec) {
    if (finished_) return;
    // Whatever body was parsed before an error is kept in the failure result.
    const std::string partial = parser_ ? parser_->get().body() : std::string();
    if (ec == beast::error::timeout) {
      Finish(Failure(Outcome::ReadTimeout, "Read timed out", partial), false);
      return;
    }
    if (ec) {
      Finish(Failure(Outcome::Failed, ec.message(), partial), false);
      return;
    }
    HttpLookupResult result;
    result.outcome = Outcome::Ok;
    result.status = static_cast<int>(parser_->get().result_int());
    result.reason = std::string(parser_->get().reason());
    result.body = std::move(parser_->get().body());
    Finish(std::move(result), false);
  }

  // The socket is closed before done_ runs, so the callback never sees it open.
  void Finish(HttpLookupResult result, bool plainAllowed) {
    if (finished_) return;
    finished_ = true;
    Close();
    done_(std::move(result), plainAllowed);
  }

  void Close() {
    beast::error_code ignored;
    // Errors of shutdown are ignored: the peer may have closed already.
    beast::get_lowest_layer(stream_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).close();
  }

  std::shared_ptr<Shared> shared_;
  beast::ssl_stream<beast::tcp_stream> stream_;
  SecureExchange exchange_;
  SecureDone done_;
  beast::flat_buffer buffer_;
  std::optional<http::response_parser<http::string_body>> parser_;
  bool finished_ = false;
};

class OpenSslLockerTls : public LockerTls {
 public:
  explicit OpenSslLockerTls(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  // The returned cancel function holds only a weak pointer: the Job is kept alive by its pending
  // handlers, and cancelling after it ended does nothing.
  std::function<void()> Exchange(beast::tcp_stream stream, SecureExchange exchange,
                                 SecureDone done) override {
    auto job = std::make_shared<Job>(shared_, std::move(stream), std::move(exchange), std::move(done));
    job->Run();
    return [weak = std::weak_ptr<Job>(job)] {
      if (auto alive = weak.lock()) alive->Abort();
    };
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace

std::shared_ptr<LockerTls> MakeLockerTls(KeyPins& pins, std::function<bool()> refusePlain,
                                         std::function<void(const std::string&)> note,
                                         const brivak::net::TlsIdentity* managerKey) {
  auto shared = std::make_shared<Shared>(pins, std::move(refusePlain), std::move(note));
  // Refuses anything older than TLS 1.3.
  SSL_CTX_set_min_proto_version(shared->context.native_handle(), TLS1_3_VERSION);
  shared->context.set_verify_mode(asio::ssl::verify_none);  // the pin decides, not a chain
  if (managerKey) {
    // The manager's own key as the client certificate: a locker that holds its public key knows it.
    // LoadOrMakeIdentity hands out only a key that belongs to its certificate; should OpenSSL still
    // refuse it, no certificate is shown and the lockers ask for the password as before.
    beast::error_code ec;
    // keyId is set only when both the certificate and its private key were taken; after any error
    // it stays empty, so NamesManagerKey returns false and every request carries the password.
    shared->context.use_certificate_chain(asio::buffer(managerKey->certificatePem), ec);
    if (!ec)
      shared->context.use_private_key(asio::buffer(managerKey->privateKeyPem), asio::ssl::context::pem, ec);
    if (!ec)
      shared->keyId =
          brivak::net::ManagerKeyId(brivak::net::CertificatePublicKey(managerKey->certificatePem));
  }
  return std::make_shared<OpenSslLockerTls>(std::move(shared));
}

}  // namespace brivak::manager::net
