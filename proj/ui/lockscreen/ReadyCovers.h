// Black covers over every monitor, made unmapped at start-up and kept fitted to the monitors (added,
// removed or moved) while they wait, so that a lock request covers every screen at once, before the
// lock screen is built. Shown from the request to the end of the lock: mapped first, they lie beneath
// every window of the lock (lock screen, covers, dialogs, savers). GUI thread only.
#pragma once

#include <QObject>

#include <memory>
#include <vector>

#include "proj/ui/lockscreen/ScreenCovers.h"

namespace brivak::ui {

class ReadyCovers : public QObject {
  Q_OBJECT

 public:
  ReadyCovers();
  ~ReadyCovers() override;

  // Maps every cover, raised, and sends the requests to the X server at once.
  void Show();
  void Hide();
  bool Shown() const { return shown_; }
  // The covers, for checks; owned by this object.
  std::vector<QWidget*> Windows() const;

 private:
  void Fit();
  void Flush();

  std::vector<std::unique_ptr<CoverWindow>> covers_;
  bool shown_ = false;
};

}  // namespace brivak::ui
