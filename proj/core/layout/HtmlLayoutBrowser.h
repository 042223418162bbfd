// The layout browser's decisions: which page to load (the "~" copy substituted afresh), what each
// navigation does (page commands, the unlock form answered in process, passwords never sent to any
// other address), when the page may replace the black lock screen, and when it has failed (no page
// within kPageLoadDeadlineMs, the render process gone) so that the session shows its SLF fallback.
// The engine itself is a BrowserView. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/LogSink.h"
#include "platform/FileSystem.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/core/layout/BrowserView.h"
#include "proj/core/layout/HtmlLayout.h"
#include "proj/core/layout/LayoutBrowser.h"
#include "proj/core/layout/Plugins.h"
#include "proj/core/remote/RemoteRequest.h"

namespace brivak::core {

// A page that has not loaded by then is given up.
inline constexpr int kPageLoadDeadlineMs = 5000;

// The references must outlive the browser.
struct HtmlBrowserPorts {
  platform::FileSystem& files;
  LogSink& log;
  const TBrivakSettings& settings;
  // The program's part of the tag values (names, addresses, system figures); the session's part
  // (away message, messages, status, uptime) and the paths are filled in here.
  std::function<HtmlTagValues()> tagValues;
  // The program's HTTP command handler, asked in process with a loopback GET of `target`.
  std::function<HttpReply(const std::string& target)> unlock;
  // The port of the program's HTTP server, which the unlock form names.
  std::uint16_t unlockPort = 8777;
  // Starts the page's plug-ins at each substitution (the program's); null: none are started.
  Plugins* plugins = nullptr;
};

class HtmlLayoutBrowser final : public LayoutBrowser, private BrowserViewEvents {
 public:
  HtmlLayoutBrowser(std::unique_ptr<BrowserView> view, HtmlBrowserPorts ports);
  ~HtmlLayoutBrowser() override;

  // LayoutBrowser.
  void SetEvents(LayoutBrowserEvents* events) override { events_ = events; }
  bool ApplyHtmlLayout(const std::string& path) override;
  void ReloadHtmlLayout() override;
  void DeleteTemporaryFiles() override { copies_.DeleteTemporaryFiles(); }
  void FocusBox() override;
  void ShowUnlockMessage(const std::string& text, bool clearPassword) override;
  void CloseLayout() override;
  bool Showing() const override { return showing_; }

  // Ctrl+B: the URL of the document shown.
  std::string CurrentUrl() const { return view_->CurrentUrl(); }
  // Ctrl+G: true when a page is shown and `Authorize` level 2 lets the user name an address (the
  // page could otherwise browse the file system); GoTo then loads it.
  bool AuthorizeBrowsing();
  void GoTo(const std::string& url) override;

  const std::vector<std::string>& FilesToDelete() const { return copies_.FilesToDelete(); }
  bool Painted() const { return painted_; }

 private:
  // BrowserViewEvents.
  bool BeforeNavigate(const std::string& url) override;
  void OnLoadFinished(bool ok, const std::string& url) override;
  void OnRenderProcessGone(const std::string& why) override;
  void OnContextMenu() override;

  // Substitutes the layout and loads its copy (or the layout itself when no copy was written).
  void LoadLayout();
  // The page asked for last must have painted within kPageLoadDeadlineMs; an older deadline lapses.
  void StartLoadDeadline();
  // Whether a finished load of `url` is the first page of this layout: its copy, or the address
  // that replaced it before it painted.
  bool IsFirstPage(const std::string& url) const;
  // The page's plug-in declarations that do not run yet are started (a reload brings back the ones
  // a navigation away stopped).
  void StartPlugins(const std::vector<PluginDeclaration>& declared);
  HtmlTagValues TagValues(const std::string& pagePath);
  void Unlock(const std::string& query);
  void Fail(const std::string& why);

  std::unique_ptr<BrowserView> view_;
  HtmlBrowserPorts ports_;
  HtmlLayout copies_;
  LayoutBrowserEvents* events_ = nullptr;
  std::string layoutFile_;
  std::string expectedUrl_;                   // the load this browser just asked for: already substituted
  std::string loadingPath_;                   // the file of the latest load of the layout
  bool loadingAddress_ = false;               // an address replaced that load before it painted
  std::optional<std::string> pendingUnlock_;  // a submission waiting for the guess throttle
  bool unlockWaiting_ = false;
  bool showing_ = false;
  bool painted_ = false;
  unsigned generation_ = 0;  // a load deadline of an older load does nothing
};

}  // namespace brivak::core
