/*
 * Main window of the manager: it builds the computer list, six tabs, menus, toolbar and log panel,
 * and drives them from a ManagerService made in the constructor. The service reports through the
 * callbacks from Observers, each queued onto this window's thread by QtUiPost. Record updates and
 * log lines are collected and shown in batches by short single-shot timers, while a full inventory
 * change replaces the local inventory_ copy that the list view reads. User actions become service
 * calls, and each command request is kept in pendingCommands_ so that a finished group command can
 * show its counts. Start must follow construction, and StopService stops the timer and the service
 * before the window goes away.
 */
#include "manager/ui/TfrmManager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#include "manager/app/service/FolderUserListCopies.h"
#include "manager/core/inventory/ComputerState.h"
#include "manager/core/settings/ManagerSettings.h"
#include "manager/ui/ComputerListView.h"
#include "manager/ui/LogPanelWidget.h"
#include "manager/ui/LogViewerPage.h"
#include "manager/ui/OptionsPage.h"
#include "manager/ui/QtText.h"
#include "manager/ui/QtUiPost.h"
#include "manager/ui/TfrmAbout.h"
#include "manager/ui/TfrmLeaveMessage.h"
#include "manager/ui/TfrmShutdown.h"
#include "manager/ui/UserListPage.h"

namespace brivak::manager {

namespace {

// Fixed log panel heights: 80 or more counts as the large size, and 160 is set when the manual
// scan box is pressed.
constexpr int kLogPanelLargeHeight = 80;
constexpr int kLogPanelScanHeight = 160;
// Batching periods for log lines and record updates, and the one-second tick of the threads label.
constexpr int kLogFlushMs = 50;
constexpr int kRowFlushMs = 50;
constexpr int kThreadsTick = 1000;
constexpr int kPlanLinesShown = 256;  // `memNetScan` lists at most this many addresses

// The master copy as the Users tab edits it: read from the manager's own list, written through
// the controller (which refuses a list without an Admin).
class ServiceUserListStore : public UserListStore {
 public:
  // Reads go straight to the manager's list; writes go through PutUserList, and a refused write
  // becomes a runtime_error carrying the controller's error text.
  ServiceUserListStore(const UserList& users, app::ManagerService& service) : users_(users), service_(service) {}
  IniDocument Load() const override { return users_.Load(); }
  void Save(const IniDocument& list) override {
    const EditOutcome outcome = service_.PutUserList(list);
    if (!outcome.ok) throw std::runtime_error(outcome.error);
  }

 private:
  const UserList& users_;
  app::ManagerService& service_;
};

// Wraps a page in a frameless scroll area that resizes the page along with it.
QWidget* Scrolling(QWidget* page, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setWidget(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

// Push button carrying the given object name.
QPushButton* Button(const QString& caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

TfrmManager::TfrmManager(TfrmManagerDeps deps, const ServiceFactory& makeService, QWidget* parent)
    : QMainWindow(parent), deps_(std::move(deps)) {
  setWindowTitle(kManagerCaption);
  // The service gets this window's observers and a poster that queues each callback on this
  // window's thread. It is made first because the user-list store and the pin column below depend
  // on it.
  service_ = makeService(Observers(), QtUiPost(this));
  // A null service aborts construction with an exception, so a constructed window always has a
  // service.
  if (!service_) throw std::runtime_error("The manager's controller could not be made.");
  masterStore_ = std::make_unique<ServiceUserListStore>(deps_.users, *service_);
  // With no copies folder given, the user-list copies are kept only in memory.
  if (deps_.userListCopiesDir.empty()) {
    userListCopies_ = std::make_unique<MemoryUserListCopies>();
  } else {
    userListCopies_ = std::make_unique<app::FolderUserListCopies>(deps_.users.Files(), deps_.userListCopiesDir);
  }
  userEditor_ = std::make_unique<UserListEditor>(*masterStore_, *userListCopies_);

  lv_ = new ComputerListView(this);
  lv_->setObjectName("lv");
  // The pin column asks the service for each address; the service_ check returns empty text while
  // no service exists.
  lv_->Model()->SetPinText([this](const std::string& address) {
    return service_ ? PinColumnText(service_->Pin(address)) : std::string();
  });
  // The view reads the window's own inventory_ copy, which OnInventoryChanged, FlushRows and
  // OnCommandResult keep current.
  lv_->SetInventory(&inventory_);

  options_ = new OptionsPage(this);
  // The Users and Log Viewer pages fetch through the service; each lambda drops the request while
  // service_ is null.
  usersPage_ = new UserListPage(
      *userEditor_,
      [this](const std::string& host, std::function<void(FetchResult<IniDocument>)> done) {
        if (service_) service_->GetUserList(host, std::move(done));
      },
      this);
  logViewer_ = new LogViewerPage(
      [this](const std::string& host, const CalendarDate& date, std::function<void(FetchResult<std::vector<int>>)> done) {
        if (service_) service_->GetLogList(host, date, std::move(done));
      },
      [this](const std::string& host, const CalendarDate& date, std::function<void(FetchResult<std::string>)> done) {
        if (service_) service_->GetLog(host, date, std::move(done));
      },
      this);

  // Tab index 0 is Network and 1 is Computer: Start and SaveAndApply return to index 0, and
  // activating a row opens index 1.
  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildNetworkTab(), tr("Network"));
  tabs_->addTab(BuildComputerTab(), tr("Computer"));
  // The taller pages scroll, so the computer list keeps the larger part of the window.
  optionsTab_ = Scrolling(options_, this);
  logViewerTab_ = Scrolling(logViewer_, this);
  tabs_->addTab(optionsTab_, tr("Options"));
  tabs_->addTab(logViewerTab_, tr("Log Viewer"));
  tabs_->addTab(usersPage_, tr("Users"));
  tabs_->addTab(BuildRollOutTab(), tr("Roll-Out"));

  // Above the list: the summary line and the filter box.
  auto* listPane = new QWidget(this);
  auto* listLayout = new QVBoxLayout(listPane);
  listLayout->setContentsMargins(4, 4, 4, 0);
  auto* glance = new QHBoxLayout;
  lblSummary_ = new QLabel(listPane);
  lblSummary_->setObjectName("lblSummary");
  edFilter_ = new QLineEdit(listPane);
  edFilter_->setObjectName("edFilter");
  edFilter_->setPlaceholderText(tr("Filter by name, address or user"));
  edFilter_->setClearButtonEnabled(true);
  edFilter_->setMinimumWidth(260);
  // The summary shows zero counts until the first inventory arrives.
  lblSummary_->setText(ToQ(SummaryLine(StateCounts{})));
  glance->addWidget(lblSummary_, 1);
  glance->addWidget(edFilter_);
  listLayout->addLayout(glance);
  listLayout->addWidget(lv_, 1);
  connect(edFilter_, &QLineEdit::textChanged, this, [this](const QString& text) { lv_->SetFilter(FromQ(text)); });

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(listPane);
  splitter->addWidget(tabs_);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setSizes({380, 250});  // the list gets the larger part
  auto* central = new QWidget(this);
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->addWidget(splitter, 1);
  centralLayout->addWidget(BuildLogPanel());
  setCentralWidget(central);
  statusBar()->setObjectName("stat");

  // The icon is shown only while the window is hidden into the tray. A click or double-click on it
  // hides the icon and restores the window.
  tray_ = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
  tray_->setToolTip(kTrayHint);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger) return;
    tray_->hide();
    showNormal();
    activateWindow();
  });

