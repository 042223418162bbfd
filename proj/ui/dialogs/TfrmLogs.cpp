/*
 * Shows one day file of the event log at a time in a read-only text area, picked from a calendar
 * whose days with a file are drawn bold. ShowDay loads the file and stores its full path as the
 * text area's tooltip, which ShownFile reads back, so the open and folder buttons act on the day
 * shown. The search buttons select matches in the text and remember the previous query to step
 * past the current match. An event filter on the strip, the text viewport and the left panel
 * drives the panel folding and the strip's hover colour, and status tips and messages go to the
 * bottom status bar.
 */
#include "proj/ui/dialogs/TfrmLogs.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "common/Stools.h"
#include "proj/core/logs/LogFormat.h"
#include "proj/ui/dialogs/LogSearch.h"

namespace brivak::ui {

namespace {

// The error_code overload keeps a missing folder or an unreadable path from throwing; any error
// reads as no file, so that day is neither bold nor loaded.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Month names are always English, whatever the system locale, and the day is padded to two digits.
QString LongDate(const QDate& date) {
  return QLocale(QLocale::English).toString(date, QStringLiteral("MMMM dd, yyyy"));
}

QPushButton* Button(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);  // Enter belongs to the search box
  return button;
}

}  // namespace

TfrmLogs::TfrmLogs(LogViewerPorts ports, QWidget* parent) : QDialog(parent), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("frmLogs"));
  setWindowTitle(QStringLiteral("Log Viewer"));
  resize(900, 600);

  // No margins or spacing, so the menu bar, the panel row and the status bar sit flush against
  // each other.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new QMenuBar(this);
  QMenu* file = bar->addMenu(QStringLiteral("File"));
  connect(file->addAction(QStringLiteral("Save As")), &QAction::triggered, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"));
    // A cancelled file dialog returns an empty path, and then nothing is written and the status
    // bar is left alone.
    if (!path.isEmpty()) SaveAs(path);
  });
  outer->setMenuBar(bar);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  outer->addLayout(row, 1);

  left_ = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left_);
  leftLayout->setContentsMargins(6, 6, 6, 6);
  calendar_ = new QCalendarWidget(left_);
  calendar_->setObjectName(QStringLiteral("calendar"));
  calendar_->setGridVisible(false);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar_->setStatusTip(QStringLiteral("Click a date to view the day's log"));
  calendar_->setToolTip(calendar_->statusTip());
  leftLayout->addWidget(calendar_);

  fileGroup_ = new QGroupBox(QStringLiteral("File Information"), left_);
  auto* fileLayout = new QVBoxLayout(fileGroup_);
  lblFile_ = new QLabel(fileGroup_);
  lblLines_ = new QLabel(fileGroup_);
  lblSize_ = new QLabel(fileGroup_);
  openButton_ = Button(QStringLiteral("Open file in default editor"), fileGroup_);
  folderButton_ = Button(QStringLiteral("Show in folder"), fileGroup_);
  for (QWidget* w :
       {static_cast<QWidget*>(lblFile_), static_cast<QWidget*>(lblLines_), static_cast<QWidget*>(lblSize_),
        static_cast<QWidget*>(openButton_), static_cast<QWidget*>(folderButton_)}) {
    fileLayout->addWidget(w);
  }
  leftLayout->addWidget(fileGroup_);

  searchGroup_ = new QGroupBox(QStringLiteral("&Search"), left_);
  auto* searchLayout = new QVBoxLayout(searchGroup_);
  search_ = new QLineEdit(searchGroup_);
  search_->setObjectName(QStringLiteral("edSearch"));
  search_->setPlaceholderText(QStringLiteral("Enter search query"));
  search_->setStatusTip(QStringLiteral("Enter search query"));
  auto* buttons = new QHBoxLayout;
  forward_ = Button(QStringLiteral("Look &Forward"), searchGroup_);
  back_ = Button(QStringLiteral("Look &Back"), searchGroup_);
  forward_->setEnabled(false);
  back_->setEnabled(false);
  buttons->addWidget(forward_);
  buttons->addWidget(back_);
  searchLayout->addWidget(search_);
  searchLayout->addLayout(buttons);
  leftLayout->addWidget(searchGroup_);
  leftLayout->addStretch(1);
  // The panel keeps a fixed width taken from the calendar's preferred width, so enlarging the
  // dialog widens only the text; ToggleLeftPanel restores the width it had before a fold.
  left_->setFixedWidth(calendar_->sizeHint().width() + 12 + 12);
  row->addWidget(left_);

  strip_ = new QFrame(this);
  strip_->setObjectName(QStringLiteral("strip"));
  strip_->setFixedWidth(8);
  strip_->setAutoFillBackground(true);
  strip_->setStatusTip(QStringLiteral("Click to hide or show the left panel."));
  strip_->setCursor(Qt::PointingHandCursor);
  // The strip is watched before memo_ and status_ exist, which is why eventFilter first checks
  // that both have been made.
  strip_->installEventFilter(this);
  SetStripColour(false);
  row->addWidget(strip_);

  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("memo"));
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Clicks in the text area are watched to name the file in the status bar; pointer entry into the
  // viewport or the left panel (also watched) turns the strip dark again.
  memo_->viewport()->installEventFilter(this);
  left_->installEventFilter(this);
  row->addWidget(memo_, 1);

  status_ = new QStatusBar(this);
  status_->setSizeGripEnabled(false);
  outer->addWidget(status_);

  // Clicking a day and activating it by keyboard both load it; turning the month re-marks the bold
  // days, since only one month's marks are kept at a time.
  connect(calendar_, &QCalendarWidget::clicked, this, &TfrmLogs::ShowDay);
  connect(calendar_, &QCalendarWidget::activated, this, &TfrmLogs::ShowDay);
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, &TfrmLogs::BoldDays);
  connect(openButton_, &QPushButton::clicked, this, [this] {
    // ShownFile is empty when the day has no file, so nothing is opened then; ShowDay also
    // disables the button in that case.
    if (!ShownFile().isEmpty() && ports_.open) ports_.open(ShownFile().toStdString());
  });
  connect(folderButton_, &QPushButton::clicked, this, [this] {
    if (!ports_.open) return;
    // With no day file shown, the logs folder itself is opened instead of the file's folder.
    ports_.open(ShownFile().isEmpty() ? ports_.logsFolder
                                      : QFileInfo(ShownFile()).absolutePath().toStdString());
  });
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // An empty query disables both search directions.
    forward_->setEnabled(!text.isEmpty());
    back_->setEnabled(!text.isEmpty());
  });
  connect(search_, &QLineEdit::returnPressed, this, &TfrmLogs::LookForward);
  connect(forward_, &QPushButton::clicked, this, &TfrmLogs::LookForward);
  connect(back_, &QPushButton::clicked, this, &TfrmLogs::LookBack);

  // Opening: today's file.
  calendar_->setSelectedDate(ports_.today);
  BoldDays(ports_.today.year(), ports_.today.month());
  ShowDay(ports_.today);
}

