/*
 * Builds the lock screen's bottom bar from child widgets placed by absolute geometry: the menu
 * button, the small tool buttons, a two-page stacked notebook (mini-browser, read-only console)
 * and a dark system-information panel of labels and gauges. Button clicks go to the public
 * std::function callbacks, and each is called only when it is set. Every height change goes
 * through SetBarHeight, which reruns AdjustControlsToWidth, as resizes do too. That method puts
 * the panel at the right edge, sizes the notebook between the buttons and the panel, and hides
 * everything but the panel when collapsed.
 */
#include "proj/ui/lockscreen/BrivakBar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "proj/ui/widgets/SlfStyle.h"

namespace brivak::ui {

namespace {

const QColor kPanelColor(0x2C, 0x2C, 0x2C);

// The menu button's picture for each look (the padlock closed, closed again, open).
QIcon MenuIcon(BrivakBar::MenuLook look) {
  // Drawn on a transparent 32×32 pixmap to match the menu button's 32-pixel icon size; the body is
  // green when unlocked, amber when relocked and blue at the start.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor body = look == BrivakBar::MenuLook::Unlocked   ? QColor(0x40, 0xC0, 0x40)
                      : look == BrivakBar::MenuLook::Relocked ? QColor(0xE0, 0xA0, 0x20)
                                                              : QColor(0x30, 0x70, 0xE0);
  p.setPen(QPen(Qt::white, 3));
  const int shackleShift = look == BrivakBar::MenuLook::Unlocked ? 6 : 0;
  // QPainter arc angles are in sixteenths of a degree, so 180*16 is the upper half circle that
  // forms the shackle; for Unlocked it is shifted 6 pixels right so it no longer sits over the
  // body, which shows the open padlock.
  p.drawArc(QRect(9 + shackleShift, 3, 14, 16), 0, 180 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawRoundedRect(QRect(6, 13, 20, 16), 3, 3);
  return QIcon(pixmap);
}

// The pictures of the small tool buttons, drawn for an 18-pixel icon in the bar's light grey.
enum class ToolPicture { Minimize, Options, Network, NetworkOff, Console, MiniBrowser, Help };

QIcon ToolIcon(ToolPicture picture) {
  QPixmap pixmap(36, 36);  // drawn at twice the size shown, for a smooth line
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(0xE8, 0xE8, 0xE8);
  p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (picture) {
    case ToolPicture::Minimize:  // two chevrons down onto a line: the bar folds away downwards
      p.drawPolyline(QPolygon({QPoint(9, 6), QPoint(18, 14), QPoint(27, 6)}));
      p.drawPolyline(QPolygon({QPoint(9, 15), QPoint(18, 23), QPoint(27, 15)}));
      p.drawLine(6, 30, 30, 30);
      break;
    case ToolPicture::Options: {  // a cog wheel
      p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
      // Eight teeth, one every 45 degrees; each is drawn straight up after rotating the painter
      // about the centre, and save/restore undoes the transform before the next tooth.
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(18, 18);
        p.rotate(45.0 * i);
        p.drawLine(0, -11, 0, -15);
        p.restore();
      }
      p.setPen(QPen(ink, 3));
      p.drawEllipse(QPointF(18, 18), 9, 9);
      p.drawEllipse(QPointF(18, 18), 3, 3);
      break;
    }
    case ToolPicture::Network:
    case ToolPicture::NetworkOff:  // a globe; struck through while the network is suspended
      p.drawEllipse(QPointF(18, 18), 14, 14);
      // The narrower ellipse inside the circle and the horizontal line form the meridian and the
      // equator of the globe.
      p.drawEllipse(QPointF(18, 18), 6, 14);
      p.drawLine(4, 18, 32, 18);
      if (picture == ToolPicture::NetworkOff) {
        p.setPen(QPen(QColor(0xFF, 0x50, 0x50), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(5, 31, 31, 5);
      }
      break;
    case ToolPicture::Console:  // a prompt: the console
      p.drawRoundedRect(QRect(3, 5, 30, 26), 3, 3);
      p.drawPolyline(QPolygon({QPoint(9, 12), QPoint(15, 18), QPoint(9, 24)}));
      p.drawLine(18, 25, 27, 25);
      break;
    case ToolPicture::MiniBrowser:  // a window with its address line: the mini-browser
      p.drawRoundedRect(QRect(3, 5, 30, 26), 3, 3);
      p.drawLine(3, 12, 33, 12);
      p.drawEllipse(QPointF(18, 22), 5, 5);
      break;
    case ToolPicture::Help: {  // a question mark in a ring
      p.drawEllipse(QPointF(18, 18), 15, 15);
      QFont font(QStringLiteral("Sans"));
      font.setPixelSize(22);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRect(0, 0, 36, 36), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
  }
  return QIcon(pixmap);
}

// Makes a 10-pixel Tahoma label in the panel, 62 pixels wide at x 4 and y `top`; its object name
// is what PanelLabel looks it up by.
QLabel* PanelRow(QWidget* panel, const char* name, const QColor& color, int top) {
  auto* label = new QLabel(panel);
  label->setObjectName(QLatin1String(name));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(10);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name()));
  label->setGeometry(4, top, 62, 12);
  return label;
}

// The gauge sits to the right of its label (x 68) and 2 pixels lower, so its 8-pixel height is
// centred in the 12-pixel row; it takes 0–100 and shows no text.
QProgressBar* Gauge(QWidget* panel, const char* name, int top) {
  auto* gauge = new QProgressBar(panel);
  gauge->setObjectName(QLatin1String(name));
  gauge->setRange(0, 100);
  gauge->setTextVisible(false);
  gauge->setGeometry(68, top + 2, 46, 8);
  gauge->setStyleSheet(
      QStringLiteral("QProgressBar { background: #1a1a1a; border: 1px solid #505050; }"
                     "QProgressBar::chunk { background: #3fd659; }"));
  return gauge;
}

}  // namespace

// The background comes from the palette's Window role, which autoFillBackground paints.
void BrivakBar::SetColor(const QColor& color) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, color);
  setPalette(pal);
  update();
}