  timer1_ = new QTimer(this);
  timer1_->setInterval(kThreadsTick);
  // Ticks every second. Example: while a walk runs, the progress label is rewritten each tick. If
  // the stop button is still enabled after the walk has ended, one more tick writes the final
  // progress and disables the button, and after that only the threads count is updated.
  connect(timer1_, &QTimer::timeout, this, [this] {
    if (!service_) return;
    label7_->setText(QStringLiteral("Threads: %1").arg(service_->LookupsInFlight()));
    // A range walk takes minutes: how far it got and about how long the rest takes.
    if (service_->RangeScanRunning() || btnStopScan_->isEnabled()) {
      const WalkProgress progress = service_->RangeScanProgress();
      lblScanProgress_->setText(ToQ(WalkProgressText(progress)));
      btnStopScan_->setEnabled(progress.running);
    }
  });

  BuildMenus();
  ConnectSignals();
  // Runs once with nothing selected, so the selection controls start disabled and the info labels
  // read n/a.
  OnSelectionChanged();
  resize(1180, 760);
}

TfrmManager::~TfrmManager() { StopService(); }

StartResult TfrmManager::Start() {
  // Order matters: the local address reaches the options page for its link, then the service
  // starts, and only then are the controls filled from the service's settings.
  options_->SetLocalIP(service_->LocalIP());
  const StartResult started = service_->Start();
  LoadSettingsIntoControls();
  tabs_->setCurrentIndex(0);
  timer1_->start();
  // A failed start is shown on the status bar and is still returned to the caller.
  if (!started) statusBar()->showMessage(ToQ(started.error));
  return started;
}

app::ManagerObservers TfrmManager::Observers() {
  app::ManagerObservers observers;
  // These callbacks capture this. QtUiPost queues them on this window, and StopService stops the
  // service before the window is destroyed.
  observers.inventoryChanged = [this] { OnInventoryChanged(); };
  observers.computerUpdated = [this](const TComputer& record) { OnComputerUpdated(record); };
  observers.logChanged = [this](const app::LogChange& change) { OnLogChanged(change); };
  observers.eventReceived = [this](const std::string& line) { statusBar()->showMessage(ToQ(line)); };
  observers.commandResult = [this](const app::CommandReport& report) { OnCommandResult(report); };
  observers.commandFinished = [this](std::uint64_t id, const OutcomeCounts& counts) { OnCommandFinished(id, counts); };
  // The discovery's result flag is not used: the scan button comes back and the list is reloaded
  // either way.
  observers.discoveryFinished = [this](bool) {
    btnScanNetwork_->setEnabled(true);
    OnInventoryChanged();
  };
  observers.rangeScanFinished = [this] {
    button1_->setEnabled(true);
    btnStopScan_->setEnabled(false);
    if (service_) lblScanProgress_->setText(ToQ(WalkProgressText(service_->RangeScanProgress())));
  };
  observers.webServerChanged = [this](std::uint16_t port, const std::string& error) {
    // Port 0 means the server is not listening. The status bar then shows the error if there is
    // one and "stopped" otherwise, and the fingerprint box goes back to "none".
    statusBar()->showMessage(port != 0 ? tr("Web server listening on port %1").arg(port)
                                       : (error.empty() ? tr("Web server stopped") : ToQ(error)));
    if (service_) options_->SetWebFingerprint(port != 0 ? service_->WebTlsFingerprint() : std::string());
  };
  return observers;
}

void TfrmManager::BuildMenus() {
  auto* refreshNow = menuBar()->addAction(tr("Refresh Now"));
  connect(refreshNow, &QAction::triggered, this, [this] { StartDiscovery(); });

  computerMenu_ = menuBar()->addMenu(tr("Computer"));
  cmenu_ = new QMenu(this);
  auto* refreshAll = cmenu_->addAction(tr("Refresh"));  // always enabled
  connect(refreshAll, &QAction::triggered, this, [this] { StartDiscovery(); });

  // Each action added through add, and through tool below, joins selectionActions_.
  // enableForSelection enables or disables all of them just before either menu opens.
  auto add = [this](QMenu* menu, const QString& caption, auto handler) {
    QAction* action = menu->addAction(caption);
    connect(action, &QAction::triggered, this, handler);
    selectionActions_.push_back(action);
    return action;
  };
  auto requery = [this] {
    if (const TComputer* c = lv_->SelectedComputer()) service_->Requery(c->RemoteIP);
  };
  auto viewLogs = [this] { tabs_->setCurrentWidget(logViewerTab_); };
  // The menu bar's Refresh requeries the selected computer. It is not in selectionActions_, so it
  // stays enabled, and with nothing selected it does nothing.
  QAction* computerRefresh = computerMenu_->addAction(tr("Refresh"));  // always enabled
  connect(computerRefresh, &QAction::triggered, this, requery);
  // The same entries go into the Computer menu and the context menu. Only the context menu gets
  // "Refresh this computer" first, and it spells the wake entry "Wake Up".
  for (QMenu* menu : {computerMenu_, cmenu_}) {
    if (menu == cmenu_) add(menu, tr("Refresh this computer"), requery);
    add(menu, tr("Remote Desktop"), [this] { RemoteDesktopSelected(RemoteDesktopMode::FullScreen); });
    add(menu, tr("Remote Console"), [this] { RemoteDesktopSelected(RemoteDesktopMode::Console); });
    menu->addSeparator();
    add(menu, tr("Lock Computer"), [this] { LockOrUnlockSelected(); });
    add(menu, tr("Leave Message..."), [this] { ShowMessageDialog(); });
    add(menu, tr("Shut down..."), [this] { ShowShutdownDialog(); });
    add(menu, tr("Stand By"), [this] { SendToSelected(StandbyCommand()); });
    menu->addSeparator();
    add(menu, tr("View Log Files..."), viewLogs);
    add(menu, menu == cmenu_ ? tr("Wake Up") : tr("Wake-Up"), [this] { WakeUpSelected(); });
    menu->addSeparator();
    add(menu, tr("Accept Changed Key..."), [this] { AcceptChangedKeySelected(); });
  }
  auto enableForSelection = [this] {
    const bool selected = lv_->SelectedComputer() != nullptr;
    for (QAction* action : selectionActions_) action->setEnabled(selected);
  };
  connect(computerMenu_, &QMenu::aboutToShow, this, enableForSelection);
  connect(cmenu_, &QMenu::aboutToShow, this, enableForSelection);
  connect(lv_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { cmenu_->popup(lv_->viewport()->mapToGlobal(at)); });

  auto* users = menuBar()->addAction(tr("Users"));
  connect(users, &QAction::triggered, this, [this] {
    service_->AddToLog("show users and allow them to edit them.");
    tabs_->setCurrentWidget(usersPage_);
  });
  auto* optionsItem = menuBar()->addAction(tr("Options"));
  connect(optionsItem, &QAction::triggered, this, [this] { tabs_->setCurrentWidget(optionsTab_); });
  auto* launch = menuBar()->addAction(tr("Launch Brivak"));
  connect(launch, &QAction::triggered, this, [this] { LaunchBrivak(); });
  QMenu* keys = menuBar()->addMenu(tr("Keys"));
  connect(keys->addAction(tr("Export Manager Keys...")), &QAction::triggered, this, [this] { ExportKeys(); });
  connect(keys->addAction(tr("Sign Deploy Folder...")), &QAction::triggered, this,
          [this] { SignDeployFolder(); });
  QMenu* help = menuBar()->addMenu(tr("Help"));
  connect(help->addAction(tr("Contents")), &QAction::triggered, this, [this] { ShowHelp(); });
  connect(help->addAction(tr("About")), &QAction::triggered, this, [this] {
    TfrmAbout about(this);
    about.exec();
  });

  QToolBar* toolbar = addToolBar(tr("Commands"));
  toolbar->setObjectName("toolbar");
  toolbar->setMovable(false);
  connect(toolbar->addAction(tr("Refresh Now")), &QAction::triggered, this, [this] { StartDiscovery(); });
  toolbar->addSeparator();
  auto tool = [&](const QString& caption, auto handler) {
    QAction* action = toolbar->addAction(caption);
    connect(action, &QAction::triggered, this, handler);
    selectionActions_.push_back(action);
  };
  tool(tr("Lock"), [this] { SendToSelected(LockCommand()); });
  tool(tr("Unlock"), [this] { SendToSelected(UnlockCommand()); });
  tool(tr("Message..."), [this] { ShowMessageDialog(); });
  tool(tr("Shutdown..."), [this] { ShowShutdownDialog(); });
  tool(tr("Wake-Up"), [this] { WakeUpSelected(); });
  tool(tr("Remote Desktop"), [this] { RemoteDesktopSelected(RemoteDesktopMode::FullScreen); });
}

QWidget* TfrmManager::BuildNetworkTab() {
  auto* page = new QWidget(this);
  auto* autoBox = new QGroupBox(tr("Auto Network Scan"), page);
  btnScanNetwork_ = Button(tr("Scan Network"), autoBox, "btnScanNetwork");
  auto* autoLayout = new QVBoxLayout(autoBox);
  autoLayout->addWidget(btnScanNetwork_);
  autoLayout->addStretch();

  auto* manualBox = new QGroupBox(tr("Manual Network Scan"), page);
  manualBox_ = manualBox;
  // A press in the manual scan box enlarges the log panel through eventFilter.
  manualBox->installEventFilter(this);
  edStartIP_ = new QLineEdit(manualBox);
  edEndIP_ = new QLineEdit(manualBox);
  edStartIP_->setObjectName("edStartIP");
  edEndIP_->setObjectName("edEndIP");
  // The address boxes take digits, '.' and '*' only.
  for (QLineEdit* box : {edStartIP_, edEndIP_}) {
    // Up to 15 digits, dots or '*'; whether the text is a usable start or end is decided by
    // StartRangeScan.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.*]{0,15}"), box));
  }
  spinTimeout_ = new QSpinBox(manualBox);
  spinTimeout_->setRange(10, 15000);
  spinTimeout_->setSingleStep(200);
  button1_ = Button(tr("Start Scan"), manualBox, "Button1");
  auto* manualLayout = new QFormLayout(manualBox);
  manualLayout->addRow(tr("Start IP:"), edStartIP_);
  manualLayout->addRow(tr("End IP:"), edEndIP_);
  manualLayout->addRow(tr("Timeout (ms) :"), spinTimeout_);
  btnStopScan_ = Button(tr("Stop Scan"), manualBox, "btnStopScan");
  btnStopScan_->setEnabled(false);
  auto* scanButtons = new QHBoxLayout;
  scanButtons->addWidget(button1_);
  scanButtons->addWidget(btnStopScan_);
  manualLayout->addRow(scanButtons);

  auto* results = new QGroupBox(tr("Results"), page);
  label7_ = new QLabel(tr("Threads: 0"), results);
  label7_->setObjectName("Label7");
  memNetScan_ = new QPlainTextEdit(results);
  memNetScan_->setObjectName("memNetScan");
  memNetScan_->setReadOnly(true);
  auto* resultsLayout = new QVBoxLayout(results);
  resultsLayout->addWidget(label7_);
  lblScanProgress_ = new QLabel(results);
  lblScanProgress_->setObjectName("lblScanProgress");
  lblScanProgress_->setWordWrap(true);
  resultsLayout->addWidget(lblScanProgress_);
  resultsLayout->addWidget(memNetScan_);

  auto* layout = new QHBoxLayout(page);
  layout->addWidget(autoBox);
  layout->addWidget(manualBox);
  layout->addWidget(results, 1);
  connect(btnScanNetwork_, &QPushButton::clicked, this, [this] { StartDiscovery(); });
  connect(button1_, &QPushButton::clicked, this, [this] { StartRangeScan(); });
  // Stopping shows the progress and restores the start button at once, without waiting for
  // rangeScanFinished.
  connect(btnStopScan_, &QPushButton::clicked, this, [this] {
    service_->StopRangeScan();
    lblScanProgress_->setText(ToQ(WalkProgressText(service_->RangeScanProgress())));
    btnStopScan_->setEnabled(false);
    button1_->setEnabled(true);
  });
  return page;
}

QWidget* TfrmManager::BuildComputerTab() {
  auto* page = new QWidget(this);
  auto* info = new QGroupBox(tr("Basic Info"), page);
  lblCompIP_ = new QLabel(info);
  lblCompName_ = new QLabel(info);
  lblLockStatus_ = new QLabel(info);
  lblIdleStatus_ = new QLabel(info);
  lblWindowsUser_ = new QLabel(info);
  lblBrivakUser_ = new QLabel(info);
  imgLockStatus_ = new QLabel(info);
  imgRD_ = new QLabel(info);
  lblCompName_->setObjectName("lblCompName");
  lblLockStatus_->setObjectName("lblLockStatus");
  auto* lnkRefresh = Button(tr("Refresh"), info, "lnkRefresh");
  lnkRefresh->setFlat(true);
  auto* infoLayout = new QFormLayout(info);
  infoLayout->addRow(tr("IP Address:"), lblCompIP_);
  infoLayout->addRow(tr("Computer:"), lblCompName_);
  infoLayout->addRow(imgLockStatus_, lblLockStatus_);
  infoLayout->addRow(lblIdleStatus_);
  infoLayout->addRow(lblWindowsUser_);
  infoLayout->addRow(lblBrivakUser_);
  infoLayout->addRow(imgRD_, lnkRefresh);

  auto* commands = new QGroupBox(tr("Commands"), page);
  tbLock_ = Button(tr("Lock"), commands, "tbLock");
  auto* tbMessage = Button(tr("Leave Message"), commands, "tbMessage");
  auto* tbLogs = Button(tr("View Log Files"), commands, "tbLogs");
  auto* tbShutdown = Button(tr("Shutdown"), commands, "tbShutdown");
  auto* tbStandby = Button(tr("Standby"), commands, "tbStandby");
  auto* tbHibernate = Button(tr("Hibernate"), commands, "tbHibernate");
  auto* tbViewUpdateScript = Button(tr("View Update Script"), commands, "tbViewUpdateScript");
  auto* tbPushUpdate = Button(tr("Run Update Script"), commands, "tbPushUpdate");
  auto* tbHalt = Button(tr("Halt Brivak"), commands, "tbHalt");
  auto* commandLayout = new QGridLayout(commands);
  const std::vector<QPushButton*> buttons = {tbLock_,     tbMessage,          tbLogs,       tbShutdown, tbStandby,
                                             tbHibernate, tbViewUpdateScript, tbPushUpdate, tbHalt};
  // Nine buttons in a three-column grid: index i goes to row i/3 and column i%3, so tbHalt at
  // index 8 lands in row 2, column 2.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    commandLayout->addWidget(buttons[i], static_cast<int>(i / 3), static_cast<int>(i % 3));
  }

