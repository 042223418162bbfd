// The stream-independent members of BasicHttpConnection (HttpConnection.h). Included only by the
// files that instantiate a form of it: HttpConnection.cpp (plain) and net/tls/ (TLS).
#pragma once

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>
#include <exception>
#include <string_view>
#include <utility>

#include "proj/net/HttpConnection.h"

namespace brivak::net::detail {

// Interim reply sent before the body is read when the request asks for it, so a client that waits
// for it starts sending.
inline constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// What the drain reads at most before it closes anyway.
inline constexpr std::size_t kDrainLimit = 256 * 1024;

// Errors that say only that the peer or the server ended the connection.
bool IsQuietEnd(const boost::system::error_code& ec);

// Builds the 500 page used when the handler throws; the exception's message becomes the page body.
core::HttpReply FailureReply(const std::string& message);

// `received` becomes the read buffer, so bytes already read while telling TLS from plain are
// parsed as the start of the request. delayTimer_ reads shared_ after it is moved in, which works
// because shared_ is declared before it.
template <class Stream>
BasicHttpConnection<Stream>::BasicHttpConnection(std::shared_ptr<HttpServerShared> shared, Stream stream,
                                                 ConnectionLimiter::Id id, std::string remoteAddress,
                                                 boost::beast::flat_buffer received)
    : shared_(std::move(shared)),
      stream_(std::move(stream)),
      id_(id),
      remoteAddress_(std::move(remoteAddress)),
      buffer_(std::move(received)),
      delayTimer_(shared_->io) {}

template <class Stream>
void BasicHttpConnection<Stream>::Start() {
  // A fresh parser per connection. Dispatch resets it once the request has been copied out.
  parser_.emplace();
  ConfigureParser(*parser_, shared_->options.limits);
  // One deadline for the whole request, so that a client sending a byte at a time gains nothing.
  Lowest().expires_after(shared_->options.readDeadline);
  Begin();
}

template <class Stream>
void BasicHttpConnection<Stream>::ReadRequest() {
  namespace http = boost::beast::http;
  // The header is read on its own first, so its size and fields are checked before any body bytes
  // are accepted.
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](const boost::system::error_code& ec,
                                                            std::size_t n) { self->OnHeader(ec, n); });
}

template <class Stream>
void BasicHttpConnection<Stream>::Abort() {
  // Close sets closed_, so every completion still pending returns without acting.
  Close();
}

template <class Stream>
void BasicHttpConnection<Stream>::OnHeader(const boost::system::error_code& ec, std::size_t headerBytes) {
  namespace http = boost::beast::http;
  // Completions may arrive after Abort or Close; closed_ turns them into no-ops.
  if (closed_) return;
  if (ec) {
    OnReadError(ec);
    return;
  }
  // A nonzero status answers at once with that error reply, and the body is never read.
  if (const int status = StatusForHeader(*parser_, headerBytes, shared_->options.limits); status != 0) {
    OnReply(ErrorReply(status));
    return;
  }
  // The comparison ignores case, so "100-Continue" also gets the interim reply.
  if (boost::beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
    boost::asio::async_write(
        stream_, boost::asio::buffer(kContinue),
        [self = this->shared_from_this()](const boost::system::error_code& writeEc, std::size_t) {
          if (self->closed_) return;
          if (writeEc) {
            self->OnReadError(writeEc);
            return;
          }
          self->ReadBody();
        });
    return;
  }
  ReadBody();
}

template <class Stream>
void BasicHttpConnection<Stream>::ReadBody() {
  boost::beast::http::async_read(stream_, buffer_, *parser_,
                                 [self = this->shared_from_this()](const boost::system::error_code& ec,
                                                                   std::size_t) { self->OnBody(ec); });
}

template <class Stream>
void BasicHttpConnection<Stream>::OnBody(const boost::system::error_code& ec) {
  if (closed_) return;
  if (ec) {
    OnReadError(ec);
    return;
  }
  Dispatch();
}

template <class Stream>
void BasicHttpConnection<Stream>::OnReadError(const boost::system::error_code& ec) {
  const auto data = buffer_.data();
  const std::string_view buffered(static_cast<const char*>(data.data()), data.size());
  // A nonzero status means the failure still deserves an error reply; 0 means just close.
  const int status = StatusForParseError(ec, *parser_, buffered, shared_->options.limits);
  if (status != 0) {
    OnReply(ErrorReply(status));
    return;
  }
  // Ends such as eof or a reset are normal and not logged.
  if (!IsQuietEnd(ec)) shared_->log.Debug("frmBrivak:httpException: " + ec.message());
  Close();
}

