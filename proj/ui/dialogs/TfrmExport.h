// `TfrmExport` ("Export to Removable Media"): prepares a removable volume so that the locker
// travels with it (the folder Brivak2Go, its settings with the [USB] section, AUTORUN.INF), or
// writes the CD set into a folder to be burnt to a CD's root. The volumes offered are the removable
// ones the media watcher knows. The export itself is the deployment core's; this dialog gathers the
// choices and shows the progress in its status bar. Made for one modal showing; GUI thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "common/LogSink.h"
#include "platform/FileSystem.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/core/deploy/DriveExport.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QStatusBar;

namespace brivak::ui {

struct ExportPorts {
  platform::FileSystem& files;
  LogSink& log;
  const core::TBrivakSettings& settings;  // copied when the dialog is made
  std::vector<std::string> presets;       // the away-message presets that travel with the settings
  std::string appPath;                    // ending in "/"
  std::string appData;                    // ending in "/"
  std::vector<std::string> volumes;       // the removable volumes' mount points
  std::string preferredVolume;            // selected when it is among `volumes` (an inserted drive)
  std::string cdFolder;                   // the CD variant's folder, shown first
  // The final message box; a modal QMessageBox when empty (tests answer instead).
  std::function<void(QWidget* over, const QString& title, const QString& text)> message;
};

class TfrmExport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmExport(ExportPorts ports, QWidget* parent = nullptr);

  // The media kind: 0 "USB", 1 "CD-ROM", 2 "Floppy" (shows its page).
  void SelectMedia(int index);
  // The export of the chosen kind; closes the dialog as OK after a success. A failure is reported
  // and the dialog stays open, showing it in the status bar.
  void btnOKClick();
  core::ExportChoices Choices() const;
  QString Status() const;

 private:
  void stat(const std::string& text);
  void ShowMessage(const QString& title, const QString& text);
  void UpdateWrittenTo();

  ExportPorts ports_;
  core::TBrivakSettings settings_;
  QListWidget* lv_ = nullptr;
  QStackedWidget* nb_ = nullptr;
  QComboBox* drives_ = nullptr;  // JvDriveCombo1
  QLabel* lblWrittenTo_ = nullptr;
  QLineEdit* edCDfolder_ = nullptr;
  QCheckBox* chkCopyBrivak_ = nullptr;
  QCheckBox* chkCurrentLayoutOnly_ = nullptr;
  QCheckBox* chkAutoRun_ = nullptr;
  QCheckBox* chkAutoLock_ = nullptr;
  QCheckBox* chkAutoUnlock_ = nullptr;
  QCheckBox* chkNoPassword_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QStatusBar* StatusBar1_ = nullptr;
};

}  // namespace brivak::ui