  auto* layoutBox = new QGroupBox(tr("Current Layout"), page);
  cboLayouts_ = new QComboBox(layoutBox);
  cboLayouts_->setObjectName("cboLayouts");
  auto* tbChangeToSelected = Button(tr("Change to selected"), layoutBox, "tbChangeToSelected");
  auto* tbChangeAndLockNow = Button(tr("Change and lock now"), layoutBox, "tbChangeAndLockNow");
  auto* layoutLayout = new QVBoxLayout(layoutBox);
  layoutLayout->addWidget(cboLayouts_);
  layoutLayout->addWidget(tbChangeToSelected);
  layoutLayout->addWidget(tbChangeAndLockNow);
  layoutLayout->addStretch();

  auto* layout = new QHBoxLayout(page);
  layout->addWidget(info, 1);
  layout->addWidget(commands, 1);
  layout->addWidget(layoutBox);

  // These controls are enabled only while a computer is selected (see OnSelectionChanged).
  selectionControls_ = {tbLock_,      tbMessage,  tbLogs,  tbShutdown,         tbStandby,          tbHibernate,
                        tbViewUpdateScript, tbPushUpdate, tbHalt, lnkRefresh, tbChangeToSelected, tbChangeAndLockNow,
                        cboLayouts_};
  connect(tbLock_, &QPushButton::clicked, this, [this] { LockOrUnlockSelected(); });
  connect(tbMessage, &QPushButton::clicked, this, [this] { ShowMessageDialog(); });
  // "readlog" is sent as always (the locker has no such command, which the result says); the
  // logs themselves are on the "Log Viewer" tab, which is shown.
  connect(tbLogs, &QPushButton::clicked, this, [this] {
    SendToSelected(ReadLogCommand());
    tabs_->setCurrentWidget(logViewerTab_);
  });
  connect(tbShutdown, &QPushButton::clicked, this, [this] { ShowShutdownDialog(); });
  connect(tbStandby, &QPushButton::clicked, this, [this] { SendToSelected(StandbyCommand()); });
  connect(tbHibernate, &QPushButton::clicked, this, [this] { SendToSelected(HibernateCommand()); });
  connect(tbViewUpdateScript, &QPushButton::clicked, this, [this] { SendToSelected(ViewUpdateScriptCommand()); });
  // The hide-update setting is read at each click, so a saved change applies to the next push.
  connect(tbPushUpdate, &QPushButton::clicked, this,
          [this] { SendToSelected(RunUpdateScriptCommand(service_->Settings().hideupdate)); });
  connect(tbHalt, &QPushButton::clicked, this, [this] { Halt(); });
  connect(lnkRefresh, &QPushButton::clicked, this, [this] {
    if (const TComputer* c = lv_->SelectedComputer()) service_->Requery(c->RemoteIP);
  });
  connect(tbChangeToSelected, &QPushButton::clicked, this, [this] { ChangeLayout(false); });
  connect(tbChangeAndLockNow, &QPushButton::clicked, this, [this] { ChangeLayout(true); });
  return page;
}

