// The layout browser as the lock session sees it: the HTML layout of a lock, shown by a browser
// engine. The session asks it to show, reload and clean up the layout; the browser asks the session
// for the values of the page's tags and tells it when the page cannot be shown, so that the session
// shows its SLF fallback. Both run on the main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace brivak::core {

// What the session contributes to a substitution of the page's tags.
struct HtmlPageFacts {
  std::string awayMessage;
  std::size_t messageCount = 0;
  std::string status = "Unlocked";  // "Locked", "Unlocked" or "Unlocking"
  long long lockUptimeSeconds = 0;
  std::optional<platform::LocalTime> lockStart;  // the wall clock when the lock began
};

// The session's side. Set with LayoutBrowser::SetEvents.
class LayoutBrowserEvents {
 public:
  virtual ~LayoutBrowserEvents() = default;
  virtual HtmlPageFacts PageFacts() = 0;
  // The page could not be shown after all (no page within the load time, the engine's render
  // process gone): the session shows the SLF fallback. Called once per failure, never from inside
  // a call of the session.
  virtual void OnHtmlLayoutFailed(const std::string& why) = 0;
  // A page command ("leavemessage", "options", ...) into the command queue.
  virtual void PostPageCommand(const std::string& word) = 0;
  // The browser's context menu was asked for: one right click of the menu gesture.
  virtual void OnBrowserRightClick() = 0;
  // A navigation away from the layout: the page's plug-ins are unloaded.
  virtual void OnLeavingLayout() = 0;
  // The page's plug-ins were started at a substitution: `caption` is the red box of the last one
  // that did not start ("Plugin Error #" + number), empty when every one started or ran already.
  virtual void OnPluginError(const std::string& caption) = 0;
  // The password guard (see LockSession::Authorize).
  virtual bool Authorize(const std::string& activity, int level) = 0;
};

class LayoutBrowser {
 public:
  virtual ~LayoutBrowser() = default;
  // Where the browser sends its events; null detaches (before the session goes away).
  virtual void SetEvents(LayoutBrowserEvents* events) = 0;
  // Substitutes the layout at `path` into its "~" copy and loads it. The page replaces the black
  // lock screen only once it has painted. False when no page can be shown at all (the engine does
  // not start); a later failure goes to OnHtmlLayoutFailed.
  virtual bool ApplyHtmlLayout(const std::string& path) = 0;
  // The current layout substituted anew and loaded again (a refused unlock, a new away message).
  virtual void ReloadHtmlLayout() = 0;
  // Deletes the "~" copies of this lock (`FilesToDelete`).
  virtual void DeleteTemporaryFiles() = 0;
  // The keyboard focus into the page's unlock form: "s_username" in multi-user mode, else
  // "s_password".
  virtual void FocusBox() = 0;
  // Shows `text` as the unlock form's message (where the page's %UNLOCKMESSAGE% put its place, else
  // after its unlock form); an empty text hides it. With `clearPassword` the password field is
  // emptied and has the focus again. Nothing happens while no page is shown.
  virtual void ShowUnlockMessage(const std::string& text, bool clearPassword) = 0;
  // Hides the page and stops the engine's work for this lock (the SLF layout shows). Harmless
  // when nothing is shown.
  virtual void CloseLayout() = 0;
  // Whether a page is shown (or loading) now.
  virtual bool Showing() const = 0;
  // Navigates the page shown to `url` (the "-goto" address of a lock); nothing when none is shown.
  virtual void GoTo(const std::string& url) = 0;
};

}  // namespace brivak::core
