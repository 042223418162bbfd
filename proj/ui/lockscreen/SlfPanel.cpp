/*
 * Builds the unlock panel from an SLF layout model and keeps it current. The constructor makes
 * each fixed control once and records it in Controls::byControl in SlfControl order. It wires the
 * controls' signals and installs one event filter on the two edits and the message-count label.
 * All fixed controls start hidden except a default password edit and OK button. Apply hides
 * everything, then styles and shows each fixed control the layout names and creates the layout's
 * extra objects. It keeps those objects in `created` until FreeCreated and then sets the stacking
 * order. Tick, SetMessageCount and SetAwayMessage only rewrite captions, re-measuring labels that
 * size themselves.
 */
#include "proj/ui/lockscreen/SlfPanel.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "proj/ui/lockscreen/AnalogClock.h"
#include "proj/ui/widgets/SlfStyle.h"

namespace brivak::ui {

using core::SlfControl;
using core::SlfControlSpec;

namespace {

// The tag of every object a layout creates on the panel; the end of the lock frees exactly these.
constexpr int kSlfCreatedTag = 123456789;
// Name of the dynamic property on which each object created by Apply carries kSlfCreatedTag.
constexpr char kTagProperty[] = "tag";
// Dynamic property holding a label's SLF autoSize flag; Measure reads it, so a caption change
// re-fits only the labels whose spec asked for that.
constexpr char kAutoSizeProperty[] = "slfAutoSize";
// Background of both edits until a layout gives its own colour.
const QColor kFixedEditBack(Qt::white);
// Background of the user-name edit while it has the focus, whatever colour the layout gave.
const QColor kFocusedUserBack(Qt::red);

// Runs `handler` for the events of the watched objects; true from it swallows the event.
class EventHook : public QObject {
 public:
  // Parented to the panel; the handler is called for every event of each object the hook is
  // installed on.
  EventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> handler)
      : QObject(parent), handler_(std::move(handler)) {}
  // The handler's false lets the event go on to the watched object as usual.
  bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> handler_;
};

// Every alignment keeps the text at the top; Left and any value not listed fall through to
// left-top.
Qt::Alignment QtAlignment(core::SlfAlignment a) {
  switch (a) {
    case core::SlfAlignment::Center:
      return Qt::AlignHCenter | Qt::AlignTop;
    case core::SlfAlignment::Right:
      return Qt::AlignRight | Qt::AlignTop;
    case core::SlfAlignment::Left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

// Places a control; a missing width or height keeps the current one.
void Place(QWidget* w, const SlfControlSpec& s) {
  // For example a spec with left 10, top 20, no width and height 30 on a widget 200 wide gives the
  // rect 10, 20, 200, 30.
  w->setGeometry(s.left, s.top, s.width.value_or(w->width()), s.height.value_or(w->height()));
}

// A label that sizes itself fits its caption (its width stays when it wraps words).
void Measure(QLabel* label) {
  // Labels whose spec had autoSize off keep the size Place gave them.
  if (!label->property(kAutoSizeProperty).toBool()) return;
  if (label->wordWrap()) {
    // Wrapped labels keep their width and take the height their text needs at that width.
    label->resize(label->width(), label->heightForWidth(label->width()));
  } else {
    // Single-line labels take their preferred width and height.
    label->resize(label->sizeHint());
  }
}

void SetCaption(QLabel* label, const QString& text) {
  // Unchanged text skips setText and the re-measure; Tick calls this every second for each live
  // label.
  if (label->text() == text) return;
  label->setText(text);
  Measure(label);
}

// The order matters: Place runs before the autoSize flag and text are set, so Measure, last, can
// replace the placed size, and a wrapped label is measured at its placed width.
void StyleLabel(QLabel* label, const SlfControlSpec& s) {
  label->setFont(SlfQFont(s.font));
  // A transparent spec ignores its back colour.
  const QString back = s.transparent ? QStringLiteral("transparent") : SlfCss(SlfQColor(s.backColor));
  label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; }")
                           .arg(SlfCss(SlfQColor(s.font.color)), back));
  label->setWordWrap(s.wordWrap);
  label->setAlignment(QtAlignment(s.alignment));
  Place(label, s);
  label->setProperty(kAutoSizeProperty, s.autoSize);
  label->setText(QString::fromStdString(s.caption));
  Measure(label);
}

// Flat buttons auto-raise and have no border; non-flat ones get a grey 2px outset border.
void StyleFlatButton(QToolButton* b, const SlfControlSpec& s) {
  b->setFont(SlfQFont(s.font));
  b->setAutoRaise(s.flat);
  const QString back = s.transparent ? QStringLiteral("transparent") : SlfCss(SlfQColor(s.backColor));
  const QString border = s.flat ? QStringLiteral("none") : QStringLiteral("2px outset #808080");
  b->setStyleSheet(QStringLiteral("QToolButton { color: %1; background-color: %2; border: %3; }")
                       .arg(SlfCss(SlfQColor(s.font.color)), back, border));
  Place(b, s);
  b->setText(QString::fromStdString(s.caption));
}

// Unlike labels and flat buttons, a standard button always paints the spec's back colour; the
// transparent flag is not read here.
void StyleButton(QPushButton* b, const SlfControlSpec& s) {
  b->setFont(SlfQFont(s.font));
  b->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background-color: %2; border: 2px outset #808080; }")
          .arg(SlfCss(SlfQColor(s.font.color)), SlfCss(SlfQColor(s.backColor))));
  Place(b, s);
  b->setText(QString::fromStdString(s.caption));
}

