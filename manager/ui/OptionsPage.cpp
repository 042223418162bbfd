/*
 * Builds the Options tab's controls and moves settings between them and a TmanagerSettings record.
 * Load writes a record into the controls with the auto-refresh signals blocked, and Collect copies
 * the controls back over a given record, keeping the earlier port or address when the typed text
 * does not parse. The web server link depends on two pieces of state: the local address set by
 * SetLocalIP and the port box text. UpdateLink rebuilds the link whenever either one changes.
 * Auto-refresh edits are signalled at once, while every other field waits for the button's
 * saveAndApply signal.
 */
#include "manager/ui/OptionsPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include "manager/core/inventory/Computer.h"
#include "manager/ui/QtText.h"

namespace brivak::manager {

namespace {
// Spin box with the given range and step; QSpinBox clamps any value outside the range, so for
// example a refresh time of 5 loaded into the 10..999999 box shows 10.
QSpinBox* TimeoutBox(QWidget* parent, int min, int max, int step) {
  auto* box = new QSpinBox(parent);
  box->setRange(min, max);
  box->setSingleStep(step);
  return box;
}
}  // namespace

OptionsPage::OptionsPage(QWidget* parent)
    : QWidget(parent),
      chkAutoRefresh_(new QCheckBox(tr("Refresh network every"), this)),
      spinRefreshTime_(TimeoutBox(this, 10, 999999, 1000)),
      spinUDPtimeout_(TimeoutBox(this, 10, 15000, 200)),
      spinHTTPtimeout_(TimeoutBox(this, 10, 15000, 200)),
      chkHideUpdate_(new QCheckBox(tr("Hide execution of update script on remote computer"), this)),
      chkMinimizeToTray_(new QCheckBox(tr("Minimize to Tray"), this)),
      chkEnableServer_(new QCheckBox(tr("Enable Web Server"), this)),
      lblPort_(new QLabel(tr("Port Number:"), this)),
      txtWSport_(new QLineEdit(this)),
      lblWebServerURL_(new QLabel(this)),
      edWebFingerprint_(new QLineEdit(this)),
      edBroadcastIP_(new QLineEdit(this)),
      edWolIP_(new QLineEdit(this)),
      spinWolPort_(TimeoutBox(this, 0, kMaxPort, 1)),
      button4_(new QPushButton(tr("Save and Apply"), this)) {
  spinRefreshTime_->setSuffix(tr(" ms"));
  // The port box takes digits only.
  txtWSport_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), txtWSport_));
  lblWebServerURL_->setTextFormat(Qt::RichText);
  lblWebServerURL_->setOpenExternalLinks(true);
  // One validator, owned by the page, serves both address boxes. It limits typing to digits and
  // dots, at most 15 characters, the length of 255.255.255.255. Whether the text is a real address
  // is decided later by Collect.
  const auto* addressChars = new QRegularExpressionValidator(QRegularExpression("[0-9.]{0,15}"), this);
  edBroadcastIP_->setValidator(addressChars);
  edWolIP_->setValidator(addressChars);

  auto* refresh = new QHBoxLayout;
  refresh->addWidget(chkAutoRefresh_);
  refresh->addWidget(spinRefreshTime_);
  refresh->addStretch();
  auto* general = new QFormLayout;
  general->addRow(refresh);
  general->addRow(tr("UDP Receive Timeout:"), spinUDPtimeout_);
  general->addRow(tr("HTTP Receive Timeout:"), spinHTTPtimeout_);
  general->addRow(chkHideUpdate_);
  general->addRow(chkMinimizeToTray_);

  auto* web = new QGroupBox(tr("Web Server"), this);
  auto* webLayout = new QFormLayout(web);
  webLayout->addRow(chkEnableServer_);
  webLayout->addRow(lblPort_, txtWSport_);
  webLayout->addRow(lblWebServerURL_);
  edWebFingerprint_->setObjectName(QStringLiteral("edWebFingerprint"));
  edWebFingerprint_->setReadOnly(true);
  webLayout->addRow(tr("TLS fingerprint (SHA-256):"), edWebFingerprint_);
  // The fingerprint box starts on the "none" text until the window reports a running server.
  SetWebFingerprint({});

  auto* addresses = new QGroupBox(tr("Addresses"), this);
  auto* addressLayout = new QFormLayout(addresses);
  addressLayout->addRow(tr("Discovery broadcast address:"), edBroadcastIP_);
  addressLayout->addRow(tr("Wake-on-LAN address:"), edWolIP_);
  addressLayout->addRow(tr("Wake-on-LAN port:"), spinWolPort_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(general);
  layout->addWidget(web);
  layout->addWidget(addresses);
  layout->addWidget(button4_, 0, Qt::AlignLeft);
  layout->addStretch();

  // Both the check box and the interval emit autoRefreshChanged with both current values, so the
  // receiver always gets the whole pair, never a single field.
  connect(chkAutoRefresh_, &QCheckBox::toggled, this,
          [this](bool on) { emit autoRefreshChanged(on, spinRefreshTime_->value()); });
  connect(spinRefreshTime_, &QSpinBox::valueChanged, this,
          [this](int ms) { emit autoRefreshChanged(chkAutoRefresh_->isChecked(), ms); });
  // The port box and the enable box keep the link text and the enabled state current on every
  // change.
  connect(chkEnableServer_, &QCheckBox::toggled, this, [this] { UpdateServerControls(); });
  connect(txtWSport_, &QLineEdit::textChanged, this, [this] { UpdateLink(); });
  connect(button4_, &QPushButton::clicked, this, [this] { emit saveAndApply(); });
  // Sets the enabled state once for the initial unchecked box, because toggled fires only on a
  // change.
  UpdateServerControls();
}