// The new style sheet replaces the constructor's default console colours, including the #c0c0c0
// text.
void BrivakBar::SetConsoleFont(const QFont& font, const QColor& color) {
  memo_->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: black; color: %1; border: none; }").arg(color.name()));
  memo_->setFont(font);
}

BrivakBar::BrivakBar(QWidget* parent, QColor color) : QWidget(parent) {
  setObjectName(QStringLiteral("panBottom"));
  setAutoFillBackground(true);
  SetColor(color);

  // Button places it at 4,6 as a small button; it is then enlarged to 84×72 and given its own
  // style sheet, which replaces the one Button set.
  tbBrivak_ = Button("tbBrivak", QStringLiteral("Brivak Menu"), QStringLiteral("Brivak Menu"), 4, 6);
  tbBrivak_->setCheckable(true);
  tbBrivak_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tbBrivak_->setIconSize(QSize(32, 32));
  tbBrivak_->setGeometry(4, 6, 84, 72);
  // White bold text that turns green while the pointer is over it.
  tbBrivak_->setStyleSheet(
      QStringLiteral("QToolButton { color: white; font-weight: bold; background: transparent; "
                     "border: none; } QToolButton:hover { color: lime; }"
                     "QToolButton:checked { background: #202020; }"));
  tbBrivak_->setEnabled(false);  // until the lock is ready
  SetMenuLook(MenuLook::Start);
  // Each clicked signal calls its callback only when the lock screen has set one; with no callback
  // a click does nothing.
  connect(tbBrivak_, &QToolButton::clicked, this, [this] {
    if (onMenu) onMenu();
  });

  // The tool buttons, two columns of three between the menu button and the notebook; each shows
  // a picture (its caption stays as the accessible name) and says what it does when pointed at.
  minimize_ = Button("tbMinimize", QStringLiteral("_"), QStringLiteral("Minimize the Brivak Bar"), 92, 6);
  minimize_->setIcon(ToolIcon(ToolPicture::Minimize));
  options_ = Button("tbOptions", QStringLiteral("Opt"), QStringLiteral("Options"), 120, 6);
  options_->setIcon(ToolIcon(ToolPicture::Options));
  network_ = Button("tbNetwork", QStringLiteral("Net"), QStringLiteral("Network"), 92, 32);
  SetNetworkState(false, false);  // until the lock says whether it can suspend the network
  console_ = Button("tbConsole", QStringLiteral("Con"), QStringLiteral("Console"), 120, 32);
  console_->setIcon(ToolIcon(ToolPicture::Console));
  help_ = Button("tbHelp", QStringLiteral("?"), QStringLiteral("Show Brivak Help"), 92, 58);
  help_->setIcon(ToolIcon(ToolPicture::Help));
  connect(minimize_, &QToolButton::clicked, this, [this] {
    if (onMinimize) onMinimize();
  });
  connect(options_, &QToolButton::clicked, this, [this] {
    if (onOptions) onOptions();
  });
  connect(console_, &QToolButton::clicked, this, [this] {
    if (onConsoleToggle) onConsoleToggle();
  });
  connect(network_, &QToolButton::clicked, this, [this] {
    if (onNetwork) onNetwork();
  });
  connect(help_, &QToolButton::clicked, this, [this] {
    if (onHelp) onHelp();
  });

  notebook_ = new QStackedWidget(this);
  notebook_->setObjectName(QStringLiteral("Notebook1"));
  miniBrowserPage_ = new QWidget(notebook_);
  miniBrowserPage_->setObjectName(QStringLiteral("pageMiniBrowser"));
  memo_ = new QPlainTextEdit(notebook_);
  memo_->setObjectName(QStringLiteral("memConsole"));
  memo_->setReadOnly(true);
  memo_->setFocusPolicy(Qt::NoFocus);
  memo_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: #c0c0c0; border: none; }"));
  // No scroll bar at the normal height; AdjustControlsToWidth shows one as needed only while the
  // bar is tall.
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont mono(QStringLiteral("Courier New"));
  mono.setPixelSize(11);
  memo_->setFont(mono);
  // QPlainTextEdit receives mouse events on its viewport, so the double-click for the tall console
  // is caught there by eventFilter.
  memo_->viewport()->installEventFilter(this);
  // The page order matters: index 0 is the mini-browser and index 1 the console, as
  // ShowConsolePage and ConsolePageShown assume.
  notebook_->addWidget(miniBrowserPage_);
  notebook_->addWidget(memo_);

  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("panSysInfo"));
  panel_->setAutoFillBackground(true);
  QPalette panelPal = panel_->palette();
  panelPal.setColor(QPalette::Window, kPanelColor);
  panel_->setPalette(panelPal);
  lblCPU_ = PanelRow(panel_, "lblCPU", QColor(0x80, 0xC0, 0xFF), 2);
  cpuGauge_ = Gauge(panel_, "gaugeCPU", 2);
  lblRAM_ = PanelRow(panel_, "lblRAM", QColor(0xFF, 0xC0, 0x80), 14);
  ramGauge_ = Gauge(panel_, "gaugeRAM", 14);
  lblBattery_ = PanelRow(panel_, "lblBattery", QColor(0x3F, 0xD6, 0x59), 26);
  batteryGauge_ = Gauge(panel_, "gaugeBattery", 26);
  batteryGauge_->hide();  // its value and colour are kept, the gauge itself is not shown
  lblTime_ = PanelRow(panel_, "lblTime", QColor(Qt::white), 38);
  // The time and idle rows have no gauge, so they are widened to the panel's full width.
  lblTime_->setGeometry(4, 38, 110, 12);
  lblIdle_ = PanelRow(panel_, "lblIdle", QColor(0xC0, 0xC0, 0xC0), 50);
  lblIdle_->setGeometry(4, 50, 110, 12);
  lblIdle_->setCursor(Qt::PointingHandCursor);
  // A press on the idle row is reported through onIdleClicked in eventFilter.
  lblIdle_->installEventFilter(this);

  // The fixed height keeps the owner from stretching the bar; only SetBarHeight changes it.
  setFixedHeight(barHeight_);
  AdjustControlsToWidth();
}

