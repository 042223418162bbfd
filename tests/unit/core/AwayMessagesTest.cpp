/*
 * Checks how away-message presets are parsed and how the countdown picks the default message. The
 * preset text is split into CR LF lines, and each line is split at its first equals sign into a
 * name and a text, while PresetText looks a preset up by name. The countdown tests drive
 * AwayCountdown through one Start followed by repeated Tick calls, using RunCountdown to record
 * each status and the step that expires. Stop and the non-expiring picker mode are checked on
 * their own.
 */
#include "proj/core/lock/AwayMessages.h"

#include <gtest/gtest.h>

#include "proj/core/settings/BrivakSettings.h"

namespace brivak::core {
namespace {

TEST(AwayMessagesTest, PresetsSplitAtTheFirstEqualsSign) {
  // The five CR LF lines give five presets, and the trailing CR LF adds no sixth. A line with no
  // '=' gives an empty name and text, "Math=1+1=2" keeps everything after the first '=', and the
  // second "Meeting" stays in the list.
  const auto presets = ParseAwayPresets(
      SplitAwayMessages("Lunch=Gone To Lunch\r\nMeeting=In a meeting\r\nno sign\r\nMath=1+1=2\r\nMeeting=Later\r\n"));
  ASSERT_EQ(presets.size(), 5u);
  EXPECT_EQ(presets[0].name, "Lunch");
  EXPECT_EQ(presets[0].text, "Gone To Lunch");
  EXPECT_EQ(presets[2].name, "");
  EXPECT_EQ(presets[2].text, "");
  EXPECT_EQ(presets[3].text, "1+1=2");
  EXPECT_EQ(PresetText(presets, "Meeting"), "In a meeting") << "two presets of one name: the first";
  EXPECT_EQ(PresetText(presets, ""), "");
}

// Runs a countdown until it expires or `maxSteps` ticks have passed; the texts shown, in order.
struct CountdownRun {
  // Holds the status from Start and from each Tick, up to the expiring step or the step cap.
  std::vector<std::string> shown;
  int expiredOnStep = 0;  // 1 = the first step (Start); 0 = not expired
};
// Start is step 1 and each Tick adds one. The loop stops once it has recorded an expired step or
// maxSteps statuses, so a countdown that never expires returns maxSteps texts and expiredOnStep 0.
CountdownRun RunCountdown(std::int32_t seconds, int maxSteps) {
  // Passing true lets a count that reaches zero expire; the picker test below passes false and
  // never expires.
  AwayCountdown countdown(seconds, true);
  CountdownRun run;
  auto step = countdown.Start();
  for (int n = 1;; ++n) {
    run.shown.push_back(step.status);
    if (step.expired) {
      run.expiredOnStep = n;
      break;
    }
    if (n == maxSteps) break;
    step = countdown.Tick();
  }
  return run;
}

TEST(AwayMessagesTest, CountdownSteps) {
  const CountdownRun ten = RunCountdown(10, 30);
  // Start shows 10 and ten Ticks show 9 down to 0, so the step showing 0 is the 11th and is the
  // expired one.
  EXPECT_EQ(ten.expiredOnStep, 11);
  EXPECT_EQ(ten.shown.front(), "Using default message in 10 seconds");
  EXPECT_EQ(ten.shown.back(), "Using default message in 0 seconds");

  const CountdownRun two = RunCountdown(2, 30);
  EXPECT_EQ(two.expiredOnStep, 3);

  const CountdownRun zero = RunCountdown(0, 30);
  EXPECT_EQ(zero.expiredOnStep, 1) << "0 closes with the default at once";

  const CountdownRun negative = RunCountdown(-1, 30);
  EXPECT_EQ(negative.expiredOnStep, 0) << "a negative count never reaches -1: the picker waits";
  EXPECT_EQ(negative.shown.front(), "Using default message in -1 seconds");
}

TEST(AwayMessagesTest, InteractionStopsTheCountdownForGood) {
  AwayCountdown countdown(2, true);
  // Stop after Start blanks the status, and no later Tick can expire the countdown.
  countdown.Start();
  countdown.Stop();
  EXPECT_FALSE(countdown.Running());
  EXPECT_EQ(countdown.Status(), "");
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(countdown.Tick().expired);
  EXPECT_EQ(countdown.Status(), "");
}

TEST(AwayMessagesTest, ThePickerOfChangeAwayMessageShowsTheFirstTextAndWaits) {
  // With false even a count of 0 does not expire, and every Tick repeats the same 0-second text.
  AwayCountdown countdown(0, false);
  const auto first = countdown.Start();
  EXPECT_FALSE(first.expired);
  EXPECT_EQ(first.status, "Using default message in 0 seconds");
  for (int i = 0; i < 3; ++i) {
    const auto step = countdown.Tick();
    EXPECT_FALSE(step.expired);
    EXPECT_EQ(step.status, "Using default message in 0 seconds");
  }
}

}  // namespace
}  // namespace brivak::core
