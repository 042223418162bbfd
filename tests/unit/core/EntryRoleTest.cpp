/*
 * Drives RunEntry, which picks a start's role from its arguments: stop a running instance, paint a
 * preview, forward to a running instance, or become the instance. RunScenario wires scripted fakes
 * for the single-instance lock and the message channel, plus lambdas for the preview, into
 * EntryPorts. It then gathers the logged lines, sent messages, send timeouts and lock and preview
 * calls into an Outcome to compare with the Scenario. Further tests check IsStopRequest and
 * DecideRole on their own, and that each sent message has its effect in HandleInstanceMessage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntryTestFakes.h"
#include "proj/core/entry/EntryRole.h"
#include "proj/core/entry/InstanceProtocol.h"
#include "proj/core/entry/MessageFilter.h"

namespace brivak::core {
namespace {

using platform::InstanceMessage;
using platform::SendResult;
using Lines = std::vector<std::string>;

// Pushed into the lines when createInstance runs, so the expected lines show where the tray
// controller is built relative to the logging.
constexpr const char* kCreateMarker = "<tray controller created>";

// Inputs come first, with defaults of no preview window, no painting, an acquired lock and
// delivered sends; the expected results follow.
struct Scenario {
  std::string name;
  std::vector<std::string> args;
  bool previewWindowExists = false;
  bool previewPaints = false;
  // What ScriptedLock reports; false means another instance holds it, which turns an ordinary
  // start into a Forwarder.
  bool lockAcquired = true;
  SendResult sendResult = SendResult::Delivered;
  // Expected:
  EntryRole role;
  Lines lines;  // WL lines, with kCreateMarker where the tray controller is built
  std::vector<InstanceMessage> sent;
  // Expected attempts on the single-instance lock: 0 where the role is settled before it, as for
  // stops and painted previews.
  int lockCalls;
  int previewCalls;
};

// What the fakes saw during one RunEntry; the counts start at zero.
struct Outcome {
  EntryResult result;
  Lines lines;
  std::vector<InstanceMessage> sent;
  // One entry per send, holding the timeout that send was given.
  std::vector<std::chrono::milliseconds> timeouts;
  int lockCalls = 0;
  int previewCalls = 0;
};

// Each port writes into out or reads s by reference, so the ports are valid only during RunEntry;
// the lock and channel records are copied out afterwards.
Outcome RunScenario(const Scenario& s) {
  test::ScriptedLock lock(s.lockAcquired);
  test::RecordingChannel channel(s.sendResult);
  Outcome out;
  EntryPorts ports{
      .WL = [&](std::string_view text) { out.lines.emplace_back(text); },
      .lock = lock,
      .channel = channel,
      .previewWindowExists = [&] { return s.previewWindowExists; },
      .runPreview =
          [&] {
            ++out.previewCalls;
            return s.previewPaints;
          },
      .createInstance = [&] { out.lines.emplace_back(kCreateMarker); },
      .sendTimeout = std::chrono::milliseconds(1234),
  };
  out.result = RunEntry(s.args, ports);
  out.sent = channel.sent;
  out.timeouts = channel.timeouts;
  out.lockCalls = lock.calls;
  return out;
}

// The start line joins the arguments with no separator. /r counts only as the whole first argument
// and halt anywhere in any case, and both stop without touching the lock. A lowercase /p, even
// inside another argument, tries the preview unless it follows -goto, which takes the rest of the
// line; a preview window already up skips painting. A stop that finds no instance logs
// FindWindow's failure but still exits.
TEST(EntryRoleRunEntry, RolesLinesAndMessages) {
  const std::vector<Scenario> scenarios = {
      {.name = "stop request, instance running",
       .args = {"/r"},
       .role = EntryRole::StopRequester,
       .lines = {"", "dpr: start! : /r", "dpr: /r in paramstr", "Message posted, exiting this instance."},
       .sent = {kStopMessage},
       .lockCalls = 0,
       .previewCalls = 0},
      {.name = "stop request, nobody listens",
       .args = {"/r"},
       .sendResult = SendResult::NoInstance,
       .role = EntryRole::StopRequester,
       .lines = {"", "dpr: start! : /r", "dpr: /r in paramstr", "FindWindow resulted in 0!",
                 "Message posted, exiting this instance."},
       .sent = {kStopMessage},
       .lockCalls = 0,
       .previewCalls = 0},
      {.name = "/r not first is an ordinary start",
       .args = {"-tray", "/r"},
       .lockAcquired = false,
       .role = EntryRole::Forwarder,
       .lines = {"", "dpr: start! : -tray/r", "dpr: preview not drawing",
                 "dpr: AppIsRunning = true, so exit"},
       .sent = {kGotoFrontMessage},
       .lockCalls = 1,
       .previewCalls = 0},
      {.name = "/R is an ordinary start",
       .args = {"/R"},
       .role = EntryRole::Instance,
       .lines = {"", "dpr: start! : /R", "dpr: preview not drawing", kCreateMarker, "Starting Brivak"},
       .sent = {},
       .lockCalls = 1,
       .previewCalls = 0},
      {.name = "first start without parameters",
       .args = {},
       .role = EntryRole::Instance,
       .lines = {"", "dpr: start! : ", "dpr: preview not drawing", kCreateMarker, "Starting Brivak"},
       .sent = {},
       .lockCalls = 1,
       .previewCalls = 0},
      {.name = "second ordinary start",
       .args = {"-tray"},
       .lockAcquired = false,
       .role = EntryRole::Forwarder,
       .lines = {"", "dpr: start! : -tray", "dpr: preview not drawing", "dpr: AppIsRunning = true, so exit"},
       .sent = {kGotoFrontMessage},
       .lockCalls = 1,
       .previewCalls = 0},
      {.name = "second start whose instance does not answer",
       .args = {},
       .lockAcquired = false,
       .sendResult = SendResult::NoInstance,
       .role = EntryRole::Forwarder,
       .lines = {"", "dpr: start! : ", "dpr: preview not drawing", "dpr: AppIsRunning = true, so exit"},
       .sent = {kGotoFrontMessage},
       .lockCalls = 1,
       .previewCalls = 0},
      // A "-halt" start while another instance holds the lock must stop it, not wake it.
      {.name = "halt while an instance runs",
       .args = {"-halt"},
       .lockAcquired = false,
       .role = EntryRole::StopRequester,
       .lines = {"", "dpr: start! : -halt", "received halt message",
                 "Message posted, exiting this instance."},
       .sent = {kStopMessage},
       .lockCalls = 0,
       .previewCalls = 0},
      {.name = "halt in capitals with a slash, nobody running",
       .args = {"-tray", "/HALT"},
       .sendResult = SendResult::NoInstance,
       .role = EntryRole::StopRequester,
       .lines = {"", "dpr: start! : -tray/HALT", "received halt message", "FindWindow resulted in 0!",
                 "Message posted, exiting this instance."},
       .sent = {kStopMessage},
       .lockCalls = 0,
       .previewCalls = 0},
      {.name = "preview painted",
       .args = {"/p", "4242"},
       .previewPaints = true,
       .lockAcquired = false,
       .role = EntryRole::PreviewPainter,
       .lines = {"", "dpr: start! : /p4242", "dpr: preview not drawing"},
       .sent = {},
       .lockCalls = 0,
       .previewCalls = 1},
      {.name = "preview not painted goes on to the instance check",
       .args = {"/p", "4242"},
       .role = EntryRole::Instance,
       .lines = {"", "dpr: start! : /p4242", "dpr: preview not drawing", kCreateMarker, "Starting Brivak"},
       .sent = {},
       .lockCalls = 1,
       .previewCalls = 1},
      {.name = "/p inside a longer parameter",
       .args = {"-x/p"},
       .previewPaints = true,
       .role = EntryRole::PreviewPainter,
       .lines = {"", "dpr: start! : -x/p", "dpr: preview not drawing"},
       .sent = {},
       .lockCalls = 0,
       .previewCalls = 1},
      {.name = "/p in the address of -goto, which runs to the end of the line, is no preview",
       .args = {"-tray", "/GOTO", "http://intranet/page.html", "/p"},
       .previewPaints = true,
       .role = EntryRole::Instance,
       .lines = {"", "dpr: start! : -tray/GOTOhttp://intranet/page.html/p", "dpr: preview not drawing",
                 kCreateMarker, "Starting Brivak"},
       .sent = {},
       .lockCalls = 1,
       .previewCalls = 0},
      {.name = "/p before -goto is the preview",
       .args = {"/p", "4242", "-goto", "http://intranet/page.html"},
       .previewPaints = true,
       .role = EntryRole::PreviewPainter,
       .lines = {"", "dpr: start! : /p4242-gotohttp://intranet/page.html", "dpr: preview not drawing"},
       .sent = {},
       .lockCalls = 0,
       .previewCalls = 1},
      {.name = "/P is no preview",
       .args = {"/P"},
       .previewPaints = true,
       .role = EntryRole::Instance,
       .lines = {"", "dpr: start! : /P", "dpr: preview not drawing", kCreateMarker, "Starting Brivak"},
       .sent = {},
       .lockCalls = 1,
       .previewCalls = 0},
      {.name = "launcher preview window already up",
       .args = {"/p", "4242"},
       .previewWindowExists = true,
       .previewPaints = true,
       .lockAcquired = false,
       .role = EntryRole::Forwarder,
       .lines = {"", "dpr: start! : /p4242", "dpr: preview drawing already",
                 "dpr: AppIsRunning = true, so exit"},
       .sent = {kGotoFrontMessage},
       .lockCalls = 1,
       .previewCalls = 0},
  };
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    const Outcome out = RunScenario(s);
    EXPECT_EQ(out.result.role, s.role);
    EXPECT_EQ(out.result.exitCode, 0);
    // Every role exits with code 0, and only Instance asks the caller to go on as the instance.
    EXPECT_EQ(out.result.continueAsInstance, s.role == EntryRole::Instance);
    EXPECT_EQ(out.lines, s.lines);
    EXPECT_EQ(out.sent, s.sent);
    // One timeout per sent message, each the configured 1234 ms; with no message there is no
    // timeout.
    EXPECT_EQ(out.timeouts,
              std::vector<std::chrono::milliseconds>(s.sent.size(), std::chrono::milliseconds(1234)));
    EXPECT_EQ(out.lockCalls, s.lockCalls);
    EXPECT_EQ(out.previewCalls, s.previewCalls);
  }
}

// /r must be the whole first argument and lowercase, so "/R", "-r" and "/rx" are not stops; halt
// is found anywhere, in any case.
TEST(EntryRoleIsStopRequest, SlashRFirstOrHaltAnywhere) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"/r"}, true},
      {{"/r", "-tray"}, true},
      {{"-tray", "/r"}, false},
      {{"/R"}, false},
      {{"-r"}, false},
      {{"/rx"}, false},
      {{"-halt"}, true},
      {{"/Halt"}, true},
      {{"-tray-halt"}, true},
      {{"-tray"}, false},
      {{}, false},
  };
  for (const auto& [args, expected] : cases) {
    // Labels a failure with the first argument, or with nothing when there are no arguments.
    EXPECT_EQ(IsStopRequest(args), expected) << (args.empty() ? "" : args.front());
  }
}

// DecideRole settles /r before asking about the preview window, asks the window for other starts,
// and runs the preview only when /p is present: "-tray" returns CheckSingleInstance without
// painting, while "/p" with a painting preview returns PreviewPainter. Each window check that
// finds none logs "preview not drawing", hence two such lines.
TEST(EntryRoleDecideRole, AsksForThePreviewOnlyWhenNeeded) {
  int windowAsked = 0;
  int previewRun = 0;
  Lines lines;
  auto wl = [&](std::string_view text) { lines.emplace_back(text); };
  auto window = [&] {
    ++windowAsked;
    return false;
  };
  auto preview = [&] {
    ++previewRun;
    return true;
  };
  EXPECT_EQ(DecideRole({"/r"}, wl, window, preview), EarlyRole::StopRequester);
  EXPECT_EQ(windowAsked, 0);
  EXPECT_EQ(DecideRole({"-tray"}, wl, window, preview), EarlyRole::CheckSingleInstance);
  EXPECT_EQ(windowAsked, 1);
  EXPECT_EQ(previewRun, 0);
  EXPECT_EQ(DecideRole({"/p"}, wl, window, preview), EarlyRole::PreviewPainter);
  EXPECT_EQ(previewRun, 1);
  EXPECT_EQ(lines, (Lines{"dpr: /r in paramstr", "dpr: preview not drawing", "dpr: preview not drawing"}));
}

// The two ends of the protocol agree: what a second start sends makes an idle instance lock, and
// what a stop request sends terminates it.
TEST(EntryRoleProtocol, SentMessagesHaveTheirEffectInTheInstance) {
  // A second start that finds the lock taken forwards one message; an instance given it with false
  // answers by coming to the front and starting the lock, and with true does nothing.
  const Outcome forward = RunScenario({.name = "",
                                       .args = {},
                                       .lockAcquired = false,
                                       .role = EntryRole::Forwarder,
                                       .lines = {},
                                       .sent = {},
                                       .lockCalls = 1,
                                       .previewCalls = 0});
  ASSERT_EQ(forward.sent.size(), 1U);
  EXPECT_EQ(HandleInstanceMessage(forward.sent[0], false),
            (std::vector<FilterAction>{{FilterActionKind::GotoFront, ""},
                                       {FilterActionKind::StartLockLaunch, ""}}));
  EXPECT_TRUE(HandleInstanceMessage(forward.sent[0], true).empty());

  // A halt start sends one message, and the instance, given true, answers with a Debug line and
  // then Terminate.
  const Outcome stop = RunScenario({.name = "",
                                    .args = {"-halt"},
                                    .role = EntryRole::StopRequester,
                                    .lines = {},
                                    .sent = {},
                                    .lockCalls = 0,
                                    .previewCalls = 0});
  ASSERT_EQ(stop.sent.size(), 1U);
  EXPECT_EQ(HandleInstanceMessage(stop.sent[0], true),
            (std::vector<FilterAction>{{FilterActionKind::Debug, "received 6999, 53 (terminate)"},
                                       {FilterActionKind::Terminate, ""}}));
}

}  // namespace
}  // namespace brivak::core
