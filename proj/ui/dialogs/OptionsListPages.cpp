// The three list pages of the options dialog: layouts, screen savers, away-message presets.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "platform/linux/LinuxFileSystem.h"
#include "proj/core/idle/ScreenSavers.h"
#include "proj/core/layout/LayoutsMenu.h"
#include "proj/core/lock/LayoutEditing.h"
#include "proj/ui/dialogs/LayoutEditor.h"
#include "proj/ui/dialogs/SaverSearchWindow.h"
#include "proj/ui/dialogs/TfrmOptions.h"

namespace brivak::ui {

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
std::string S(const QString& text) {
  return text.toStdString();
}

// List-page buttons are never auto-default, so giving one focus does not make Enter click it.
QPushButton* ListButton(const QString& text, QWidget* parent, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setAutoDefault(false);
  return button;
}

// Returns -1 when there is no current item or it is not selected. Rows are added in the order of
// layouts_ or savers_, so the top-level index is also an index into that vector.
int SelectedRow(QTreeWidget* list) {
  QTreeWidgetItem* item = list->currentItem();
  if (item == nullptr || !item->isSelected()) return -1;
  return list->indexOfTopLevelItem(item);
}

}  // namespace

// ---- Layouts -------------------------------------------------------------------------------------

QWidget* TfrmOptions::BuildLayouts(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* mode = new QHBoxLayout;
  auto* modeLabel = new QLabel(QStringLiteral("Layout &Mode:"), page);
  mode->addWidget(modeLabel);
  radLayoutNormal_ = new QRadioButton(QStringLiteral("Normal"), page);
  radLayoutNormal_->setObjectName(QStringLiteral("radLayoutNormal"));
  // The mode label's shortcut focuses the Normal button.
  modeLabel->setBuddy(radLayoutNormal_);
  radLayoutHTML_ = new QRadioButton(QStringLiteral("HTML"), page);
  radLayoutHTML_->setObjectName(QStringLiteral("radLayoutHTML"));
  mode->addWidget(radLayoutNormal_);
  mode->addWidget(radLayoutHTML_);
  mode->addStretch(1);
  layout->addLayout(mode);
  auto* row = new QHBoxLayout;
  auto* listLabel = new QLabel(QStringLiteral("&Layouts of this kind:"), page);
  layout->addWidget(listLabel);
  lvLayouts_ = new QTreeWidget(page);
  lvLayouts_->setObjectName(QStringLiteral("lvLayouts"));
  listLabel->setBuddy(lvLayouts_);
  lvLayouts_->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Filename")});
  lvLayouts_->setRootIsDecorated(false);
  // The title column takes the spare width.
  lvLayouts_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  row->addWidget(lvLayouts_, 1);
  auto* buttons = new QVBoxLayout;
  auto* setAs = ListButton(QStringLiteral("&Set As Layout"), page, "btnSetAsLayout");
  auto* edit = ListButton(QStringLiteral("&Edit Now"), page, "btnEditNow");
  auto* copy = ListButton(QStringLiteral("&Copy to New"), page, "btnCopy");
  auto* remove = ListButton(QStringLiteral("&Delete"), page, "btnDelete");
  for (QPushButton* b : {setAs, edit, copy, remove}) buttons->addWidget(b);
  buttons->addStretch(1);
  row->addLayout(buttons);
  layout->addLayout(row, 1);
  auto* note =
      new QLabel(QStringLiteral("If this layout is designed for multi-user access, be sure to enable that "
                                "option under Security."),
                 page);
  note->setWordWrap(true);
  layout->addWidget(note);

  connect(radLayoutNormal_, &QRadioButton::clicked, this, [this] { ListLayoutKind(false); });
  connect(radLayoutHTML_, &QRadioButton::clicked, this, [this] { ListLayoutKind(true); });
  // A click on a row both makes it the draft's layout and previews it.
  connect(lvLayouts_, &QTreeWidget::itemClicked, this, [this] {
    btnSetAsLayoutClick();
    Button1Click();
  });
  connect(setAs, &QPushButton::clicked, this, &TfrmOptions::btnSetAsLayoutClick);
  connect(edit, &QPushButton::clicked, this, &TfrmOptions::btnEditNowClick);
  connect(copy, &QPushButton::clicked, this, &TfrmOptions::btnCopyClick);
  connect(remove, &QPushButton::clicked, this, &TfrmOptions::btnDeleteClick);
  return page;
}