// Only year, month and day are filled in; DayFileName gives the file name and it is appended to
// logsFolder directly, so the folder must end in a separator.
std::string TfrmLogs::DayFile(const QDate& date) const {
  platform::LocalTime t;
  t.year = date.year();
  t.month = date.month();
  t.day = date.day();
  return ports_.logsFolder + core::DayFileName(t);
}

QString TfrmLogs::ShownFile() const {
  return memo_->toolTip();
}

void TfrmLogs::BoldDays(int year, int month) {
  // A null QDate clears every date's format, so the marks of the month shown before go away.
  calendar_->setDateTextFormat(QDate(), QTextCharFormat());  // the previous month's marks go
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  const QDate first(year, month, 1);
  // Each day of the shown month is checked on disk, so turning to a month costs 28 to 31 existence
  // checks.
  for (int day = 1; day <= first.daysInMonth(); ++day) {
    const QDate date(year, month, day);
    if (FileExists(DayFile(date))) calendar_->setDateTextFormat(date, bold);
  }
}

void TfrmLogs::ShowDay(const QDate& date) {
  const std::string path = DayFile(date);
  // Without a file the tooltip is cleared, so ShownFile becomes empty and the Open button is
  // disabled; the search still works on the message text.
  if (!FileExists(path)) {
    memo_->setPlainText(QStringLiteral("No log file for ") + LongDate(date));
    memo_->setToolTip(QString());
    lblFile_->setText(QStringLiteral("(no file)"));
    lblLines_->clear();
    lblSize_->clear();
    openButton_->setEnabled(false);
    return;
  }
  setCursor(Qt::WaitCursor);
  QFile file(QString::fromStdString(path));
  QString loaded;
  // A file that cannot be opened leaves `loaded` empty: the title line is still shown and the day
  // is treated as having a file.
  if (file.open(QIODevice::ReadOnly)) loaded = QString::fromUtf8(file.readAll());
  // The text as the day file has it (CR LF ends), behind the title line.
  const QString text = QStringLiteral("Log file for ") + LongDate(date) + QStringLiteral("\r\n") + loaded;
  // The text area gets LF ends while `text` keeps CR LF for the size below, so each line end
  // counts two characters in the size and one in the shown text.
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memo_->setPlainText(shown);
  // The newest lines are at the end: the view starts there (the search still starts at the top).
  memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
  lblFile_->setText(QFileInfo(file).fileName());
  // blockCount includes the title line, and a final line end adds an empty block: a file of ten
  // lines each ended by CR LF shows as 12 lines.
  lblLines_->setText(QString::fromStdString(FormatInt(memo_->document()->blockCount())) +
                     QStringLiteral(" lines"));
  lblSize_->setText(QString::fromStdString(FormatInt(text.size())) + QStringLiteral(" bytes"));
  // The stored path is the state ShownFile reads, so the open and folder buttons follow this file
  // from here on.
  memo_->setToolTip(QString::fromStdString(path));
  unsetCursor();
  openButton_->setEnabled(true);
}

