/*
 * Shows a screen saver as one black window per monitor, each with its own hack process unless the
 * saver is blank. Start stops whatever runs, builds the windows and processes, then installs an
 * application-wide filter. The filter turns the first key, button, wheel or real pointer move into
 * EndByInput. On the next loop turn that stops everything and calls the ended callback. MouseMoved
 * and ProcessRunning serve the idle check.
 */
#include "proj/ui/lockscreen/SaverWindows.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "proj/core/idle/ScreenSavers.h"
#include "proj/ui/widgets/AppWideFilter.h"
#include "proj/ui/lockscreen/ScreenCovers.h"

namespace brivak::ui {

namespace {

// How long Stop waits for a hack after terminate, and again after kill: at most 1000 ms per hack.
constexpr int kHackStopMs = 500;

std::unique_ptr<QWidget> SaverWindow(const core::ScreenRect& rect) {
  auto window = std::make_unique<QWidget>(nullptr, LockWindowFlags() | Qt::WindowDoesNotAcceptFocus);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  // Gives the widget its own X window id at once, to pass to the hack.
  window->setAttribute(Qt::WA_NativeWindow);
  window->setAutoFillBackground(true);
  QPalette black = window->palette();
  black.setColor(QPalette::Window, Qt::black);
  window->setPalette(black);
  window->setCursor(Qt::BlankCursor);
  window->setWindowTitle(QStringLiteral("Brivak screen saver"));
  window->setGeometry(rect.left, rect.top, rect.width, rect.height);
  return window;
}

}  // namespace

SaverWindows::SaverWindows(LogSink& log, QObject* parent) : QObject(parent), log_(log) {}

SaverWindows::~SaverWindows() {
  Stop();
}

bool SaverWindows::Start(const std::string& path, std::function<void()> ended) {
  Stop();
  // An empty path or the blank saver gets windows only; any other path must exist, else Start
  // fails before any window appears.
  const bool blank = path.empty() || core::IsBlankSaver(path);
  std::error_code ec;
  if (!blank && !std::filesystem::exists(path, ec)) return false;  // no message, as a failed start gives none
  for (const core::MonitorInfo& monitor : QtMonitors()) {
    auto window = SaverWindow(monitor.rect);
    window->show();
    window->raise();
    if (!blank) {
      auto hack = std::make_unique<QProcess>();
      hack->setProgram(QString::fromStdString(path));
      hack->setArguments({QStringLiteral("-window-id"),
                          QStringLiteral("0x%1").arg(static_cast<qulonglong>(window->winId()), 0, 16)});
      hack->setWorkingDirectory(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
      hack->setProcessChannelMode(QProcess::ForwardedChannels);
      hack->start();
      hacks_.push_back(std::move(hack));
    }
    windows_.push_back(std::move(window));
  }
  log_.Debug("saver windows: " + std::to_string(windows_.size()) + " for " +
             (blank ? "the blank saver" : path));
  ended_ = std::move(ended);
  // The pointer's place at start is the reference: motion events at that same point do not end the
  // saver.
  startPointer_ = QCursor::pos();
  qApp->installEventFilter(this);
  return true;
}

void SaverWindows::Stop() {
  // With nothing running there is no filter to remove, so Start and the destructor can call Stop
  // freely.
  if (windows_.empty() && hacks_.empty()) return;
  qApp->removeEventFilter(this);
  for (auto& hack : hacks_) {
    hack->terminate();
    // Each hack is asked to terminate first, and killed only if it is still running after
    // kHackStopMs.
    if (!hack->waitForFinished(kHackStopMs)) {
      hack->kill();
      hack->waitForFinished(kHackStopMs);
    }
  }
  hacks_.clear();
  for (auto& window : windows_) window->hide();
  windows_.clear();
  // The callback is dropped, so a plain Stop never calls it.
  ended_ = {};
}

std::vector<std::string> SaverWindows::Commands() const {
  std::vector<std::string> commands;
  for (const auto& hack : hacks_) {
    std::string line = hack->program().toStdString();
    for (const QString& arg : hack->arguments()) line += " " + arg.toStdString();
    commands.push_back(line);
  }
  return commands;
}

bool SaverWindows::MouseMoved() {
  const QPoint now = QCursor::pos();
  // The first call, with no earlier point, counts as a move.
  const bool moved = !lastMousePoint_ || *lastMousePoint_ != now;
  lastMousePoint_ = now;
  return moved;
}

bool SaverWindows::ProcessRunning(const std::string& fileName) const {
  return platform::HasProcessNamed(processes_.Snapshot(), fileName);
}

BRIVAK_APP_WIDE_FILTER bool SaverWindows::eventFilter(QObject* watched, QEvent* event) {
  // While ending, input passes through as usual, so the queued stop is not scheduled twice.
  if (windows_.empty() || ending_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
      EndByInput();
      return true;
    case QEvent::MouseMove:
      // Windows appearing under the pointer bring motion events without a movement.
      if (static_cast<QMouseEvent*>(event)->globalPosition().toPoint() != startPointer_) {
        EndByInput();
        return true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// The saver goes after the event has been swallowed, outside the filter.
void SaverWindows::EndByInput() {
  ending_ = true;
  // ended_ is taken before Stop clears it, and the callback runs last, after the windows and
  // processes are gone, so it may start another saver.
  QTimer::singleShot(0, this, [this] {
    std::function<void()> ended = std::move(ended_);
    Stop();
    ending_ = false;
    if (ended) ended();
  });
}

}  // namespace brivak::ui