QWidget* TfrmManager::BuildRollOutTab() {
  auto* page = new QWidget(this);
  auto* all = Button(tr("Run update script on all computers"), page, "tbUpdateAllComputers");
  auto* selected = Button(tr("Run update script on selected computers"), page, "tbUpdateSelectedComputers");
  auto* sleep = Button(tr("Put all Computers to Sleep"), page, "ToolbarButton972");
  auto* review = Button(tr("Review program files and layouts"), page, "tbReviewFiles");
  auto* layout = new QVBoxLayout(page);
  for (QPushButton* button : {all, selected, sleep, review}) layout->addWidget(button, 0, Qt::AlignLeft);
  layout->addStretch();
  // Running the update on all computers logs a line per computer inside SendToAll; the sleep
  // button sends standby without those lines.
  connect(all, &QPushButton::clicked, this,
          [this] { SendToAll(RunUpdateScriptCommand(service_->Settings().hideupdate), true); });
  connect(selected, &QPushButton::clicked, this, [this] {
    for (ComputerId id : lv_->SelectedIds()) {
      // Ids missing from the local inventory get no log line but are still sent the command.
      if (const TComputer* c = inventory_.Find(id)) service_->AddToLog("Telling " + c->ComputerName + " to update...");
    }
    SendToSelected(RunUpdateScriptCommand(service_->Settings().hideupdate));
  });
  connect(sleep, &QPushButton::clicked, this, [this] { SendToAll(StandbyCommand(), false); });
  connect(review, &QPushButton::clicked, this, [this] { ReviewFiles(); });
  return page;
}