void TfrmOptions::ListLayoutKind(bool html) {
  setCursor(Qt::WaitCursor);
  // layouts_ is replaced with the rows of the chosen kind's folder and stays parallel to the tree,
  // so a row index indexes it.
  layouts_ = core::ListLayouts(core::LayoutFolder(ports_.appData, html), html);
  lvLayouts_->clear();
  for (const core::LayoutRow& row : layouts_) {
    auto* item = new QTreeWidgetItem(lvLayouts_, QStringList{Q(row.title), Q(row.fileName)});
    // The full path appears only in the tooltip of the filename column.
    item->setToolTip(1, Q(row.path));
  }
  unsetCursor();
  // After the list is rebuilt, the draft's layout file is reselected when core finds its row;
  // otherwise nothing is selected.
  if (const auto select = core::LayoutRowToSelect(layouts_, draft_.General.LayoutFile)) {
    SelectLayoutRow(static_cast<int>(*select));
  }
}

void TfrmOptions::SelectLayoutRow(int row) {
  QTreeWidgetItem* item = lvLayouts_->topLevelItem(row);
  // An out-of-range row gives no item and changes nothing.
  if (item == nullptr) return;
  lvLayouts_->setCurrentItem(item);
  item->setSelected(true);
}

void TfrmOptions::btnSetAsLayoutClick() {
  const int row = SelectedRow(lvLayouts_);
  if (row < 0) return;
  const std::string& path = layouts_[static_cast<std::size_t>(row)].path;
  // Only the draft is changed and logged; nothing is written to disk here.
  draft_.General.LayoutFile = path;
  ports_.log.Mem("User chose " + path + " layout.");
}

void TfrmOptions::Button1Click() {
  const int row = SelectedRow(lvLayouts_);
  // Without a preview port nothing is previewed; the HTML flag comes from the mode radio, not from
  // the file.
  if (row < 0 || !ports_.preview) return;
  ports_.preview(layouts_[static_cast<std::size_t>(row)].path, radLayoutHTML_->isChecked());
}

void TfrmOptions::btnEditNowClick() {
  const int row = SelectedRow(lvLayouts_);
  if (row < 0) return;
  const std::string path = layouts_[static_cast<std::size_t>(row)].path;
  const core::LayoutKind kind = core::KindOfLayout(path);
  // core decides from the lock state, the draft's always-use-code-editor option and the file's
  // kind whether the program's own editor is used.
  const bool own = core::ChooseLayoutEditor(ports_.overLock, draft_.General.alwaysUseCodeEditor, kind) ==
                   core::LayoutEditorKind::Program;
  // Without the program's own editor or a file port: over the lock the request is only logged;
  // otherwise the file goes to the open port, if there is one.
  if (!own || ports_.files == nullptr) {
    if (ports_.overLock) {
      ports_.log.Mem("Cannot edit " + path + " over the lock in this build.");
    } else if (ports_.open) {
      ports_.open(path);
    }
    return;
  }
  const std::optional<std::string> source = ports_.files->ReadFile(path);
  if (!source) {
    questions_.message(this, QStringLiteral("Edit Layout"), Q("Cannot read " + path));
    TakeKeyboardBack(lvLayouts_);
    return;
  }
  const std::optional<std::string> edited = RunLayoutEditor(this, path, *source);
  // Every path that opens a dialog calls TakeKeyboardBack on the layout list once that dialog has
  // closed.
  TakeKeyboardBack(lvLayouts_);
  // A cancelled edit writes nothing.
  if (!edited) return;
  const std::string writeError = ports_.files->ReplaceFile(path, *edited).error;
  // ReplaceFile's error text, empty or not, and the edited text go to core, which returns
  // NotSaved, Fallback or another outcome together with its reason.
  const core::LayoutEditResult result = core::DecideAfterEdit(kind, true, writeError, *edited);
  if (result.outcome == core::LayoutEditOutcome::NotSaved) {
    ports_.log.Mem("*** Layout " + path + " not saved: " + result.why);
    questions_.message(this, QStringLiteral("Edit Layout"), Q("The layout was not saved: " + result.why));
    TakeKeyboardBack(lvLayouts_);
    return;
  }
  ports_.log.Mem("Layout saved: " + path);
  // A Fallback outcome still counts as saved: only its reason is logged, and layoutSaved is called
  // when it is set.
  if (result.outcome == core::LayoutEditOutcome::Fallback) ports_.log.Mem(result.why);
  if (ports_.layoutSaved) ports_.layoutSaved();
}

