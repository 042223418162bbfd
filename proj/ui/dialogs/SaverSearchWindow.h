// "Searching for ScreenSavers": the search for screen savers run on a thread of its own, so that
// the window that asked for it stays alive. The savers found are listed as they come, the status
// line names the folder searched and the count ("Found N"), and a progress bar runs until the end;
// then the result replaces screensavers.dat, "Search complete" shows for 400 ms and the window
// closes. Closing the window earlier stops the search and leaves the old list as it was.
//
// Threads: the window is GUI-thread only. The search thread shares with it only `findings_` and
// `result_` (guarded by `mutex_`) and `cancel_`; the window joins it before it goes.
#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "proj/app/SaverSearch.h"

class QLabel;
class QProgressBar;
class QTreeWidget;

namespace brivak::ui {

class SaverSearchWindow : public QDialog {
  Q_OBJECT

 public:
  SaverSearchWindow(app::SaverSearchFolders folders, std::string datPath, QWidget* parent = nullptr);
  ~SaverSearchWindow() override;

  // Starts the search and runs the window modally until it closes. Returns the number of savers
  // written to the list, or -1 when the search was stopped or the list could not be written
  // (Error() says why).
  int Run();
  QString Error() const { return error_; }
  // The status line's two parts ("Searching <folder>...", "Found N").
  QString Searching() const;
  QString Count() const;

 protected:
  // Closed by the user (Escape, the close button): the search stops and nothing more is shown.
  void done(int result) override;

 private:
  struct Finding {
    enum Kind { Folder, Saver, Done } kind = Folder;
    std::string text;  // the folder or the saver's name
    std::string path;  // the saver's path
    int found = 0;
  };
  void Post(Finding finding);
  // GUI thread: shows what the search thread found since the last call.
  Q_INVOKABLE void TakeFindings();
  void Stop();

  app::SaverSearchFolders folders_;
  std::string datPath_;
  QTreeWidget* list_ = nullptr;
  QLabel* searching_ = nullptr;
  QLabel* count_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QString error_;
  int written_ = -1;
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::vector<Finding> findings_;  // guarded by mutex_
  app::SaverList result_;          // guarded by mutex_: the search's result, until it is written
  std::thread thread_;
};

}  // namespace brivak::ui
