// A page of the browser module that asks before it navigates and opens nothing beyond itself: no
// new windows, file pickers or script dialogs, and no console messages kept. GUI thread only.
#pragma once

#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <functional>

namespace brivak::ui {

class GuardedPage : public QWebEnginePage {
 public:
  // `askForFrames`: frames are asked too (else only the main frame's navigations are).
  GuardedPage(QWebEngineProfile& profile, QObject* parent, bool askForFrames)
      : QWebEnginePage(&profile, parent), askForFrames_(askForFrames) {}
  // Decides a navigation: true lets it go ahead; none set lets every one go.
  std::function<bool(const QUrl&)> beforeNavigate;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame && !askForFrames_) return true;
    return !beforeNavigate || beforeNavigate(url);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {
  }

 private:
  bool askForFrames_;
};

}  // namespace brivak::ui
