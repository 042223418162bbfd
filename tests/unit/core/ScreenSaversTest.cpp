/*
 * Checks how screen savers are named for the menu, on Linux from a saver file and its XML label
 * and on Windows from a .scr file and its description. It also checks which files count as savers,
 * how the saver list file grows and is read back into menu entries, the idle rule that decides
 * when a saver starts, and how a preview window id is read from the arguments.
 */
#include "proj/core/idle/ScreenSavers.h"

#include <gtest/gtest.h>

namespace brivak::core {
namespace {

TEST(ScreenSavers, DisplayNameRules) {
  struct Case {
    const char* file;
    const char* label;
    const char* name;
  };
  // In a label, "Screen Saver", "Screensaver" and "Direct" are removed as exact, case-sensitive
  // text; an empty label falls back to the file name. Only the exact lower-case "scrnsave.scr"
  // becomes "Blank Screen", whatever its label.
  for (const Case& c : {
           Case{"mystify", "Mystify Screen Saver", "Mystify "},  // the leftover blank stays
           Case{"deco", "Deco", "Deco"},
           Case{"ripples", "", "ripples"},  // no XML label: the file name
           Case{"x", "Bubbles Screensaver", "Bubbles "},
           Case{"x", "Direct3D Flowers", "3D Flowers"},
           Case{"x", "3D Direct3D Pipes", "3D Pipes"},  // Direct3D first, then "3D 3D"
           Case{"x", "screen saver", "screen saver"},   // case-sensitive
           Case{"scrnsave.scr", "", "Blank Screen"},
           Case{"scrnsave.scr", "Something", "Blank Screen"},
           Case{"SCRNSAVE.SCR", "", "SCRNSAVE.SCR"},
       }) {
    EXPECT_EQ(SaverDisplayName(c.file, c.label), c.name) << c.file << " / " << c.label;
  }
}

TEST(ScreenSavers, WindowsSaverFilesAreNamedByTheirDescriptionElseTheirFileName) {
  struct Case {
    const char* file;
    const char* description;
    const char* name;
  };
  // Without a description the name is the file name minus its last four characters, so ".scr"
  // gives an empty name. The blank-saver rule matches only the lower-case file name, as on the
  // Linux side.
  for (const Case& c : {
           Case{"Mystify.scr", "Mystify Screen Saver", "Mystify "},
           Case{"ssflwbox.scr", "", "ssflwbox"},  // no description: the last four characters go
           Case{"ssText3d.scr", "3D Direct3D Text", "3D Text"},
           Case{"Bubbles.scr", "Bubbles Screensaver", "Bubbles "},
           Case{"scrnsave.scr", "", "Blank Screen"},
           Case{"scrnsave.scr", "Blank", "Blank Screen"},
           Case{"SCRNSAVE.SCR", "", "SCRNSAVE"},
           Case{"a.scr", "", "a"},
           Case{".scr", "", ""},
       }) {
    EXPECT_EQ(ScrDisplayName(c.file, c.description), c.name) << c.file << " / " << c.description;
  }
  EXPECT_TRUE(IsScrFileName("Mystify.scr"));
  EXPECT_TRUE(IsScrFileName("saver.scr2"));  // the search asks for "*.scr?"
  EXPECT_FALSE(IsScrFileName("SCRNSAVE.SCR"));
  EXPECT_FALSE(IsScrFileName("notepad.exe"));
  // SaverFileName cuts at a backslash, and IsBlankSaver takes a full path with forward slashes and
  // a lower-case folder.
  EXPECT_EQ(SaverFileName("C:\\Windows\\System32\\Mystify.scr"), "Mystify.scr");
  EXPECT_TRUE(IsBlankSaver("C:/windows/system32/scrnsave.scr"));
}

TEST(ScreenSavers, LabelComesFromTheScreensaverElement) {
  // Only the _label attribute of the screensaver element counts, quoted either way with entities
  // decoded. A label on a child element, such as an option, is not taken.
  EXPECT_EQ(XmlSaverLabel("<?xml version=\"1.0\"?>\n<screensaver name=\"deco\" _label=\"Deco\">\n<command/>"), "Deco");
  EXPECT_EQ(XmlSaverLabel("<screensaver _label='Fuzzy &amp; Flakes' name=\"f\">"), "Fuzzy & Flakes");
  EXPECT_EQ(XmlSaverLabel("<screensaver name=\"x\">\n<option _label=\"Speed\"/>"), "");
  EXPECT_EQ(XmlSaverLabel(""), "");
}

TEST(ScreenSavers, HelpersOfTheHackPackageAreNoSavers) {
  // Names beginning "xscreensaver-" or "." are helpers or hidden files and are not offered as
  // savers.
  EXPECT_TRUE(IsHackFileName("galaxy"));
  EXPECT_FALSE(IsHackFileName("xscreensaver-getimage"));
  EXPECT_FALSE(IsHackFileName("xscreensaver-text"));
  EXPECT_FALSE(IsHackFileName(".hidden"));
  EXPECT_TRUE(IsBlankSaver("/usr/lib/xscreensaver/scrnsave.scr"));
  EXPECT_FALSE(IsBlankSaver("/usr/libexec/xscreensaver/deco"));
}

TEST(ScreenSavers, ListFileAddsAndNeverRemoves) {
  // From empty text the list gets a [ScreenSavers] header and CRLF lines. Adding a name that
  // already exists replaces its path in place, and lines the list does not add, such as Mine, are
  // kept.
  const std::string first = AddToScreenSaverList("", {{"Blank Screen", "/s/scrnsave.scr"}, {"Deco", "/h/deco"}});
  EXPECT_EQ(first, "[ScreenSavers]\r\nBlank Screen=/s/scrnsave.scr\r\nDeco=/h/deco\r\n");
  const std::string second = AddToScreenSaverList(first + "Mine=/home/u/mine\r\n", {{"Deco", "/h2/deco"}});
  EXPECT_EQ(second, "[ScreenSavers]\r\nBlank Screen=/s/scrnsave.scr\r\nDeco=/h2/deco\r\nMine=/home/u/mine\r\n");
}

TEST(ScreenSavers, MenuEntriesInFileOrderAndTheFirstPathOfANameWins) {
  // Each line gives one entry named "screensv" plus its position, and blank lines give none. The
  // second Deco line still makes a third entry, but it takes the path of the first Deco.
  const auto entries = ScreenSaversIntoMenu("[ScreenSavers]\r\nBlank Screen=/s/scrnsave.scr\r\nDeco=/h/deco\r\n"
                                            "Deco=/other/deco\r\n\r\n");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].caption, "Blank Screen");
  EXPECT_EQ(entries[0].name, "screensv0");
  EXPECT_EQ(entries[1].path, "/h/deco");
  EXPECT_EQ(entries[2].path, "/h/deco");
  EXPECT_EQ(entries[2].name, "screensv2");
  EXPECT_TRUE(ScreenSaversIntoMenu("").empty());
}