void TfrmOptions::btnCopyClick() {
  const int row = SelectedRow(lvLayouts_);
  if (row < 0) return;
  const core::LayoutRow source = layouts_[static_cast<std::size_t>(row)];
  const auto name = questions_.input(this, QStringLiteral("Copy Selected Layout"),
                                     QStringLiteral("Enter filename of new Layout"), Q(source.fileName));
  // A cancelled input box copies nothing.
  if (!name) return;
  // A non-empty reason from core refuses the name, and the reason is shown as it stands.
  if (const std::string why = core::RefuseLayoutName(S(*name)); !why.empty()) {
    questions_.message(this, QStringLiteral("Copy Selected Layout"), Q(why));
    return;
  }
  const bool html = radLayoutHTML_->isChecked();
  std::error_code ignored;  // a failed copy, or an existing target, copies nothing
  // The copy goes into the folder of the mode now checked, with the typed name appended to that
  // folder's string.
  fs::copy_file(source.path, core::LayoutFolder(ports_.appData, html) + S(*name), fs::copy_options::none,
                ignored);
  // The list is reread so the new file shows up, with the draft's layout reselected.
  ListLayoutKind(html);
}

void TfrmOptions::btnDeleteClick() {
  const int row = SelectedRow(lvLayouts_);
  if (row < 0) return;
  const std::string path = layouts_[static_cast<std::size_t>(row)].path;
  if (!questions_.confirm(this, QStringLiteral("Confirm Delete"),
                          QStringLiteral("Do you really want to delete layout file: \r") + Q(path))) {
    return;
  }
  std::error_code ignored;
  fs::remove(path, ignored);  // the row's own file, also in a subfolder
  // The list of the mode now checked is reread whether or not the removal worked.
  ListLayoutKind(radLayoutHTML_->isChecked());
}

// ---- Screen savers -------------------------------------------------------------------------------

