// The update check (`TfrmUpdate`, window "Brivak Updater"): asks the update server of the setting
// UpdateURL for its version file, and when a newer release (or, with WantsBetas, a newer beta) is
// announced shows the window with the new version and its changes. "Download and Install Update"
// needs the administrator (level 2), downloads the setup into the data folder's "updates" folder
// and, only after a complete download, offers to open it with the desktop's program for it.
//
// Nothing blocks the GUI thread: the requests are UpdateClient's. GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "common/LogSink.h"
#include "proj/core/deploy/UpdateCheck.h"
#include "proj/ui/dialogs/UpdateClient.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QGroupBox;

namespace brivak::ui {

struct UpdaterPorts {
  LogSink& log;
  std::string appData;  // ending in "/"
  // Authorize(activity, level) over the window; true when granted.
  std::function<bool(QWidget* over, const std::string& activity, int level)> authorize;
  // A message box; a modal QMessageBox when empty.
  std::function<void(QWidget* over, const QString& title, const QString& text)> message;
  // The question whether to open the downloaded file; a QMessageBox question when empty.
  std::function<bool(QWidget* over, const QString& title, const QString& text)> confirm;
  // Opens a file with the desktop's program for it (xdg-open); true when started.
  std::function<bool(const std::string& path)> open;
};

class TfrmUpdate : public QDialog {
  Q_OBJECT

 public:
  TfrmUpdate(UpdaterPorts& ports, UpdateClient& client, const core::UpdateDecision& decision,
             QWidget* parent = nullptr);

  // "Download and Install Update".
  void tbInstallUpdateClick();
  // `mstat`: one line into the status box.
  void mstat(const std::string& text);
  QString StatusText() const;
  // The file a complete download was saved as; empty before.
  const std::string& DownloadedFile() const { return downloaded_; }

 signals:
  // The install ended: downloaded and offered, refused, or failed.
  void installFinished(bool downloaded);

 private:
  void Message(const QString& title, const QString& text);

  UpdaterPorts& ports_;
  UpdateClient& client_;
  core::UpdateDecision decision_;
  std::string downloaded_;
  QPushButton* tbInstallUpdate_ = nullptr;
  QGroupBox* status_ = nullptr;
  QPlainTextEdit* mem_ = nullptr;
  QProgressBar* Gauge1_ = nullptr;
};

// Runs one check after another (the tray's post-start and post-unlock routine) and shows the
// window when an update is due.
class UpdateChecker : public QObject {
  Q_OBJECT

 public:
  explicit UpdateChecker(UpdaterPorts ports, QObject* parent = nullptr);
  ~UpdateChecker() override;

  // Asks the server of `updateURL`; a check still running is left to finish and this one skipped.
  void Check(const std::string& updateURL, bool wantsBetas);
  bool Running() const { return running_; }
  // The window of the last due check while it is open; null otherwise.
  TfrmUpdate* Window() const { return window_; }

 signals:
  // The check ended: the decision's kind (core::UpdateDecision::Kind), or -1 for a request that
  // failed or an address that may not be asked (`error` says why).
  void checked(int kind, const QString& error);

 private:
  void Decided(const core::UpdateDecision& decision);

  UpdaterPorts ports_;
  UpdateClient client_;
  bool running_ = false;
  QPointer<TfrmUpdate> window_;
};

}  // namespace brivak::ui
