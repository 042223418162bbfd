/*
 * Implements ManagerService as a facade that builds its parts in a fixed order and forwards most
 * calls to one of them. The constructor first wraps the caller's observers so the web host also
 * hears of records, inventory changes, walk ends and log lines. It then makes the runtime,
 * settings, discovery, commands, user lists and web host, each given references to parts made
 * before it; a command's end is routed back into the log and into discovery. Start opens the parts
 * and the io thread. Stop closes waiting requests first, runs discovery's last step on the io
 * thread, joins that thread and only then releases the parts. Failures to save settings become log
 * lines and false returns, not exceptions.
 */
#include "manager/app/service/ManagerService.h"

#include <stdexcept>

#include "manager/app/service/ServiceCommands.h"
#include "manager/app/service/ServiceDiscovery.h"
#include "manager/app/service/ServiceRuntime.h"
#include "manager/app/service/ServiceSettings.h"
#include "manager/app/service/ServiceUserListsAndLogs.h"
#include "manager/app/service/ServiceWebHost.h"
#include "manager/net/LockerChannel.h"
#include "manager/net/ManagerKey.h"

namespace brivak::manager::app {

namespace {

// Logged by Start after the io thread runs and the settings are applied.
constexpr std::string_view kReadyText = "Brivak Manager v0.48 ready.";

// The manager's own user list as the console's editor loads and saves it: saved through
// PutUserList, which refuses a list without an Admin.
class MasterUserListStore : public UserListStore {
 public:
  MasterUserListStore(const UserList& users, ManagerService& service) : users_(users), service_(service) {}
  IniDocument Load() const override { return users_.Load(); }
  // A refused or unwritten list becomes a std::runtime_error carrying PutUserList's reason, so a
  // console editor learns why its list was not saved.
  void Save(const IniDocument& list) override {
    const EditOutcome outcome = service_.PutUserList(list);
    if (!outcome.ok) throw std::runtime_error(outcome.error);
  }