void OptionsPage::SetLocalIP(const std::string& theLocalIP) {
  theLocalIP_ = theLocalIP;
  UpdateLink();
}

void OptionsPage::SetWebFingerprint(const std::string& fingerprint) {
  edWebFingerprint_->setText(fingerprint.empty()
                                 ? tr("none (the web server is stopped or speaks plain HTTP only)")
                                 : ToQ(fingerprint));
}

void OptionsPage::Load(const TmanagerSettings& settings) {
  // The blockers keep the two auto-refresh controls from emitting autoRefreshChanged while a
  // stored record is loaded; they are released when Load returns.
  const QSignalBlocker blockAuto(chkAutoRefresh_);
  const QSignalBlocker blockTime(spinRefreshTime_);
  chkAutoRefresh_->setChecked(settings.autorefresh);
  spinRefreshTime_->setValue(settings.refreshtime);
  spinUDPtimeout_->setValue(settings.udptimeout);
  spinHTTPtimeout_->setValue(settings.httptimeout);
  chkHideUpdate_->setChecked(settings.hideupdate);
  chkMinimizeToTray_->setChecked(settings.trayminimize);
  chkEnableServer_->setChecked(settings.enablewebserver);
  txtWSport_->setText(QString::number(settings.webserverport));
  edBroadcastIP_->setText(ToQ(settings.broadcastip));
  edWolIP_->setText(ToQ(settings.wolip));
  spinWolPort_->setValue(settings.wolport);
  // Called directly because setChecked and setText emit nothing when the value is already the
  // same, so the enabled state and the link would otherwise not be refreshed.
  UpdateServerControls();
  UpdateLink();
}

TmanagerSettings OptionsPage::Collect(TmanagerSettings base) const {
  base.autorefresh = chkAutoRefresh_->isChecked();
  base.refreshtime = spinRefreshTime_->value();
  base.udptimeout = spinUDPtimeout_->value();
  base.httptimeout = spinHTTPtimeout_->value();
  base.hideupdate = chkHideUpdate_->isChecked();
  base.trayminimize = chkMinimizeToTray_->isChecked();
  base.enablewebserver = chkEnableServer_->isChecked();
  // When ParsePortText yields no value, base keeps its earlier webserverport, so a half-typed port
  // is not saved.
  if (const std::optional<int> port = ParsePortText(WebServerPortText())) base.webserverport = *port;
  // An address that is not a dotted IPv4 text keeps the previous setting.
  if (!IsInvalidIP(FromQ(edBroadcastIP_->text()))) base.broadcastip = FromQ(edBroadcastIP_->text());
  if (!IsInvalidIP(FromQ(edWolIP_->text()))) base.wolip = FromQ(edWolIP_->text());
  // The Wake-on-LAN port needs no check here, since its spin box already holds it within
  // 0..kMaxPort.
  base.wolport = spinWolPort_->value();
  return base;
}

std::string OptionsPage::WebServerPortText() const { return FromQ(txtWSport_->text()); }

// Only the port label, the port box and the link follow the check box; the fingerprint box is left
// as it is.
void OptionsPage::UpdateServerControls() {
  const bool on = chkEnableServer_->isChecked();
  lblPort_->setEnabled(on);
  txtWSport_->setEnabled(on);
  lblWebServerURL_->setEnabled(on);
}

void OptionsPage::UpdateLink() {
  const QString url = ToQ(WebServerURL(theLocalIP_, WebServerPortText()));
  // The address text is HTML-escaped before it goes into the rich-text label as both link target
  // and visible text, so a '<' or '&' cannot break the markup.
  lblWebServerURL_->setText(QStringLiteral("<a href=\"http://%1\">%1</a>").arg(url.toHtmlEscaped()));
}

}  // namespace brivak::manager
