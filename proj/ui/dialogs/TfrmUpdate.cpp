/*
 * Builds the update window and the checker that opens it. UpdateChecker::Check turns the
 * configured address into a version-file URL and fetches it through its own UpdateClient. It then
 * passes the parsed file to Decided, which logs a current version, warns about a bad time code, or
 * opens a TfrmUpdate for a due release. The window's install link asks ports_.authorize for level
 * 2, downloads into the "updates" folder under appData through the checker's client, and offers to
 * open the file only after a complete download. The window holds references to the checker's
 * ports_ and client_, so the checker deletes any window still open when it is destroyed.
 */
#include "proj/ui/dialogs/TfrmUpdate.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brivak::ui {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// A flat, underlined, left-aligned button that looks like a hyperlink and turns gray when
// disabled. autoDefault is off so that focus on it does not move the Return key away from the one
// explicit default.
QPushButton* LinkButton(const QString& text, QWidget* parent, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(
      QStringLiteral("QPushButton { color: blue; text-decoration: underline; text-align: left; }"
                     "QPushButton:disabled { color: gray; }"));
  button->setAutoDefault(false);
  return button;
}

// The download's file name: the last part of the address's path, else "brivaksetup".
std::string DownloadName(const std::string& url) {
  const QString name = QUrl(Q(url)).fileName();
  // "." and ".." are refused so that the target path never names the updates folder itself or its
  // parent.
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return "brivaksetup";
  return name.toStdString();
}

}  // namespace