QWidget* TfrmOptions::BuildScreenSavers(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* current = new QHBoxLayout;
  current->addWidget(new QLabel(QStringLiteral("Default ScreenSaver to use:"), page));
  lblDefaultSaver_ = new QLabel(page);
  lblDefaultSaver_->setObjectName(QStringLiteral("lblDefaultSaver"));
  QFont bold = lblDefaultSaver_->font();
  bold.setBold(true);
  lblDefaultSaver_->setFont(bold);
  current->addWidget(lblDefaultSaver_, 1);
  layout->addLayout(current);
  auto* row = new QHBoxLayout;
  sslv_ = new QTreeWidget(page);
  sslv_->setObjectName(QStringLiteral("sslv"));
  sslv_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("File")});
  sslv_->setRootIsDecorated(false);
  row->addWidget(sslv_, 1);
  auto* buttons = new QVBoxLayout;
  auto* add = ListButton(QStringLiteral("&Add"), page, "btnSSadd");
  btnSSedit_ = ListButton(QStringLiteral("&Edit"), page, "btnSSedit");
  add->setEnabled(false);  // no action
  btnSSconfig_ = ListButton(QStringLiteral("&Configure"), page, "btnSSconfig");
  // An XScreenSaver hack has no settings dialog of its own: the button is not shown.
  btnSSconfig_->hide();
  btnSSpreview_ = ListButton(QStringLiteral("&Preview"), page, "btnSSpreview");
  tbSSremove_ = ListButton(QStringLiteral("&Remove"), page, "tbSSremove");
  tbSSremove_->setToolTip(QStringLiteral("Removes this screensaver from the screensaver menu"));
  auto* rescan = ListButton(QStringLiteral("Re-&Scan for ScreenSavers"), page, "btnSSrescan");
  // Rescan is only enabled when a saver-search port was given.
  rescan->setEnabled(ports_.saverSearch.has_value());
  for (QPushButton* b : {add, btnSSedit_, btnSSconfig_, btnSSpreview_, tbSSremove_, rescan})
    buttons->addWidget(b);
  buttons->addStretch(1);
  row->addLayout(buttons);
  layout->addLayout(row, 1);

  // Selection changes rerun sslvClick, which enables only the buttons that need a row.
  connect(sslv_, &QTreeWidget::itemSelectionChanged, this, &TfrmOptions::sslvClick);
  connect(btnSSconfig_, &QPushButton::clicked, this, &TfrmOptions::btnSSconfigClick);
  connect(btnSSpreview_, &QPushButton::clicked, this, &TfrmOptions::btnSSpreviewClick);
  connect(tbSSremove_, &QPushButton::clicked, this, &TfrmOptions::tbSSremoveClick);
  connect(rescan, &QPushButton::clicked, this, &TfrmOptions::btnSSrescanClick);
  // While the list is still empty, this leaves Preview and Remove disabled.
  sslvClick();
  return page;
}

void TfrmOptions::PopulateScreenSavers() {
  // savers_ is reread from screensavers.dat in the app-data folder, and the tree is rebuilt row by
  // row from it.
  savers_ = core::ReadScreenSavers(ports_.appData + "screensavers.dat");
  sslv_->clear();
  for (const core::SaverRow& saver : savers_)
    new QTreeWidgetItem(sslv_, QStringList{Q(saver.name), Q(saver.path)});
  // Called after clear so the buttons match the now-empty selection.
  sslvClick();
}

void TfrmOptions::SelectDefaultSaver() {
  for (int i = 0; i < sslv_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = sslv_->topLevelItem(i);
    // The default is matched on the File column against the draft's path; the first match wins,
    // and no match changes nothing.
    if (S(item->text(1)) != draft_.ScreenSavers.defaultSaver) continue;
    lblDefaultSaver_->setText(item->text(0));
    sslv_->setCurrentItem(item);
    item->setSelected(true);
    // The row is selected, scrolled into view and given focus so the default shows at once.
    sslv_->scrollToItem(item);
    sslv_->setFocus();
    return;
  }
}

void TfrmOptions::sslvClick() {
  const int row = SelectedRow(sslv_);
  // XScreenSaver hacks have no settings dialog of their own and nothing edits a list entry.
  btnSSconfig_->setEnabled(false);
  btnSSedit_->setEnabled(false);
  btnSSpreview_->setEnabled(row >= 0);
  tbSSremove_->setEnabled(row >= 0);
  // The label follows the selected row's name; with no selection it keeps its last text.
  if (row >= 0) lblDefaultSaver_->setText(sslv_->topLevelItem(row)->text(0));
}

void TfrmOptions::btnSSconfigClick() {}