QToolButton* BrivakBar::Button(const char* name, const QString& text, const QString& hint, int left,
                               int top) {
  auto* b = new QToolButton(this);
  b->setObjectName(QLatin1String(name));
  b->setText(text);
  b->setToolTip(hint);
  b->setFocusPolicy(Qt::NoFocus);
  b->setGeometry(left, top, 26, 24);
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  b->setIconSize(QSize(18, 18));
  b->setAccessibleName(hint);
  b->setStyleSheet(
      QStringLiteral("QToolButton { color: #e0e0e0; background: #404040; border: 1px solid #606060; }"
                     "QToolButton:disabled { color: #707070; }"));
  return b;
}

void BrivakBar::AdjustControlsToWidth() {
  const int w = width();
  // The panel sits at the right edge with a 5-pixel gap; a 1024-pixel bar puts it at x 901, which
  // is exactly where the notebook ends (148 + 1024 − 271 = 901).
  panel_->setGeometry(w - kPanelWidth - 5, 6, kPanelWidth, kPanelHeight);
  // Tall gives 325; normal and collapsed both give 70, and the collapsed notebook is hidden
  // anyway.
  const int notebookHeight = barHeight_ == kTallHeight ? barHeight_ - 15 : kHeight - 15;
  // Bars narrower than 271 pixels would give a negative width, so the width is held at zero.
  notebook_->setGeometry(kNotebookLeft, 6, std::max(0, w - kNotebookMargin), std::max(0, notebookHeight));
  memo_->setVerticalScrollBarPolicy(barHeight_ == kTallHeight ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
  // Collapsing hides every control except the system panel, which keeps the state ShowSystemPanel
  // gave it.
  const bool collapsed = barHeight_ == kCollapsedHeight;
  for (QWidget* child :
       {static_cast<QWidget*>(tbBrivak_), static_cast<QWidget*>(minimize_), static_cast<QWidget*>(options_),
        static_cast<QWidget*>(network_), static_cast<QWidget*>(console_), static_cast<QWidget*>(help_),
        static_cast<QWidget*>(notebook_)}) {
    child->setVisible(!collapsed);
  }
}

// The height is stored before AdjustControlsToWidth reads it. With a parent, the bar is moved to
// the parent's bottom edge and made as wide as the parent; without one, only the height changes.
void BrivakBar::SetBarHeight(int height) {
  barHeight_ = height;
  setFixedHeight(height);
  AdjustControlsToWidth();
  if (auto* owner = parentWidget()) {
    move(0, owner->height() - height);
    resize(owner->width(), height);
  }
}

void BrivakBar::ToggleCollapsed() {
  // Collapsed goes back to 85; any other height, tall included, collapses to 6.
  SetBarHeight(barHeight_ == kCollapsedHeight ? kHeight : kCollapsedHeight);
}

void BrivakBar::ToggleTall() {
  // Tall goes back to 85; any other height, collapsed included, becomes 340.
  SetBarHeight(barHeight_ == kTallHeight ? kHeight : kTallHeight);
}

void BrivakBar::SetMenuLook(MenuLook look) {
  tbBrivak_->setIcon(MenuIcon(look));
}

void BrivakBar::SetMenuReady(bool ready) {
  tbBrivak_->setEnabled(ready);
}

void BrivakBar::SetMiniBrowser(QWidget* browser) {
  // The layout on the page takes the browser as a child with zero margins, so it fills the page.
  auto* layout = new QVBoxLayout(miniBrowserPage_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser);
}

void BrivakBar::ShowConsolePage(bool console) {
  notebook_->setCurrentIndex(console ? 1 : 0);
  // The tooltip and text name the page a click would switch to, not the page now shown.
  console_->setToolTip(console ? QStringLiteral("Minibrowser") : QStringLiteral("Console"));
  console_->setText(console ? QStringLiteral("Web") : QStringLiteral("Con"));
  // The picture shows the page the button leads to.
  console_->setIcon(ToolIcon(console ? ToolPicture::MiniBrowser : ToolPicture::Console));
}

bool BrivakBar::ConsolePageShown() const {
  return notebook_->currentIndex() == 1;
}

void BrivakBar::SetConsoleLines(const std::vector<std::string>& lines) {
  // Skips the rebuild when the line count and last line match those last shown, so passing the
  // same lines on each tick does not reset the text and the scroll position.
  if (lines.size() == consoleLines_ && (lines.empty() || lines.back() == lastConsoleLine_)) return;
  std::size_t chars = 0;
  // Each line counts two extra characters; 2000 lines of 50 characters count 104000, which is over
  // kMaxConsoleChars, so the console is emptied instead of filled.
  for (const std::string& line : lines) chars += line.size() + 2;
  QString text;
  if (chars <= kMaxConsoleChars) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) text += QLatin1Char('\n');
      text += QString::fromStdString(lines[i]);
    }
  }
  // The count and last line are recorded even when the text was emptied, so an unchanged oversized
  // list is not measured again.
  consoleLines_ = lines.size();
  lastConsoleLine_ = lines.empty() ? std::string() : lines.back();
  memo_->setPlainText(text);
  // Scrolls to the end so that the newest line is in view.
  memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}

