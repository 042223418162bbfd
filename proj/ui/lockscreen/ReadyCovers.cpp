#include "proj/ui/lockscreen/ReadyCovers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

namespace brivak::ui {

ReadyCovers::ReadyCovers() {
  WatchScreenChanges(this, [this] { Fit(); });
  Fit();
}

ReadyCovers::~ReadyCovers() {
  Hide();
}

void ReadyCovers::Show() {
  shown_ = true;
  for (auto& cover : covers_) {
    cover->show();
    cover->raise();
  }
  Flush();
}

void ReadyCovers::Hide() {
  shown_ = false;
  for (auto& cover : covers_) cover->hide();
}

// One cover per monitor, reused in order; a monitor that came while they are shown is covered too.
void ReadyCovers::Fit() {
  const std::vector<core::MonitorInfo> monitors = QtMonitors();
  while (covers_.size() > monitors.size()) {
    covers_.back()->hide();
    covers_.pop_back();
  }
  while (covers_.size() < monitors.size()) {
    covers_.push_back(std::make_unique<CoverWindow>());
    covers_.back()->setWindowTitle(QStringLiteral("Brivak ready cover"));
  }
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const core::ScreenRect& r = monitors[i].rect;
    covers_[i]->setGeometry(r.left, r.top, r.width, r.height);
    // The toolkit would place a hidden window only when it is shown: the X window follows now.
    if (QWindow* window = covers_[i]->windowHandle()) window->setGeometry(r.left, r.top, r.width, r.height);
    if (shown_) {
      covers_[i]->show();
      covers_[i]->raise();
    }
  }
  if (shown_) Flush();
}

// The toolkit sends its requests when its loop turns; the cover must not wait for that.
void ReadyCovers::Flush() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) xcb_flush(connection);
}

std::vector<QWidget*> ReadyCovers::Windows() const {
  std::vector<QWidget*> windows;
  for (const auto& cover : covers_) windows.push_back(cover.get());
  return windows;
}

}  // namespace brivak::ui