// A count of 1 gives "1 Message"; 0 and every other count take the plural.
QString MessageCountText(int count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" Message") : QStringLiteral(" Messages"));
}

// The look of an edit: its colours and masking character (none: the text shows).
struct EditLook {
  // Kept per edit in Controls so that StyleEdit can repaint with the layout's colours each time
  // the focus changes.
  QColor back = kFixedEditBack;
  QColor text = Qt::black;
  // Empty means Normal echo mode, with the text shown.
  std::optional<QChar> mask;
};

}  // namespace

// Held behind c_ so the header needs none of these types; the pointers do not own, as each widget
// is a child of the panel.
struct SlfPanel::Controls {
  QLineEdit* userName = nullptr;
  QLineEdit* password = nullptr;
  EditLook userLook;
  // The password edit masks with '*' until a layout gives another character.
  EditLook passwordLook{kFixedEditBack, Qt::black, QChar('*')};
  QToolButton* okFlat = nullptr;
  QToolButton* changeFlat = nullptr;
  QToolButton* leaveFlat = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* change = nullptr;
  QPushButton* leave = nullptr;
  QLabel* messageCount = nullptr;
  QLabel* awayMessage = nullptr;
  QLabel* unlockMessage = nullptr;  // not a layout's control: placed under the unlock box
  QLabel* clock1 = nullptr;
  QLabel* clock2 = nullptr;
  QLabel* lockUptime = nullptr;
  QLabel* systemUptime = nullptr;
  AnalogClock* analog = nullptr;
  // Indexed by SlfControl value; the constructor fills it in enum order, which At, Apply and
  // Control rely on.
  std::array<QWidget*, core::kSlfControlCount> byControl{};
  // The spec of each fixed control from the last Apply, empty where that layout had none; Tick
  // reads it to format the live labels.
  std::array<std::optional<SlfControlSpec>, core::kSlfControlCount> applied;
  // A QPointer turns null if its object is freed elsewhere, so Apply's hide loop skips it.
  std::vector<QPointer<QWidget>> created;
  QObject* hook = nullptr;  // the event filter of the edits and the message-count label

  // No range check: `c` must be a valid SlfControl below kSlfControlCount.
  QWidget* At(SlfControl c) const { return byControl[static_cast<std::size_t>(c)]; }
};

namespace {

// Supplies an edit's password character; everything else comes from the application's style.
class MaskStyle : public QProxyStyle {
 public:
  explicit MaskStyle(QChar mask) : mask_(mask) {}
  QChar Mask() const { return mask_; }
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Only the password-character hint changes; every other hint goes to the proxied style.
    if (hint == SH_LineEdit_PasswordCharacter) return mask_.unicode();
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

