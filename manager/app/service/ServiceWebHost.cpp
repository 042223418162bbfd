#include "manager/app/service/ServiceWebHost.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "manager/net/WebServer.h"

namespace brivak::manager::app {

namespace {

// The web templates beside the program when they exist there, else the shipped texts.
class ProgramDirTemplates : public WebTemplateSource {
 public:
  explicit ProgramDirTemplates(std::string dir) : dir_(std::move(dir)) {}
  std::optional<std::string> Read(std::string_view fileName) override {
    if (!dir_.empty()) {
      std::ifstream in(dir_ + std::string(fileName), std::ios::binary);
      if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      }
    }
    std::string text = DefaultTemplateText(fileName);
    if (text.empty()) return std::nullopt;
    return text;
  }

 private:
  const std::string dir_;
};

}  // namespace

ServiceWebHost::ServiceWebHost(ServiceRuntime& runtime, WebManagerPort& port, const UserList& users,
                               const ManagerServiceOptions& options, const ManagerObservers& observers)
    : runtime_(runtime),
      port_(port),
      users_(users),
      options_(options),
      observers_(observers),
      templates_(std::make_unique<ProgramDirTemplates>(options.programDir)) {}

ServiceWebHost::~ServiceWebHost() {
  StopServers();
  Release();
}

void ServiceWebHost::Apply(const TmanagerSettings& s) {
  std::lock_guard lock(mutex_);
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
  if (web_) return;  // a running server keeps its port
  if (!interface_) {
    interface_ = std::make_unique<WebInterface>(port_, *templates_, UserListCredentialCheck(users_),
                                                WebLocalIdentity{options_.theLocalIP, options_.computerName});
  }
  net::WebServerOptions wo;
  wo.onStatus = [this](std::string_view text) { runtime_.AddLine(text); };
  auto server = std::make_unique<net::WebServer>(
      runtime_.Io(), [this](const WebRequest& request) { return interface_->Handle(request); }, wo);
  const StartResult started =
      server->Start(static_cast<std::uint16_t>(s.webserverport), options_.bindAddress);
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
  if (observers_.webServerChanged)
    runtime_.Notify([obs = observers_.webServerChanged, bound] { obs(bound, {}); });
}

std::uint16_t ServiceWebHost::Port() const {
  std::lock_guard lock(mutex_);
  return web_ ? web_->LocalPort() : 0;
}

void ServiceWebHost::StopServers() {
  std::lock_guard lock(mutex_);
  if (web_) web_->Stop();
  for (auto& retired : retired_) retired->Stop();
}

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
