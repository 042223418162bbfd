#include "proj/core/lock/GrabWatch.h"

#include <gtest/gtest.h>

namespace brivak::core {
namespace {

TEST(GrabWatchTest, BothGrabsAtOnceStandWithoutAWord) {
  GrabWatch watch(1000);
  const GrabWatchStep step = watch.Look(1000, {true, true, ""});
  EXPECT_TRUE(step.lockStands);
  EXPECT_FALSE(step.line);
  EXPECT_FALSE(step.securityEvent);
  EXPECT_TRUE(watch.Stands());
  EXPECT_FALSE(watch.Look(9000, {false, true, ""}).line) << "a later loss is the lock screen's to retake";
}

TEST(GrabWatchTest, AMissingGrabIsToldOnceReportedAfterFiveSecondsAndTheLockStandsOnceBothAreHeld) {
  GrabWatch watch(1000);
  const GrabWatchStep first = watch.Look(1000, {false, true, "XTerm"});
  EXPECT_FALSE(first.lockStands);
  EXPECT_EQ(first.line,
            "Not locked yet: another program holds the keyboard (active window: XTerm); the screens stay "
            "covered, retrying.");
  EXPECT_FALSE(first.securityEvent);
  EXPECT_FALSE(watch.Look(5999, {false, true, "XTerm"}).line) << "told once";
  EXPECT_FALSE(watch.Look(5999, {false, true, "XTerm"}).securityEvent);
  EXPECT_EQ(watch.Look(6000, {false, true, "XTerm"}).securityEvent,
            "Lock without input: another program holds the keyboard (active window: XTerm)");
  EXPECT_FALSE(watch.Look(7000, {false, true, "XTerm"}).securityEvent) << "reported once";
  const GrabWatchStep held = watch.Look(8000, {true, true, ""});
  EXPECT_TRUE(held.lockStands);
  EXPECT_EQ(held.line, "Keyboard and mouse held: the lock stands.");
  EXPECT_FALSE(watch.Look(9000, {true, true, ""}).lockStands) << "it stands once";
}

TEST(GrabWatchTest, TheHolderTextNamesWhatIsMissing) {
  struct Case {
    GrabLook look;
    const char* text;
  };
  for (const Case& c : {
           Case{{false, false, ""},
                "another program holds the keyboard and the mouse (active window: not known)"},
           Case{{true, false, "Firefox"}, "another program holds the mouse (active window: Firefox)"},
           Case{{false, true, "XTerm"}, "another program holds the keyboard (active window: XTerm)"},
       }) {
    EXPECT_EQ(GrabHolderText(c.look), c.text);
  }
}

}  // namespace
}  // namespace brivak::core
