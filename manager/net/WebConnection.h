// One connection of the manager's web server (internal to WebServer): read a request within the
// limits and deadlines, hand a copy to the handler on a worker thread, write the response (or keep
// it open as an event stream), then read the next one or close. Every member is used on the io
// thread only; the worker sees the request copy.
//
// The connection is a template over its stream: the plain TCP stream (WebServer.cpp, which also
// tells a TLS ClientHello from an HTTP request when the server has a WebTlsHandoff) and the TLS
// stream (net/tls/, Linux only). Each form defines Begin() and Linger() beside its instantiation;
// the rest is the same code.
#pragma once

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "manager/net/WebServer.h"

namespace brivak::manager::net {

namespace detail {

// What the server's list of open connections holds, whatever their stream.
class WebConnectionBase {
 public:
  virtual ~WebConnectionBase() = default;
  // On the io thread: closes at once; completions still pending do nothing.
  virtual void Close() = 0;
  // On the io thread: queues text of an open stream.
  virtual void StreamWrite(std::string text) = 0;
};

}  // namespace detail

struct WebServer::State {
  State(boost::asio::io_context& ioContext, Handler h, WebServerOptions o)
      : io(ioContext),
        handler(std::move(h)),
        options(std::move(o)),
        workers(options.handlerThreads == 0 ? 1 : options.handlerThreads),
        acceptor(ioContext),
        acceptRetry(ioContext) {}

  boost::asio::io_context& io;
  const Handler handler;
  const WebServerOptions options;
  boost::asio::thread_pool workers;
  std::atomic<bool> stopped{false};

  std::mutex mutex;  // guards acceptor, started, connections
  boost::asio::ip::tcp::acceptor acceptor;
  bool started = false;
  std::uint64_t nextConnection = 1;
  std::map<std::uint64_t, std::weak_ptr<detail::WebConnectionBase>> connections;
  boost::asio::steady_timer acceptRetry;  // io thread only

  void Status(const std::string& text) const {
    if (options.onStatus) options.onStatus(text);
  }
};

namespace detail {

// After an error answer the client may still be sending; the rest is read and dropped for this
// long (and at most this much) so that closing does not reset the connection before the client
// has read the answer.
inline constexpr std::chrono::milliseconds kLingerTime{2000};
inline constexpr std::size_t kLingerBytes = 1024 * 1024;
// An open stream whose client reads slower than this much text arrives is closed.
inline constexpr std::size_t kMaxStreamQueue = 4 * 1024 * 1024;

template <class Stream>
class BasicWebConnection : public WebConnectionBase,
                           public std::enable_shared_from_this<BasicWebConnection<Stream>> {
 public:
  using State = WebServer::State;

  // `received`: bytes already read from the peer (those that told TLS from plain).
  BasicWebConnection(std::shared_ptr<State> state, std::uint64_t key, Stream stream, std::string peer,
                     boost::beast::flat_buffer received = {})
      : state_(std::move(state)),
        key_(key),
        stream_(std::move(stream)),
        peer_(std::move(peer)),
        buffer_(std::move(received)) {}

  ~BasicWebConnection() override {
    if (handedOver_) return;
    std::lock_guard lock(state_->mutex);
    state_->connections.erase(key_);
  }

  // The first read (plain: TLS or plain?, TLS: the handshake), then the requests.
  void Start() {
    if (state_->stopped) return Close();
    Lowest().expires_after(state_->options.readTimeout);
    Begin();
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    if (!handedOver_) {
      // Counted as open no longer, even while a handler still holds this object.
      std::lock_guard lock(state_->mutex);
      state_->connections.erase(key_);
    }
    boost::beast::error_code ignored;
    Lowest().socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    Lowest().close();
  }

  void StreamWrite(std::string text) override {
    if (closed_) return;
    streamQueued_ += text.size();
    if (streamQueued_ > kMaxStreamQueue) return Close();
    streamQueue_.push_back(std::move(text));
    if (streamQueue_.size() == 1) WriteNextStreamText();
  }

 private:
  using Self = BasicWebConnection<Stream>;
  static constexpr bool kSecure = !std::is_same_v<Stream, boost::beast::tcp_stream>;

  // The stream's own parts, defined beside each instantiation.
  void Begin();   // plain: tell TLS from plain (with a handoff), TLS: the handshake; then ReadRequest
  void Linger();  // after a last response: plain: half-close and drain; TLS: close_notify; then Close

  boost::beast::tcp_stream& Lowest() { return boost::beast::get_lowest_layer(stream_); }

  void ReadRequest() {
    namespace http = boost::beast::http;
    if (state_->stopped) return Close();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(state_->options.maxHeaderBytes));
    parser_->body_limit(state_->options.maxBodyBytes);
    Lowest().expires_after(state_->options.readTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](const boost::beast::error_code& ec, std::size_t) {
                       self->OnRead(ec);
                     });
  }

