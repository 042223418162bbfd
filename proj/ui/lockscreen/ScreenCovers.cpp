/*
 * Provides the window flags and black cover window shared by the lock's windows, the monitor list,
 * a screen-change watch, and ScreenCovers, which fits the lock screen and one cover per plan
 * entry. QtMonitors takes Qt's screen list but the geometry from the X server. WatchScreenChanges
 * calls back on Qt's screen signals and on the server's monitor events. FillScreen asks the
 * planner for the layout, moves the lock screen, then reconciles its covers with the plan, reusing
 * windows where the diff says so.
 */
#include "proj/ui/lockscreen/ScreenCovers.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QSocketNotifier>

#include <string>

#include <xcb/xcb.h>

#include "platform/linux/x11/X11Monitors.h"

namespace brivak::ui {

Qt::WindowFlags LockWindowFlags() {
  // The window-manager bypass and Tool keep these windows out of the manager's hands; stays-on-top
  // asks to be above the others.
  return Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
         Qt::Tool;
}

CoverWindow::CoverWindow() : QWidget(nullptr, LockWindowFlags() | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setCursor(Qt::BlankCursor);
  setWindowTitle(QStringLiteral("Brivak cover"));
  // Also sets the X window's own background pixel to the screen's black, so the server fills it
  // black on its own before Qt draws anything.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
    // Takes the black pixel value from the first screen in the connection's setup.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen != nullptr) {
      const std::uint32_t pixel = screen->black_pixel;
      xcb_change_window_attributes(connection, static_cast<xcb_window_t>(winId()), XCB_CW_BACK_PIXEL, &pixel);
    }
  }
}

namespace {

_XDisplay* QtDisplay() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // Null when the application is not running on X11.
  return x11 ? x11->display() : nullptr;
}

}  // namespace

std::vector<core::MonitorInfo> QtMonitors() {
  // Qt's screens give the monitors and the primary one; their places and sizes come from the
  // server, since Qt may not have passed a change of size on to its screen objects.
  const std::vector<platform::X11Monitor> server = platform::ReadX11Monitors(QtDisplay());
  std::vector<core::MonitorInfo> monitors;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    core::ScreenRect rect{g.x(), g.y(), g.width(), g.height()};
    const std::string name = screen->name().toStdString();
    for (const platform::X11Monitor& monitor : server) {
      // Matched by name: a screen the server does not list keeps Qt's geometry, and if names
      // repeat, the last match wins.
      if (monitor.name == name) rect = {monitor.left, monitor.top, monitor.width, monitor.height};
    }
    // One entry per Qt screen, in Qt's order.
    monitors.push_back({rect, screen == primary});
  }
  return monitors;
}

void WatchScreenChanges(QObject* context, std::function<void()> changed) {
  // Each screen's geometry change calls `changed` while `context` lives; screens added later are
  // connected in the screenAdded handler.
  auto watch = [context, changed](QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, context, changed);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, context, [watch, changed](QScreen* screen) {
    watch(screen);
    changed();
  });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, context, changed);
  QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, context, changed);
  // A monitor resized in place reaches no Qt signal (see QtMonitors): the server's own events do.
  std::shared_ptr<platform::X11MonitorWatch> server = platform::X11MonitorWatch::Open();
  if (!server) return;
  // The notifier is parented to `context`, and the lambda holds the shared watch, so the watch
  // lives as long as that connection.
  auto* notifier = new QSocketNotifier(server->EventFd(), QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [server, changed] {
    if (server->Pump()) changed();
  });
  server->Pump();  // what came before the notifier
}

ScreenCovers::ScreenCovers(LogSink& log) : log_(log) {}

ScreenCovers::~ScreenCovers() {
  ReleaseAll();
}

void ScreenCovers::FillScreen(QWidget& lockScreen, const std::vector<core::MonitorInfo>& monitors) {
  const core::CoveragePlan plan = core::PlanCoverage(monitors);
  log_.Debug("FillScreen();");
  // The whole virtual desktop with a margin first, then the primary monitor.
  const core::ScreenRect& all = plan.virtualDesktop;
  // The margin makes this first geometry slightly larger than the desktop: e.g. a 3840x1080
  // desktop at 0,0 gives left -2, top -1, size 3845x1085.
  lockScreen.setGeometry(all.left - 2, all.top - 1, all.width + 5, all.height + 5);

  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const std::string head = "  Monitor [" + std::to_string(i);
    const core::ScreenRect& r = monitors[i].rect;
    log_.Debug(head + "].Primary: " + (monitors[i].primary ? "True" : "False"));
    log_.Debug(head + "].Width: " + std::to_string(r.width));
    log_.Debug(head + "].Height: " + std::to_string(r.height));
    log_.Debug(head + "].Left: " + std::to_string(r.left));
    log_.Debug(head + "].Top: " + std::to_string(r.top));
  }

  // Without a primary in the plan, the lock screen keeps the whole-desktop geometry set above.
  if (plan.primary) {
    const core::ScreenRect& p = plan.lockScreen;
    log_.Debug("  primary monitor (x): " + std::to_string(*plan.primary));
    log_.Debug("  scrLeft: " + std::to_string(p.left));
    log_.Debug("  scrWidth: " + std::to_string(p.width));
    lockScreen.setGeometry(p.left, p.top, p.width, p.height);
    log_.Debug("  frmMain.top: " + std::to_string(lockScreen.y()));
    log_.Debug("  frmMain.Left: " + std::to_string(lockScreen.x()));
    log_.Debug("  frmMain.Width: " + std::to_string(lockScreen.width()));
    log_.Debug("  frmMain.Height: " + std::to_string(lockScreen.height()));
  }

  if (monitors.size() > 1) {
    log_.Debug("  MonitorCount=" + std::to_string(monitors.size()));
    log_.Debug("  Loop...");
  }
  // Reuse what is on screen, create what is missing, release what is left over (also when the
  // table shrank to one monitor).
  const core::CoverDiff diff = core::DiffCovers(Rects(), plan.covers);
  std::vector<std::unique_ptr<CoverWindow>> next;
  next.reserve(diff.places.size());
  for (const core::CoverSlot& slot : diff.places) {
    std::unique_ptr<CoverWindow> cover =
        slot.reuse ? std::move(covers_[*slot.reuse]) : std::make_unique<CoverWindow>();
    cover->setGeometry(slot.rect.left, slot.rect.top, slot.rect.width, slot.rect.height);
    // Every placed cover is shown and raised on each call, whether reused or new.
    cover->show();
    cover->raise();
    next.push_back(std::move(cover));
  }
  for (std::size_t index : diff.release) {
    if (covers_[index]) covers_[index]->hide();
  }
  covers_ = std::move(next);  // the released ones are freed here
  log_.Debug("Done with FillScreen.");
}

void ScreenCovers::RaiseAll() {
  for (auto& cover : covers_) cover->raise();
}

void ScreenCovers::ReleaseAll() {
  for (auto& cover : covers_) cover->hide();
  covers_.clear();
}

std::vector<core::ScreenRect> ScreenCovers::Rects() const {
  std::vector<core::ScreenRect> rects;
  for (const auto& cover : covers_) {
    // The covers' current widget geometry is what DiffCovers compares against the plan.
    const QRect g = cover->geometry();
    rects.push_back({g.x(), g.y(), g.width(), g.height()});
  }
  return rects;
}

std::vector<QWidget*> ScreenCovers::Windows() const {
  std::vector<QWidget*> windows;
  for (const auto& cover : covers_) windows.push_back(cover.get());
  return windows;
}

}  // namespace brivak::ui