void TfrmOptions::btnSSpreviewClick() {
  const int row = SelectedRow(sslv_);
  // Nothing runs without the start port, even when previewSaver would be used.
  if (row < 0 || !ports_.start) return;
  const std::string path = S(sslv_->topLevelItem(row)->text(1));
  if (ports_.previewSaver) {
    // Above the lock: the saver windows cover it and this dialog until a key ends them.
    QPointer<TfrmOptions> self(this);
    // The callback holds a QPointer, which becomes null once the dialog is deleted, so a preview
    // that ends late does not touch a destroyed dialog.
    ports_.previewSaver(path, [self] {
      if (self) self->TakeKeyboardBack(self->sslv_);
    });
    return;
  }
  // A hack started without a window id draws in a window of its own.
  ports_.start({path}, fs::path(path).parent_path().string());
}

void TfrmOptions::tbSSremoveClick() {
  const int row = SelectedRow(sslv_);
  if (row < 0) return;
  try {
    platform::LinuxFileSystem files;  // stateless: the program's file system
    // The entry is removed by its name from the Name column, not by its file.
    core::RemoveScreenSaver(files, ports_.appData + "screensavers.dat", S(sslv_->topLevelItem(row)->text(0)));
  } catch (const std::exception& e) {
    ports_.log.Mem(std::string("EX: ") + e.what());
  }
  // The list is reread whether the removal worked or threw.
  PopulateScreenSavers();
}

void TfrmOptions::btnSSrescanClick() {
  if (!questions_.confirm(
          this, QStringLiteral("Re-Scan for ScreenSavers"),
          QStringLiteral("This will erase any changes you have made since the last scan.\r\r"
                         "If you have added custom any screensavers, you will need to add them again."))) {
    return;
  }
  if (!ports_.saverSearch) return;
  // The search runs at once, off this thread; the list shows its result when it ends.
  SaverSearchWindow search(*ports_.saverSearch, ports_.appData + core::kScreenSaversFile, this);
  // A negative result with an error text is logged; in every case the list is reread and the
  // draft's default saver reselected.
  const int found = search.Run();
  TakeKeyboardBack(sslv_);
  if (found < 0 && !search.Error().isEmpty()) ports_.log.Mem("EX: " + S(search.Error()));
  PopulateScreenSavers();
  SelectDefaultSaver();
}

// ---- Away messages -------------------------------------------------------------------------------

QWidget* TfrmOptions::BuildAwayMessage(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* group = new QGroupBox(QStringLiteral("Preset Messages"), page);
  auto* v = new QVBoxLayout(group);
  auto* row = new QHBoxLayout;
  cboPresetMsgs_ = new QComboBox(group);
  cboPresetMsgs_->setObjectName(QStringLiteral("cboPresetMsgs"));
  // The combo is not editable: presets get their names only through the Add Preset input box.
  cboPresetMsgs_->setEditable(false);
  row->addWidget(cboPresetMsgs_, 1);
  auto* add = ListButton(QStringLiteral("&Add Preset"), group, "btnAddPresetMsg");
  auto* del = ListButton(QStringLiteral("&Delete Preset"), group, "btnDelPresetMsg");
  auto* use = ListButton(QStringLiteral("&Use as Default"), group, "btnUseAsDefaultMsg");
  for (QPushButton* b : {add, del, use}) row->addWidget(b);
  v->addLayout(row);
  memPresetMsg_ = new QPlainTextEdit(group);
  memPresetMsg_->setObjectName(QStringLiteral("memPresetMsg"));
  memPresetMsg_->setMaximumHeight(80);
  v->addWidget(memPresetMsg_);
  layout->addWidget(group);

  // activated fires only on a user's choice, so filling the combo does not load a preset's text.
  connect(cboPresetMsgs_, &QComboBox::activated, this, &TfrmOptions::cboPresetMsgsChange);
  connect(memPresetMsg_, &QPlainTextEdit::textChanged, this, &TfrmOptions::memPresetMsgChange);
  connect(add, &QPushButton::clicked, this, &TfrmOptions::btnAddPresetMsgClick);
  connect(del, &QPushButton::clicked, this, &TfrmOptions::btnDelPresetMsgClick);
  connect(use, &QPushButton::clicked, this, &TfrmOptions::btnUseAsDefaultMsgClick);
  return page;
}