template <class Stream>
void BasicHttpConnection<Stream>::Dispatch() {
  // The pool is only valid while the server is not stopped, so nothing is posted to it after Stop.
  if (shared_->stopped) {
    Close();
    return;
  }
  // Busy entries are never picked for displacement, so a request being handled keeps its slot.
  shared_->limiter.SetPhase(id_, ConnectionLimiter::Phase::kBusy);
  core::HttpRequest request = RequestFromParser(*parser_);
  request.remoteAddress = remoteAddress_;
  request.secure = kSecure;
  request.clientKey = clientKey_;
  // Kept here because the request itself moves to the pool thread and SerializeReply needs it
  // later.
  headOnly_ = request.method == "HEAD";
  parser_.reset();
  // The handler reads files and may take a while: run it off the io thread, then come back.
  boost::asio::post(shared_->pool, [self = this->shared_from_this(), request = std::move(request)]() mutable {
    core::HttpReply reply;
    try {
      // Every exception becomes a 500 reply, so the client still gets an answer.
      reply = self->shared_->handler.Handle(request);
    } catch (const std::exception& e) {
      self->shared_->log.Debug(std::string("frmBrivak:httpException: ") + e.what());
      reply = FailureReply(e.what());
    } catch (...) {
      self->shared_->log.Debug("frmBrivak:httpException: unknown error");
      reply = FailureReply("unknown error");
    }
    boost::asio::io_context& io = self->shared_->io;
    // Moving `self` along keeps the last reference off the pool thread.
    boost::asio::post(io, [self = std::move(self), reply = std::move(reply)]() mutable {
      self->OnReply(std::move(reply));
    });
  });
}

template <class Stream>
void BasicHttpConnection<Stream>::OnReply(core::HttpReply reply) {
  if (closed_) return;
  // Also reached straight from the read path for error replies, where the phase is still kReading.
  shared_->limiter.SetPhase(id_, ConnectionLimiter::Phase::kBusy);
  std::string bytes = SerializeReply(reply, headOnly_, shared_->options.limits);
  if (reply.delay.count() <= 0) {
    Send(std::move(bytes));
    return;
  }
  // The delay holds this connection only; the io thread goes on serving the others.
  shared_->limiter.SetPhase(id_, ConnectionLimiter::Phase::kDelayed);
  // The read deadline set in Start would still run. It is cleared so that no delay, however long,
  // closes the stream, and Send sets the write deadline afterwards.
  Lowest().expires_never();
  delayTimer_.expires_after(reply.delay);
  delayTimer_.async_wait([self = this->shared_from_this(),
                          bytes = std::move(bytes)](const boost::system::error_code& ec) mutable {
    // A wait cancelled by Close, or a connection already closed, sends nothing.
    if (self->closed_ || ec) return;
    self->Send(std::move(bytes));
  });
}

template <class Stream>
void BasicHttpConnection<Stream>::Send(std::string bytes) {
  // Leaving kDelayed means an exempt newcomer can no longer displace a reply that is being
  // written.
  shared_->limiter.SetPhase(id_, ConnectionLimiter::Phase::kBusy);
  // Held in a member because async_write needs the bytes alive until it completes.
  out_ = std::move(bytes);
  Lowest().expires_after(shared_->options.writeDeadline);
  boost::asio::async_write(stream_, boost::asio::buffer(out_),
                           [self = this->shared_from_this()](const boost::system::error_code& ec,
                                                             std::size_t) { self->OnSent(ec); });
}

template <class Stream>
void BasicHttpConnection<Stream>::OnSent(const boost::system::error_code& ec) {
  if (closed_) return;
  if (ec) {
    if (!IsQuietEnd(ec)) shared_->log.Debug("frmBrivak:httpException: " + ec.message());
    Close();
    return;
  }
  out_.clear();
  // From here any newcomer may take this slot.
  shared_->limiter.SetPhase(id_, ConnectionLimiter::Phase::kClosing);
  // Drain only prepares space in buffer_ and never commits it, so drained bytes are thrown away.
  // Clearing first drops any request bytes left unread.
  buffer_.clear();
  Lowest().expires_after(shared_->options.drainDeadline);
  FinishSending();
}

template <class Stream>
void BasicHttpConnection<Stream>::Drain() {
  // Reads until an error, eof, the drain deadline or kDrainLimit. For example, sixteen full 16 KiB
  // reads reach 256 KiB, and the connection then closes.
  Lowest().async_read_some(
      buffer_.prepare(16 * 1024),
      [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
        if (self->closed_) return;
        self->drained_ += n;
        if (ec || self->drained_ >= kDrainLimit) {
          self->Close();
          return;
        }
        self->Drain();
      });
}

template <class Stream>
void BasicHttpConnection<Stream>::Close() {
  // Only the first call acts: it releases the slot and the live entry, and later calls return
  // here.
  if (closed_) return;
  closed_ = true;
  boost::system::error_code ignored;
  delayTimer_.cancel();
  Lowest().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  Lowest().close();
  // Ignored when Admit has already displaced and released this id.
  shared_->limiter.Release(id_);
  shared_->live.erase(id_);
  shared_->log.Debug("frmBrivak:httpDisconnect");
}

}  // namespace brivak::net::detail