TEST(ScreenSavers, IdleSaverRule) {
  struct Case {
    const char* name;
    IdleSaverInput in;
    bool met, start, proc, focus, remember;
  };
  for (const Case& c : {
           // The threshold is met once the idle milliseconds reach the delay in seconds times
           // 1000: 179 999 falls short of 180 × 1000 and 180 000 reaches it. A negative delay is
           // met even at zero idle. With the saver already up, nothing is met or started.
           Case{"NotIdleEnough", {179999, 180, false, false, false, false}, false, false, false, false, false},
           Case{"FirstCheckRecordsTheMouse", {180000, 180, false, true, false, false}, true, false, false, false, false},
           Case{"StillMouseStarts", {181000, 180, false, false, false, false}, true, true, false, false, false},
           Case{"SaverUpSkips", {500000, 180, true, false, false, false}, false, false, false, false, false},
           Case{"NegativeDelayAlwaysReached", {0, -1, false, false, false, false}, true, true, false, false, false},
           Case{"ProcessRunningIsRemembered", {200000, 180, false, false, true, false}, true, false, true, false, true},
           Case{"GoneSaverGivesTheFocusBack", {0, 180, false, false, false, true}, false, false, false, true, false},
           Case{"StillRunningKeepsWaiting", {200000, 180, false, true, true, true}, true, false, true, false, true},
       }) {
    const IdleSaverStep step = IdleSaverRule(c.in);
    EXPECT_EQ(step.thresholdMet, c.met) << c.name;
    EXPECT_EQ(step.startSaver, c.start) << c.name;
    EXPECT_EQ(step.procRunning, c.proc) << c.name;
    EXPECT_EQ(step.focusBox, c.focus) << c.name;
    EXPECT_EQ(step.wasRunningLastTick, c.remember) << c.name;
  }
  // The seconds given are inserted as they are into the log text.
  EXPECT_EQ(SaverLaunchedLine(2), "Screensaver launched after 2 seconds of idle");
}

}  // namespace
}  // namespace brivak::core

#include "proj/core/idle/SaverPreview.h"

namespace brivak::core {
namespace {

// The second argument is read as decimal, or as hexadecimal after "0x". A missing argument or
// unreadable hex digits give 0.
TEST(SaverPreview, WindowIdOfTheSecondParameter) {
  EXPECT_EQ(PreviewWindowId({"/p", "12345"}), 12345u);
  EXPECT_EQ(PreviewWindowId({"/p", "0x1a00003"}), 0x1a00003u);
  EXPECT_EQ(PreviewWindowId({"/p", "0"}), 0u);
  EXPECT_EQ(PreviewWindowId({"/p"}), 0u);
  EXPECT_EQ(PreviewWindowId({"/p", "0xzz"}), 0u);
  // Non-digits are not checked: each character counts with its code minus that of '0'.
  EXPECT_EQ(PreviewWindowId({"/p", "1:"}), 1u * 10 + 10);
}

}  // namespace
}  // namespace brivak::core