// The decision is copied into decision_, but ports_ and client_ are references, so the
// UpdateChecker that owns them must outlive this window.
TfrmUpdate::TfrmUpdate(UpdaterPorts& ports, UpdateClient& client, const core::UpdateDecision& decision,
                       QWidget* parent)
    : QDialog(parent), ports_(ports), client_(client), decision_(decision) {
  setObjectName(QStringLiteral("frmUpdate"));
  setWindowTitle(QString::fromUtf8(core::kUpdaterCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(QString::fromUtf8(core::kUpdaterHeading), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  auto* versions = new QHBoxLayout;
  versions->addWidget(new QLabel(QStringLiteral("This version: "), this));
  auto* lblThisVer = new QLabel(QString::fromUtf8(core::kThisVersionText), this);
  lblThisVer->setObjectName(QStringLiteral("lblThisVer"));
  versions->addWidget(lblThisVer, 1);
  layout->addLayout(versions);
  auto* newer = new QHBoxLayout;
  newer->addWidget(new QLabel(QStringLiteral("New version:"), this));
  auto* lblNewVer = new QLabel(Q(decision_.newVersion), this);
  lblNewVer->setObjectName(QStringLiteral("lblNewVer"));
  newer->addWidget(lblNewVer, 1);
  layout->addLayout(newer);
  layout->addWidget(new QLabel(QStringLiteral("Changes:"), this));
  auto* memChanges = new QPlainTextEdit(Q(decision_.changes), this);
  memChanges->setObjectName(QStringLiteral("memChanges"));
  memChanges->setReadOnly(true);
  layout->addWidget(memChanges, 1);

  tbInstallUpdate_ = LinkButton(QStringLiteral("Download and Install Update"), this, "tbInstallUpdate");
  tbInstallUpdate_->setDefault(true);  // Return installs, as the first link offers
  auto* tbRemindLater =
      LinkButton(QStringLiteral("Don't Update - Remind Me in 1 Week"), this, "tbRemindLater");
  tbRemindLater->setEnabled(false);
  auto* tbDontRemind =
      LinkButton(QStringLiteral("Don't Update and Don't Remind Me Again"), this, "tbDontRemind");
  layout->addWidget(tbInstallUpdate_);
  layout->addWidget(tbRemindLater);
  layout->addWidget(tbDontRemind);
  connect(tbInstallUpdate_, &QPushButton::clicked, this, &TfrmUpdate::tbInstallUpdateClick);
  connect(tbDontRemind, &QPushButton::clicked, this, &QDialog::reject);

  // The status box, with its log and progress bar, stays hidden until an authorized install
  // starts.
  status_ = new QGroupBox(QStringLiteral("Update Status"), this);
  auto* statusLayout = new QVBoxLayout(status_);
  mem_ = new QPlainTextEdit(status_);
  mem_->setObjectName(QStringLiteral("mem"));
  mem_->setReadOnly(true);
  statusLayout->addWidget(mem_);
  Gauge1_ = new QProgressBar(status_);
  Gauge1_->setObjectName(QStringLiteral("Gauge1"));
  // 0 to 100 matches the whole percentages that UpdateClient::Download reports.
  Gauge1_->setRange(0, 100);
  statusLayout->addWidget(Gauge1_);
  status_->hide();
  layout->addWidget(status_);
}

void TfrmUpdate::mstat(const std::string& text) {
  mem_->appendPlainText(Q(text));
}

QString TfrmUpdate::StatusText() const {
  return mem_->toPlainText();
}

// When the message port is unset, an information box modal to this window is shown instead.
void TfrmUpdate::Message(const QString& title, const QString& text) {
  if (ports_.message) {
    ports_.message(this, title, text);
  } else {
    QMessageBox::information(this, title, text);
  }
}

void TfrmUpdate::tbInstallUpdateClick() {
  // An unset authorize port counts as a refusal. A refusal reports false and closes the window
  // with reject.
  if (!ports_.authorize || !ports_.authorize(this, core::kInstallActivity, 2)) {
    Message(QString::fromUtf8(core::kInstallRefusedCaption), QString::fromUtf8(core::kInstallRefusedText));
    emit installFinished(false);
    reject();
    return;
  }
  // The link is disabled so that a second download cannot start while one runs. Only a failed
  // download enables it again.
  tbInstallUpdate_->setEnabled(false);
  status_->show();
  // appData ends in "/", so for example "/home/u/.brivak/" becomes "/home/u/.brivak/updates".
  // mkpath also creates any missing parent folders.
  const QString folder = Q(ports_.appData + "updates");
  if (!QDir().mkpath(folder)) {
    mstat("Cannot create " + folder.toStdString());
    emit installFinished(false);
    return;
  }
  // For example, ".../updates" plus "setup.exe" gives ".../updates/setup.exe". Download writes to
  // that name plus ".part" first.
  const std::string target = folder.toStdString() + "/" + DownloadName(decision_.downloadURL);
  mstat("Downloading " + decision_.downloadURL);
  // The window may be closed (and deleted) while the download runs; the client outlives it, so its
  // callbacks check that the window is still there.
  const QPointer<TfrmUpdate> self(this);
  client_.Download(
      decision_.downloadURL, target,
      [self](int percent) {
        // The progress callback captures only the guard, so a closed window is simply skipped.
        if (self) self->Gauge1_->setValue(percent);
      },
      [this, self, target](const UpdateClient::Downloaded& result) {
        // This returns before anything touches the captured this pointer, because the window may
        // have been deleted.
        if (!self) return;
        if (!result.ok) {
          // A failed or partial download is never opened.
          mstat("Download failed: " + result.error);
          ports_.log.Mem("EX: update download: " + result.error);
          ports_.log.WriteLog("Update download failed: " + result.error);
          // The link is enabled again so that the user can retry the download from the same
          // window.
          tbInstallUpdate_->setEnabled(true);
          emit installFinished(false);
          return;
        }
        mstat("Request complete");
        // DownloadedFile() is set only here, after the client has confirmed the full length and
        // the rename.
        downloaded_ = target;
        const QString question =
            QStringLiteral("The new version was saved as %1.\n\nOpen it now?").arg(Q(target));
        const bool open =
            ports_.confirm ? ports_.confirm(this, QString::fromUtf8(core::kInstallRefusedCaption), question)
                           : QMessageBox::question(this, QString::fromUtf8(core::kInstallRefusedCaption),
                                                   question) == QMessageBox::Yes;
        // The file is opened only when the user agrees and an open port exists. Without the port
        // nothing is started, yet the install still reports true below.
        if (open && ports_.open && !ports_.open(target)) {
          // The window closes below, so the failure is told in a message of its own.
          ports_.log.WriteLog("Cannot open the downloaded update " + target);
          Message(QString::fromUtf8(core::kInstallRefusedCaption), Q("Cannot open " + target));
        }
        // true means the file is on disk, whether or not it was opened. accept() then closes the
        // window, which WA_DeleteOnClose deletes.
        emit installFinished(true);
        accept();
      });
}

UpdateChecker::UpdateChecker(UpdaterPorts ports, QObject* parent)
    : QObject(parent), ports_(std::move(ports)) {}

// The window refers to this checker's ports_ and client_, so an open window is deleted with the
// checker.
UpdateChecker::~UpdateChecker() {
  if (window_) delete window_.data();
}

void UpdateChecker::Check(const std::string& updateURL, bool wantsBetas) {
  // While a request runs or a window is open, the call returns without emitting checked.
  if (running_ || window_) return;
  auto& log = ports_.log;
  log.Mem("Checking For Updates...");
  log.Debug("update form created");
  // An address that may not be asked is reported as kind -1 with its error, and no request is
  // made.
  const core::UpdateAddressResult address = core::VersionFileAddress(updateURL);
  if (!address.address) {
    log.Mem("Update check not asked: " + address.error);
    emit checked(-1, Q(address.error));
    return;
  }
  const core::UpdateAddress& a = *address.address;
  const bool bracket = a.host.find(':') != std::string::npos;
  const std::string url = std::string(a.https ? "https://" : "http://") + (bracket ? "[" : "") + a.host +
                          (bracket ? "]" : "") + ":" + a.port + a.path;
  log.Debug("getting");
  running_ = true;
  client_.Get(url, [this, wantsBetas](const UpdateClient::Fetched& fetched) {
    // The flag is cleared first, so every outcome below, failure included, leaves Check free to
    // run again.
    running_ = false;
    LogSink& sink = ports_.log;
    if (!fetched.ok) {
      sink.Mem("EX: Update check failed: " + fetched.error);
      sink.WriteLog("Update check failed: " + fetched.error);
      emit checked(-1, Q(fetched.error));
      return;
    }
    sink.Debug("body");
    sink.Mem("Checking For Updates...Done");
    // The body is parsed and weighed against wantsBetas, and Decided then reacts to the resulting
    // kind.
    Decided(core::DecideUpdate(core::ParseVersionFile(fetched.body), wantsBetas));
  });
}

void UpdateChecker::Decided(const core::UpdateDecision& decision) {
  auto& log = ports_.log;
  switch (decision.kind) {
    case core::UpdateDecision::Kind::Current:
      log.Debug("brivak version is current.");
      break;
    // A bad time code is reported with a critical box that has no parent, because no window exists
    // for it.
    case core::UpdateDecision::Kind::BadTimeCode:
      if (ports_.message) {
        ports_.message(nullptr, QString::fromUtf8(core::kBadTimeCodeCaption),
                       QString::fromUtf8(core::kBadTimeCodeText));
      } else {
        QMessageBox::critical(nullptr, QString::fromUtf8(core::kBadTimeCodeCaption),
                              QString::fromUtf8(core::kBadTimeCodeText));
      }
      break;
    case core::UpdateDecision::Kind::Due: {
      log.Debug("new version available");
      auto* window = new TfrmUpdate(ports_, client_, decision);
      // On close the window deletes itself, which clears the window_ guard so that a later Check
      // can run.
      window->setAttribute(Qt::WA_DeleteOnClose);
      // The window is shown non-modally and raised above others, so the check never blocks the
      // event loop.
      window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
      window_ = window;
      log.Debug("showmodal");
      window->show();
      window->raise();
      window->activateWindow();
      break;
    }
  }
  // Each decision kind is emitted as its integer value, and -1 is kept for failed requests and
  // refused addresses.
  emit checked(static_cast<int>(decision.kind), {});
}

}  // namespace brivak::ui
