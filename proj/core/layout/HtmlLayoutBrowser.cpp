#include "proj/core/layout/HtmlLayoutBrowser.h"

#include <utility>

#include "common/UserList.h"
#include "proj/core/layout/LayoutNavigation.h"

namespace brivak::core {

HtmlLayoutBrowser::HtmlLayoutBrowser(std::unique_ptr<BrowserView> view, HtmlBrowserPorts ports)
    : view_(std::move(view)),
      ports_(std::move(ports)),
      copies_(ports_.files, ports_.log, [this](const std::string& page) { return TagValues(page); }) {
  view_->SetEvents(this);
}

HtmlLayoutBrowser::~HtmlLayoutBrowser() {
  view_->SetEvents(nullptr);
  view_.reset();  // the engine's view goes before the state its events read
}

HtmlTagValues HtmlLayoutBrowser::TagValues(const std::string& pagePath) {
  HtmlTagValues values = ports_.tagValues ? ports_.tagValues() : HtmlTagValues{};
  if (events_) {
    const HtmlPageFacts facts = events_->PageFacts();
    values.awayMessage = facts.awayMessage;
    values.messageCount = static_cast<int>(facts.messageCount);
    values.brivakStatus = facts.status;
    values.lockUptimeSeconds = facts.lockUptimeSeconds;
    values.lockStart = facts.lockStart;
  }
  values.layoutFile = ports_.settings.General.LayoutFile;
  values.pagePath = pagePath;
  return values;
}

bool HtmlLayoutBrowser::ApplyHtmlLayout(const std::string& path) {
  if (!view_->StartEngine()) {
    ports_.log.Mem("The browser engine cannot start");
    ports_.log.WriteLog("The browser engine cannot start: the HTML layout " + path + " is not shown");
    return false;
  }
  layoutFile_ = path;
  showing_ = true;
  painted_ = false;
  LoadLayout();
  return true;
}

void HtmlLayoutBrowser::ReloadHtmlLayout() {
  if (showing_) LoadLayout();
}

void HtmlLayoutBrowser::LoadLayout() {
  ports_.log.Debug("BrivakSettingsApply:SwapHTMLTags");
  const SwapResult swapped = copies_.SwapHTMLtags(layoutFile_);
  StartPlugins(swapped.plugins);
  ports_.log.Debug("navigating to url: " + swapped.url);
  expectedUrl_ = FileUrl(swapped.url);
  loadingPath_ = swapped.url;
  loadingAddress_ = false;
  view_->Load(expectedUrl_);
  StartLoadDeadline();
}

void HtmlLayoutBrowser::StartLoadDeadline() {
  const unsigned generation = ++generation_;
  view_->After(kPageLoadDeadlineMs, [this, generation] {
    if (generation == generation_ && showing_ && !painted_) Fail("the page did not load within 5 s");
  });
}

bool HtmlLayoutBrowser::IsFirstPage(const std::string& url) const {
  const bool copy = FilePathOfUrl(url) == loadingPath_;
  return loadingAddress_ ? !copy : copy;
}

void HtmlLayoutBrowser::StartPlugins(const std::vector<PluginDeclaration>& declared) {
  if (!ports_.plugins) return;
  // A plug-in that cannot start says why on the console and in the day log (Plugins), and shows
  // its red box above the page, which would cover one on the SLF panel.
  std::string error;
  for (const PluginDeclaration& plugin : declared) {
    const PluginOutcome outcome = ports_.plugins->Start(plugin.name, plugin.parameters);
    if (outcome.Failed()) error = outcome.ErrorCaption();
  }
  if (events_) events_->OnPluginError(error);
}

void HtmlLayoutBrowser::FocusBox() {
  if (!showing_ || !painted_) return;
  view_->FocusPage();
  view_->RunScript(FocusFieldScript(ports_.settings.Security.MultiUser), [this](bool found) {
    if (!found) ports_.log.Debug("EX: EOleError, FocusBox (HTML, probably a bad DOM reference)");
  });
}

void HtmlLayoutBrowser::ShowUnlockMessage(const std::string& text, bool clearPassword) {
  if (!showing_ || !painted_) return;
  view_->RunScript(UnlockMessageScript(text, clearPassword), [this](bool shown) {
    if (!shown) ports_.log.Debug("EX: the page has no place for the unlock message");
  });
}

void HtmlLayoutBrowser::CloseLayout() {
  if (!showing_) return;
  showing_ = false;
  painted_ = false;
  ++generation_;
  view_->Conceal();
}

bool HtmlLayoutBrowser::AuthorizeBrowsing() {
  return showing_ && events_ && events_->Authorize("go to an address", kLevelAdmin);
}

void HtmlLayoutBrowser::GoTo(const std::string& url) {
  if (!showing_ || url.empty()) return;
  if (!painted_) {
    // The address takes the place of the layout's page, which has not painted yet (the "-goto"
    // address of a lock's start): its load ends the black screen, with a deadline of its own.
    loadingAddress_ = true;
    StartLoadDeadline();
  }
  view_->Load(url);
}

bool HtmlLayoutBrowser::BeforeNavigate(const std::string& url) {
  auto& log = ports_.log;
  log.Debug("BeforeNavigateURL2");
  if (!expectedUrl_.empty() && url == expectedUrl_) {
    expectedUrl_.clear();  // our own load of a copy just written
    return true;
  }
  log.Debug("layoutfile: " + layoutFile_);
  const NavigationDecision decision = DecideNavigation(url, layoutFile_, ports_.unlockPort);
  if (decision.leavesLayout && events_) events_->OnLeavingLayout();
  switch (decision.action) {
    case NavigationAction::UnlockInProcess:
      Unlock(decision.query);
      return false;
    case NavigationAction::RefusePassword: {
      const std::string line = "Refused a form that sends the password to " + AddressForLog(url);
      log.Mem(line);
      log.WriteLog(line);
      return false;
    }
    case NavigationAction::Resubstitute: {
      log.Debug("match");
      log.Debug("browserBeforeNavigate2:SwapHTMLTags");
      const SwapResult swapped = copies_.SwapHTMLtags(layoutFile_);
      StartPlugins(swapped.plugins);
      if (FilePathOfUrl(url) == swapped.url) return true;
      // The layout itself (or a copy that could not be written): the fresh copy is loaded instead.
      expectedUrl_ = FileUrl(swapped.url);
      view_->After(0, [this, target = expectedUrl_] {
        if (showing_) view_->Load(target);
      });
      return false;
    }
    case NavigationAction::PageCommand:
      log.Mem(decision.consoleLine);
      if (events_) events_->PostPageCommand(decision.word);
      return false;
    case NavigationAction::Proceed:
      log.Debug("outOf beforeNavigate2");
      return true;
  }
  return true;
}

// The same handler as the server's /unlock, with its guess throttle: its delay holds back the next
// submission of the page instead of a reply. A good password ends the lock ("shutdown" is posted);
// a refused one posts "badpass", which the session answers with the page's unlock message. The
// page stays as it is: the reply is never shown.
void HtmlLayoutBrowser::Unlock(const std::string& query) {
  if (unlockWaiting_) {
    pendingUnlock_ = query;
    return;
  }
  if (!ports_.unlock) {
    ports_.log.Mem("EX: no unlock handler in this program");
    return;
  }
  const HttpReply reply = ports_.unlock("/unlock?" + query);
  const bool unlocked = reply.reason == "unlocking";
  if (unlocked) ShowUnlockMessage(std::string(kUnlockingMessage), false);
  if (reply.delay.count() <= 0) return;
  unlockWaiting_ = true;
  view_->After(static_cast<int>(reply.delay.count()), [this] {
    unlockWaiting_ = false;
    if (!pendingUnlock_) return;
    const std::string next = std::move(*pendingUnlock_);
    pendingUnlock_.reset();
    Unlock(next);
  });
}

void HtmlLayoutBrowser::OnLoadFinished(bool ok, const std::string& url) {
  if (!showing_) return;
  // The engine may still finish a page of an earlier lock: before the first paint only this
  // layout's page (or the address that took its place) counts.
  if (!painted_ && !IsFirstPage(url)) return;
  if (!ok) {
    // A cancelled navigation ends this way too; only a first page that never came counts. The
    // layout's load that an address replaced ends so, under the address's URL: an address is
    // given up at its deadline only.
    if (!painted_ && !loadingAddress_) Fail("the page could not be loaded");
    return;
  }
  const auto& advanced = ports_.settings.Advanced;
  view_->RunScript(
      BodyStyleScript(advanced.noBrowserScrollBars, advanced.noBrowserBorder, advanced.noBrowserSelect, url));
  view_->RunScript(UserNameFieldScript(ports_.settings.Security.MultiUser), [](bool) {});
  const bool first = !painted_;
  painted_ = true;
  if (first) view_->Reveal();
  FocusBox();
}

void HtmlLayoutBrowser::OnRenderProcessGone(const std::string& why) {
  if (showing_) Fail("the render process ended: " + why);
}

void HtmlLayoutBrowser::OnContextMenu() {
  ports_.log.Debug("browserShowContextMenu:OK");
  if (events_) events_->OnBrowserRightClick();
}

// The session hears of it on the next turn of the loop, never inside one of its own calls.
void HtmlLayoutBrowser::Fail(const std::string& why) {
  if (!showing_) return;
  showing_ = false;
  painted_ = false;
  ++generation_;
  view_->Conceal();
  view_->After(0, [this, why] {
    if (events_) events_->OnHtmlLayoutFailed(why);
  });
}

}  // namespace brivak::core