 private:
  // deps_.users of the service; the service owns this store through masterUsers_, so both
  // references refer to objects held by the service.
  const UserList& users_;
  ManagerService& service_;
};

}  // namespace

namespace {

// The options with the channel to lockers over TLS when there are pins to check it against. The
// callbacks run on the io thread, once the service is built.
ManagerServiceOptions WithLockerTls(ManagerServiceOptions options, KeyPins* pins,
                                    const brivak::net::TlsIdentity* managerKey,
                                    std::function<bool()> refusePlain,
                                    std::function<void(const std::string&)> note) {
  // Without pins, `lockerTls` stays as the caller gave it. The callbacks read settings_ and
  // runtime_, which are still null while this runs inside the member initializers; they are only
  // dereferenced when a callback is later called.
  if (pins)
    options.lockerTls = net::MakeLockerTls(*pins, std::move(refusePlain), std::move(note), managerKey);
  return options;
}

}  // namespace

// deps_ is declared before options_, so it is already initialised when WithLockerTls reads
// deps_.pins and deps_.managerKey; reordering those members would make it read an uninitialised
// member.
ManagerService::ManagerService(ManagerServiceDeps deps, ManagerServiceOptions options,
                               ManagerObservers observers)
    : deps_(std::move(deps)),
      options_(WithLockerTls(
          std::move(options), deps_.pins, deps_.managerKey,
          [this] { return settings_->Current().refuseplainlockers; },
          [this](const std::string& line) { runtime_->AddLine(line); })),
      observers_(WithConsole(std::move(observers))) {
  // The runtime comes first because every later part takes it. It gets the wrapped logChanged from
  // observers_, so log lines also reach the web host.
  runtime_ = std::make_unique<ServiceRuntime>(deps_.clock, deps_.post, observers_.logChanged);
  runtime_->SetLogin(options_.credentials);
  settings_ = std::make_unique<ServiceSettings>(deps_.registry);
  discovery_ = std::make_unique<ServiceDiscovery>(*runtime_, *settings_, options_, observers_);
  commands_ = std::make_unique<ServiceCommands>(*runtime_, *settings_, options_, observers_);
  // For each finished command, the administrator's line is logged first. The address is then
  // marked as answered unless the outcome is Failed. Discovery then decides whether to follow up
  // with a status query for that address.
  commands_->SetCommandEnded(
      [this](const std::string& address, const std::string& command, const CommandOutcome& outcome) {
        runtime_->AddLine(AdminLine(command, discovery_->TargetText(address), outcome));
        if (outcome.outcome != Outcome::Failed) discovery_->Answered(address);
        discovery_->FollowUp(address, command, outcome.outcome);
      });
  lists_ =
      std::make_unique<ServiceUserListsAndLogs>(*runtime_, *settings_, *commands_, options_, deps_.users);
  masterUsers_ = std::make_unique<MasterUserListStore>(deps_.users, *this);
  // web_ is made last, so until here it is null; the observer wrappers test it for exactly that.
  web_ = std::make_unique<ServiceWebHost>(*runtime_, *this, *this, deps_.users, deps_.files, options_,
                                          observers_, deps_.settingsFiles, deps_.settingsFolder);
}

ManagerObservers ManagerService::WithConsole(ManagerObservers observers) {
  // Run on the observers' thread (through `post`), before Stop returns; web_ lives until the
  // destructor.
  auto changed = observers.inventoryChanged;
  auto updated = observers.computerUpdated;
  // The caller's callbacks are copied into the lambdas before the fields are replaced, so each
  // wrapper calls the caller's callback and not itself.
  observers.computerUpdated = [this, changed, updated](const TComputer& record) {
    if (web_) web_->PublishComputer(record);
    if (updated) {
      updated(record);
    } else if (changed) {
      changed();  // a caller without computerUpdated reads the inventory on every change
    }
  };
  observers.inventoryChanged = [this, changed] {
    if (web_) web_->PublishInventory();
    if (changed) changed();
  };
  auto walked = observers.rangeScanFinished;
  observers.rangeScanFinished = [this, walked] {
    if (web_) web_->PublishWalkEnded();
    if (walked) walked();
  };
  auto log = observers.logChanged;
  observers.logChanged = [this, log](const LogChange& change) {
    // Only whole new lines go to the web stream; lines starting with ":" are kept out of it, but
    // every change still reaches the caller's observer.
    if (web_ && change.kind == LogChange::Kind::Line && !change.text.starts_with(":"))
      web_->PublishLog(change.text);
    if (log) log(change);
  };
  return observers;
}

std::vector<WebCommandResult> ManagerService::SendCommands(const std::vector<std::string>& addresses,
                                                           const CommandCall& call,
                                                           const Credentials& credentials) {
  return commands_->SendBlockingMany(addresses, call, credentials);
}

std::vector<std::optional<HttpLookupResult>> ManagerService::FetchEach(
    const std::vector<std::string>& addresses, const CommandCall& call, const Credentials& credentials) {
  return commands_->FetchBlockingMany(addresses, call, credentials);
}

std::optional<HttpLookupResult> ManagerService::Fetch(const std::string& address, const CommandCall& call,
                                                      const Credentials& credentials) {
  return commands_->FetchBlocking(address, call, credentials);
}

// An empty string means the walk started; otherwise it holds the reason it did not.
std::string ManagerService::StartWalk(const std::string& start, const std::string& end) {
  const RangeWalkStart result = StartRangeScan(start, end);
  return result.started ? std::string() : result.error;
}

TmanagerSettings ManagerService::CurrentSettings() {
  return Settings();
}

bool ManagerService::SaveAndApplySettings(const TmanagerSettings& settings, std::string_view portText) {
  return SaveAndApply(settings, portText);
}

WalkProgress ManagerService::Walk() {
  return RangeScanProgress();
}

void ManagerService::StopWalk() {
  StopRangeScan();
}

Credentials ManagerService::Login() const {
  return runtime_->Login();
}

void ManagerService::SetLogin(Credentials login) {
  runtime_->SetLogin(std::move(login));
  discovery_->LoginChanged();
}

void ManagerService::AdoptLogin(const Credentials& login) {
  SetLogin(login);
  runtime_->AddLine("Signed in as " + login.username +
                    ": the manager's requests carry this login from now on.");
}

OneTimeLinks& ManagerService::ConsoleLinks() {
  return web_->Links();
}

UserListStore& ManagerService::MasterUserList() {
  return *masterUsers_;
}

std::string ManagerService::Discover() {
  // SendFailed, and any value not listed, fall through to the shared failure text.
  switch (StartDiscovery()) {
    case DiscoveryStart::Started:
      return "Discovery started.";
    case DiscoveryStart::AlreadyRunning:
      return "A discovery is already running.";
    case DiscoveryStart::SendFailed:
      break;
  }
  return "The discovery could not be sent.";
}

// Stop runs before the unique_ptr members are destroyed, while the parts that refer to each other
// still exist; after an earlier explicit Stop this returns at once.
ManagerService::~ManagerService() {
  Stop();
}

// If the discovery socket cannot be opened, Start returns before commands open or the io thread
// starts; Stop then finds IoStarted false and skips the io step.
StartResult ManagerService::Start() {
  settings_->Load();
  if (StartResult opened = discovery_->Open(); !opened) return opened;
  commands_->Open();
  runtime_->StartIo();
  // Applies the record just loaded, after the io thread is running; ApplySettings stores it again
  // through Set before telling discovery and the web host.
  ApplySettings(Settings());
  runtime_->AddLine(kReadyText);
  if (options_.discoverOnStart) StartDiscovery();
  return StartResult::Ok();
}

void ManagerService::Stop() {
  // The exchange lets only the first caller run the teardown; any later call, such as the
  // destructor's, returns at once.
  if (stopped_.exchange(true)) return;
  runtime_->BeginStop();
  // Requests that would wait for a locker are closed first, so no handler keeps waiting.
  commands_->CancelBlocking();
  web_->StopServers();
  discovery_->Shutdown();
  commands_->Shutdown();
  // When Start never started the io thread, there is no thread to run StopOnIo on, so that step is
  // skipped.
  if (runtime_->IoStarted()) {
    runtime_->RunOnIo<bool>(
        [this] {
          discovery_->StopOnIo();
          return true;
        },
        false);
  }
  runtime_->JoinIo();
  // No thread runs the io_context now.
  discovery_->Release();
  commands_->Release();
  web_->Release();
}

// --- Settings ---

TmanagerSettings ManagerService::Settings() const {
  return settings_->Current();
}

int ManagerService::LastCol() const {
  return settings_->LastCol();
}

void ManagerService::ApplySettings(const TmanagerSettings& settings) {
  settings_->Set(settings);
  // The record is stored even after Stop, but once stopped, discovery and the web host are no
  // longer touched.
  if (stopped_) return;
  discovery_->SettingsApplied();
  web_->Apply(settings);
}

bool ManagerService::SaveAndApply(const TmanagerSettings& settings, std::string_view webserverportText) {
  TmanagerSettings loaded;
  try {
    // Applies the record read back from the store, not the caller's, so what runs matches what was
    // saved, for example after the port text failed to parse. On an exception nothing is applied.
    loaded = settings_->SaveAndReload(settings, webserverportText);
  } catch (const std::exception& e) {
    runtime_->AddLine(std::string("Settings could not be saved: ") + e.what());
    return false;
  }
  ApplySettings(loaded);
  runtime_->AddLine("Settings saved.");
  return true;
}

bool ManagerService::SaveSettings() {
  try {
    settings_->Save();
    return true;
  } catch (const std::exception& e) {
    runtime_->AddLine(std::string("Settings could not be saved: ") + e.what());
    return false;
  }
}

bool ManagerService::SaveSettings(const TmanagerSettings& shown, std::string_view webserverportText) {
  try {
    // Writes what the window shows without applying it to the running parts.
    settings_->SaveShown(shown, webserverportText);
    return true;
  } catch (const std::exception& e) {
    runtime_->AddLine(std::string("Settings could not be saved: ") + e.what());
    return false;
  }
}

void ManagerService::SetAutoRefresh(bool on, std::optional<int> refreshtimeMs) {
  // Stored even after Stop; discovery hears of it only while the service runs.
  settings_->SetAutoRefresh(on, refreshtimeMs);
  if (!stopped_) discovery_->SettingsApplied();
}

// --- Discovery and the inventory ---

DiscoveryStart ManagerService::StartDiscovery() {
  return discovery_->StartDiscovery();
}

RangeWalkStart ManagerService::StartRangeScan() {
  // Both bounds come from one copy of the settings, so a concurrent change cannot mix an old start
  // with a new end.
  const TmanagerSettings s = Settings();
  return StartRangeScan(s.startip, s.endip);
}

RangeWalkStart ManagerService::StartRangeScan(const std::string& startip, const std::string& endip) {
  return discovery_->StartRangeScan(startip, endip);
}

WalkProgress ManagerService::RangeScanProgress() {
  return discovery_->RangeScanProgress();
}

void ManagerService::StopRangeScan() {
  discovery_->StopRangeScan();
}

void ManagerService::Requery(const std::string& address) {
  discovery_->Requery(address);
}

bool ManagerService::DiscoveryRunning() const {
  return discovery_->DiscoveryRunning();
}

bool ManagerService::RangeScanRunning() const {
  return discovery_->RangeScanRunning();
}

std::size_t ManagerService::LookupsInFlight() const {
  return discovery_->LookupsInFlight();
}

TComputerList ManagerService::Inventory() const {
  return discovery_->Inventory();
}

std::optional<TComputer> ManagerService::FindComputer(ComputerId id) const {
  return discovery_->FindComputer(id);
}

int ManagerService::SortByColumn(int column) {
  // Settings work out the sort key for the clicked column, discovery sorts the inventory by it,
  // and the key is returned so the caller can show it.
  const int key = settings_->NextSortKeyFor(column);
  discovery_->SortBy(key);
  return key;
}

// --- Commands, user lists, logs ---

std::uint64_t ManagerService::SendCommand(const std::vector<CommandTarget>& targets,
                                          const CommandCall& call) {
  return commands_->SendCommand(targets, call);
}

std::uint64_t ManagerService::SendCommand(const std::vector<ComputerId>& ids, const CommandCall& call) {
  // Discovery turns the inventory ids into targets before commands sees them.
  return commands_->SendCommand(discovery_->TargetsOf(ids), call);
}

void ManagerService::GetUserList(const std::string& address,
                                 std::function<void(FetchResult<IniDocument>)> done) {
  lists_->GetUserList(address, std::move(done));
}

EditOutcome ManagerService::PutUserList(const IniDocument& list) {
  return lists_->PutUserList(list);
}

void ManagerService::GetLogList(const std::string& address, const CalendarDate& date,
                                std::function<void(FetchResult<std::vector<int>>)> done) {
  lists_->GetLogList(address, date, std::move(done));
}

void ManagerService::GetLog(const std::string& address, const CalendarDate& date,
                            std::function<void(FetchResult<std::string>)> done) {
  lists_->GetLog(address, date, std::move(done));
}

void ManagerService::GetLayoutList(const std::string& address,
                                   std::function<void(FetchResult<std::vector<std::string>>)> done) {
  lists_->GetLayoutList(address, std::move(done));
}

std::string ManagerService::WakeOnLan(const std::string& macText) {
  // After Stop this returns the fixed error text without touching discovery.
  if (stopped_) return "There was an error";
  return discovery_->WakeOnLan(macText, Settings());
}

RemoteDesktopResult ManagerService::RemoteDesktop(const std::string& address, RemoteDesktopMode mode) {
  RemoteDesktopResult result;
  // The launch builder asks the process service which client programs are installed. An empty argv
  // means none could be used; its error is logged and returned with `started` false.
  const RemoteDesktopLaunch launch = RemoteDesktopCommand(
      address, mode, [this](std::string_view program) { return deps_.processes.IsInstalled(program); });
  result.argv = launch.argv;
  if (launch.argv.empty()) {
    result.message = launch.error;
    runtime_->AddLine(result.message);
    return result;
  }
  std::string line;
  // Joins the arguments with single spaces for the log line only: {"a", "b"} logs "a b". The
  // process is started with the list itself.
  for (const std::string& arg : launch.argv) line += (line.empty() ? "" : " ") + arg;
  runtime_->AddLine(line);
  result.started = deps_.processes.Start(launch.argv, "");
  if (!result.started) {
    result.message = "Could not start " + launch.argv.front() + ".";
    runtime_->AddLine(result.message);
  }
  return result;
}

// --- The log panel ---

void ManagerService::ClearLog() {
  runtime_->ClearLog();
}

void ManagerService::AppendToLastLogLine(std::string_view text) {
  runtime_->Append(text);
}

std::vector<std::string> ManagerService::LogLines() const {
  return runtime_->LogLines();
}

std::uint16_t ManagerService::WebServerPort() const {
  return web_->Port();
}

PinView ManagerService::Pin(const std::string& address) const {
  // Without pins, every address gets a view holding only the address, which reads as never pinned.
  return deps_.pins ? deps_.pins->View(address) : PinView{address, {}, {}};
}

std::vector<PinView> ManagerService::Pins() {
  return deps_.pins ? deps_.pins->Views() : std::vector<PinView>{};
}

bool ManagerService::AcceptChangedKey(const std::string& address, const std::string& shown) {
  // The waiting key is read first, for its subject and fingerprint in the log line. deps_.pins is
  // dereferenced only when `changed` is set, which needs pins. An empty `shown` accepts the
  // fingerprint just read.
  const std::optional<KeyPin> changed = deps_.pins ? deps_.pins->Changed(address) : std::nullopt;
  if (!changed || !deps_.pins->AcceptChanged(address, shown.empty() ? changed->fingerprint : shown))
    return false;
  runtime_->AddLine("Accepted the new key of " + address + " (" + changed->subject +
                    "): " + changed->fingerprint);
  return true;
}

std::string ManagerService::ExportKeys(const std::string& file) {
  // The message stands unless both a manager key and a settings file system exist;
  // ExportManagerKeys then replaces it, returning "" on success.
  std::string error = "the manager has no key in this build or could not make one";
  if (deps_.managerKey && deps_.settingsFiles) {
    error = net::ExportManagerKeys(*deps_.settingsFiles, file, *deps_.managerKey,
                                   deps_.pins ? deps_.pins->All() : std::vector<KeyPin>{});
  }
  runtime_->AddLine(error.empty() ? "Manager keys written to " + file
                                  : "The manager keys could not be written to " + file + ": " + error);
  return error;
}

std::string ManagerService::SignDeployFolder(const std::string& folder, std::size_t* listed) {
  std::string error = "the manager has no key in this build or could not make one";
  // `count` stays 0 when nothing was signed, and `listed` is written whenever it is given, so a
  // caller always gets a number.
  std::size_t count = 0;
  if (deps_.managerKey && deps_.settingsFiles)
    error = net::SignDeployment(*deps_.settingsFiles, folder, *deps_.managerKey, &count);
  if (listed) *listed = count;
  runtime_->AddLine(error.empty() ? "Signed the deployment folder " + folder + ": " + std::to_string(count) +
                                        " files listed"
                                  : "The deployment folder " + folder + " was not signed: " + error);
  return error;
}

std::string ManagerService::WebTlsFingerprint() const {
  return web_->TlsFingerprint();
}

std::uint16_t ManagerService::EventPort() const {
  return discovery_->EventPort();
}

// --- WebManagerPort ---

std::vector<TComputer> ManagerService::Computers() {
  return discovery_->Computers();
}

WebCommandResult ManagerService::SendCommand(const std::string& remoteIP, const std::string& command,
                                             const std::string& params) {
  // Blocks the calling thread until commands has the reply.
  return commands_->SendBlocking(remoteIP, command, params);
}

void ManagerService::StartQuery(const std::string& address) {
  // A query from the web side is the same re-query the window makes.
  Requery(address);
}

bool ManagerService::HideUpdate() {
  return Settings().hideupdate;
}

void ManagerService::AddToLog(std::string_view text) {
  runtime_->AddLine(text);
}

void ManagerService::DebugLine(std::string_view text) {
  runtime_->AddDebug(text);
}

}  // namespace brivak::manager::app
