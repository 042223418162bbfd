/*
 * Runs the web interface's server as the settings say. Apply builds the page interface once, tries
 * TLS once per object, wraps the handlers in a front door that checks the Host header, and starts
 * a server on the configured port and address. A stopped or failed server is moved to a retired
 * list instead of being destroyed, and its door is kept, because its handlers may still be
 * running. StopServers stops every server, and Release destroys them outside the lock. The
 * console's sessions, sign-in throttle and one-time links share the runtime's clock and the system
 * random source.
 */
#include "manager/app/service/ServiceWebHost.h"

#include <optional>
#include <random>
#include <string>

#include "manager/net/WebServer.h"
#include "manager/net/WebServerTls.h"

namespace brivak::manager::app {

namespace {

// The web templates beside the program when they exist there, else the shipped texts (unless
// `defaults` is false). Read on web-server threads: FileSystem is thread-safe.
class ProgramDirTemplates : public WebTemplateSource {
 public:
  ProgramDirTemplates(const platform::FileSystem& files, std::string dir, bool defaults = true)
      : files_(files), dir_(std::move(dir)), defaults_(defaults) {}
  // A file beside the program takes precedence, but no file is tried when dir is empty. An empty
  // shipped text counts as no template, so a name without one yields nullopt.
  std::optional<std::string> Read(std::string_view fileName) override {
    if (!dir_.empty()) {
      if (std::optional<std::string> text = files_.ReadFile(dir_ + std::string(fileName))) return text;
    }
    if (!defaults_) return std::nullopt;
    std::string text = DefaultTemplateText(fileName);
    if (text.empty()) return std::nullopt;
    return text;
  }