void TfrmOptions::PopulateAwayMessages() {
  auto& log = ports_.log;
  log.Debug("PopulateAwayMessages");
  cboPresetMsgs_->clear();
  log.Debug("cleared combo presets");
  log.Debug(std::to_string(presets_.size()) + "away messages");
  // Each stored line yields one combo entry, in order, so a combo index is also an index into
  // presets_.
  for (const std::string& line : presets_) cboPresetMsgs_->addItem(Q(core::PresetName(line)));
  log.Debug("Loop complete.");
}

void TfrmOptions::cboPresetMsgsChange() {
  // The flag keeps the textChanged that setPlainText raises from writing the text back through
  // memPresetMsgChange.
  fillingPreset_ = true;
  memPresetMsg_->setPlainText(Q(core::PresetText(presets_, S(cboPresetMsgs_->currentText()))));
  fillingPreset_ = false;
}

void TfrmOptions::memPresetMsgChange() {
  // Nothing is written while the editor is being filled or when no preset is chosen.
  if (fillingPreset_ || cboPresetMsgs_->currentIndex() < 0) return;
  const std::string name = S(cboPresetMsgs_->currentText());
  const std::string text = S(memPresetMsg_->toPlainText());
  if (!core::PresetTextAcceptable(text)) {
    // A line break would split the preset's line in the stored list.
    questions_.message(this, QStringLiteral("Brivak"), QStringLiteral("A preset message must be one line."));
    // The stored text is reloaded, which drops the edit, and the cursor is put at its end.
    cboPresetMsgsChange();
    memPresetMsg_->moveCursor(QTextCursor::End);
    return;
  }
  // Every accepted keystroke is written into presets_ under the chosen name at once.
  core::SetPresetText(presets_, name, text);
}

void TfrmOptions::btnAddPresetMsgClick() {
  const auto name = questions_.input(this, QStringLiteral("New Preset Message"),
                                     QStringLiteral("Enter the name of this new preset message"), QString());
  // A cancelled input adds nothing, yet the combo is still rebuilt and its last entry selected and
  // loaded.
  if (name) core::AddPreset(presets_, S(*name));
  PopulateAwayMessages();
  cboPresetMsgs_->setCurrentIndex(cboPresetMsgs_->count() - 1);
  cboPresetMsgsChange();
  // The text is selected so typing replaces it.
  memPresetMsg_->selectAll();
  memPresetMsg_->setFocus();
}

void TfrmOptions::btnDelPresetMsgClick() {
  const int index = cboPresetMsgs_->currentIndex();
  // The combo index is used as an index into presets_, so it is checked against both.
  if (index < 0 || index >= static_cast<int>(presets_.size())) return;
  if (!questions_.confirm(this, QStringLiteral("Confirm"),
                          QStringLiteral("Are you sure you want to delete preset message \"") +
                              cboPresetMsgs_->currentText() + QStringLiteral("\" ?"))) {
    return;
  }
  presets_.erase(presets_.begin() + index);
  PopulateAwayMessages();
  // After deletion the last remaining preset is selected and its text loaded.
  cboPresetMsgs_->setCurrentIndex(cboPresetMsgs_->count() - 1);
  cboPresetMsgsChange();
}

void TfrmOptions::btnUseAsDefaultMsgClick() {
  // Copies the text shown into the default away-message editor and focuses it; nothing is stored
  // here.
  memDefaultAwayMessage_->setPlainText(memPresetMsg_->toPlainText());
  memDefaultAwayMessage_->setFocus();
}

}  // namespace brivak::ui