void TfrmLogs::LookForward() {
  const QString query = search_->text();
  // Starting past the current selection by the previous query's length skips the match already
  // selected: a match at 40 for a 4-character query makes the next search start at 44. previous_
  // is updated only after this line, so the length used is always the earlier query's.
  const int start = memo_->textCursor().selectionStart() + static_cast<int>(previous_.size());
  previous_ = query;
  // A negative result means no match after `start`.
  const int found = FindForward(memo_->toPlainText(), query, start);
  if (found < 0) {
    status_->showMessage(QStringLiteral("nothing found!"));
    // On no match the query is selected in its box, so typing replaces it.
    search_->selectAll();
    search_->setFocus();
    return;
  }
  status_->showMessage(QStringLiteral("found at ") + QString::number(found));
  QTextCursor cursor = memo_->textCursor();
  cursor.setPosition(found);
  // The anchor at the match start and the position at its end select exactly the query's length.
  cursor.setPosition(found + static_cast<int>(query.size()), QTextCursor::KeepAnchor);
  memo_->setTextCursor(cursor);
  memo_->setFocus();
}

void TfrmLogs::LookBack() {
  const QString query = search_->text();
  previous_ = query;
  // The backward search is bounded by the current selection's start.
  const int found = FindBackward(memo_->toPlainText(), query, memo_->textCursor().selectionStart());
  status_->showMessage(QStringLiteral("found at ") + QString::number(found + 1));
  if (found < 0) {
    status_->showMessage(QStringLiteral("nothing found!"));
    return;
  }
  QTextCursor cursor = memo_->textCursor();
  cursor.setPosition(found);
  cursor.setPosition(found + static_cast<int>(query.size()), QTextCursor::KeepAnchor);
  memo_->setTextCursor(cursor);
  memo_->setFocus();
}

bool TfrmLogs::SaveTo(const QString& path) const {
  QFile file(path);
  // Truncate drops the tail of a longer older file; an unopenable path returns false before the
  // text is read.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QString text = memo_->toPlainText();
  // The saved file gets CR LF ends like the day files, with one after the last line as well.
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  text += QStringLiteral("\r\n");
  const QByteArray bytes = text.toUtf8();
  // True only when every byte was written and the flush succeeded.
  return file.write(bytes) == bytes.size() && file.flush();
}

bool TfrmLogs::SaveAs(const QString& path) {
  const bool saved = SaveTo(path);
  status_->showMessage(saved ? QStringLiteral("Saved to ") + path
                             : QStringLiteral("Could not save the log to ") + path);
  return saved;
}

void TfrmLogs::ToggleLeftPanel() {
  if (left_->isVisible()) {
    // The width is kept before hiding, so that showing the panel again restores it.
    foldedWidth_ = left_->width();
    left_->hide();
  } else {
    // foldedWidth_ is zero only before the first fold; then the panel's current width is used.
    left_->setFixedWidth(foldedWidth_ > 0 ? foldedWidth_ : left_->width());
    left_->show();
  }
}

void TfrmLogs::ScrollPages(int pages) {
  QScrollBar* bar = memo_->verticalScrollBar();
  // The scroll bar clamps its value to its range, so paging past the end stops at the bottom;
  // eleven pages with a page step of 30 move the value by 330.
  bar->setValue(bar->value() + pages * bar->pageStep());
}

void TfrmLogs::SetStripColour(bool hover) {
  QPalette palette = strip_->palette();
  palette.setColor(QPalette::Window, hover ? QColor(192, 192, 192) : QColor(128, 128, 128));
  strip_->setPalette(palette);
}

// Filters installed during construction can receive events before memo_ and status_ exist; those
// events go straight to the base class.
bool TfrmLogs::eventFilter(QObject* watched, QEvent* event) {
  if (memo_ == nullptr || status_ == nullptr) return QDialog::eventFilter(watched, event);  // still building
  if (watched == strip_) {
    // There is no Leave handling: the strip goes dark again only when the pointer enters another
    // watched object, the text viewport or the left panel.
    if (event->type() == QEvent::Enter) SetStripColour(true);
    if (event->type() == QEvent::MouseButtonPress) {
      ToggleLeftPanel();
      // The press is consumed, so the frame does nothing more with it.
      return true;
    }
  } else if (event->type() == QEvent::Enter) {
    SetStripColour(false);
  }
  if (watched == memo_->viewport() && event->type() == QEvent::MouseButtonPress) {
    status_->showMessage(QStringLiteral("Viewing ") + ShownFile());
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmLogs::keyPressEvent(QKeyEvent* event) {
  // Ctrl+F jumps to the search box with its text selected, ready to be replaced.
  if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
    search_->setFocus();
    search_->selectAll();
    return;
  }
  QDialog::keyPressEvent(event);  // Esc closes the viewer
}

bool TfrmLogs::event(QEvent* event) {
  // The status bar shows the hint of the control under the pointer.
  if (event->type() == QEvent::StatusTip && status_ != nullptr) {
    status_->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QDialog::event(event);
}

}  // namespace brivak::ui