 private:
  QChar mask_;
};

void StyleEdit(QLineEdit* edit, const EditLook& look, bool focused) {
  // Focus changes only the background; the text colour and mask always come from the look.
  const QColor back = focused ? kFocusedUserBack : look.back;
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { color: %1; background-color: %2; border: 1px solid #808080; }")
          .arg(SlfCss(look.text), SlfCss(back)));
  edit->setEchoMode(look.mask ? QLineEdit::Password : QLineEdit::Normal);
  // An unmasked edit keeps whatever style it already has.
  if (!look.mask) return;
  // The edit reads its password character from its style when the style changes.
  auto* current = edit->findChild<MaskStyle*>(QString(), Qt::FindDirectChildrenOnly);
  // The same mask already installed needs no new style, so focus changes do not restyle the
  // password edit each time.
  if (current != nullptr && current->Mask() == *look.mask) return;
  auto* style = new MaskStyle(*look.mask);
  style->setParent(edit);  // freed with the edit
  // The new style is set before the old one is deleted, so the edit never refers to a freed style;
  // on the first call `current` is null and the delete does nothing.
  edit->setStyle(style);
  delete current;
}

void ApplyEdit(QLineEdit* edit, EditLook& look, const SlfControlSpec& s, bool focused) {
  edit->setFont(SlfQFont(s.font));
  // The stored look is updated first, so later focus changes repaint with this layout's colours.
  look.back = SlfQColor(s.backColor);
  look.text = SlfQColor(s.font.color);
  // The mask byte is read as unsigned, giving a Latin-1 character; a spec without a mask keeps the
  // previous one, so the look never goes back to unmasked here.
  if (s.mask) look.mask = QChar(static_cast<unsigned char>(*s.mask));  // none: the edit's own masking
  StyleEdit(edit, look, focused);
  Place(edit, s);
}

QWidget* Create(QWidget* panel, LogSink* /*log*/, const core::SlfLabelSpec& item,
                std::vector<QWidget*>& /*windowed*/) {
  // One Create overload per created-object kind, picked by std::visit in Apply; each makes a child
  // of the panel, shows it and returns it.
  auto* label = new QLabel(panel);
  StyleLabel(label, item);
  label->show();
  return label;
}

QWidget* Create(QWidget* panel, LogSink* log, const core::SlfImageSpec& item,
                std::vector<QWidget*>& /*windowed*/) {
  auto* image = new QLabel(panel);
  image->setObjectName(QString::fromStdString(item.fileName));
  image->setAttribute(Qt::WA_TranslucentBackground);
  image->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  image->setGeometry(item.left, item.top, item.width, item.height);
  QImage picture(QString::fromStdString(item.path));
  // An unreadable picture still leaves an empty, shown label of the given size; only the debug log
  // hears of it.
  if (picture.isNull()) {
    if (log != nullptr) log->Debug("SLF image could not be read: " + item.path);
  } else {
    QPixmap pixmap = QPixmap::fromImage(picture);
    // A picture with its own alpha channel uses it as it is; the colour key is used only when it
    // has none.
    if (item.transparent && !picture.hasAlphaChannel()) {
      // Pictures without their own transparency drop the colour of their bottom-left pixel.
      pixmap.setMask(pixmap.createMaskFromColor(picture.pixelColor(0, picture.height() - 1)));
    }
    image->setPixmap(pixmap);
    // With autoSize the picture's own size replaces the given width and height.
    if (item.autoSize) image->resize(pixmap.size());
  }
  image->show();
  return image;
}

QWidget* Create(QWidget* panel, LogSink* /*log*/, const core::SlfBevelSpec& item,
                std::vector<QWidget*>& /*windowed*/) {
  auto* bevel = new QFrame(panel);
  bevel->setFrameShape(QFrame::Box);
  bevel->setFrameShadow(item.lowered ? QFrame::Sunken : QFrame::Raised);
  // Mouse events pass through the bevel to whatever lies under it.
  bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
  bevel->setGeometry(item.left, item.top, item.width, item.height);
  bevel->show();
  bevel->lower();  // behind every other control
  return bevel;
}

QWidget* Create(QWidget* panel, LogSink* /*log*/, const core::SlfGroupBoxSpec& item,
                std::vector<QWidget*>& windowed) {
  auto* box = new QGroupBox(QString::fromStdString(item.caption), panel);
  box->setStyleSheet(QStringLiteral("QGroupBox { background-color: %1; border: 1px solid #808080; }")
                         .arg(SlfCss(SlfQColor(item.backColor))));
  box->setGeometry(item.left, item.top, item.width, item.height);
  box->show();
  // Group boxes are collected so Apply can raise them above the fixed controls, in file order.
  windowed.push_back(box);
  return box;
}

// A plug-in's area: empty where the plug-in started (its own window goes there, inside the lock
// window), a red group box captioned `error` ("Plugin Error #" + number) where it did not.
QWidget* CreatePlugin(QWidget* panel, const core::SlfPluginSpec& item,
                      const std::optional<std::string>& error, std::vector<QWidget*>& windowed) {
  QWidget* area = nullptr;
  if (error) {
    area = NewPluginErrorBox(QString::fromStdString(*error), panel);
    area->setObjectName(QStringLiteral("SlfPluginError"));
  } else {
    area = new QWidget(panel);
    area->setObjectName(QStringLiteral("SlfPluginArea"));
    // The empty area lets mouse events through rather than catching them.
    area->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  area->setGeometry(item.left, item.top, item.width, item.height);
  area->show();
  // Both kinds of area are raised later together with the group boxes.
  windowed.push_back(area);
  return area;
}

}  // namespace

QGroupBox* NewPluginErrorBox(const QString& caption, QWidget* parent) {
  // Only the colours are set here; each caller places and shows the box.
  auto* box = new QGroupBox(caption, parent);
  box->setStyleSheet(
      QStringLiteral("QGroupBox { background-color: #cc0000; color: #ffffff; border: 1px solid #800000; }"));
  return box;
}

SlfPanel::SlfPanel(QWidget* parent, LogSink* log)
    : QWidget(parent), c_(std::make_unique<Controls>()), log_(log) {
  setObjectName(QStringLiteral("panMain"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  // autoFillBackground makes the panel paint this Window colour; Apply replaces it only when a
  // layout gives a panel colour.
  pal.setColor(QPalette::Window, Qt::black);  // the lock screen's own colour
  setPalette(pal);

  Controls& c = *c_;
  // Fixed controls with the lock screen's own defaults, until a layout places them.
  QFont editFont(QStringLiteral("Courier New"));
  // The default edit font is Courier New, bold, 28 pixels, until a layout gives its own.
  editFont.setPixelSize(28);
  editFont.setBold(true);
  const auto makeEdit = [&](const char* name, EditLook& look) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    e->setFont(editFont);
    // 209 by 26 is the default size; a layout spec without width or height keeps it, since Place
    // reads the current size.
    e->resize(209, 26);
    StyleEdit(e, look, false);
    return e;
  };
  // unlockMessage is not in byControl, so no layout places or styles it; Apply only hides it and
  // SetUnlockMessage places it.
  c.unlockMessage = new QLabel(this);
  c.unlockMessage->setObjectName(QStringLiteral("lblUnlockMessage"));
  c.unlockMessage->setStyleSheet(QStringLiteral(
      "QLabel { color: #ffffff; background: rgba(0, 0, 0, 170); border-radius: 4px; padding: 3px 8px; "
      "font-weight: bold; }"));
  c.unlockMessage->hide();
  c.userName = makeEdit("edtUserName", c.userLook);
  c.password = makeEdit("edtPassword", c.passwordLook);

  const auto makeFlat = [&](const char* name, const char* caption, int w) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(caption));
    b->setAutoRaise(true);
    // Flat buttons are 22 high by default, standard buttons 25; the widths differ per caption.
    b->resize(w, 22);
    return b;
  };
  c.okFlat = makeFlat("tbExitOK", "OK", 65);
  c.changeFlat = makeFlat("tbChangePassword", "Change Password", 129);
  c.leaveFlat = makeFlat("tbLeaveMessage", "Leave a Message", 143);
  const auto makeButton = [&](const char* name, const char* caption, int w) {
    auto* b = new QPushButton(QLatin1String(caption), this);
    b->setObjectName(QLatin1String(name));
    b->resize(w, 25);
    return b;
  };
  c.ok = makeButton("btnExitOK", "OK", 75);
  c.change = makeButton("btnChangePassword", "Change Password", 121);
  c.leave = makeButton("btnLeaveMessage", "Leave a Message", 145);