QWidget* TfrmManager::BuildLogPanel() {
  panStatus_ = new QWidget(this);
  panStatus_->setObjectName("panStatus");
  memo1_ = new LogPanelWidget(panStatus_);
  tbMinStatus_ = new QToolButton(panStatus_);
  tbMinStatus_->setArrowType(Qt::DownArrow);
  tbMinStatus_->setToolTip(tr("Minimize"));
  auto* close = new QToolButton(panStatus_);
  close->setText(QStringLiteral("X"));
  auto* debugView = new QCheckBox(tr("Debug view"), panStatus_);
  debugView->setObjectName("chkDebugView");
  debugView->setToolTip(tr("Also show the requests sent to the lockers and their raw replies"));
  auto* header = new QVBoxLayout;
  header->addWidget(tbMinStatus_);
  header->addWidget(close);
  header->addWidget(debugView);
  header->addStretch();
  // Pending lines are first flushed into logHistory_. The panel is then cleared and the whole
  // history replayed, so request lines appear or vanish throughout the log, not only from now on.
  connect(debugView, &QCheckBox::toggled, this, [this](bool on) {
    showRequests_ = on;
    FlushLog();
    memo1_->ClearLog();
    lastLineHidden_ = false;
    ShowLogChanges(logHistory_);
  });
  auto* layout = new QHBoxLayout(panStatus_);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(memo1_, 1);
  layout->addLayout(header);
  // logPanelLarge_, set by SetLogPanelHeight, picks the branch: a large panel shrinks to just
  // above the button's height, and a small one grows back to the large height.
  connect(tbMinStatus_, &QToolButton::clicked, this, [this] {
    if (logPanelLarge_) {
      SetLogPanelHeight(tbMinStatus_->sizeHint().height() + 4);
      tbMinStatus_->setToolTip(tr("Maximize"));
      tbMinStatus_->setArrowType(Qt::UpArrow);
    } else {
      SetLogPanelHeight(kLogPanelLargeHeight);
      tbMinStatus_->setToolTip(tr("Minimize"));
      tbMinStatus_->setArrowType(Qt::DownArrow);
    }
  });
  // The panel stays hidden until SetLogPanelHeight shows it again, for example after a press in
  // the manual scan box.
  connect(close, &QToolButton::clicked, panStatus_, &QWidget::hide);
  connect(memo1_, &LogPanelWidget::clearRequested, this, [this] {
    if (service_) service_->ClearLog();
  });
  SetLogPanelHeight(kLogPanelLargeHeight);
  return panStatus_;
}

void TfrmManager::SetLogPanelHeight(int height) {
  // Any height of at least 80 counts as large, the 160 scan height included, so the next minimise
  // click shrinks the panel.
  logPanelLarge_ = height >= kLogPanelLargeHeight;
  panStatus_->setFixedHeight(height);
  panStatus_->show();
}

void TfrmManager::ConnectSignals() {
  connect(lv_, &ComputerListView::selectionChangedByRecord, this, [this] { OnSelectionChanged(); });
  connect(lv_, &ComputerListView::rowActivated, this, [this] { tabs_->setCurrentIndex(1); });
  connect(lv_, &ComputerListView::columnClicked, this, [this](int column) {
    if (column > kColumnCount) return;  // the pin column does not sort
    // SortByColumn returns the column to mark as the sort key, and the reload then shows the
    // service's new order.
    const int lastCol = service_->SortByColumn(column);
    lv_->ShowSortKey(lastCol);
    OnInventoryChanged();
  });
  // Auto-refresh changes reach the service at once, without Save and Apply.
  connect(options_, &OptionsPage::autoRefreshChanged, this,
          [this](bool on, int ms) { service_->SetAutoRefresh(on, ms); });
  connect(options_, &OptionsPage::saveAndApply, this, [this] { SaveAndApply(); });
  connect(usersPage_, &UserListPage::logLine, this, [this](const QString& line) { service_->AddToLog(FromQ(line)); });
  connect(logViewer_, &LogViewerPage::logLine, this, [this](const QString& line) { service_->AddToLog(FromQ(line)); });
}

void TfrmManager::LoadSettingsIntoControls() {
  const TmanagerSettings settings = service_->Settings();
  options_->Load(settings);
  // The manual-scan fields sit on the Network tab, not on the options page, so they are filled
  // here from the same record.
  edStartIP_->setText(ToQ(settings.startip));
  edEndIP_->setText(ToQ(settings.endip));
  spinTimeout_->setValue(settings.scantimeout);
}

void TfrmManager::OnInventoryChanged() {
  if (!service_) return;
  // The copy holds every record still waiting to be shown.
  pendingRows_.clear();
  // The window keeps its own copy, changed only by this window's code between two calls of this
  // method.
  inventory_ = service_->Inventory();
  lv_->InventoryChanged();
  usersPage_->PopulateUserListComputers(inventory_);
  ShowSelectedInfo();
  QueueInventoryShown();
}

void TfrmManager::OnComputerUpdated(const TComputer& record) {
  // Thousands of lockers answer within seconds: their records are gathered and shown together,
  // at most every 50 ms, so the list is laid out and painted a few times a second, not per reply.
  pendingRows_.push_back(record);
  // Example: 2000 replies within 50 ms schedule one FlushRows. The first sets rowFlushQueued_, and
  // the other 1999 are only collected.
  if (rowFlushQueued_) return;
  rowFlushQueued_ = true;
  QTimer::singleShot(kRowFlushMs, this, [this] { FlushRows(); });
}

void TfrmManager::FlushRows() {
  // The flag is cleared first, so a reply that arrives while this batch is being applied schedules
  // a new flush.
  rowFlushQueued_ = false;
  if (pendingRows_.empty()) return;
  std::vector<TComputer> batch;
  // Swapping empties pendingRows_ before the batch is applied.
  batch.swap(pendingRows_);
  // One reply, one row: a changed record gets a dataChanged on its row; the new ones are appended
  // as one block. The other rows, the selection and the user-list box stay as they are.
  std::vector<TComputer> added;
  std::unordered_map<ComputerId, std::size_t> addedAt;
  bool moved = false;
  const TComputer* selected = lv_->SelectedComputer();
  const ComputerId selectedId = selected != nullptr ? selected->id : kNoComputer;
  bool selectedChanged = false;
  for (TComputer& record : batch) {
    selectedChanged = selectedChanged || record.id == selectedId;
    // A new record seen twice in one batch keeps only its last copy in added.
    if (const auto again = addedAt.find(record.id); again != addedAt.end()) {
      added[again->second] = std::move(record);
      continue;
    }
    // The row index in the local copy; a negative value means the record is not listed yet.
    const int row = inventory_.IndexOf(record.id);
    if (row < 0) {
      addedAt.emplace(record.id, added.size());
      added.push_back(std::move(record));
      continue;
    }
    // A changed address requires the user-list computer entries to be rebuilt instead of only
    // extended.
    moved = moved || inventory_.Row(row)->RemoteIP != record.RemoteIP;
    inventory_.Put(record);
    lv_->Model()->RowChanged(row);
  }
  if (!added.empty()) {
    // The new records are announced to the model as one append of added.size() rows around their
    // Put calls.
    lv_->Model()->BeginAppend(static_cast<int>(added.size()));
    for (const TComputer& record : added) inventory_.Put(record);
    lv_->Model()->EndAppend();
  }
  if (moved) {
    usersPage_->PopulateUserListComputers(inventory_);
  } else if (!added.empty()) {
    usersPage_->AddComputerEntries(added);
  }
  if (selectedChanged) ShowSelectedInfo();
  QueueInventoryShown();
}

void TfrmManager::QueueInventoryShown() {
  if (inventoryShownQueued_) return;
  // Coalesced: a burst of replies counts the states and writes the shown list once, after it.
  inventoryShownQueued_ = true;
  // The zero-delay shot runs after the events already queued, so a burst of replies is counted and
  // passed on once.
  QTimer::singleShot(0, this, [this] {
    inventoryShownQueued_ = false;
    lblSummary_->setText(ToQ(SummaryLine(CountStates(inventory_))));
    // inventoryShown_ may be empty, in which case nothing is called.
    if (inventoryShown_) inventoryShown_(inventory_);
  });
}