  void OnRead(const boost::beast::error_code& ec) {
    namespace http = boost::beast::http;
    namespace asio = boost::asio;
    if (closed_) return;
    if (ec) {
      if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        return WriteError(431, "Request Header Fields Too Large");
      }
      if (ec == http::error::body_limit) return WriteError(413, "Payload Too Large");
      if (ec == http::error::end_of_stream || ec == boost::beast::error::timeout ||
          ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
          ec == asio::error::eof) {
        return Close();
      }
      // Over TLS a failed read is mostly the record layer's (a truncated stream): nothing to answer.
      if (kSecure && ec.category() != make_error_code(http::error::bad_target).category()) return Close();
      return WriteError(400, "Bad Request");
    }
    Lowest().expires_never();
    ++requests_;
    const auto& message = parser_->get();
    WebRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.version = message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    for (const auto& field : message) {
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request.peerAddress = peer_;
    request.secure = kSecure;
    request.body = message.body();
    const bool keepAlive = message.keep_alive() && requests_ < state_->options.maxRequestsPerConnection;
    const bool head = message.method() == http::verb::head;
    asio::post(
        state_->workers, [self = this->shared_from_this(), request = std::move(request), keepAlive, head] {
          // Once stopped, queued requests are not handled. Either way the connection goes back to the
          // io thread, so that it is also destroyed there.
          WebResponse response;
          if (!self->state_->stopped) response = Call(*self->state_, request);
          asio::post(self->state_->io, [self, response = std::move(response), keepAlive, head]() mutable {
            self->WriteResponse(std::move(response), keepAlive, head);
          });
        });
  }

  // On a worker thread.
  static WebResponse Call(const State& state, const WebRequest& request) {
    try {
      return state.handler(request);
    } catch (const std::exception& e) {
      return ErrorResponse(500, e.what());
    } catch (...) {
      return ErrorResponse(500, "unknown error");
    }
  }

  static WebResponse ErrorResponse(int status, std::string text) {
    WebResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain; charset=UTF-8"}, {"Cache-Control", "no-store"}};
    response.body = std::move(text);
    return response;
  }

  void WriteError(int status, std::string text) {
    WriteResponse(ErrorResponse(status, std::move(text)), false, false);
  }

  static bool Framing(const std::string& name) {
    return boost::beast::iequals(name, "Content-Length") ||
           boost::beast::iequals(name, "Transfer-Encoding") || boost::beast::iequals(name, "Connection");
  }

