// The command channel over TLS beside plain HTTP, in one run, on 127.0.0.1: a command server of
// this process (the locker's server code with its TLS handoff and a handler that answers at once),
// and the clients below. Prints, for plain and TLS:
//   - /query per second with a new connection each (the manager's pattern), one client thread;
//   - the TLS handshake's time (p50, p99);
//   - the manager's status lookups (its HTTP client, 20 at once, pinning on the first) for N
//     lockers' worth of queries: the query part of a discovery of N lockers.
// The server closes every connection after its reply, so there is no keep-alive to measure.
// Not a test: it judges nothing. Bounded: --requests (default 2000) and --lockers (default 5000).
//
//   tls_bench [--requests N] [--lockers N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/LogSink.h"
#include "manager/core/trust/KeyPins.h"
#include "manager/net/AsioHttpLookup.h"
#include "manager/net/LockerChannel.h"
#include "platform/fake/MemoryFileSystem.h"
#include "proj/net/CommandChannel.h"
#include "proj/net/HttpCommandServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using brivak::core::HttpReply;
using brivak::core::HttpRequest;

// Swallows every log call, so the server's logging adds neither output nor work to the timings.
class QuietLog : public brivak::LogSink {
 public:
  void WriteLog(std::string_view) override {}
  void Mem(std::string_view) override {}
  void LastMem(std::string_view) override {}
  void Debug(std::string_view) override {}
};

// Answers every request with the same fixed status page and never reads the request, so the
// timings measure the transport rather than any handler work.
class RecordHandler : public brivak::core::RequestHandler {
 public:
  HttpReply Handle(const HttpRequest&) override {
    HttpReply r;
    r.form = brivak::core::ReplyForm::Page;
    r.body = "<computername>BENCH</computername>\r<status>Unlocked</status>";
    return r;
  }
};

// Opens a blocking TCP connection to 127.0.0.1. The 5-second receive and send timeouts bound a
// stalled exchange, so a loop can never hang. Returns -1 when connect fails, and the socket is
// closed first.
int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// sizeof counts the terminating NUL, so each sender writes sizeof kRequest - 1 bytes.
const char kRequest[] = "GET /query?s_username=&s_password=x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Succeeds only if the reply starts with "HTTP/1.1 200"; rfind with position 0 is a prefix test.
bool PlainQuery(std::uint16_t port) {
  const int fd = Connect(port);
  if (fd < 0) return false;
  bool ok = ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) > 0;
  char buf[4096];
  std::string got;
  // Reads until recv returns 0 or less. Because the server closes after its reply, that is the
  // normal end; a timeout also ends it, keeping what has arrived.
  for (ssize_t n; ok && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return ok && got.rfind("HTTP/1.1 200", 0) == 0;
}