QString BrivakBar::ConsoleText() const {
  return memo_->toPlainText();
}

void BrivakBar::ShowSystemPanel(bool visible) {
  panel_->setVisible(visible);
}

bool BrivakBar::SystemPanelShown() const {
  // isHidden reflects the panel's own setting, not whether the bar or window around it is visible.
  return !panel_->isHidden();
}

void BrivakBar::UpdateSystemPanel(const core::SystemPanelTexts& t) {
  // A missing text leaves its label as it is, and an unchanged text is not set again, which spares
  // a repaint.
  const auto set = [](QLabel* label, const std::optional<std::string>& text) {
    if (text && label->text() != QString::fromStdString(*text)) label->setText(QString::fromStdString(*text));
  };
  set(lblCPU_, t.cpu);
  set(lblRAM_, t.ram);
  set(lblBattery_, t.battery);
  // Acts only when the shown state disagrees with the report: a hidden row is shown when there is
  // a battery, and a shown row is hidden when there is none.
  if (t.batteryPresent && lblBattery_->isHidden() == *t.batteryPresent) {
    // Without a battery its row goes, and the clock and the idle time move up into its place.
    lblBattery_->setVisible(*t.batteryPresent);
    // Without a battery the time row moves from y 38 to 26 and the idle row from 50 to 38.
    const int shift = *t.batteryPresent ? 0 : 12;
    lblTime_->move(4, 38 - shift);
    lblIdle_->move(4, 50 - shift);
  }
  set(lblTime_, t.clock);
  set(lblIdle_, t.idle);
  if (t.ramHint) {
    lblRAM_->setToolTip(QString::fromStdString(*t.ramHint));
    ramGauge_->setToolTip(QString::fromStdString(*t.ramHint));
  }
  if (t.cpuGauge) cpuGauge_->setValue(*t.cpuGauge);
  if (t.ramGauge) ramGauge_->setValue(*t.ramGauge);
  // Values over 100 are shown as a full gauge.
  if (t.batteryGauge) batteryGauge_->setValue(std::min(100, *t.batteryGauge));
  if (t.batteryColor) {
    // This style sheet colours only the chunk, replacing the whole style the gauge was made with.
    batteryGauge_->setStyleSheet(
        QStringLiteral("QProgressBar::chunk { background: %1; }").arg(SlfQColor(*t.batteryColor).name()));
  }
}