void TfrmManager::OnLogChanged(const app::LogChange& change) {
  // logShown_ sees every change immediately, before any batching.
  if (logShown_) logShown_(change);
  // Thousands of lockers write thousands of lines: they are gathered and laid out together, at
  // most every 50 ms, so the UI thread never lays out the log once per line.
  if (change.kind == app::LogChange::Kind::Cleared) pendingLog_.clear();
  pendingLog_.push_back(change);
  if (logFlushQueued_) return;
  logFlushQueued_ = true;
  QTimer::singleShot(kLogFlushMs, this, [this] { FlushLog(); });
}

void TfrmManager::FlushLog() {
  logFlushQueued_ = false;
  for (const app::LogChange& change : pendingLog_) {
    // logHistory_ keeps every change since the last clear, so that the debug view toggle can
    // replay it.
    if (change.kind == app::LogChange::Kind::Cleared) logHistory_.clear();
    logHistory_.push_back(change);
  }
  ShowLogChanges(pendingLog_);
  pendingLog_.clear();
}

void TfrmManager::ShowLogChanges(const std::vector<app::LogChange>& changes) {
  // Consecutive shown lines are joined into one AddLine call. An Append continues the open block
  // or, with none open, the panel's last line. Example: Line "a", Append "b", Line "c" gives one
  // AddLine with "ab\nc".
  std::string block;  // whole lines, joined by "\n"
  bool haveBlock = false;
  auto flushBlock = [&] {
    if (haveBlock) memo1_->AddLine(block);
    block.clear();
    haveBlock = false;
  };
  for (const app::LogChange& change : changes) {
    switch (change.kind) {
      case app::LogChange::Kind::Cleared:
        flushBlock();
        memo1_->ClearLog();
        lastLineHidden_ = false;
        break;
      case app::LogChange::Kind::Line:
        // A request line is hidden unless the debug view is on. Any Append after it is hidden with
        // it, because lastLineHidden_ stays set until the next Line or Cleared.
        lastLineHidden_ = change.request && !showRequests_;
        if (lastLineHidden_) break;
        if (haveBlock) block += '\n';
        block += change.text;
        haveBlock = true;
        break;
      case app::LogChange::Kind::Append:
        if (lastLineHidden_) break;
        if (haveBlock) {
          block += change.text;
        } else {
          memo1_->AppendToLastLine(change.text);
        }
        break;
    }
  }
  flushBlock();
}

void TfrmManager::OnCommandResult(const app::CommandReport& report) {
  FlushRows();  // a record still waiting must not later overwrite the refusal shown below
  const std::string who = report.target.computerName.empty() ? report.target.address
                                                             : report.target.computerName + " (" + report.target.address + ")";
  statusBar()->showMessage(ToQ(AdminLine(report.command, who, report.outcome)));
  // Only a refused command marks rows.
  if (report.outcome.refusal == Refusal::None) return;
  // The row shows the refusal until that locker's next status reply replaces its record.
  for (int row = 0; row < inventory_.Count(); ++row) {
    const TComputer* c = inventory_.Row(row);
    if (c->RemoteIP != report.target.address) continue;
    TComputer marked = *c;
    marked.StateIndex = kStateIndexRefused;
    marked.MissedRefreshes = 0;  // it answered, if only to refuse
    inventory_.Put(marked);
    lv_->Model()->RowChanged(row);
  }
  QueueInventoryShown();
}

void TfrmManager::OnCommandFinished(std::uint64_t requestId, const OutcomeCounts& counts) {
  const auto found = pendingCommands_.find(requestId);
  // Ids not sent from this window are ignored, and each tracked id is removed once handled.
  if (found == pendingCommands_.end()) return;
  // Copied before the erase, which invalidates found.
  const PendingCommand pending = found->second;
  pendingCommands_.erase(found);
  // A single computer keeps its own line (with the locker's text); a group gets the counts.
  if (pending.computers == 1) return;
  statusBar()->showMessage(tr("%1 sent to %2 computer(s): %3")
                               .arg(ToQ(pending.command))
                               .arg(pending.computers)
                               .arg(ToQ(CountsText(counts))));
}

void TfrmManager::OnSelectionChanged() {
  const TComputer* selected = lv_->SelectedComputer();
  const bool any = selected != nullptr;
  // The controls are enabled on every call. The layout list, user-list entries and log host are
  // reset only when the selected id differs from shownComputer_.
  for (QWidget* control : selectionControls_) control->setEnabled(any);
  ShowSelectedInfo();
  const ComputerId id = any ? selected->id : kNoComputer;
  if (id == shownComputer_) return;
  shownComputer_ = id;
  ++layoutGeneration_;  // a layout list still coming belongs to the previous computer
  layoutLines_.clear();
  cboLayouts_->clear();
  usersPage_->PopulateUserListComputers(inventory_);
  // The log viewer follows the selection, with an empty host when nothing is selected.
  logViewer_->SetHost(any ? selected->RemoteIP : std::string());
  if (!any) return;
  const std::uint64_t generation = layoutGeneration_;
  // The QPointer drops the reply if the window was destroyed before the list arrived.
  QPointer<TfrmManager> self(this);
  service_->GetLayoutList(
      selected->RemoteIP, [self, generation](const FetchResult<std::vector<std::string>>& lines) {
        // A failed list (logged by the controller) leaves the layout box empty.
        if (self) self->ShowLayouts(generation, lines ? lines.value() : std::vector<std::string>());
      });
}

void TfrmManager::ShowSelectedInfo() {
  const TComputer* c = lv_->SelectedComputer();
  if (c == nullptr) {
    for (QLabel* label : {lblCompIP_, lblCompName_, lblLockStatus_, lblIdleStatus_, lblWindowsUser_, lblBrivakUser_}) {
      label->setText(QStringLiteral("n/a"));
    }
    imgLockStatus_->clear();
    imgRD_->clear();
    tbLock_->setText(tr("Lock"));
    return;
  }
  lblCompIP_->setText(ToQ(c->RemoteIP));
  lblCompName_->setText(ToQ(c->ComputerName));
  lblLockStatus_->setText(ToQ("Computer has been locked for " + SecondsText(c->LockTime)));
  lblIdleStatus_->setText(ToQ("Computer has been idle for " + SecondsText(c->IdleTime)));
  lblWindowsUser_->setText(ToQ(c->CurrentUser + " logged in to Windows"));
  lblBrivakUser_->setText(tr("Last Brivak User: "));
  // The lock button text and the icon depend on StatusStr being exactly "Locked".
  const bool locked = c->StatusStr == "Locked";
  tbLock_->setText(locked ? tr("Unlock") : tr("Lock"));
  const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
  imgLockStatus_->setPixmap(
      style()->standardIcon(locked ? QStyle::SP_DialogNoButton : QStyle::SP_DialogYesButton).pixmap(iconSize));
  if (c->RDP == "-1") {
    imgRD_->setPixmap(style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(iconSize));
  } else {
    imgRD_->clear();
  }
}