  const auto makeLabel = [&](const char* name, const QString& caption) {
    auto* l = new QLabel(caption, this);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  c.messageCount = makeLabel("lblMessageCount", MessageCountText(0));
  c.messageCount->setToolTip(QStringLiteral("Click to view messages (requires authorization)"));
  c.awayMessage = makeLabel("lblAwayMessage", QString());
  c.clock1 = makeLabel("lblClock1", QString());
  c.clock2 = makeLabel("lblClock2", QString());
  c.lockUptime = makeLabel("lblBrivakUptime", QString());
  c.systemUptime = makeLabel("lblSystemUptime", QString());
  c.analog = new AnalogClock(this);
  c.analog->setObjectName(QStringLiteral("AnalogClock1"));

  // The order here must match SlfControl's order, since Apply and At index this array by enum
  // value.
  c.byControl = {c.userName, c.password,  c.okFlat, c.ok,           c.changeFlat,
                 c.change,   c.leaveFlat, c.leave,  c.messageCount, c.awayMessage,
                 c.analog,   c.clock1,    c.clock2, c.lockUptime,   c.systemUptime};
  // Every fixed control starts hidden; the end of the constructor shows the default unlock box.
  for (QWidget* w : c.byControl) w->hide();

  // Unlock box: both OK buttons and Enter in the password edit submit; Enter in the user-name edit
  // moves on to the password.
  const auto submit = [this] { emit okClicked(c_->userName->text(), c_->password->text()); };
  // The user name and password are read at click time; the user name is empty when no layout shows
  // its edit.
  connect(c.okFlat, &QToolButton::clicked, this, submit);
  connect(c.ok, &QPushButton::clicked, this, submit);
  connect(c.password, &QLineEdit::returnPressed, this, submit);
  // Enter in the user-name edit only moves the focus; it does not submit.
  connect(c.userName, &QLineEdit::returnPressed, this, [this] { c_->password->setFocus(); });
  connect(c.changeFlat, &QToolButton::clicked, this, &SlfPanel::changePasswordClicked);
  connect(c.change, &QPushButton::clicked, this, &SlfPanel::changePasswordClicked);
  connect(c.leaveFlat, &QToolButton::clicked, this, &SlfPanel::leaveMessageClicked);
  connect(c.leave, &QPushButton::clicked, this, &SlfPanel::leaveMessageClicked);

  // The pointer over an edit focuses it; the user-name edit is red while it has the focus and
  // returns to the layout's colour after (so the layout's text colour stays readable).
  auto* hook = new EventHook(this, [this](QObject* watched, QEvent* event) {
    // The hook is installed on three objects only; any other watched object reaches the final
    // false.
    Controls& cc = *c_;
    if (watched == cc.userName || watched == cc.password) {
      auto* edit = static_cast<QLineEdit*>(watched);
      // Hovering over an edit takes the focus without a click.
      if (event->type() == QEvent::Enter) edit->setFocus(Qt::MouseFocusReason);
      // Only the user-name edit turns red on focus; the password edit keeps its look.
      if (watched == cc.userName && event->type() == QEvent::FocusIn) StyleEdit(edit, cc.userLook, true);
      if (watched == cc.userName && event->type() == QEvent::FocusOut) StyleEdit(edit, cc.userLook, false);
      return false;
    }
    if (watched == cc.messageCount) {
      const auto* mouse = dynamic_cast<QMouseEvent*>(event);
      // Non-mouse events and other buttons go on unchanged.
      if (mouse == nullptr || mouse->button() != Qt::LeftButton) return false;
      if (event->type() == QEvent::MouseButtonPress) {
        if (log_ != nullptr) log_->Debug("MessageCountLabel - Clicked");
        emit messageCountClicked();
        // Swallowing the press keeps the label from handling the click itself.
        return true;
      }
      if (event->type() == QEvent::MouseButtonDblClick) {
        if (log_ != nullptr) log_->Debug("MessageCountLabel - Double Clicked");
        // The double click is swallowed without a signal, so a double click emits
        // messageCountClicked once, from its first press.
        return true;
      }
    }
    return false;
  });
  // Kept so the destructor can free the filter before the children are destroyed.
  c.hook = hook;
  c.userName->installEventFilter(hook);
  c.password->installEventFilter(hook);
  c.messageCount->installEventFilter(hook);

  // Before the first layout: the password edit with the OK button beside it, so the panel is
  // never without an unlock box.
  c.password->move(10, 44);
  // The OK button starts 11 pixels right of the edit's right edge: an edit 209 wide at x 10 has
  // right() 218, so OK goes to x 229.
  c.ok->move(c.password->geometry().right() + 11, 44);
  c.password->show();
  c.ok->show();
}

SlfPanel::~SlfPanel() {
  // The children outlive c_ (QWidget frees them later) and still send events while they go.
  delete c_->hook;
}

void SlfPanel::Apply(const core::SlfLayout& layout, const PluginStarter& startPlugin) {
  Controls& c = *c_;
  // An earlier layout's objects stay (hidden) until the end of the lock.
  for (const QPointer<QWidget>& w : c.created) {
    if (w) w->hide();
  }
  // Each fixed control starts hidden; only those the new layout names are shown again below, so a
  // control the layout drops stays hidden.
  for (QWidget* w : c.byControl) w->hide();
  c.unlockMessage->hide();
  // Disabled until the layout has an analog clock entry; only the AnalogClock case enables it
  // again.
  c.analog->setEnabled(false);

  // Without a panel colour the previous one stays, black at first.
  if (layout.panelColor) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, SlfQColor(*layout.panelColor));
    setPalette(pal);
  }

  for (std::size_t i = 0; i < core::kSlfControlCount; ++i) {
    const auto control = static_cast<SlfControl>(i);
    // Stored even when empty, so Tick stops formatting labels this layout dropped.
    c.applied[i] = layout.fixed[i];
    if (!layout.fixed[i]) continue;
    const SlfControlSpec& s = *layout.fixed[i];
    QWidget* w = c.byControl[i];
    switch (control) {
      case SlfControl::UserNameBox:
        // Keeps the red focus background when the user-name edit already has the focus while the
        // layout changes.
        ApplyEdit(c.userName, c.userLook, s, c.userName->hasFocus());
        break;
      case SlfControl::PasswordBox:
        ApplyEdit(c.password, c.passwordLook, s, false);
        break;
      case SlfControl::OkButtonFlat:
      case SlfControl::ChangePasswordButtonFlat:
      case SlfControl::LeaveMessageButtonFlat:
        StyleFlatButton(static_cast<QToolButton*>(w), s);
        break;
      case SlfControl::OkButton:
      case SlfControl::ChangePasswordButton:
      case SlfControl::LeaveMessageButton:
        StyleButton(static_cast<QPushButton*>(w), s);
        break;
      case SlfControl::AnalogClock:
        Place(c.analog, s);
        c.analog->SetFaceColor(SlfQColor(s.backColor));
        c.analog->SetDotsColor(SlfQColor(s.dotsColor));
        c.analog->SetHandColor(SlfQColor(s.font.color));
        c.analog->SetShowSeconds(s.showSeconds);
        c.analog->setEnabled(true);
        break;
      case SlfControl::MessageCountLabel:
      case SlfControl::AwayMessageLabel:
      case SlfControl::ClockLabel1:
      case SlfControl::ClockLabel2:
      case SlfControl::BrivakUptimeLabel:
      case SlfControl::SystemUptimeLabel:
        StyleLabel(static_cast<QLabel*>(w), s);
        break;
    }
    // A spec can still hide its own control through `visible`.
    w->setVisible(s.visible);
  }

  std::vector<QWidget*> windowed;  // drawn above labels and images, like the fixed edits and buttons
  for (const core::SlfCreated& item : layout.created) {
    QWidget* w = nullptr;
    if (const auto* plugin = std::get_if<core::SlfPluginSpec>(&item)) {
      // The starter's answer chooses the object: nullopt gives the empty area, a string gives the
      // red box with that caption.
      const std::optional<std::string> error =
          startPlugin ? startPlugin(*plugin) : std::optional<std::string>("Plugin Error #0");
      w = CreatePlugin(this, *plugin, error, windowed);
    } else {
      w = std::visit(
          [this, &windowed](const auto& object) -> QWidget* {
            // std::visit needs a branch for every alternative; this one is never reached, since
            // get_if caught plug-ins above.
            if constexpr (std::is_same_v<std::decay_t<decltype(object)>, core::SlfPluginSpec>) {
              return nullptr;  // handled above
            } else {
              return Create(this, log_, object, windowed);
            }
          },
          item);
    }
    w->setProperty(kTagProperty, kSlfCreatedTag);
    // Kept for FreeCreated; a later Apply only hides them.
    c.created.emplace_back(w);
  }
  // Edits, buttons and the analog clock stay above labels and pictures; created group boxes and
  // plug-in areas follow in file order. Bevels were sent to the back when created.
  for (QWidget* w : c.byControl) {
    if (!qobject_cast<QLabel*>(w)) w->raise();
  }
  for (QWidget* w : windowed) w->raise();
}