 private:
  const platform::FileSystem& files_;
  const std::string dir_;
  const bool defaults_;
};

// Session ids and tokens: the system's random source.
std::string SystemRandomBytes(std::size_t count) {
  // Each byte takes the low 8 bits of one random_device draw, so count draws give count bytes.
  std::random_device device;
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(device() & 0xff);
  return bytes;
}

// The names a request may give in its Host header: the listen address, the loopback names, this
// computer's name and address, and the setting's list.
std::vector<std::string> AllowedHosts(const std::string& listenAddress, const ManagerServiceOptions& options,
                                      const std::string& extra) {
  std::vector<std::string> hosts{"127.0.0.1", "localhost", "[::1]", options.theLocalIP, options.computerName};
  if (listenAddress != "0.0.0.0") hosts.push_back(listenAddress);
  std::string entry;
  // The appended comma flushes the last entry. Commas, spaces and semicolons all separate entries,
  // and runs of them add nothing: for example, "a.lan; b.lan,," adds a.lan and b.lan.
  for (const char c : extra + ",") {
    if (c == ',' || c == ' ' || c == ';') {
      if (!entry.empty()) hosts.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  return hosts;
}

}  // namespace

ServiceWebHost::ServiceWebHost(ServiceRuntime& runtime, WebManagerPort& port, ConsolePort& consolePort,
                               const UserList& users, const platform::FileSystem& files,
                               const ManagerServiceOptions& options, const ManagerObservers& observers,
                               platform::FileSystem* settingsFiles, std::string settingsFolder)
    : runtime_(runtime),
      port_(port),
      users_(users),
      options_(options),
      observers_(observers),
      templates_(std::make_unique<ProgramDirTemplates>(files, options.programDir)),
      consoleFiles_(std::make_unique<ProgramDirTemplates>(files, options.programDir + "console/", false)),
      sessions_(runtime.Clock(), SystemRandomBytes, ConsoleSessions::Options{}),
      throttle_(runtime.Clock(), BackoffSignInThrottle::Options{}),
      links_(runtime.Clock(), SystemRandomBytes, OneTimeLinks::Options{}),
      console_(consolePort, *consoleFiles_, UserListCredentialCheck(users), sessions_, throttle_,
               ConsoleOptions{.secure = false, .links = &links_}),
      files_(settingsFiles),
      settingsFolder_(std::move(settingsFolder)) {}

// Servers are stopped first so that running handlers stop waiting; only then can Release's
// destruction wait for them to end.
ServiceWebHost::~ServiceWebHost() {
  StopServers();
  Release();
}

void ServiceWebHost::Apply(const TmanagerSettings& s) {
  std::lock_guard lock(mutex_);
  // Once the runtime is stopping, no server is started or stopped.
  if (runtime_.Stopping()) return;
  if (!s.enablewebserver) {
    if (web_) {
      web_->Stop();
      retired_.push_back(std::move(web_));  // its handlers may still run: destroyed at Release
      runtime_.AddLine("Web server stopped.");
      if (observers_.webServerChanged) runtime_.Notify([obs = observers_.webServerChanged] { obs(0, {}); });
    }
    return;
  }
  // A changed port or address takes effect only after the server has been disabled and then
  // enabled again.
  if (web_) return;  // a running server keeps its port
  if (!interface_) {
    interface_ = std::make_unique<WebInterface>(port_, *templates_, UserListCredentialCheck(users_),
                                                WebLocalIdentity{options_.theLocalIP, options_.computerName});
  }
  const std::string listenAddress = s.webserveraddress.empty() ? options_.bindAddress : s.webserveraddress;
  // tlsTried_ is set before the attempt, so a failed TLS setup is not retried for the life of this
  // object. Without a settings file system or folder, TLS is never tried.
  if (!tlsTried_ && files_ != nullptr && !settingsFolder_.empty()) {
    tlsTried_ = true;
    const net::WebTls tls = net::MakeWebTls(*files_, settingsFolder_, "webserver", options_.computerName);
    if (!tls.note.empty()) runtime_.AddLine("Web server: " + tls.note);
    if (tls.handoff) {
      tls_ = tls.handoff;
      tlsFingerprint_ = tls.fingerprint;
    } else {
      runtime_.AddLine("Web server: no TLS (" + tls.error + "); plain HTTP only.");
    }
  }
  // Without TLS there is nothing else to offer: plain HTTP is answered to everyone then.
  const PlainHttp plain = tls_ && !s.webserverplain ? PlainHttp::kLoopbackOnly : PlainHttp::kEveryone;
  // The door of a server stays while its handlers may run: a later server gets a door of its own.
  doors_.push_back(std::make_unique<WebFrontDoor>(
      console_, *interface_, AllowedHosts(listenAddress, options_, s.webserverhosts), plain));
  net::WebServerOptions wo;
  wo.onStatus = [this](std::string_view text) { runtime_.AddLine(text); };
  wo.tls = tls_;
  // The lambda captures the door's raw pointer; the door stays alive in doors_ even after its
  // server is retired.
  auto server = std::make_unique<net::WebServer>(
      runtime_.Io(),
      [door = doors_.back().get()](const WebRequest& request) { return door->Handle(request); }, wo);
  // The port setting is narrowed to 16 bits; LocalPort below reports the port actually bound, and
  // that is what observers receive.
  const StartResult started = server->Start(static_cast<std::uint16_t>(s.webserverport), listenAddress);
  // A server that failed to start is still retired rather than destroyed here, like a stopped one;
  // observers receive port 0 together with the error.
  if (!started) {
    runtime_.AddLine("Web server could not start: " + started.error);
    if (observers_.webServerChanged)
      runtime_.Notify([obs = observers_.webServerChanged, e = started.error] { obs(0, e); });
    retired_.push_back(std::move(server));
    return;
  }
  const std::uint16_t bound = server->LocalPort();
  web_ = std::move(server);
  runtime_.AddLine("Web server listening on port " + std::to_string(bound) + ".");
  if (tls_) runtime_.AddLine("Web server TLS fingerprint (SHA-256): " + tlsFingerprint_);
  if (observers_.webServerChanged)
    runtime_.Notify([obs = observers_.webServerChanged, bound] { obs(bound, {}); });
}

std::uint16_t ServiceWebHost::Port() const {
  std::lock_guard lock(mutex_);
  // This is 0 while no server runs, including after a failed start.
  return web_ ? web_->LocalPort() : 0;
}

std::string ServiceWebHost::TlsFingerprint() const {
  std::lock_guard lock(mutex_);
  return tlsFingerprint_;
}

void ServiceWebHost::PublishComputer(const TComputer& computer) {
  console_.PublishComputer(computer);
}

void ServiceWebHost::PublishLog(std::string_view line) {
  console_.PublishLog(line);
}

void ServiceWebHost::PublishWalkEnded() {
  console_.PublishWalkEnded();
}

void ServiceWebHost::PublishInventory() {
  console_.PublishInventory();
}

void ServiceWebHost::StopServers() {
  std::lock_guard lock(mutex_);
  if (web_) web_->Stop();
  for (auto& retired : retired_) retired->Stop();
}

// The pointers are moved out under the lock and destroyed after it is released, so Apply and Port
// are not blocked while servers wait for their handlers.
void ServiceWebHost::Release() {
  // Web servers wait for their running handlers, which no longer wait for anything.
  std::unique_ptr<net::WebServer> web;
  std::vector<std::unique_ptr<net::WebServer>> retired;
  {
    std::lock_guard lock(mutex_);
    web = std::move(web_);
    retired = std::move(retired_);
  }
  web.reset();
  retired.clear();
}

}  // namespace brivak::manager::app
