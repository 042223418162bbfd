/*
 * Runs the screen-saver search on a worker thread while the window runs modally. The worker queues
 * Folder, Saver and Done findings under mutex_, and a queued invokeMethod asks the GUI thread to
 * show them in TakeFindings. The Done finding writes the saved result to the dat file and closes
 * the window shortly after. cancel_ is the one stop signal for both sides: a close that is not an
 * accept sets it, and so does Stop, which also joins the thread.
 */
#include "proj/ui/dialogs/SaverSearchWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace brivak::ui {

namespace {

constexpr int kCloseAfterMs = 400;  // "Search complete" stays this long

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

SaverSearchWindow::SaverSearchWindow(app::SaverSearchFolders folders, std::string datPath, QWidget* parent)
    : QDialog(parent), folders_(std::move(folders)), datPath_(std::move(datPath)) {
  setObjectName(QStringLiteral("frmScreenSaverSearch"));
  setWindowTitle(QStringLiteral("Searching for ScreenSavers"));
  auto* layout = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("lvSavers"));
  list_->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("FileName")});
  list_->setRootIsDecorated(false);
  layout->addWidget(list_, 1);
  layout->addWidget(
      new QLabel(QStringLiteral("Detecting ScreenSavers on your computer, please wait..."), this));
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("pbSearch"));
  progress_->setRange(0, 0);  // runs until the search ends
  layout->addWidget(progress_);
  auto* status = new QHBoxLayout;
  searching_ = new QLabel(this);
  searching_->setObjectName(QStringLiteral("lblSearching"));
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("lblFound"));
  status->addWidget(searching_, 1);
  status->addWidget(count_);
  layout->addLayout(status);
  resize(520, 360);
}

SaverSearchWindow::~SaverSearchWindow() {
  Stop();
}

QString SaverSearchWindow::Searching() const {
  return searching_->text();
}

QString SaverSearchWindow::Count() const {
  return count_->text();
}

void SaverSearchWindow::done(int result) {
  // An accept (after Done) leaves cancel_ alone; Escape or the close button arrive here as
  // Rejected and stop both the search and the display.
  if (result != QDialog::Accepted) cancel_ = true;
  QDialog::done(result);
}

void SaverSearchWindow::Stop() {
  cancel_ = true;
  // Joining here keeps the worker from outliving the window; the destructor calls this too, and a
  // second call finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

void SaverSearchWindow::Post(Finding finding) {
  {
    std::lock_guard lock(mutex_);
    findings_.push_back(std::move(finding));
  }
  // Each Post queues one TakeFindings call on the window's thread; a call may find the queue
  // already emptied by an earlier one and show nothing.
  QMetaObject::invokeMethod(this, "TakeFindings", Qt::QueuedConnection);
}

int SaverSearchWindow::Run() {
  thread_ = std::thread([this] {
    const app::SaverList found =
        app::SearchScreenSavers(folders_,
                                {[this](const std::string& folder) {
                                   Post({Finding::Folder, folder, {}, 0});
                                 },
                                 [this](const std::string& name, const std::string& path, int count) {
                                   Post({Finding::Saver, name, path, count});
                                 }},
                                &cancel_);
    if (cancel_) return;  // stopped: the old list stays
    {
      std::lock_guard lock(mutex_);
      result_ = found;
    }
    Post({Finding::Done, {}, {}, static_cast<int>(found.size())});
  });
  exec();
  // exec() has returned, so this join waits for a worker still searching after a close; written_
  // stays -1 unless Done wrote the list.
  Stop();
  return written_;
}

void SaverSearchWindow::TakeFindings() {
  if (cancel_) return;  // closed: what came after is not shown, and the old list stays
  std::vector<Finding> findings;
  {
    std::lock_guard lock(mutex_);
    // The swap takes the whole batch under the lock in one step, so the worker can keep posting
    // while it is shown.
    findings.swap(findings_);
  }
  for (const Finding& f : findings) {
    if (cancel_) return;
    switch (f.kind) {
      case Finding::Folder:
        searching_->setText(QStringLiteral("Searching ") + Q(f.text) + QStringLiteral("..."));
        break;
      case Finding::Saver:
        new QTreeWidgetItem(list_, QStringList{Q(f.text), Q(f.path)});
        count_->setText(QStringLiteral("Found ") + QString::number(f.found));
        break;
      case Finding::Done: {
        // A range of 0..1 set to 1 turns the busy bar into a full one.
        progress_->setRange(0, 1);
        progress_->setValue(1);
        app::SaverList result;
        {
          std::lock_guard lock(mutex_);
          result.swap(result_);
        }
        // Written here, so that a window closed before this point leaves the old list. A new
        // search starts the list afresh (custom entries are gone, as the question said).
        const std::string error = app::WriteScreenSaverList(datPath_, {}, result);
        if (error.empty()) {
          written_ = f.found;
          searching_->setText(QStringLiteral("Search complete"));
        } else {
          error_ = Q(error);
          searching_->setText(error_);
        }
        // After a successful write or an error, the status stays 400 ms before the accept, which
        // does not set cancel_.
        QTimer::singleShot(kCloseAfterMs, this, &QDialog::accept);
        break;
      }
    }
  }
}

}  // namespace brivak::ui
