/*
 * Builds the Options dialog from the page descriptions in core: each described simple control is
 * made by BuildControl and kept in bound_ with its item, while named pieces with more than one
 * value come from BuildCustom. All edits go to draft_, a copy of the settings: SettingsToControls
 * fills the controls from it, ControlsToSettings writes them back, and btnOKClick validates, hands
 * the draft to ports_.apply and accepts. User accounts are saved directly through ports_.users as
 * each one is added, edited or deleted. Message boxes, prompts and the user editor go through
 * questions_, so a caller can answer them instead of a person.
 */
#include "proj/ui/dialogs/TfrmOptions.h"

#include "proj/ui/dialogs/HelpViewer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "common/Stools.h"
#include "proj/core/layout/SlfValues.h"
#include "proj/core/options/OptionsPages.h"
#include "proj/core/options/OptionsRules.h"
#include "proj/ui/dialogs/HelpViewer.h"
#include "proj/ui/dialogs/PasswordDialogs.h"
#include "proj/ui/widgets/SlfStyle.h"

namespace brivak::ui {

using core::TBrivakSettings;

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
std::string S(const QString& text) {
  return text.toStdString();
}

using core::kDefaultBarColor;
using core::kDefaultStatusFont;

// pages_ has this many slots, indexed by page number; a described page numbered 15 or higher makes
// at() throw during construction.
constexpr int kPageCount = 15;

QLabel* Note(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// Every page opens with its heading in bold at 1.2 times the default size; the returned layout
// takes the page's rows below it.
QVBoxLayout* PageLayout(QWidget* page, const QString& heading) {
  auto* layout = new QVBoxLayout(page);
  auto* title = new QLabel(heading, page);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  title->setFont(font);
  layout->addWidget(title);
  return layout;
}

// autoDefault is off, so Enter goes to the OK button, which the constructor makes the default.
QPushButton* Button(const QString& text, QWidget* parent, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setAutoDefault(false);
  return button;
}

// Sets `readable` to false and returns an invalid QColor when the text cannot be parsed, so
// callers can fall back to a default.
QColor ColorOf(const QString& text, bool& readable) {
  const auto color = core::ParseSlfColor(S(text));
  readable = color.has_value();
  return color ? SlfQColor(*color) : QColor();
}

// The colour is shown as the button's background through a style sheet.
void PaintButton(QPushButton* button, const QColor& color) {
  button->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
}

// Packs the colour with red in the low byte and blue in the third: pure blue (0, 0, 255) gives
// 0xFF0000 before SlfColorText turns it into text.
std::string ColorText(const QColor& color) {
  return core::SlfColorText((static_cast<core::SlfColor>(color.blue()) << 16) |
                            (static_cast<core::SlfColor>(color.green()) << 8) |
                            static_cast<core::SlfColor>(color.red()));
}

}  // namespace

OptionsQuestions StandardOptionsQuestions() {
  OptionsQuestions q;
  q.message = [](QWidget* over, const QString& title, const QString& text) {
    QMessageBox::warning(over, title, text);
  };
  // Only the Ok button counts as yes; Cancel or closing the box counts as no.
  q.confirm = [](QWidget* over, const QString& title, const QString& text) {
    return QMessageBox::warning(over, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  };
  q.input = [](QWidget* over, const QString& title, const QString& prompt,
               const QString& initial) -> std::optional<QString> {
    bool ok = false;
    const QString text = QInputDialog::getText(over, title, prompt, QLineEdit::Normal, initial, &ok);
    // A cancelled prompt is nullopt, which a caller can tell apart from an empty answer.
    if (!ok) return std::nullopt;
    return text;
  };
  q.editUser = [](QWidget* over, const EditUserRequest& request) { return RunEditUserDialog(over, request); };
  return q;
}

TfrmOptions::TfrmOptions(OptionsPorts ports, QWidget* parent, OptionsQuestions questions)
    : QDialog(parent), ports_(std::move(ports)), questions_(std::move(questions)), draft_(ports_.settings) {
  // A caller that leaves editUser empty gets the standard account dialog.
  if (!questions_.editUser) questions_.editUser = StandardOptionsQuestions().editUser;
  setObjectName(QStringLiteral("frmOptions"));
  setWindowTitle(QStringLiteral("Options"));
  // The preset away messages are edited as a list and joined back into one text by
  // ControlsToSettings.
  presets_ = core::SplitAwayMessages(draft_.Messages.awayMessages);

  auto* outer = new QVBoxLayout(this);
  auto* band = new QLabel(QStringLiteral("Brivak Options"), this);
  band->setObjectName(QStringLiteral("lblHeading"));
  band->setStyleSheet(QStringLiteral("background: #203060; color: white; font-weight: bold; padding: 8px;"));
  outer->addWidget(band);

  auto* middle = new QHBoxLayout;
  tv_ = new QTreeWidget(this);
  tv_->setObjectName(QStringLiteral("tv"));
  tv_->setHeaderHidden(true);
  tv_->setRootIsDecorated(false);
  tv_->setFixedWidth(150);
  for (const core::OptionsPage& page : core::OptionsPages()) {
    auto* item = new QTreeWidgetItem(tv_, QStringList{Q(page.tree)});
    // Each tree entry carries its page number in UserRole, so the tree order and the notebook
    // order are independent.
    item->setData(0, Qt::UserRole, page.number);
  }
  middle->addWidget(tv_);
  nb_ = new QStackedWidget(this);
  nb_->setObjectName(QStringLiteral("nb"));
  pages_.assign(kPageCount, nullptr);
  // Notebook numbers that no tree entry shows stay empty pages.
  for (const core::OptionsPage& page : core::OptionsPages())
    pages_.at(static_cast<std::size_t>(page.number)) = BuildPage(page);
  // Blank widgets fill the unused numbers, so each page's notebook index equals its number and
  // ShowPage can use numbers directly.
  for (QWidget*& page : pages_) {
    if (!page) page = new QWidget(this);
  }
  // ConnectRules finds the described controls by object name, so it must run after every page has
  // been built.
  ConnectRules();
  for (QWidget* page : pages_) nb_->addWidget(page);
  middle->addWidget(nb_, 1);
  outer->addLayout(middle, 1);

  auto* bottom = new QHBoxLayout;
  btnOK_ = Button(QStringLiteral("OK"), this, "btnOK");
  btnOK_->setDefault(true);
  btnCancel_ = Button(QStringLiteral("Cancel"), this, "btnCancel");
  lblHelp_ = new QLabel(QStringLiteral("<a href=\"help\" style=\"color:blue\">Help</a>"), this);
  lblHelp_->setObjectName(QStringLiteral("lblHelp"));
  // The IP address and host name are shown as the ports give them.
  lblMyIP_ = new QLabel(Q(ports_.theLocalIP), this);
  lblMyIP_->setObjectName(QStringLiteral("lblMyIP"));
  lblMyHostname_ = new QLabel(Q(ports_.theLocalHost), this);
  lblMyHostname_->setObjectName(QStringLiteral("lblMyHostname"));
  for (QLabel* label : {lblMyIP_, lblMyHostname_}) label->setStyleSheet(QStringLiteral("color: grey;"));
  bottom->addWidget(btnOK_);
  bottom->addWidget(btnCancel_);
  bottom->addWidget(lblHelp_);
  bottom->addStretch(1);
  bottom->addWidget(lblMyIP_);
  bottom->addWidget(lblMyHostname_);
  outer->addLayout(bottom);

  connect(btnOK_, &QPushButton::clicked, this, &TfrmOptions::btnOKClick);
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(lblHelp_, &QLabel::linkActivated, this, &TfrmOptions::lblHelpClick);
  connect(tv_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) ShowPage(item->data(0, Qt::UserRole).toInt());
  });
  connect(nb_, &QStackedWidget::currentChanged, this, [this](int page) {
    ports_.log.Debug("OP.PageChanged");
    // Page 3 reloads the user list whenever it is shown, page 4 selects the first preset message
    // and runs its change handler, and page 5 selects the default screen saver.
    if (page == 3) LoadUserList();
    if (page == 4 && cboPresetMsgs_->count() > 0) {
      cboPresetMsgs_->setCurrentIndex(0);
      cboPresetMsgsChange();
    }
    if (page == 5) SelectDefaultSaver();
  });