void SlfPanel::FreeCreated() {
  // Deleting a QPointer that is already null does nothing, so objects freed elsewhere are skipped.
  for (QPointer<QWidget>& w : c_->created) delete w.data();
  // Emptied so a later Apply starts a fresh list.
  c_->created.clear();
}

void SlfPanel::Tick(const platform::LocalTime& now, std::int64_t lockUptimeSec,
                    std::int64_t systemUptimeSec) {
  Controls& c = *c_;
  for (const SlfControl control : {SlfControl::ClockLabel1, SlfControl::ClockLabel2,
                                   SlfControl::BrivakUptimeLabel, SlfControl::SystemUptimeLabel}) {
    const std::optional<SlfControlSpec>& item = c.applied[static_cast<std::size_t>(control)];
    auto* label = static_cast<QLabel*>(c.At(control));
    // Controls without a spec, or hidden, are skipped, so no text is formatted for them.
    if (!item || label->isHidden()) continue;
    // SlfLiveLabelText may return nothing, which leaves the caption as it was.
    if (const std::optional<std::string> text =
            core::SlfLiveLabelText(control, *item, now, lockUptimeSec, systemUptimeSec)) {
      SetCaption(label, QString::fromStdString(*text));
    }
  }
  // A hidden analog clock is not moved on.
  if (!c.analog->isHidden()) c.analog->SetTime(now.hour, now.minute, now.second);
}