// Only SSL_connect is timed, so handshakeMs excludes the request and reply. It is written even
// when the handshake fails.
bool TlsQuery(SSL_CTX* ctx, std::uint16_t port, double* handshakeMs) {
  const int fd = Connect(port);
  if (fd < 0) return false;
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  const auto t0 = Clock::now();
  bool ok = SSL_connect(ssl) == 1;
  *handshakeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  ok = ok && SSL_write(ssl, kRequest, sizeof kRequest - 1) > 0;
  char buf[4096];
  std::string got;
  // As in PlainQuery, reading ends when SSL_read returns 0 or less, which follows the server's
  // close.
  for (int n; ok && (n = SSL_read(ssl, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  SSL_shutdown(ssl);
  SSL_free(ssl);
  ::close(fd);
  return ok && got.rfind("HTTP/1.1 200", 0) == 0;
}

// Takes the vector by value, so sorting leaves the caller's order alone. The index is p times the
// size, clamped to the last element. With 2000 values, p 0.5 picks index 1000 and p 0.99 picks
// index 1980; with one value, every p picks index 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// N status lookups through the manager's client (20 at once), with or without its TLS.
double Lookups(std::uint16_t port, long count, bool tls, long* okCount) {
  // Each call builds a fresh in-memory file system and pin file, so a TLS run starts with no
  // stored pins.
  brivak::platform::MemoryFileSystem files;
  files.CreateFolders("/cfg");
  brivak::manager::KeyPins pins(files, "/cfg/lockerpins.txt");
  boost::asio::io_context io;
  std::mutex mutex;
  std::condition_variable cv;
  long done = 0, ok = 0;
  brivak::manager::net::HttpLookupOptions options;
  if (tls) options.tls = brivak::manager::net::MakeLockerTls(pins, [] { return false; }, {});
  brivak::manager::net::AsioHttpLookup http(
      io,
      [&](std::uint64_t, const brivak::manager::HttpLookupResult& r) {
        std::lock_guard lock(mutex);
        ++done;
        if (r.outcome == brivak::manager::HttpLookupResult::Outcome::Ok) ++ok;
        cv.notify_all();
      },
      options);
  // Keeps io.run from returning while no lookup is pending, so the runner thread stays alive until
  // the guard is reset.
  auto work = boost::asio::make_work_guard(io);
  std::thread runner([&io] { io.run(); });
  const auto t0 = Clock::now();
  // Every request is handed to Start up front with ids from 1. Completion is tracked only through
  // the callback's count.
  for (long i = 0; i < count; ++i) {
    brivak::manager::HttpLookupRequest request;
    request.host = "127.0.0.1";
    request.port = port;
    request.target = "/query?s_username=&s_password=x";
    request.connectTimeout = std::chrono::milliseconds(2000);
    request.readTimeout = std::chrono::milliseconds(5000);
    http.Start(static_cast<std::uint64_t>(i + 1), request);
  }
  {
    std::unique_lock lock(mutex);
    // Gives up after 600 seconds. In that case the returned time runs to the deadline and okCount
    // holds only the lookups that finished.
    cv.wait_for(lock, std::chrono::seconds(600), [&] { return done >= count; });
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  // The runner is joined before returning because the callback refers to this frame's mutex, cv
  // and counters.
  http.Shutdown();
  work.reset();
  io.stop();
  runner.join();
  *okCount = ok;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  long requests = 2000, lockers = 5000;
  // Reads flags in pairs. An unknown flag is skipped along with the word after it, and a final
  // flag without a value is ignored. Values are clamped to 1..100000, so "--requests 0" or a
  // non-number (atol gives 0) becomes 1.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--requests") == 0)
      requests = std::max(1L, std::min(100000L, std::atol(argv[i + 1])));
    if (std::strcmp(argv[i], "--lockers") == 0)
      lockers = std::max(1L, std::min(100000L, std::atol(argv[i + 1])));
  }
  brivak::platform::MemoryFileSystem files;
  // Without a TLS handoff the benchmark cannot compare anything, so it reports the error and exits
  // with 1.
  brivak::net::CommandTls tls = brivak::net::MakeCommandTls(files, "/data/tls", "brivak3", "BENCH");
  if (!tls.handoff) {
    std::fprintf(stderr, "no TLS: %s\n", tls.error.c_str());
    return 1;
  }
  boost::asio::io_context io;
  QuietLog log;
  RecordHandler handler;
  brivak::net::HttpServerOptions options;
  options.address = "127.0.0.1";
  // Port 0 lets the system choose a free port, which LocalPort then reports.
  options.port = 0;
  options.maxConnections = 64;
  options.perAddress = 64;
  options.tls = tls.handoff;
  brivak::net::HttpCommandServer server(io, handler, log, options);
  if (!server.Start()) return 1;
  const std::uint16_t port = server.LocalPort();
  auto work = boost::asio::make_work_guard(io);
  std::thread ioThread([&io] { io.run(); });

  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // Requiring TLS 1.3 at minimum makes every timed handshake a 1.3 one, matching the printed
  // label.
  SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);

  long plainOk = 0;
  auto t0 = Clock::now();
  // The plain run goes first, one connection at a time, on this thread.
  for (long i = 0; i < requests; ++i) plainOk += PlainQuery(port) ? 1 : 0;
  const double plainSeconds = std::chrono::duration<double>(Clock::now() - t0).count();

  long tlsOk = 0;
  std::vector<double> handshakes;
  t0 = Clock::now();
  for (long i = 0; i < requests; ++i) {
    double ms = 0;
    tlsOk += TlsQuery(ctx, port, &ms) ? 1 : 0;
    // Every attempt's time is kept, including a failed handshake's, so failures also shape p50 and
    // p99.
    handshakes.push_back(ms);
  }
  const double tlsSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  SSL_CTX_free(ctx);

  // Each rate divides the successes by the whole loop's time, so failed queries lower it.
  std::printf(
      "/query, new connection each, 1 client: plain %.0f/s (%ld ok), TLS 1.3 %.0f/s (%ld ok) of %ld\n",
      static_cast<double>(plainOk) / plainSeconds, plainOk, static_cast<double>(tlsOk) / tlsSeconds, tlsOk,
      requests);
  std::printf("TLS handshake: p50 %.2f ms, p99 %.2f ms\n", Percentile(handshakes, 0.5),
              Percentile(handshakes, 0.99));
  std::printf("keep-alive: not offered (the server closes after each reply)\n");

  long okPlain = 0, okTls = 0;
  // Both lookup runs use the same server, plain first, each with its own client and io_context.
  const double lookupPlain = Lookups(port, lockers, false, &okPlain);
  const double lookupTls = Lookups(port, lockers, true, &okTls);
  std::printf(
      "status lookups of %ld lockers (manager client, 20 at once): plain %.2f s (%ld ok), TLS %.2f s (%ld "
      "ok)\n",
      lockers, lookupPlain, okPlain, lookupTls, okTls);

  // The server is stopped before the guard is released and the I/O thread is joined, so no handler
  // runs after main's locals are gone.
  server.Stop();
  work.reset();
  io.stop();
  ioThread.join();
  return 0;
}
