// A TLS client for the tests: one request on a new connection to 127.0.0.1, every step bounded by
// a deadline. Reports the handshake, the reply up to the close, the version and the server's
// certificate fingerprint.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "common/net/tls/TlsIdentity.h"

namespace brivak::tlstest {

using namespace std::chrono_literals;

// Result of one TlsExchange. handshake and version are set only after both connect and handshake
// succeed, and an empty error means no step failed or timed out.
struct TlsOutcome {
  bool handshake = false;
  std::string version;      // "TLSv1.3"
  std::string fingerprint;  // of the server's certificate
  std::string reply;        // everything read up to the server's close
  std::string error;        // the first failure
};

// Runs the io_context on its own thread and waits on use_future results from the calling thread,
// so each async step is bounded by a 5-second wait. maxVersion caps the highest protocol the
// client offers; TLS1_2_VERSION, for example, keeps TLS 1.3 out of the hello. Peer verification is
// off, so any server certificate is accepted and only its fingerprint is recorded.
inline TlsOutcome TlsExchange(std::uint16_t port, const std::string& request,
                              int maxVersion = TLS1_3_VERSION) {
  namespace asio = boost::asio;
  TlsOutcome out;
  asio::io_context io;
  // The work guard keeps io.run() from returning while no operation is pending, so the runner
  // thread lives until work.reset() below.
  auto work = asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });
  asio::ssl::context context(asio::ssl::context::tls_client);
  SSL_CTX_set_max_proto_version(context.native_handle(), maxVersion);
  context.set_verify_mode(asio::ssl::verify_none);
  {
    boost::beast::ssl_stream<boost::beast::tcp_stream> stream(io, context);
    // Waits up to 5 s for one future. On timeout it records the failure, cancels the socket and
    // still waits, so the operation finishes before the stream it uses is destroyed. Only the
    // first failure reaches out.error.
    auto step = [&](auto future, const char* what) {
      if (future.wait_for(5s) != std::future_status::ready) {
        if (out.error.empty()) out.error = std::string(what) + ": no answer in time";
        boost::beast::get_lowest_layer(stream).cancel();
        future.wait();
        return false;
      }
      try {
        future.get();
        return true;
      } catch (const boost::system::system_error& e) {
        if (out.error.empty()) out.error = std::string(what) + ": " + e.code().message();
        return false;
      }
    };
    const asio::ip::tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
    // Short-circuit: the handshake is attempted only if connect succeeded.
    if (step(boost::beast::get_lowest_layer(stream).async_connect(server, asio::use_future), "connect") &&
        step(stream.async_handshake(asio::ssl::stream_base::client, asio::use_future), "handshake")) {
      out.handshake = true;
      out.version = SSL_get_version(stream.native_handle());
      // SSL_get1_peer_certificate hands back a reference the caller must free, hence X509_free.
      // i2d_X509 with a null buffer pointer allocates the DER bytes, which OPENSSL_free releases.
      if (X509* peer = SSL_get1_peer_certificate(stream.native_handle())) {
        unsigned char* der = nullptr;
        const int n = i2d_X509(peer, &der);
        if (n > 0) out.fingerprint = net::DerFingerprint(std::string(reinterpret_cast<char*>(der), n));
        OPENSSL_free(der);
        X509_free(peer);
      }
      if (step(asio::async_write(stream, asio::buffer(request), asio::use_future), "write")) {
        char chunk[4096];
        // Reads until an error, since a server's close ends a read with an error code. Any read
        // error is taken as the end of the reply and leaves out.error untouched; only a timeout is
        // recorded.
        for (;;) {
          auto read = stream.async_read_some(asio::buffer(chunk), asio::use_future);
          if (read.wait_for(5s) != std::future_status::ready) {
            out.error = "read: no close in time";
            boost::beast::get_lowest_layer(stream).cancel();
            read.wait();
            break;
          }
          try {
            out.reply.append(chunk, read.get());
          } catch (const boost::system::system_error&) {
            break;  // the close (close_notify, or the end of the connection)
          }
        }
      }
    }
    // Closes the socket while stream is still in scope; the stream is destroyed before the io
    // thread is joined.
    boost::beast::get_lowest_layer(stream).close();
  }
  // Dropping the guard lets io.run() return once nothing is pending, so the join does not hang.
  work.reset();
  runner.join();
  return out;
}

}  // namespace brivak::tlstest