void TfrmManager::ShowLayouts(std::uint64_t generation, const std::vector<std::string>& lines) {
  // A reply for an earlier selection carries an old generation and is dropped.
  if (generation != layoutGeneration_) return;
  layoutLines_ = lines;
  service_->AddToLog("Layouts returned: " + std::to_string(lines.size()));
  const std::vector<std::string> names = LayoutNames(lines);
  cboLayouts_->clear();
  for (const std::string& name : names) cboLayouts_->addItem(ToQ(name));
  const TComputer* c = lv_->SelectedComputer();
  // Index -1 leaves the box without a current item when nothing is selected.
  cboLayouts_->setCurrentIndex(c != nullptr ? CurrentLayoutIndex(names, c->LayoutFile) : -1);
}

void TfrmManager::ChangeLayout(bool lockNow) {
  const TComputer* c = lv_->SelectedComputer();
  if (c == nullptr) return;
  if (lockNow) service_->AddToLog("ChangeAndLockNow ...");
  // One command is sent for each layout line matching the chosen name. Each is tracked as a
  // single-computer command, so its own result line stays on the status bar.
  for (const std::string& line : LayoutLinesMatching(layoutLines_, FromQ(cboLayouts_->currentText()))) {
    const std::uint64_t id = service_->SendCommand(std::vector<ComputerId>{c->id}, LayoutCommand(line, lockNow));
    pendingCommands_[id] = {lockNow ? "lock" : "changelayout", 1};
  }
}

void TfrmManager::SendToSelected(const CommandCall& call) {
  const std::vector<ComputerId> ids = lv_->SelectedIds();
  if (ids.empty()) return;
  const std::uint64_t id = service_->SendCommand(ids, call);
  // Tracks the service's request id with the command name and target count for OnCommandFinished.
  pendingCommands_[id] = {call.command, ids.size()};
}

void TfrmManager::SendToAll(const CommandCall& call, bool tellUpdate) {
  std::vector<ComputerId> ids;
  for (const TComputer& c : inventory_.Items()) {
    if (tellUpdate) service_->AddToLog("Telling " + c.ComputerName + " to update...");
    ids.push_back(c.id);
  }
  // With an empty inventory nothing is sent and nothing is tracked.
  if (ids.empty()) return;
  const std::uint64_t id = service_->SendCommand(ids, call);
  pendingCommands_[id] = {call.command, ids.size()};
}

void TfrmManager::LockOrUnlockSelected() {
  // The button reads "Unlock" while the selected locker reports "Locked".
  const TComputer* c = lv_->SelectedComputer();
  if (c == nullptr) return;
  // The command follows the reported status, the same test that ShowSelectedInfo uses for the
  // button text.
  SendToSelected(c->StatusStr == "Locked" ? UnlockCommand() : LockCommand());
}

void TfrmManager::WakeUpSelected() {
  const TComputer* c = lv_->SelectedComputer();
  if (c == nullptr) return;
  // The service's text about the wake request goes to the status bar.
  statusBar()->showMessage(ToQ(service_->WakeOnLan(c->MACaddress)));
}

void TfrmManager::RemoteDesktopSelected(RemoteDesktopMode mode) {
  const TComputer* c = lv_->SelectedComputer();
  if (c == nullptr) return;
  const app::RemoteDesktopResult result = service_->RemoteDesktop(c->RemoteIP, mode);
  if (result.started) return;
  statusBar()->showMessage(ToQ(result.message));
  QMessageBox::warning(this, tr("Remote Desktop"), ToQ(result.message));
}

void TfrmManager::ShowShutdownDialog() {
  // The dialogs open only with a selection; SendToSelected then sends to every selected id.
  if (lv_->SelectedComputer() == nullptr) return;
  TfrmShutdown dialog(this);
  if (dialog.exec() == QDialog::Accepted) SendToSelected(ShutdownCommand(dialog.Options()));
}

void TfrmManager::ShowMessageDialog() {
  if (lv_->SelectedComputer() == nullptr) return;
  TfrmLeaveMessage dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  if (const std::optional<CommandCall> call = dialog.Command()) {
    service_->ClearLog();
    SendToSelected(*call);
  }
}