  // Characters beyond one byte are refused in every box of the dialog.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);
  // Installed after all pages exist, the filter reaches every line and text edit built so far,
  // including those inside custom pieces; FilterKeys' character sets act through the same
  // eventFilter.
  for (QPlainTextEdit* edit : findChildren<QPlainTextEdit*>()) edit->installEventFilter(this);

  PopulateScreenSavers();
  PopulateAwayMessages();
  LoadUserList();
  nb_->setCurrentIndex(1);  // the Layouts page, no tree entry selected
  resize(820, 600);
  ports_.log.Debug("options:end FormCreate");
}

TfrmOptions::~TfrmOptions() = default;

// Registers the characters eventFilter lets through for `editor`; the editor must also be watched
// by this dialog, which the constructor arranges for every line and text edit.
void TfrmOptions::FilterKeys(QWidget* editor, const QString& allowed) {
  keyFilters_.emplace_back(editor, allowed);
}

// ---- Pages, built from their description ------------------------------------------------------

namespace {

QString Caption(const std::string& text) {
  return QString::fromStdString(text);
}

// A label with the access key of `caption` that focuses `buddy`.
QLabel* LabelFor(const std::string& caption, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(Caption(caption), parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

namespace {
// The pieces that take the page's spare height (lists); other pages keep their rows at the top.
bool FillsPage(const core::OptionItem& item) {
  // Matched by name: these four pieces get the row stretch, and any of them on a page drops the
  // page's trailing stretch.
  return item.kind == core::OptionKind::Custom &&
         (item.name == "lvLayouts" || item.name == "sslv" || item.name == "usersLV" ||
          item.name == "btnMakeDeployFolder");
}
}  // namespace

// Walks the described items in order, placing each in the page layout or in its group box, on a
// new row or on the open one.
QWidget* TfrmOptions::BuildPage(const core::OptionsPage& described) {
  auto* page = new QWidget(this);
  auto* layout = PageLayout(page, Caption(described.heading));
  // Set once any row fills the page; then no stretch is added at the bottom.
  bool filled = false;
  QGroupBox* group = nullptr;
  QVBoxLayout* groupLayout = nullptr;
  QHBoxLayout* row = nullptr;
  for (const core::OptionItem& item : described.items) {
    QWidget* parent = page;
    QVBoxLayout* target = layout;
    if (item.group.empty()) {
      // Leaving a group ends the open row, so the next ungrouped item starts a row below the group
      // box.
      if (group) row = nullptr;
      group = nullptr;
    } else {
      // A group box is reused only while consecutive items name the same group; the same title
      // after a different group starts a new box.
      if (!group || group->title() != Caption(item.group)) {
        group = new QGroupBox(Caption(item.group), page);
        groupLayout = new QVBoxLayout(group);
        layout->addWidget(group);
        row = nullptr;
      }
      parent = group;
      target = groupLayout;
    }
    // A new row starts unless the item asks to share the row and one is open; a note or a group
    // change closes the open row.
    if (!item.sameRow || !row) {
      row = new QHBoxLayout;
      // Simple controls keep to the left; a piece of its own takes the whole width.
      if (item.kind != core::OptionKind::Custom) row->addStretch(1);
      target->addLayout(row, FillsPage(item) ? 1 : 0);
      filled = filled || FillsPage(item);
    }
    const auto add = [row](QWidget* widget, int stretch = 0) {
      // Inserting before the last item keeps the stretch at the end: on a row holding only the
      // stretch the first control goes to index 0, the next to index 1. On an empty custom row the
      // index is -1, which QBoxLayout treats as appending.
      row->insertWidget(row->count() - 1, widget, stretch);
    };
    if (item.kind == core::OptionKind::Custom) {
      QWidget* custom = BuildCustom(item, parent);
      add(custom, 1);
    } else {
      BuildControl(item, parent, add);
    }
    if (!item.note.empty()) {
      // A note ends the row, so the following item starts below it.
      row = nullptr;
      target->addWidget(Note(Caption(item.note), parent));
    }
  }
  if (!filled) layout->addStretch(1);
  return page;
}

void TfrmOptions::BuildControl(const core::OptionItem& item, QWidget* parent,
                               const std::function<void(QWidget*, int)>& add) {
  const QString name = Caption(item.name);
  QWidget* control = nullptr;
  switch (item.kind) {
    case core::OptionKind::Check: {
      auto* box = new QCheckBox(Caption(item.caption), parent);
      add(box, 0);
      control = box;
      break;
    }
    case core::OptionKind::Number: {
      auto* spin = new QSpinBox(parent);
      spin->setRange(item.min, item.max);
      spin->setSingleStep(item.step);
      spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);  // typed values come back into range
      if (!item.caption.empty()) add(LabelFor(item.caption, spin, parent), 0);
      add(spin, 0);
      if (!item.suffix.empty()) add(new QLabel(Caption(item.suffix), parent), 0);
      control = spin;
      break;
    }
    case core::OptionKind::Choice: {
      auto* box = new QComboBox(parent);
      for (const std::string& choice : item.choices) box->addItem(Caption(choice));
      if (!item.caption.empty()) add(LabelFor(item.caption, box, parent), 0);
      add(box, 0);
      control = box;
      break;
    }
    case core::OptionKind::Text: {
      auto* line = new QLineEdit(parent);
      if (!item.caption.empty()) add(LabelFor(item.caption, line, parent), 0);
      add(line, 1);
      control = line;
      break;
    }
    case core::OptionKind::Memo: {
      auto* memo = new QPlainTextEdit(parent);
      memo->setMaximumHeight(90);
      auto* column = new QWidget(parent);
      auto* v = new QVBoxLayout(column);
      v->setContentsMargins(0, 0, 0, 0);
      if (!item.caption.empty()) v->addWidget(LabelFor(item.caption, memo, column));
      // The memo was made on `parent` and is moved into the column under its label.
      memo->setParent(column);
      v->addWidget(memo);
      add(column, 1);
      control = memo;
      break;
    }
    case core::OptionKind::Custom:
      return;
  }
  // Object names come from the description; ConnectRules and UpdateHotKey look controls up by
  // these names, and ValueToControl casts by the item's kind, which matches the control made here.
  control->setObjectName(name);
  // The allowed set also lets CR, LF and backspace through.
  if (!item.allowed.empty()) FilterKeys(control, Caption(item.allowed) + QStringLiteral("\r\n\b"));
  // bound_ keeps a pointer to the described item, so the page description must outlive the dialog;
  // SettingsToControls and ControlsToSettings walk this list.
  bound_.push_back({&item, control});
}

// The pieces that are more than one value.
QWidget* TfrmOptions::BuildCustom(const core::OptionItem& item, QWidget* parent) {
  const std::string& name = item.name;
  if (name == "lblHotkey") {
    lblHotkey_ = new QLabel(parent);
    lblHotkey_->setObjectName(QStringLiteral("lblHotkey"));
    return lblHotkey_;
  }
  if (name == "cboUpdates") {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    cboUpdates_ = new QComboBox(box);
    cboUpdates_->setObjectName(QStringLiteral("cboUpdates"));
    for (const std::string& choice : core::UpdateChoices()) cboUpdates_->addItem(Q(choice));
    row->addWidget(LabelFor(item.caption, cboUpdates_, box));
    row->addWidget(cboUpdates_);
    row->addStretch(1);
    return box;
  }
  if (name == "cboUnlockMechanism") return BuildUnlockMethod(item, parent);
  if (name == "usersLV") return BuildUserTable(parent);
  if (name == "lvLayouts") return BuildLayouts(parent);
  if (name == "cboPresetMsgs") return BuildAwayMessage(parent);
  if (name == "sslv") return BuildScreenSavers(parent);
  if (name == "btnServerStatus") {
    auto* status = Button(Caption(item.caption), parent, "btnServerStatus");
    connect(status, &QPushButton::clicked, this, &TfrmOptions::ShowServerStatus);
    return status;
  }
  if (name == "edtTlsFingerprint") return BuildTlsFingerprint(item, parent);
  if (name == "tbBrivakBarColor") return BuildBarColor(item, parent);
  if (name == "cboBrivakBarFont") return BuildBarFont(item, parent);
  if (name == "btnMakeDeployFolder") return BuildDeployFolder(item, parent);
  if (name == "btnUSBexport") {
    auto* portability = new QGroupBox(Caption(item.caption), parent);
    auto* row = new QHBoxLayout(portability);
    auto* exportButton = Button(QStringLiteral("Start Brivak Export"), portability, "btnUSBexport");
    exportButton->setEnabled(static_cast<bool>(ports_.exportMedia));
    connect(exportButton, &QPushButton::clicked, this, &TfrmOptions::btnUSBexportClick);
    row->addWidget(exportButton);
    row->addStretch(1);
    return portability;
  }
  // An unknown piece name makes construction throw instead of leaving a gap on the page.
  throw std::logic_error("options: no piece named " + name);
}

QWidget* TfrmOptions::BuildUnlockMethod(const core::OptionItem& item, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  cboUnlockMechanism_ = new QComboBox(box);
  cboUnlockMechanism_->setObjectName(QStringLiteral("cboUnlockMechanism"));
  // The method order gives the stack's page order: index 0 password, index 1 user accounts,
  // matching MultiUser false and true in SettingsToControls.
  for (const std::string& method : core::UnlockMethods()) cboUnlockMechanism_->addItem(Q(method));
  row->addWidget(LabelFor(item.caption, cboUnlockMechanism_, box));
  row->addWidget(cboUnlockMechanism_);
  row->addStretch(1);
  v->addLayout(row);
  pgUnlockMech_ = new QStackedWidget(box);
  pgUnlockMech_->setObjectName(QStringLiteral("pgUnlockMech"));
  auto subPage = [&](const QString& title, const QString& text) {
    auto* group = new QGroupBox(title, pgUnlockMech_);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(Note(text, group));
    pgUnlockMech_->addWidget(group);
    return inner;
  };
  auto* password = subPage(QStringLiteral("Password Unlocking"), Q(core::UnlockMethodNote(0)));
  auto* change = new QLabel(QStringLiteral("<a href=\"x\">Change Brivak Password</a>"), box);
  change->setObjectName(QStringLiteral("lblChangePassword"));
  connect(change, &QLabel::linkActivated, this, [this] {
    if (ports_.changePassword) ports_.changePassword(this);
  });
  password->addWidget(change);
  auto* users = subPage(QStringLiteral("Username and Password Authentication"), Q(core::UnlockMethodNote(1)));
  auto* manage = new QLabel(QStringLiteral("<a href=\"x\">Manage accounts...</a>"), box);
  manage->setObjectName(QStringLiteral("lblManageAccounts"));
  // Goes to the accounts page through ShowPage, so the tree selection follows.
  connect(manage, &QLabel::linkActivated, this, [this] { ShowPage(3); });
  users->addWidget(manage);
  v->addWidget(pgUnlockMech_);
  // activated fires only on a user's choice, so SettingsToControls setting the index does not
  // change chkMultiUser_.
  connect(cboUnlockMechanism_, &QComboBox::activated, this, &TfrmOptions::UnlockMethodChosen);
  return box;
}

QWidget* TfrmOptions::BuildUserTable(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  usersLV_ = new QTreeWidget(box);
  usersLV_->setObjectName(QStringLiteral("usersLV"));
  usersLV_->setHeaderLabels(
      {QStringLiteral("Username"), QStringLiteral("Password"), QStringLiteral("Permissions")});
  usersLV_->setRootIsDecorated(false);
  usersLV_->setMinimumHeight(120);
  row->addWidget(usersLV_, 1);
  auto* buttons = new QVBoxLayout;
  btnAddUser_ = Button(QStringLiteral("&Add User"), box, "btnAddUser");
  btnEditUser_ = Button(QStringLiteral("&Edit User"), box, "btnEditUser");
  btnDeleteUser_ = Button(QStringLiteral("&Delete User"), box, "btnDeleteUser");
  for (QPushButton* b : {btnAddUser_, btnEditUser_, btnDeleteUser_}) buttons->addWidget(b);
  buttons->addStretch(1);
  row->addLayout(buttons);
  // Selecting or deselecting a row re-runs the rule that enables Edit and Delete.
  connect(usersLV_, &QTreeWidget::itemSelectionChanged, this, &TfrmOptions::MultiUserRule);
  connect(usersLV_, &QTreeWidget::itemDoubleClicked, this, &TfrmOptions::btnEditUserClick);
  connect(btnAddUser_, &QPushButton::clicked, this, &TfrmOptions::btnAddUserClick);
  connect(btnEditUser_, &QPushButton::clicked, this, &TfrmOptions::btnEditUserClick);
  connect(btnDeleteUser_, &QPushButton::clicked, this, &TfrmOptions::btnDeleteUserClick);
  return box;
}

QWidget* TfrmOptions::BuildBarColor(const core::OptionItem& item, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  tbBrivakBarColor_ = Button(QStringLiteral("    "), box, "tbBrivakBarColor");
  tbBrivakBarColor_->setFixedWidth(60);
  row->addWidget(LabelFor(item.caption, tbBrivakBarColor_, box));
  row->addWidget(tbBrivakBarColor_);
  row->addStretch(1);
  connect(tbBrivakBarColor_, &QPushButton::clicked, this, [this] {
    bool readable = false;
    // The colour dialog opens on the colour held in barColorText_, not on the button's paint.
    const QColor color = QColorDialog::getColor(ColorOf(barColorText_, readable), this);
    // Called before the cancel check, so the keyboard comes back whether or not a colour was
    // chosen.
    TakeKeyboardBack(tbBrivakBarColor_);
    // A cancelled colour dialog returns an invalid colour and leaves the stored text and the
    // button as they were.
    if (!color.isValid()) return;
    barColorText_ = Q(ColorText(color));
    PaintButton(tbBrivakBarColor_, color);
  });
  return box;
}

// Read-only, and selectable so that it can be copied and compared with what the manager pinned.
QWidget* TfrmOptions::BuildTlsFingerprint(const core::OptionItem& item, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  auto* shown = new QLineEdit(box);
  shown->setObjectName(QStringLiteral("edtTlsFingerprint"));
  shown->setReadOnly(true);
  // An empty fingerprint is shown as a sentence rather than as an empty box.
  shown->setText(ports_.tlsFingerprint.empty() ? QStringLiteral("none: commands are taken in plain HTTP only")
                                               : Q(ports_.tlsFingerprint));
  row->addWidget(LabelFor(item.caption, shown, box));
  row->addWidget(shown, 1);
  return box;
}

QWidget* TfrmOptions::BuildBarFont(const core::OptionItem& item, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* fontRow = new QHBoxLayout(box);
  fontRow->setContentsMargins(0, 0, 0, 0);
  cboBrivakBarFont_ = new QFontComboBox(box);
  cboBrivakBarFont_->setObjectName(QStringLiteral("cboBrivakBarFont"));
  fontRow->addWidget(LabelFor(item.caption, cboBrivakBarFont_, box));
  fontRow->addWidget(cboBrivakBarFont_, 1);
  cboBrivakBarFontSize_ = new QComboBox(box);
  cboBrivakBarFontSize_->setObjectName(QStringLiteral("cboBrivakBarFontSize"));
  cboBrivakBarFontSize_->setEditable(true);
  cboBrivakBarFontSize_->addItems({"7", "8", "9", "10", "12", "14", "16", "18", "20"});
  // Only digits and backspace can be typed in the size box.
  FilterKeys(cboBrivakBarFontSize_->lineEdit(), QStringLiteral("0123456789\b"));
  fontRow->addWidget(cboBrivakBarFontSize_);
  tbBrivakBarFontColor_ = Button(QStringLiteral("    "), box, "tbBrivakBarFontColor");
  tbBrivakBarFontColor_->setFixedWidth(40);
  fontRow->addWidget(tbBrivakBarFontColor_);
  tbBrivakBarFontBold_ = new QToolButton(box);
  tbBrivakBarFontBold_->setObjectName(QStringLiteral("tbBrivakBarFontBold"));
  tbBrivakBarFontBold_->setText(QStringLiteral("B"));
  tbBrivakBarFontBold_->setCheckable(true);
  fontRow->addWidget(tbBrivakBarFontBold_);
  connect(tbBrivakBarFontColor_, &QPushButton::clicked, this, [this] {
    bool readable = false;
    const QColor color = QColorDialog::getColor(ColorOf(fontColorText_, readable), this);
    TakeKeyboardBack(tbBrivakBarFontColor_);
    if (!color.isValid()) return;
    fontColorText_ = Q(ColorText(color));
    PaintButton(tbBrivakBarFontColor_, color);
  });
  // The size is previewed on the font box's own font; ControlsToSettings reads it again as a
  // number.
  connect(cboBrivakBarFontSize_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    bool ok = false;
    const int size = text.toInt(&ok);
    if (!ok || size <= 0) return;  // an empty or unreadable size keeps the font as it is
    QFont font = cboBrivakBarFont_->font();
    font.setPointSize(size);
    cboBrivakBarFont_->setFont(font);
  });
  return box;
}

QWidget* TfrmOptions::BuildDeployFolder(const core::OptionItem& item, QWidget* parent) {
  auto* deploy = new QGroupBox(Caption(item.caption), parent);
  auto* deployLayout = new QVBoxLayout(deploy);
  auto* folder = new QLabel(QStringLiteral("Files are written to %1").arg(Q(ports_.deployFolder)), deploy);
  folder->setObjectName(QStringLiteral("lblDeployFolder"));
  folder->setWordWrap(true);
  deployLayout->addWidget(folder);
  auto* deployRow = new QHBoxLayout;
  auto* make = Button(QStringLiteral("Make Deploy Folder"), deploy, "btnMakeDeployFolder");
  // Disabled when no deployment port was given; btnMakeDeployFolderClick checks the port as well.
  make->setEnabled(static_cast<bool>(ports_.makeDeployFolder));
  connect(make, &QPushButton::clicked, this, &TfrmOptions::btnMakeDeployFolderClick);
  deployRow->addWidget(make);
  chkCurrentLayoutOnly_ = new QCheckBox(QStringLiteral("Only Copy Current Layout"), deploy);
  chkCurrentLayoutOnly_->setObjectName(QStringLiteral("chkCurrentLayoutOnly"));
  deployRow->addWidget(chkCurrentLayoutOnly_);
  deployRow->addStretch(1);
  deployLayout->addLayout(deployRow);
  memDeploy_ = new QPlainTextEdit(deploy);
  memDeploy_->setObjectName(QStringLiteral("memDeploy"));
  memDeploy_->setReadOnly(true);
  deployLayout->addWidget(memDeploy_, 1);
  return deploy;
}

// After a dialog of its own (the colour dialog) the keyboard comes back to this one: over the lock
// screen no window manager hands it back, and the lock's grab would take it.
void TfrmOptions::TakeKeyboardBack(QWidget* focus) {
  raise();
  activateWindow();
  // Keys typed meanwhile may have moved the focus on already; only a lost focus goes back.
  if (focus && !isAncestorOf(focusWidget())) focus->setFocus(Qt::OtherFocusReason);
}

// The couplings between described controls.
void TfrmOptions::ConnectRules() {
  const auto check = [this](const char* name) { return findChild<QCheckBox*>(QString::fromUtf8(name)); };
  chkMultiUser_ = check("chkMultiUser");
  chkAllowRemote_ = check("chkAllowRemoteHTTPunlocking");
  memAllowedRemoteIPs_ = findChild<QPlainTextEdit*>(QStringLiteral("memAllowedRemoteIPs"));
  memDefaultAwayMessage_ = findChild<QPlainTextEdit*>(QStringLiteral("memDefaultAwayMessage"));
  cboKey_ = findChild<QComboBox*>(QStringLiteral("cboKey"));
  cboStartupMode_ = findChild<QComboBox*>(QStringLiteral("cboStartupMode"));
  // The user-rights group is found as the parent widget of one of its check boxes, so that box
  // must be placed in a group in the description.
  grpUserRights_ = qobject_cast<QGroupBox*>(check("chkUserExitBrivak")->parentWidget());
  connect(chkMultiUser_, &QCheckBox::clicked, this, &TfrmOptions::MultiUserRule);
  // The IP list is editable only while remote unlocking is allowed; clicked fires only on user
  // clicks, so SettingsToControls sets the same state on opening.
  connect(chkAllowRemote_, &QCheckBox::clicked, this,
          [this] { memAllowedRemoteIPs_->setEnabled(chkAllowRemote_->isChecked()); });
  // A required field is also asked for; a field not asked for is not required.
  for (const auto& [askName, reqName] : core::AskRequirePairs()) {
    QCheckBox* a = check(askName.c_str());
    QCheckBox* q = check(reqName.c_str());
    // Ticking a field's Require box also ticks its Ask box, and unticking Ask also unticks
    // Require; setChecked does not emit clicked, so these changes do not chain into each other.
    connect(q, &QCheckBox::clicked, this, [a, q] {
      if (q->isChecked()) a->setChecked(true);
    });
    connect(a, &QCheckBox::clicked, this, [a, q] {
      if (!a->isChecked()) q->setChecked(false);
    });
  }
  for (const char* name : {"chkCtrl", "chkAlt", "chkShift", "chkWindows"})
    connect(check(name), &QCheckBox::clicked, this, &TfrmOptions::UpdateHotKey);
  // Any change of a modifier box or of the key rewrites the hotkey label.
  connect(cboKey_, &QComboBox::currentIndexChanged, this, &TfrmOptions::UpdateHotKey);
}

// Progress lines of the deployment go into memDeploy_, one per call.
void TfrmOptions::dstat(const std::string& text) {
  memDeploy_->appendPlainText(Q(text));
}

// Takes the controls into the edited copy, writes the deployment folder from it and shows the final
// message. Only a run without a failure closes the dialog as OK does (the copy applied and saved);
// after a failure the dialog stays open with the failed steps in the memo.
void TfrmOptions::btnMakeDeployFolderClick() {
  if (!ports_.makeDeployFolder) return;
  // Controls are read first, so both the Admin check and the deployment see the current choices.
  ControlsToSettings();
  if (RefusedWithoutAdmin()) return;
  memDeploy_->clear();
  // The draft and presets go to the port together with the layout choice; each progress line the
  // port reports is appended through dstat.
  const DeployOutcome outcome = ports_.makeDeployFolder(draft_, presets_, chkCurrentLayoutOnly_->isChecked(),
                                                        [this](const std::string& line) { dstat(line); });
  questions_.message(this, Q(outcome.caption), Q(outcome.message));
  // On success btnOKClick reads the controls again, re-checks and applies the draft; if applying
  // fails there, the dialog stays open after the deployment.
  if (outcome.ok) btnOKClick();
}

void TfrmOptions::btnUSBexportClick() {
  if (!ports_.exportMedia) return;
  ControlsToSettings();
  // The export gets the draft without the Admin check and without applying it; the stored settings
  // change only through OK.
  ports_.exportMedia(this, draft_, presets_);
}

// ---- Navigation ----------------------------------------------------------------------------------

void TfrmOptions::ShowPage(int page) {
  for (int i = 0; i < tv_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tv_->topLevelItem(i);
    // When a tree entry has this number and is not current, selecting it emits currentItemChanged,
    // whose handler calls ShowPage again; then the entry is current and the loop falls through to
    // set the notebook. Pages with no entry are set directly, leaving the tree selection as it
    // was.
    if (item->data(0, Qt::UserRole).toInt() == page && tv_->currentItem() != item) {
      tv_->setCurrentItem(item);
      return;  // the tree's change shows the page
    }
  }
  nb_->setCurrentIndex(page);
}

int TfrmOptions::CurrentPage() const {
  return nb_->currentIndex();
}
QWidget* TfrmOptions::Page(int page) const {
  // at() throws out_of_range for a number outside the pages.
  return pages_.at(static_cast<std::size_t>(page));
}

// Pairs each entry's text with its page number, in tree order.
std::vector<std::pair<QString, int>> TfrmOptions::TreeEntries() const {
  std::vector<std::pair<QString, int>> entries;
  for (int i = 0; i < tv_->topLevelItemCount(); ++i) {
    entries.emplace_back(tv_->topLevelItem(i)->text(0), tv_->topLevelItem(i)->data(0, Qt::UserRole).toInt());
  }
  return entries;
}

// ---- Settings and controls -----------------------------------------------------------------------

int TfrmOptions::ReadIndex(QComboBox* box, int value, int fallback, const char* key) {
  // A stored value of 7 for a box of three choices is logged with its key and the fallback is
  // shown; the draft keeps 7 until ControlsToSettings overwrites it with the shown index.
  if (value >= 0 && value < box->count()) return value;
  ports_.log.Mem(std::string("Options: the stored ") + key + " (" + std::to_string(value) +
                 ") cannot be shown; the dialog shows the default.");
  return fallback;
}

void TfrmOptions::SettingsToControls() {
  auto& log = ports_.log;
  log.Debug("OP.settingsToControls");
  for (const Bound& b : bound_) ValueToControl(*b.item, b.control);

  // The unlock method follows MultiUser: 0 password, 1 user accounts. Both the box and the stack
  // are set, since the box's activated signal does not fire for this.
  const int unlock = draft_.Security.MultiUser ? 1 : 0;
  cboUnlockMechanism_->setCurrentIndex(unlock);
  pgUnlockMech_->setCurrentIndex(unlock);
  cboUpdates_->setCurrentIndex(core::UpdateChoiceOf(draft_.General));
  UpdateHotKey();

  memAllowedRemoteIPs_->setEnabled(chkAllowRemote_->isChecked());

  // The bar: colours and font as stored; what cannot be read opens with the default.
  barColorText_ = Q(draft_.BrivakBar.color);
  bool readable = false;
  QColor barColor = ColorOf(barColorText_, readable);
  // An unreadable stored colour falls back to kDefaultBarColor, which is then also what
  // ControlsToSettings writes back.
  if (!readable) {
    log.Mem("Options: the stored BrivakBar color \"" + draft_.BrivakBar.color +
            "\" cannot be read; the default is shown.");
    barColorText_ = QString::fromUtf8(kDefaultBarColor);
    barColor = ColorOf(barColorText_, readable);
  }
  PaintButton(tbBrivakBarColor_, barColor);
  FontSpec font;
  // SetFontFromID throws on a font text it cannot read; the default font text is then parsed
  // instead.
  try {
    SetFontFromID(font, draft_.BrivakBar.statusFont);
  } catch (const std::exception&) {
    log.Mem("Options: the stored statusFont \"" + draft_.BrivakBar.statusFont +
            "\" cannot be read; the default is shown.");
    SetFontFromID(font, kDefaultStatusFont);
  }
  fontColorText_ = Q(font.color);
  QColor fontColor = ColorOf(fontColorText_, readable);
  if (!readable) {
    log.Mem("Options: the stored font colour \"" + font.color + "\" cannot be read; the default is shown.");
    fontColorText_ = QStringLiteral("clLime");
    fontColor = ColorOf(fontColorText_, readable);
  }
  PaintButton(tbBrivakBarFontColor_, fontColor);
  cboBrivakBarFont_->setCurrentFont(QFont(Q(font.name)));
  cboBrivakBarFontSize_->setCurrentText(QString::number(font.size));
  // The font box previews the bar: its background and text take the bar and font colours.
  cboBrivakBarFont_->setStyleSheet(
      QStringLiteral("QFontComboBox { background: %1; color: %2; }").arg(barColor.name(), fontColor.name()));
  tbBrivakBarFontBold_->setChecked(false);

  log.Debug("OP.settingsToControls.LayoutMode");
  const bool html = draft_.General.LayoutMode != 0;
  (html ? radLayoutHTML_ : radLayoutNormal_)->setChecked(true);
  log.Debug("OP.SelectLayoutFile");
  ListLayoutKind(html);
  log.Debug("OP.settingsToControls.SelectLayoutFile end");
  log.Debug("OP.settingsToControls.ReadSSinfo");
  // Runs last, so the account controls follow the restored multi-user box.
  MultiUserRule();
}

void TfrmOptions::ControlsToSettings() {
  ports_.log.Debug("OP.ControlsToSettings");
  for (const Bound& b : bound_) ControlToValue(*b.item, b.control);
  core::TakeUpdateChoice(draft_.General, cboUpdates_->currentIndex());
  draft_.General.LayoutMode = radLayoutNormal_->isChecked() ? 0 : 1;
  // The default saver changes only when a row is current and selected; otherwise the stored one
  // stays.
  if (QTreeWidgetItem* saver = sslv_->currentItem(); saver && saver->isSelected()) {
    draft_.ScreenSavers.defaultSaver = S(saver->text(1));
  }
  draft_.Messages.awayMessages = core::AwayMessagesText(presets_);

  // The font: name "Tahoma", the size box's number, the font colour, bold when the toggle is down.
  bool ok = false;
  const int size = cboBrivakBarFontSize_->currentText().toInt(&ok);
  // An unreadable size is passed as 0 to BarFontText, together with the old font text.
  draft_.BrivakBar.statusFont = core::BarFontText(draft_.BrivakBar.statusFont, ok ? size : 0,
                                                  tbBrivakBarFontBold_->isChecked(), S(fontColorText_));
  draft_.BrivakBar.color = S(barColorText_);
}

void TfrmOptions::UpdateHotKey() {
  const auto checked = [this](const char* name) {
    return findChild<QCheckBox*>(QString::fromUtf8(name))->isChecked();
  };
  // Reads the modifier boxes by name each time; HotkeyLabel builds the label from them and the
  // key's text.
  lblHotkey_->setText(Q(core::HotkeyLabel(checked("chkCtrl"), checked("chkAlt"), checked("chkShift"),
                                          checked("chkWindows"), S(cboKey_->currentText()))));
}

// Choice values go through ReadIndex, so a stored index out of range shows the item's fallback.
void TfrmOptions::ValueToControl(const core::OptionItem& item, QWidget* control) {
  const core::OptionValue& value = item.value;
  switch (item.kind) {
    case core::OptionKind::Check:
      static_cast<QCheckBox*>(control)->setChecked(value.flag(draft_));
      return;
    case core::OptionKind::Number:
      static_cast<QSpinBox*>(control)->setValue(value.number(draft_));
      return;
    case core::OptionKind::Choice: {
      auto* box = static_cast<QComboBox*>(control);
      box->setCurrentIndex(ReadIndex(box, value.number(draft_), item.fallback, item.key.c_str()));
      return;
    }
    case core::OptionKind::Text:
      static_cast<QLineEdit*>(control)->setText(Q(value.text(draft_)));
      return;
    case core::OptionKind::Memo:
      // The memo shows LF ends while the settings keep CR LF: a stored a CR LF b shows as two
      // lines, and ControlToValue writes it back with CR LF.
      static_cast<QPlainTextEdit*>(control)->setPlainText(
          Q(value.text(draft_)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
      return;
    case core::OptionKind::Custom:
      return;
  }
}

void TfrmOptions::ControlToValue(const core::OptionItem& item, QWidget* control) {
  const core::OptionValue& value = item.value;
  switch (item.kind) {
    case core::OptionKind::Check:
      value.flag(draft_) = static_cast<QCheckBox*>(control)->isChecked();
      return;
    case core::OptionKind::Number: {
      auto* spin = static_cast<QSpinBox*>(control);
      // interpretText takes a typed value the spin box has not committed yet, such as text typed
      // just before OK is clicked.
      spin->interpretText();
      value.setNumber(draft_, spin->value());
      return;
    }
    case core::OptionKind::Choice:
      value.setNumber(draft_, static_cast<QComboBox*>(control)->currentIndex());
      return;
    case core::OptionKind::Text:
      value.text(draft_) = S(static_cast<QLineEdit*>(control)->text());
      return;
    case core::OptionKind::Memo:
      // The LF ends of the memo go back to CR LF, the form the settings store.
      value.text(draft_) = S(static_cast<QPlainTextEdit*>(control)->toPlainText().replace(
          QStringLiteral("\n"), QStringLiteral("\r\n")));
      return;
    case core::OptionKind::Custom:
      return;
  }
}

void TfrmOptions::UnlockMethodChosen(int index) {
  pgUnlockMech_->setCurrentIndex(index);
  // Index 0 turns multi-user mode off and 1 turns it on; the rule then enables or disables the
  // account controls. The box's state reaches the draft only in ControlsToSettings.
  if (index == 0) chkMultiUser_->setChecked(false);
  if (index == 1) chkMultiUser_->setChecked(true);
  MultiUserRule();
}

void TfrmOptions::MultiUserRule() {
  const bool multi = chkMultiUser_->isChecked();
  // Edit and Delete need both multi-user mode and a selected row; Add needs only multi-user mode.
  const bool row = usersLV_->currentItem() != nullptr && usersLV_->currentItem()->isSelected();
  usersLV_->setEnabled(multi);
  grpUserRights_->setEnabled(multi);
  btnAddUser_->setEnabled(multi);
  btnEditUser_->setEnabled(multi && row);
  btnDeleteUser_->setEnabled(multi && row);
}

void TfrmOptions::lblHelpClick() {
  // A later click brings the open help window forward instead of opening another.
  if (helpWindow_) {
    helpWindow_->raise();
    helpWindow_->activateWindow();
    return;
  }
  // A window of the dialog's own: it shows above the dialog, also over the lock screen, where a
  // browser of the desktop could not.
  auto* help = new HelpViewer(this, Q(ports_.appPath + "htmlhelp/brivakoptions.html"));
  help->setWindowTitle(QStringLiteral("Brivak Help - Options Window"));
  help->setModal(false);
  help->setAttribute(Qt::WA_DeleteOnClose);
  help->resize(926, 700);
  helpWindow_ = help;
  help->show();
}

// Multi-user mode needs an Admin account: without one, says so, shows the users page and is true.
bool TfrmOptions::RefusedWithoutAdmin() {
  // Reads the stored user list afresh rather than users_. Returns false at once when multi-user
  // mode is off; otherwise RefusesMultiUser decides from whether the list holds an Admin.
  if (!draft_.Security.MultiUser ||
      !core::RefusesMultiUser(true, HasOneAdmin(ports_.users.LoadUserList(ports_.log)))) {
    return false;
  }
  questions_.message(this, QString::fromUtf8(core::kNoAccountsCaption),
                     QString::fromUtf8(core::kNoAccountsText));
  // The users page is shown and Add User focused, so the missing account can be made.
  ShowPage(core::kAccountsPage);
  btnAddUser_->setFocus();
  return true;
}

void TfrmOptions::btnOKClick() {
  ControlsToSettings();
  // Validation first: nothing is applied or saved while it refuses.
  if (RefusedWithoutAdmin()) return;
  // An absent apply port or an empty error string counts as saved.
  const std::string error = ports_.apply ? ports_.apply(draft_) : std::string();
  if (!error.empty()) {
    questions_.message(this, QStringLiteral("Brivak"),
                       QStringLiteral("The settings could not be saved: ") + Q(error));
    // The dialog stays open with the draft, so the user can correct it and press OK again.
    return;
  }
  accept();
}

// ---- Accounts ------------------------------------------------------------------------------------

void TfrmOptions::LoadUserList() {
  // users_ keeps the rows in the view's order; edit and delete find their user by the view's row
  // index into it.
  users_ = ports_.users.LoadUserList(ports_.log);
  usersLV_->clear();
  // The rows go in at once: one insertion for the view to lay out, however long the list.
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(users_.size()));
  for (const UserRow& user : users_) {
    items.push_back(
        new QTreeWidgetItem(QStringList{Q(user.name), QStringLiteral("********"), Q(user.permissionName)}));
  }
  usersLV_->addTopLevelItems(items);
  MultiUserRule();
}

void TfrmOptions::SaveUsers(const std::function<void()>& write) {
  try {
    // A failed write is logged and reported; either way the list is reloaded from storage, so the
    // view shows what was stored.
    write();
  } catch (const std::exception& e) {
    ports_.log.Mem(std::string("EX: ") + e.what());
    questions_.message(this, QStringLiteral("Brivak"),
                       QStringLiteral("The user list could not be saved: ") + Q(e.what()) +
                           QStringLiteral("\r\n\r\nThe list was left as it was."));
  }
  LoadUserList();
  usersLV_->setFocus();
}

void TfrmOptions::btnAddUserClick() {
  const EditUserRequest request{true, "Add User", "", kLevelNone};
  // A cancelled editor gives nullopt: nothing is applied, but the list is still reloaded.
  const std::optional<EditUserResult> result = questions_.editUser(this, request);
  SaveUsers([&] {
    if (result) ApplyEditUser(ports_.users, request, *result);
  });
}

void TfrmOptions::btnEditUserClick() {
  const int row = usersLV_->currentItem() ? usersLV_->indexOfTopLevelItem(usersLV_->currentItem()) : -1;
  // Without a current row the index is -1; any row outside users_ ends the click here.
  if (row < 0 || row >= static_cast<int>(users_.size())) return;
  const UserRow& user = users_[static_cast<std::size_t>(row)];
  // The permission name shown in the row is turned back into its level for the editor.
  const EditUserRequest request{false, "Edit User", user.name, PermissionsToInt(user.permissionName)};
  const std::optional<EditUserResult> result = questions_.editUser(this, request);
  SaveUsers([&] {
    if (result) ApplyEditUser(ports_.users, request, *result);
  });
}

void TfrmOptions::btnDeleteUserClick() {
  const int row = usersLV_->currentItem() ? usersLV_->indexOfTopLevelItem(usersLV_->currentItem()) : -1;
  if (row < 0 || row >= static_cast<int>(users_.size())) return;
  // Deleting asks for no confirmation: the list without that row is saved at once.
  std::vector<UserRow> rows = users_;
  rows.erase(rows.begin() + row);
  SaveUsers([&] { ports_.users.SaveUserList(rows); });
}

// ---- Server status -------------------------------------------------------------------------------

void TfrmOptions::ShowServerStatus() {
  // A modal dialog on the stack; exec returns when OK or closing ends it.
  QDialog status(this);
  status.setWindowTitle(QStringLiteral("Server Status"));
  auto* layout = new QVBoxLayout(&status);
  auto* group = new QGroupBox(QStringLiteral("Brivak 3.0"), &status);
  auto* v = new QVBoxLayout(group);
  v->addWidget(new QLabel(QStringLiteral("Recent commands:"), group));
  auto* text = new QPlainTextEdit(group);
  text->setReadOnly(true);
  text->setObjectName(QStringLiteral("memServerStatus"));
  QStringList lines;
  if (ports_.recentCommands) {
    // Without a recentCommands port the list stays empty.
    for (const std::string& line : ports_.recentCommands()) lines << Q(line);
  }
  text->setPlainText(lines.join(QStringLiteral("\n")));
  v->addWidget(text);
  layout->addWidget(group);
  auto* ok = Button(QStringLiteral("OK"), &status, "btnStatusOK");
  connect(ok, &QPushButton::clicked, &status, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
  status.resize(560, 360);
  status.exec();
}

// ---- Keys ----------------------------------------------------------------------------------------

bool TfrmOptions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    for (QChar c : text) {
      // Any character beyond Latin-1 is swallowed in every watched box: é (233) passes and €
      // (8364) does not.
      if (c.unicode() > 255) return true;  // refused everywhere
    }
    // Only the first character of a key's text is checked against the editor's allowed set;
    // Return, Enter, Backspace and keys whose text is not printable pass. In the size box, 5
    // passes and a is swallowed.
    for (const auto& [editor, allowed] : keyFilters_) {
      if (editor != watched || text.isEmpty()) continue;
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Backspace)
        break;
      if (!text.at(0).isPrint()) break;  // navigation and control keys pass
      if (!allowed.contains(text.at(0))) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmOptions::keyReleaseEvent(QKeyEvent* event) {
  // F1 is logged and goes no further; help opens through the Help link.
  if (event->key() == Qt::Key_F1) {
    ports_.log.Mem("options HELP");
    return;
  }
  QDialog::keyReleaseEvent(event);
}

}  // namespace brivak::ui