QLabel* BrivakBar::PanelLabel(const char* name) const {
  // Finds a panel row by its object name, such as "lblCPU", returning null when no label has that
  // name.
  return panel_->findChild<QLabel*>(QLatin1String(name));
}

void BrivakBar::SetOptionsAvailable(bool available) {
  options_->setEnabled(available);
}

void BrivakBar::SetNetworkState(bool available, bool suspended) {
  network_->setEnabled(available);
  network_->setText(suspended ? QStringLiteral("Off") : QStringLiteral("Net"));
  network_->setIcon(ToolIcon(suspended ? ToolPicture::NetworkOff : ToolPicture::Network));
  network_->setToolTip(suspended ? QStringLiteral("Network suspended, click to resume")
                                 : QStringLiteral("Network is normal, click to suspend"));
}

void BrivakBar::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  // The base handler runs first; each double-click that reaches the bar itself toggles the
  // collapsed state.
  ToggleCollapsed();
}

bool BrivakBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    ToggleTall();
    // Returning true consumes the double-click, so the console does not also handle it.
    return true;
  }
  if (watched == lblIdle_ && event->type() == QEvent::MouseButtonPress) {
    if (onIdleClicked) onIdleClicked();
    // The press is consumed once the callback, if any, has run.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void BrivakBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Every resize, including those SetBarHeight causes, places the panel and the notebook again.
  AdjustControlsToWidth();
}

}  // namespace brivak::ui
