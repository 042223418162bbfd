/*
 * Builds the export dialog. A list on the left picks a page of the stacked widget (row 0 USB
 * drive, 1 CD folder, 2 floppy), and the check boxes give the ExportChoices. OK runs the export on
 * the GUI thread, and stat puts each progress text in the status bar. The outcome goes to the
 * console log and to a message shown through ports_.message or a stay-on-top QMessageBox. The
 * dialog accepts only after a successful export; a failed one stays open.
 */
#include "proj/ui/dialogs/TfrmExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace brivak::ui {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Every box starts checked; the constructor unchecks chkCurrentLayoutOnly afterwards.
QCheckBox* Box(QWidget* parent, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromUtf8(name));
  box->setChecked(true);
  return box;
}

// The message texts end their lines with CR alone; a message box wants LF.
QString MessageText(const std::string& text) {
  // CRLF pairs are replaced first so a pair becomes one LF, not two: "a\r\nb\r" gives "a\nb\n",
  // and trimmed() then drops the trailing break to leave "a\nb".
  QString shown = Q(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown.trimmed();
}

}  // namespace

TfrmExport::TfrmExport(ExportPorts ports, QWidget* parent)
    : QDialog(parent), ports_(std::move(ports)), settings_(ports_.settings) {
  setObjectName(QStringLiteral("frmExport"));
  setWindowTitle(QStringLiteral("Export to Removable Media"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* heading = new QLabel(QStringLiteral("Choose Media"), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  left->addWidget(heading);
  lv_ = new QListWidget(this);
  lv_->setObjectName(QStringLiteral("lv"));
  lv_->addItems({QStringLiteral("USB"), QStringLiteral("CD-ROM"), QStringLiteral("Floppy")});
  lv_->setCursor(Qt::PointingHandCursor);
  lv_->setStyleSheet(QStringLiteral("QListWidget { color: blue; text-decoration: underline; }"));
  lv_->setMaximumWidth(120);
  left->addWidget(lv_);
  body->addLayout(left);

  nb_ = new QStackedWidget(this);
  nb_->setObjectName(QStringLiteral("nb"));
  // USB
  auto* usb = new QWidget(nb_);
  auto* usbLayout = new QVBoxLayout(usb);
  usbLayout->addWidget(new QLabel(QStringLiteral("Select your USB drive"), usb));
  drives_ = new QComboBox(usb);
  drives_->setObjectName(QStringLiteral("JvDriveCombo1"));
  for (const std::string& volume : ports_.volumes) drives_->addItem(Q(volume));
  // The preferred volume is selected only when it is one of the listed volumes; otherwise the
  // combo keeps its first entry, or none when no volume is listed.
  const auto preferred = std::find(ports_.volumes.begin(), ports_.volumes.end(), ports_.preferredVolume);
  if (preferred != ports_.volumes.end()) {
    drives_->setCurrentIndex(static_cast<int>(preferred - ports_.volumes.begin()));
  }
  usbLayout->addWidget(drives_);
  lblWrittenTo_ = new QLabel(usb);
  lblWrittenTo_->setObjectName(QStringLiteral("lblWrittenTo"));
  lblWrittenTo_->setWordWrap(true);
  usbLayout->addWidget(lblWrittenTo_);
  usbLayout->addStretch(1);
  nb_->addWidget(usb);
  // CD
  auto* cd = new QWidget(nb_);
  auto* cdLayout = new QVBoxLayout(cd);
  // The doubled ampersand is collapsed, so the label reads "program & settings".
  cdLayout->addWidget(new QLabel(QStringLiteral("Select folder to export Brivak program && settings to.")
                                     .replace(QStringLiteral("&&"), QStringLiteral("&")),
                                 cd));
  edCDfolder_ = new QLineEdit(Q(ports_.cdFolder), cd);
  edCDfolder_->setObjectName(QStringLiteral("edCDfolder"));
  cdLayout->addWidget(edCDfolder_);
  auto* lblRoot = new QLabel(QStringLiteral("Be sure to burn files to ROOT folder of CD!"), cd);
  lblRoot->setObjectName(QStringLiteral("lblRoot"));
  cdLayout->addWidget(lblRoot);
  cdLayout->addStretch(1);
  nb_->addWidget(cd);
  // Floppy: nothing is exported to it.
  auto* floppy = new QWidget(nb_);
  auto* floppyLayout = new QVBoxLayout(floppy);
  floppyLayout->addWidget(new QLabel(QStringLiteral("Select your Floppy Drive"), floppy));
  auto* none = new QLabel(QStringLiteral("Floppy drives are not exported to on this system."), floppy);
  none->setObjectName(QStringLiteral("lblNoFloppy"));
  floppyLayout->addWidget(none);
  floppyLayout->addStretch(1);
  nb_->addWidget(floppy);
  body->addWidget(nb_, 1);
  outer->addLayout(body, 1);

  chkCopyBrivak_ = Box(this, "chkCopyBrivak", QStringLiteral("Copy the Brivak program"));
  chkCurrentLayoutOnly_ = Box(this, "chkCurrentLayoutOnly", QStringLiteral("Only copy current layout"));
  chkCurrentLayoutOnly_->setChecked(false);
  chkAutoRun_ = Box(this, "chkAutoRun", QStringLiteral("Prompt to Run Brivak from drive if not running"));
  chkAutoLock_ = Box(this, "chkAutoLock", QStringLiteral("Auto-Lock upon insertion"));
  chkAutoUnlock_ = Box(this, "chkAutoUnlock", QStringLiteral("Auto-Unlock upon insertion"));
  chkAutoUnlock_->setToolTip(QStringLiteral("Automatically unlocks "));
  chkNoPassword_ =
      Box(this, "chkNoPassword", QStringLiteral("Do not Store Password on USB Drive (recommended)"));
  for (QCheckBox* box :
       {chkCopyBrivak_, chkCurrentLayoutOnly_, chkAutoRun_, chkAutoLock_, chkAutoUnlock_, chkNoPassword_}) {
    outer->addWidget(box);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOK_ = new QPushButton(QStringLiteral("&OK"), this);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->setAutoDefault(false);
  buttons->addWidget(btnOK_);
  buttons->addWidget(cancel);
  outer->addLayout(buttons);
  StatusBar1_ = new QStatusBar(this);
  StatusBar1_->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1_->setSizeGripEnabled(false);
  outer->addWidget(StatusBar1_);

  connect(lv_, &QListWidget::currentRowChanged, this, &TfrmExport::SelectMedia);
  // The lambda drops the index the signal passes; the label is rebuilt from the combo's current
  // text.
  connect(drives_, &QComboBox::currentIndexChanged, this, [this] { UpdateWrittenTo(); });
  connect(btnOK_, &QPushButton::clicked, this, &TfrmExport::btnOKClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // SelectMedia is also called directly so the USB page, its label and the OK state are set even
  // if setCurrentRow emits no change.
  lv_->setCurrentRow(0);
  SelectMedia(0);
  drives_->setFocus();
}

void TfrmExport::UpdateWrittenTo() {
  const QString volume = drives_->currentText();
  // A trailing slash is cut before joining: volume "/media/usb/" becomes "/media/usb", and the
  // text is "Files will be written to /media/usb/" followed by kDriveFolder and "/".
  lblWrittenTo_->setText(volume.isEmpty()
                             ? QStringLiteral("No removable drive is mounted.")
                             : QStringLiteral("Files will be written to %1/%2/")
                                   .arg(volume.endsWith(QLatin1Char('/')) ? volume.chopped(1) : volume,
                                        QString::fromUtf8(core::kDriveFolder)));
  // OK follows the presence of a volume only while the USB page shows; the other pages set it in
  // SelectMedia.
  if (nb_->currentIndex() == 0) btnOK_->setEnabled(!volume.isEmpty());
}

void TfrmExport::SelectMedia(int index) {
  // Rows outside 0..2, such as -1 from a cleared selection, change nothing.
  if (index < 0 || index > 2) return;
  nb_->setCurrentIndex(index);
  UpdateWrittenTo();
  // UpdateWrittenTo leaves OK alone off the USB page, so here the CD page always enables it and
  // the floppy page always disables it.
  if (index == 1) btnOK_->setEnabled(true);
  if (index == 2) btnOK_->setEnabled(false);  // nothing is exported to a floppy
}

core::ExportChoices TfrmExport::Choices() const {
  core::ExportChoices choices;
  choices.copyBrivak = chkCopyBrivak_->isChecked();
  choices.currentLayoutOnly = chkCurrentLayoutOnly_->isChecked();
  choices.autoRun = chkAutoRun_->isChecked();
  choices.autoLock = chkAutoLock_->isChecked();
  choices.autoUnlock = chkAutoUnlock_->isChecked();
  choices.noPassword = chkNoPassword_->isChecked();
  return choices;
}

QString TfrmExport::Status() const {
  return StatusBar1_->currentMessage();
}

// Progress texts show while the work runs on this thread.
void TfrmExport::stat(const std::string& text) {
  StatusBar1_->showMessage(Q(text));
  // Painting at once and then running only non-input events lets the text appear while the export
  // blocks, without running clicks on the dialog in the middle of it.
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmExport::ShowMessage(const QString& title, const QString& text) {
  // A supplied message function is used instead of the modal box.
  if (ports_.message) {
    ports_.message(this, title, text);
  } else {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
  }
}

void TfrmExport::btnOKClick() {
  ports_.log.Debug("Exporting to removable drive");
  const int kind = nb_->currentIndex();
  core::ExportResult result;
  std::string message;
  if (kind == 0) {
    // With no volume there is no export, even if OK was clicked.
    if (drives_->currentText().isEmpty()) return;
    core::DriveExportRequest request;
    request.drive = drives_->currentText().toStdString();
    request.appPath = ports_.appPath;
    request.appData = ports_.appData;
    request.layoutFile = settings_.General.LayoutFile;
    // The choices are read before the settings text is built because DriveSettingsText takes them
    // as input.
    request.choices = Choices();
    request.settingsText = core::DriveSettingsText(settings_, ports_.presets, request.choices);
    result = core::ExportToDrive(
        ports_.files, request, [this](const std::string& text) { stat(text); },
        [this](const std::string& line) { ports_.log.Debug(line); });
    message = core::DriveExportMessage(result);
  } else if (kind == 1) {
    // The folder is trimmed, so a field of only spaces counts as empty and does nothing.
    core::FolderExportRequest request{edCDfolder_->text().trimmed().toStdString(), ports_.appPath};
    if (request.folder.empty()) return;
    result = core::ExportToFolder(ports_.files, request, [this](const std::string& text) { stat(text); });
    message = core::FolderExportMessage(result);
  } else {
    // The floppy page exports nothing and shows no message.
    return;
  }
  // Each failure is logged to the console with an "EX: export: " prefix before the message box
  // opens.
  for (const std::string& failure : result.failures) ports_.log.Mem("EX: export: " + failure);
  ShowMessage(QString::fromUtf8(result.ok() ? core::kExportSuccessCaption : core::kExportFailedCaption),
              MessageText(message));
  // The status text is set after the message box closes, so it is the last thing shown before the
  // return or accept().
  if (!result.ok()) {
    stat("Brivak2Go Export failed.");
    return;
  }
  stat("Brivak2Go Export complete!");
  accept();
}

}  // namespace brivak::ui