  void WriteResponse(WebResponse response, bool keepAlive, bool head) {
    namespace http = boost::beast::http;
    if (closed_ || state_->stopped) return Close();
    if (response.openStream && !head) return OpenStream(std::move(response));
    auto message = std::make_shared<http::response<http::string_body>>();
    message->result(static_cast<unsigned>(response.status));
    message->version(11);
    for (auto& [name, value] : response.headers) {
      // The framing is this server's: the handler's own length or connection headers are dropped.
      if (!Framing(name)) message->insert(name, value);
    }
    message->keep_alive(keepAlive);
    // A HEAD answer carries the length of the page it stands for, without the page.
    message->content_length(response.body.size());
    if (!head) message->body() = std::move(response.body);
    Lowest().expires_after(state_->options.writeTimeout);
    http::async_write(stream_, *message,
                      [self = this->shared_from_this(), message, keepAlive](
                          const boost::beast::error_code& ec, std::size_t) {
                        if (self->closed_) return;
                        if (ec) return self->Close();
                        if (keepAlive) return self->ReadRequest();
                        self->Linger();
                      });
  }

  // A response that stays open: the head and the first text, then whatever the sink is given, in
  // order; the connection closes when the client goes, a write fails or too much waits unsent.
  void OpenStream(WebResponse response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " OK\r\n";
    for (const auto& [name, value] : response.headers) {
      if (!Framing(name)) head += name + ": " + value + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    Lowest().expires_never();
    StreamWrite(head + response.body);
    auto sink = std::make_shared<StreamSink>(state_, this->weak_from_this());
    // Reads only to see the client go.
    WatchClose();
    response.openStream(std::move(sink));
  }

  class StreamSink final : public WebStreamSink {
   public:
    StreamSink(std::shared_ptr<State> state, std::weak_ptr<WebConnectionBase> connection)
        : state_(std::move(state)), connection_(std::move(connection)) {}
    bool Send(std::string text) override {
      if (state_->stopped || connection_.expired()) return false;
      boost::asio::post(state_->io, [weak = connection_, text = std::move(text)]() mutable {
        if (auto connection = weak.lock()) connection->StreamWrite(std::move(text));
      });
      return true;
    }
    void Close() override {
      boost::asio::post(state_->io, [weak = connection_] {
        if (auto connection = weak.lock()) connection->Close();
      });
    }

   private:
    std::shared_ptr<State> state_;
    std::weak_ptr<WebConnectionBase> connection_;
  };

  void WriteNextStreamText() {
    Lowest().expires_after(state_->options.writeTimeout);
    boost::asio::async_write(
        stream_, boost::asio::buffer(streamQueue_.front()),
        [self = this->shared_from_this()](const boost::beast::error_code& ec, std::size_t) {
          if (self->closed_) return;
          if (ec) return self->Close();
          self->streamQueued_ -= self->streamQueue_.front().size();
          self->streamQueue_.pop_front();
          if (self->streamQueue_.empty()) {
            self->Lowest().expires_never();
          } else {
            self->WriteNextStreamText();
          }
        });
  }

  void WatchClose() {
    stream_.async_read_some(
        boost::asio::buffer(drain_),
        [self = this->shared_from_this()](const boost::beast::error_code& ec, std::size_t) {
          if (ec) return self->Close();
          self->WatchClose();
        });
  }

  // Reads and drops what the client still sends until it closes, for a bounded time and amount.
  void DrainSome() {
    stream_.async_read_some(
        boost::asio::buffer(drain_),
        [self = this->shared_from_this()](const boost::beast::error_code& ec, std::size_t n) {
          self->drained_ += n;
          if (ec || self->drained_ > kLingerBytes) return self->Close();
          self->DrainSome();
        });
  }

  std::shared_ptr<State> state_;
  const std::uint64_t key_;
  Stream stream_;
  const std::string peer_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::size_t requests_ = 0;
  std::array<char, 4096> drain_{};
  std::size_t drained_ = 0;
  bool closed_ = false;
  bool handedOver_ = false;              // the connection went on as TLS under the same key
  std::deque<std::string> streamQueue_;  // texts of an open stream not yet written
  std::size_t streamQueued_ = 0;
};

using PlainWebConnection = BasicWebConnection<boost::beast::tcp_stream>;
template <>
void PlainWebConnection::Begin();
template <>
void PlainWebConnection::Linger();

}  // namespace detail

}  // namespace brivak::manager::net