// The administrator accepts the key a locker showed after its pin, once asked: the new key should
// first be compared with the fingerprint on the locker's own Network options page.
void TfrmManager::AcceptChangedKeySelected() {
  const TComputer* c = lv_->SelectedComputer();
  if (c == nullptr) return;
  const std::string address = c->RemoteIP;
  const PinView pin = service_->Pin(address);
  // An empty changed key means nothing is waiting to be accepted.
  if (pin.changed.empty()) {
    QMessageBox::information(this, tr("Accept Changed Key"),
                             tr("No changed key of %1 waits to be accepted.").arg(ToQ(address)));
    return;
  }
  const QString text = tr("%1 now shows another key than the one pinned at first contact.\r\n\r\n"
                          "Pinned: %2\r\nNew: %3\r\n\r\nAccept the new key only if it is the one the "
                          "locker shows in its options (Network page). Accept it?")
                           .arg(ToQ(address), ToQ(pin.fingerprint), ToQ(pin.changed));
  if (QMessageBox::warning(this, tr("Accept Changed Key"), text, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  // The key shown in the question is the one passed on; a false result is reported as the key
  // having changed again meanwhile.
  if (!service_->AcceptChangedKey(address, pin.changed)) {
    QMessageBox::warning(this, tr("Accept Changed Key"),
                         tr("%1 showed yet another key meanwhile: nothing was accepted.").arg(ToQ(address)));
  }
  // The model is refreshed so the pin column shows the new state.
  lv_->Model()->InventoryChanged();
}

void TfrmManager::Halt() {
  if (lv_->SelectedComputer() == nullptr) return;
  const QString text = QStringLiteral(
      "This will forcibly terminate Brivak, in case of emergency only. The Windows taskbar may vanish \r\n"
      "on the remote computer. To restore it, relaunch Brivak on the remote computer, or reboot the system.\r\n"
      "\r\nProceed?");
  if (QMessageBox::warning(this, tr("Warning"), text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
    SendToSelected(HaltCommand());
  }
}

void TfrmManager::StartDiscovery() {
  switch (service_->StartDiscovery()) {
    case DiscoveryStart::Started:
      btnScanNetwork_->setEnabled(false);  // until the discovery ends
      break;
    case DiscoveryStart::AlreadyRunning:
      statusBar()->showMessage(tr("A discovery is already running."));
      break;
    case DiscoveryStart::SendFailed:
      statusBar()->showMessage(tr("The discovery broadcast could not be sent."));
      break;
  }
}

void TfrmManager::StartRangeScan() {
  // Only the scan timeout is changed in the applied settings before the walk starts.
  TmanagerSettings settings = service_->Settings();
  settings.scantimeout = spinTimeout_->value();
  service_->ApplySettings(settings);
  const RangeWalkStart result = service_->StartRangeScan(FromQ(edStartIP_->text()), FromQ(edEndIP_->text()));
  if (!result.started) {
    QMessageBox::critical(this, tr("Network Scan"), ToQ(result.error));
    // An error text beginning with "Ending" points at the end box, and any other error at the
    // start box.
    QLineEdit* box = result.error.rfind("Ending", 0) == 0 ? edEndIP_ : edStartIP_;
    box->selectAll();
    box->setFocus();
    return;
  }
  button1_->setEnabled(false);  // until the walk ends
  // Stop is enabled only if the walk is still running when StartRangeScan returns.
  btnStopScan_->setEnabled(service_->RangeScanRunning());
  QStringList plan;
  // Example: a plan of 300 lines shows the first 259 (kPlanLinesShown + 3), followed by "... and
  // 41 more".
  const int shown = std::min<int>(static_cast<int>(result.planLines.size()), kPlanLinesShown + 3);
  for (int i = 0; i < shown; ++i) plan << ToQ(result.planLines[static_cast<std::size_t>(i)]);
  if (static_cast<int>(result.planLines.size()) > shown) {
    plan << tr("... and %1 more").arg(static_cast<int>(result.planLines.size()) - shown);
  }
  memNetScan_->setPlainText(plan.join('\n'));
}

void TfrmManager::SaveAndApply() {
  // Options fields come from the page and scan fields from this tab. The port text goes along
  // separately for the service to check.
  TmanagerSettings settings = options_->Collect(service_->Settings());
  settings.startip = FromQ(edStartIP_->text());
  settings.endip = FromQ(edEndIP_->text());
  settings.scantimeout = spinTimeout_->value();
  if (!service_->SaveAndApply(settings, options_->WebServerPortText())) {
    statusBar()->showMessage(tr("The settings could not be saved (see the log)."));
  }
  // The controls are reloaded afterwards so they show what the service now holds.
  LoadSettingsIntoControls();
  tabs_->setCurrentIndex(0);
}

void TfrmManager::LaunchBrivak() {
  const std::string path = LockerLocation(deps_.registry);
  std::error_code ignored;
  // Nothing happens when no locker location is known or the file is missing.
  if (path.empty() || !std::filesystem::is_regular_file(path, ignored)) return;
  // The locker is started with its own folder as the working directory.
  deps_.processes.Start({path}, std::filesystem::path(path).parent_path().string());
}

// Help > Contents: the page shipped beside the program (htmlhelp/), in the desktop's browser
// (xdg-open with the page as its one argument); a missing page or a failed start is said.
void TfrmManager::ShowHelp() {
  // programDir is joined by plain concatenation, so it must end with a separator.
  const std::string page = deps_.programDir + "htmlhelp/brivakmanager.html";
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(page, ignored)) {
    statusBar()->showMessage(tr("The help page %1 is missing.").arg(ToQ(page)));
  } else if (!deps_.processes.Start({"xdg-open", page}, deps_.programDir)) {
    statusBar()->showMessage(
        tr("The help page %1 could not be opened (xdg-open did not start).").arg(ToQ(page)));
  }
}

std::string TfrmManager::ChoosePath(const QString& caption, bool folder) {
  // An injected chooser, when set, replaces the file dialogs.
  if (deps_.choosePath) return deps_.choosePath(caption, folder);
  const QString path = folder
                           ? QFileDialog::getExistingDirectory(this, caption)
                           : QFileDialog::getSaveFileName(this, caption, QStringLiteral("managerkeys.pem"));
  return path.toStdString();
}

// The keys file that deployed lockers obey ("managerkeys.pem" in the master's data folder, from
// where "Make Deploy Folder" and the drive export copy it).
void TfrmManager::ExportKeys() {
  const std::string file = ChoosePath(tr("Export Manager Keys"), false);
  if (file.empty()) return;
  // An empty error means the file was written.
  const std::string error = service_->ExportKeys(file);
  statusBar()->showMessage(error.empty() ? tr("Manager keys written to %1").arg(ToQ(file))
                                         : tr("The manager keys were not written: %1").arg(ToQ(error)));
}

// Signs a deployment folder after every change to it: lockers that hold the manager's key install
// an update only from a folder this manager signed.
void TfrmManager::SignDeployFolder() {
  std::string folder = ChoosePath(tr("Sign Deploy Folder"), true);
  if (folder.empty()) return;
  // A trailing '/' is added so the folder always reaches the service in the same form.
  if (!folder.ends_with('/')) folder += '/';
  std::size_t listed = 0;
  const std::string error = service_->SignDeployFolder(folder, &listed);
  statusBar()->showMessage(error.empty() ? tr("Signed %1: %2 files listed").arg(ToQ(folder)).arg(listed)
                                         : tr("The deployment folder was not signed: %1").arg(ToQ(error)));
}

// The locker's program folder in the desktop's file manager (xdg-open with the folder as its one
// argument, never a shell string).
void TfrmManager::ReviewFiles() {
  const std::string path = LockerLocation(deps_.registry);
  if (path.empty()) return;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::error_code ignored;
  // The file manager is started only for an existing directory.
  if (std::filesystem::is_directory(folder, ignored)) deps_.processes.Start({"xdg-open", folder}, folder);
}

bool TfrmManager::eventFilter(QObject* watched, QEvent* event) {
  // Any press in the manual scan box sets the 160 px scan height.
  if (watched == manualBox_ && event->type() == QEvent::MouseButtonPress) SetLogPanelHeight(kLogPanelScanHeight);
  return QMainWindow::eventFilter(watched, event);
}

int TfrmManager::LogPanelHeight() const { return panStatus_->maximumHeight(); }  // the fixed height

void TfrmManager::CloseNow() {
  close();
}

void TfrmManager::closeEvent(QCloseEvent* event) {
  // Closing is never refused, also while a discovery runs: the controller cancels its discovery,
  // lookups, commands and web requests, and nothing waits for a locker. What the controls show
  // is saved first (with the sort key), whether or not "Save and Apply" was pressed.
  if (service_ && !service_->Stopped()) {
    TmanagerSettings shown = options_->Collect(service_->Settings());
    shown.startip = FromQ(edStartIP_->text());
    shown.endip = FromQ(edEndIP_->text());
    shown.scantimeout = spinTimeout_->value();
    service_->SaveSettings(shown, options_->WebServerPortText());
  }
  // Stopping before the close is accepted ends the service's callbacks while the window still
  // exists.
  StopService();
  tray_->hide();
  event->accept();
}

void TfrmManager::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Only a change into the minimised state is handled, and only while a service exists.
  if (event->type() != QEvent::WindowStateChange || !isMinimized() || !service_) return;
  // Without a notification area there is no icon to come back through: the window only minimises.
  if (!service_->Settings().trayminimize || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  // Minimising hides the window into the tray; a double-click on the icon brings it back.
  QTimer::singleShot(0, this, [this] {
    // Run from a zero-delay shot, the hide and the tray icon take effect after changeEvent has
    // returned.
    hide();
    tray_->show();
  });
}

void TfrmManager::StopService() {
  // The timer stops first, so its tick never queries a stopping service; this runs from closeEvent
  // and again from the destructor.
  timer1_->stop();
  if (service_) service_->Stop();
}

}  // namespace brivak::manager