void SlfPanel::SetMessageCount(int count) {
  SetCaption(c_->messageCount, MessageCountText(count));
}

void SlfPanel::SetAwayMessage(const QString& text) {
  SetCaption(c_->awayMessage, text);
}

void SlfPanel::SetUnlockMessage(const QString& text) {
  QLabel* label = c_->unlockMessage;
  // Without a shown password edit there is no unlock box to place the message under, so it hides.
  if (text.isEmpty() || c_->password->isHidden()) {
    label->hide();
    return;
  }
  label->setText(text);
  // Sized to its text before its place is worked out.
  label->adjustSize();
  // Under the lower of the password edit and a shown OK button, from the edit's left edge.
  int bottom = c_->password->geometry().bottom();
  for (QWidget* ok : {static_cast<QWidget*>(c_->ok), static_cast<QWidget*>(c_->okFlat)}) {
    // For example an edit bottom of 69 and a shown OK bottom of 68 give 69, and the label goes to
    // y 77.
    if (!ok->isHidden()) bottom = std::max(bottom, ok->geometry().bottom());
  }
  label->move(c_->password->x(), bottom + 8);
  label->show();
  // Raised so that neither created objects nor fixed controls cover it.
  label->raise();
}

void SlfPanel::FocusBox() {
  if (!c_->password->isHidden()) {
    c_->password->setFocus(Qt::OtherFocusReason);
  } else if (!c_->userName->isHidden()) {
    c_->userName->setFocus(Qt::OtherFocusReason);
  }
}

void SlfPanel::ClearPassword() {
  c_->password->clear();
}

void SlfPanel::ClearBoth() {
  c_->userName->clear();
  c_->password->clear();
}

QLineEdit* SlfPanel::UserNameEdit() const {
  return c_->userName;
}
QLineEdit* SlfPanel::PasswordEdit() const {
  return c_->password;
}
QWidget* SlfPanel::Control(SlfControl control) const {
  return c_->At(control);
}

bool SlfPanel::HasUnlockBox() const {
  return !c_->password->isHidden();
}

}  // namespace brivak::ui
