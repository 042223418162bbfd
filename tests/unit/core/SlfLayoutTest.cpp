/*
 * Checks how an SLF layout, read as an INI document, turns into lock screen controls.
 * MatchSlfSection maps a section name to one or more targets. LoadSlfLayout fills the fixed
 * control slots and the list of created objects, and collects a problem for each faulty section,
 * which is skipped while the rest still applies. Further helpers load layouts from disk, give live
 * clock and uptime texts, replace caption tags and centre a layout drawn for a design size, and
 * the unlock box is rebuilt at fallback places when its sections fail.
 */
#include "proj/core/layout/SlfLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "support/TempDir.h"
#include "support/Disk.h"

namespace brivak::core {
namespace {

using T = SlfTarget;

// Parses the text and loads it; unless a test passes its own fileExists, every file check answers
// no, so image sections fail unless the test says a file is there.
SlfLayout Load(const std::string& text, SlfLoadOptions options = {}) {
  if (!options.fileExists) options.fileExists = [](const std::string&) { return false; };
  return LoadSlfLayout(IniDocument::Parse(text), options);
}

// Picks the created objects of one variant alternative, keeping the order they have in
// layout.created.
template <class Item>
std::vector<Item> CreatedOf(const SlfLayout& layout) {
  std::vector<Item> out;
  for (const SlfCreated& c : layout.created) {
    if (const Item* s = std::get_if<Item>(&c)) out.push_back(*s);
  }
  return out;
}

// Collects the section names of all problems as a set, so tests compare which sections failed
// without regard to order or repeats.
std::set<std::string> ProblemSections(const SlfLayout& layout) {
  std::set<std::string> out;
  for (const SlfProblem& p : layout.problems) out.insert(p.section);
  return out;
}

TEST(SlfSectionMatch, NamesSelectTargetsInTableOrder) {
  struct Case {
    std::string name;
    std::vector<SlfTarget> targets;
  };
  // BackGround matches only in this mixed case, with or without text around it, while the exit and
  // button names match in any case; a label name must start with LABEL, and LABELIMAGE selects
  // both a label and an image.
  const Case cases[] = {
      {"BackGround", {T::Background}},
      {"MyBackGround2", {T::Background}},
      {"backgroundcolour", {}},
      {"BACKGROUND", {}},
      {"ExitUserNameBox", {T::UserNameBox}},
      {"EXITPASSWORDBOX", {T::PasswordBox}},
      {"LABEL1", {T::Label}},
      {"LABELx", {T::Label}},
      {"Label", {T::Label}},
      {"MYLABEL", {}},
      {"EXITOKBUTTON", {T::OkButtonFlat}},
      {"EXITOKBUTTON2", {T::OkButtonFlat, T::OkButton}},
      {"ChangePasswordButton2", {T::ChangePasswordButtonFlat, T::ChangePasswordButton}},
      {"LEAVEMESSAGEBUTTON", {T::LeaveMessageButtonFlat}},
      {"LEAVEMESSAGEBUTTON2", {T::LeaveMessageButtonFlat, T::LeaveMessageButton}},
      {"MESSAGECOUNTLABEL", {T::MessageCountLabel}},
      {"AWAYMESSAGELABEL", {T::AwayMessageLabel}},
      {"ANALOGCLOCK", {T::AnalogClock}},
      {"CLOCKLABEL", {T::ClockLabel1}},
      {"CLOCKLABEL2", {T::ClockLabel1, T::ClockLabel2}},
      {"BRIVAKUPTIMELABEL", {T::BrivakUptimeLabel}},
      {"SystemUptimeLabel", {T::SystemUptimeLabel}},
      {"IMAGE", {T::Image}},
      {"logoimage3", {T::Image}},
      {"BEVEL1", {T::Bevel}},
      {"GROUPBOX", {T::GroupBox}},
      {"PLUGIN_weather", {T::PlugIn}},
      {"LABELIMAGE", {T::Label, T::Image}},
      {"Layout", {}},
      {"", {}},
  };
  // The vector order is the table order, so a numbered name such as EXITOKBUTTON2 lists the flat
  // or first target before the second one.
  for (const Case& c : cases) EXPECT_EQ(MatchSlfSection(c.name), c.targets) << c.name;
}

// An empty section still shows its control with the row's defaults, and options.awayMessage fills
// the away label's caption.
TEST(SlfLayoutLoad, RowDefaultsOfTheFixedControls) {
  SlfLoadOptions options;
  options.awayMessage = "Back at two";
  const SlfLayout layout = Load(
      "[EXITUSERNAMEBOX]\n[EXITPASSWORDBOX]\n[EXITOKBUTTON]\n[AWAYMESSAGELABEL]\n[ANALOGCLOCK]\n"
      "[CLOCKLABEL]\n[LEAVEMESSAGEBUTTON]\n",
      options);
  EXPECT_TRUE(layout.problems.empty());

  // Fixed gives an empty result for a control no section named, as OkButton and MessageCountLabel
  // show below.
  const SlfControlSpec& user = *layout.Fixed(SlfControl::UserNameBox);
  EXPECT_EQ(user.width, 195);
  EXPECT_EQ(user.height, 26);
  EXPECT_EQ(user.mask, '*');  // no mask key: typed names are masked
  EXPECT_EQ(user.font.face.name, "MS Sans Serif");
  EXPECT_EQ(user.font.face.size, 10);
  EXPECT_EQ(user.font.color, 0x00FF00u);
  EXPECT_TRUE(user.visible);
  // The password box's default width of 200 differs from the user name box's 195.
  EXPECT_EQ(layout.Fixed(SlfControl::PasswordBox)->width, 200);

  const SlfControlSpec& ok = *layout.Fixed(SlfControl::OkButtonFlat);
  EXPECT_EQ(ok.width, std::nullopt);  // keeps the button's own size
  EXPECT_EQ(ok.caption, "defaultCaption");
  EXPECT_TRUE(ok.flat);
  EXPECT_FALSE(ok.transparent);
  // EXITOKBUTTON alone fills only the flat OK slot; the standard slot needs EXITOKBUTTON2.
  EXPECT_FALSE(layout.Fixed(SlfControl::OkButton));

  EXPECT_EQ(layout.Fixed(SlfControl::AwayMessageLabel)->caption, "Back at two");
  const SlfControlSpec& clock = *layout.Fixed(SlfControl::AnalogClock);
  EXPECT_EQ(clock.dotsColor, 0x808000u);
  EXPECT_TRUE(clock.showSeconds);
  const SlfControlSpec& label = *layout.Fixed(SlfControl::ClockLabel1);
  EXPECT_EQ(label.format, "h:nn:ss am/pm");
  EXPECT_EQ(label.caption, "Hey, I'm not here right now.  Catch me later.");
  EXPECT_TRUE(label.autoSize);
  // The leave message button has its own default caption and a width of 135.
  EXPECT_EQ(layout.Fixed(SlfControl::LeaveMessageButtonFlat)->caption, "Leave a Message");
  EXPECT_EQ(layout.Fixed(SlfControl::LeaveMessageButtonFlat)->width, 135);
  EXPECT_FALSE(layout.Fixed(SlfControl::MessageCountLabel));
  // HasUnlockBox is true here; later tests show it turns false when no visible password box is
  // configured.
  EXPECT_TRUE(layout.HasUnlockBox());
}

// EXITOKBUTTON2 fills both OK slots from the same keys, so the flat and standard buttons share
// left and top, and only the standard one is not flat.
TEST(SlfLayoutLoad, PasswordAndOkButton2ShowBothButtonsAtOnePlace) {
  const SlfLayout layout = Load(
      "[EXITPASSWORDBOX]\nleft=30\ntop=40\n[EXITOKBUTTON2]\nleft=240\ntop=40\ncaption=Go\nbackcolor="
      "clSilver\n");
  EXPECT_TRUE(layout.problems.empty());
  const SlfControlSpec& flat = *layout.Fixed(SlfControl::OkButtonFlat);
  const SlfControlSpec& standard = *layout.Fixed(SlfControl::OkButton);
  EXPECT_EQ(flat.left, 240);
  EXPECT_EQ(standard.left, 240);
  EXPECT_EQ(standard.top, 40);
  EXPECT_EQ(standard.caption, "Go");
  EXPECT_EQ(standard.backColor, 0xC0C0C0u);
  EXPECT_FALSE(standard.flat);
  // Counts filled fixed slots: the password box and the two OK buttons make three, so no other
  // control is added on its own.
  size_t shown = 0;
  for (const auto& f : layout.fixed) shown += f.has_value();
  EXPECT_EQ(shown, 3u);
}

// CLOCKLABEL2 writes its keys into both clock label slots, so section order decides label 1: a
// later CLOCKLABEL overrides it, and a later CLOCKLABEL2 overwrites it.
TEST(SlfLayoutLoad, ClockLabel2SectionAlsoMovesClockLabel1) {
  const SlfLayout forward = Load("[CLOCKLABEL]\nleft=10\n[CLOCKLABEL2]\nleft=300\n");
  EXPECT_EQ(forward.Fixed(SlfControl::ClockLabel1)->left, 300);
  EXPECT_EQ(forward.Fixed(SlfControl::ClockLabel2)->left, 300);
  const SlfLayout reverse = Load("[CLOCKLABEL2]\nleft=300\n[CLOCKLABEL]\nleft=10\n");
  EXPECT_EQ(reverse.Fixed(SlfControl::ClockLabel1)->left, 10);
  EXPECT_EQ(reverse.Fixed(SlfControl::ClockLabel2)->left, 300);
}

// An empty mask key turns masking off, only the first character of a longer value is used, and a
// password box with no key masks with '*'.
TEST(SlfLayoutLoad, MaskKeyOfTheEdits) {
  EXPECT_EQ(Load("[EXITUSERNAMEBOX]\nmask=\n").Fixed(SlfControl::UserNameBox)->mask, std::nullopt);
  EXPECT_EQ(Load("[EXITUSERNAMEBOX]\nmask=#x\n").Fixed(SlfControl::UserNameBox)->mask, '#');
  EXPECT_EQ(Load("[EXITPASSWORDBOX]\n").Fixed(SlfControl::PasswordBox)->mask, '*');
}

TEST(SlfLayoutLoad, BackgroundAnalogClockAndCreatedObjects) {
  SlfLoadOptions options;
  options.dataFolder = "/data";
  // The fake file check accepts only this one path, and the image below must end up with it, the
  // written backslash having become a slash.
  options.fileExists = [](const std::string& p) { return p == "/data/layouts/slf/pics/logo.png"; };
  const SlfLayout layout = Load(
      "[BackGround]\ncolor=$00102030\n"
      "[ANALOGCLOCK]\nbackcolor=clRed\ncolor=clNavy\n"
      "[BEVEL1]\nraised=1\n[BEVEL2]\n"
      "[LABEL1]\ncaption=Hello\nalignment=taCenter\n"
      "[IMAGE1]\nfilename=pics\\logo.png\nleft=5\n"
      "[GROUPBOX]\n"
      "[PLUGIN1]\nfilename=weather.exe\nwidth=300\n",
      options);
  EXPECT_TRUE(layout.problems.empty());
  // The $ colour is read as a number, so the panel colour is 0x102030.
  EXPECT_EQ(layout.panelColor, 0x102030u);
  EXPECT_EQ(layout.Fixed(SlfControl::AnalogClock)->backColor, 0x800000u);  // color wins over backcolor
  // There is no password box section, so there is no unlock box.
  EXPECT_FALSE(layout.HasUnlockBox());

  // Two bevels, a label, an image, a group box and a plug-in make six created objects.
  ASSERT_EQ(layout.created.size(), 6u);
  const auto bevels = CreatedOf<SlfBevelSpec>(layout);
  ASSERT_EQ(bevels.size(), 2u);
  EXPECT_TRUE(bevels[0].lowered);
  EXPECT_FALSE(bevels[1].lowered);
  const auto labels = CreatedOf<SlfLabelSpec>(layout);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].caption, "Hello");
  EXPECT_EQ(labels[0].alignment, SlfAlignment::Center);
  // A created label defaults to transparent and not auto-sized, unlike the clock label, whose row
  // default is auto-sized.
  EXPECT_TRUE(labels[0].transparent);
  EXPECT_FALSE(labels[0].autoSize);
  const auto images = CreatedOf<SlfImageSpec>(layout);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].path, "/data/layouts/slf/pics/logo.png");
  EXPECT_EQ(images[0].left, 5);
  const auto boxes = CreatedOf<SlfGroupBoxSpec>(layout);
  ASSERT_EQ(boxes.size(), 1u);
  // An empty GROUPBOX section gives a default-constructed spec.
  EXPECT_EQ(boxes[0], SlfGroupBoxSpec{});
  const auto plugins = CreatedOf<SlfPluginSpec>(layout);
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins[0].fileName, "weather.exe");
  EXPECT_EQ(plugins[0].width, 300);
  // The section sets no left key, so the 40 is a default.
  EXPECT_EQ(plugins[0].left, 40);
}

// Each name is first checked as written, and only if that fails is it joined to dataFolder, whose
// trailing slash is not doubled; the absolute name succeeds on the first check, so the data folder
// is never asked for it.
TEST(SlfLayoutLoad, ImageNameTriedAsWrittenThenInTheDataFolder) {
  SlfLoadOptions options;
  options.dataFolder = "/data/";
  std::vector<std::string> asked;
  options.fileExists = [&asked](const std::string& p) {
    asked.push_back(p);
    return p == "/data/a.png" || p == "/abs/b.png";
  };
  const SlfLayout layout = Load("[IMAGE1]\nfilename=a.png\n[IMAGE2]\nfilename=/abs/b.png\n", options);
  const auto images = CreatedOf<SlfImageSpec>(layout);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].path, "/data/a.png");
  EXPECT_EQ(images[1].path, "/abs/b.png");
  EXPECT_EQ(asked, (std::vector<std::string>{"a.png", "/data/a.png", "/abs/b.png"}));
}

// Each faulty section is reported under its name and dropped whole: an unknown colour, a width
// that is not a number, a missing file, an image with no filename, a bad font, a negative height
// or an unknown alignment. Sections without faults, such as LABEL1 and MESSAGECOUNTLABEL, still
// apply.
TEST(SlfLayoutLoad, FaultySectionsAreReportedAndSkippedTheRestApplies) {
  const SlfLayout layout = Load(
      "[BackGround]\ncolor=clPink\n"
      "[LABEL1]\ncaption=Kept\n"
      "[LABEL2]\ncaption=Dropped\nwidth=wide\n"
      "[IMAGE1]\nfilename=missing.png\n"
      "[IMAGE2]\n"
      "[CLOCKLABEL]\nfont=,Tahoma,8,,clNope,1,\n"
      "[MESSAGECOUNTLABEL]\nleft=12\n"
      "[BEVEL1]\nheight=-4\n"
      "[LABEL3]\nalignment=middle\n");
  // The BackGround section failed, so no panel colour is set at all rather than a default.
  EXPECT_EQ(layout.panelColor, std::nullopt);
  EXPECT_EQ(ProblemSections(layout), (std::set<std::string>{"BackGround", "LABEL2", "IMAGE1", "IMAGE2",
                                                            "CLOCKLABEL", "BEVEL1", "LABEL3"}));
  const auto labels = CreatedOf<SlfLabelSpec>(layout);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].caption, "Kept");
  EXPECT_TRUE(CreatedOf<SlfImageSpec>(layout).empty());
  EXPECT_TRUE(CreatedOf<SlfBevelSpec>(layout).empty());
  // The bad font drops the whole clock label, not only its font.
  EXPECT_FALSE(layout.Fixed(SlfControl::ClockLabel1));
  EXPECT_EQ(layout.Fixed(SlfControl::MessageCountLabel)->left, 12);
  for (const SlfProblem& p : layout.problems) EXPECT_FALSE(p.message.empty()) << p.section;
  // The first problem is the BackGround colour; its message quotes the value and names the key.
  EXPECT_EQ(layout.problems.front().message, "bad colour \"clPink\" in key color");
}

// Unlock box sections with errors still produce their controls, at fallback places, while a faulty
// section outside the unlock box, such as CHANGEPASSWORDBUTTON, is dropped.
TEST(SlfLayoutLoad, FaultyUnlockBoxSectionsStillShowTheUnlockBox) {
  const SlfLayout layout = Load(
      "[EXITUSERNAMEBOX]\nleft=400\nbackcolor=notacolour\n"
      "[EXITPASSWORDBOX]\nleft=400\ntop=abc\nvisible=1\n"
      "[EXITOKBUTTON2]\nleft=600\nwidth=$zz\n"
      "[CHANGEPASSWORDBUTTON]\nbackcolor=nope\n");
  EXPECT_EQ(ProblemSections(layout), (std::set<std::string>{"EXITUSERNAMEBOX", "EXITPASSWORDBOX",
                                                            "EXITOKBUTTON2", "CHANGEPASSWORDBUTTON"}));
  ASSERT_TRUE(layout.HasUnlockBox());
  const SlfControlSpec& password = *layout.Fixed(SlfControl::PasswordBox);
  EXPECT_TRUE(password.visible);
  // The faulty password section falls back to the row defaults, width 200 and mask '*', and stays
  // visible.
  EXPECT_EQ(password.width, 200);
  EXPECT_EQ(password.mask, '*');
  ASSERT_TRUE(layout.Fixed(SlfControl::UserNameBox));
  ASSERT_TRUE(layout.Fixed(SlfControl::OkButtonFlat));
  ASSERT_TRUE(layout.Fixed(SlfControl::OkButton));
  EXPECT_TRUE(layout.Fixed(SlfControl::OkButton)->visible);
  // Fallback places do not overlap: the name above the password, OK to the right.
  EXPECT_LT(layout.Fixed(SlfControl::UserNameBox)->top, password.top);
  EXPECT_GT(layout.Fixed(SlfControl::OkButton)->left, password.left + *password.width);
  EXPECT_FALSE(layout.Fixed(SlfControl::ChangePasswordButtonFlat));  // not part of the unlock box
}

// visible=0 reads without error, so no problem is reported and no fallback rebuilds the box;
// HasUnlockBox stays false.
TEST(SlfLayoutLoad, DeliberatelyHiddenPasswordBoxStaysHidden) {
  const SlfLayout layout = Load("[EXITPASSWORDBOX]\nvisible=0\n");
  EXPECT_TRUE(layout.problems.empty());
  EXPECT_FALSE(layout.HasUnlockBox());
}

// A missing file gives one problem named by its path and still yields the fallback unlock box,
// including the standard OK button; a folder path behaves the same way.
TEST(SlfLayoutFile, MissingFileGivesTheFallbackUnlockBox) {
  test::TempDir dir;
  const SlfLayout layout = LoadSlfLayoutFile(dir / "nothere.ini", {});
  ASSERT_EQ(layout.problems.size(), 1u);
  EXPECT_EQ(layout.problems[0].section, dir / "nothere.ini");
  EXPECT_TRUE(layout.HasUnlockBox());
  EXPECT_TRUE(layout.Fixed(SlfControl::OkButton));

  const SlfLayout folder = LoadSlfLayoutFile(dir.Path(), {});
  EXPECT_TRUE(folder.HasUnlockBox());
  EXPECT_EQ(folder.problems.size(), 1u);
}

// CRLF line ends are read, a Layout section that holds only a title raises no problem, and the
// logo.bmp written here is found in the data folder, while gone.bmp and the bad $GG colour drop
// their sections.
TEST(SlfLayoutFile, SampleWithFaultySectionsOnDisk) {
  test::TempDir dir;
  std::ofstream(dir / "logo.bmp") << "BM";
  std::ofstream(dir / "sample.slf", std::ios::binary)
      << "[Layout]\r\nTitle=Sample\r\n"
         "[BackGround]\r\ncolor=clNavy\r\n"
         "[EXITPASSWORDBOX]\r\nleft=100\r\ntop=200\r\n"
         "[EXITOKBUTTON]\r\nleft=310\r\ntop=200\r\ncaption=OK\r\n"
         "[IMAGE1]\r\nfilename=logo.bmp\r\n"
         "[IMAGE2]\r\nfilename=gone.bmp\r\n"
         "[LABEL1]\r\ncaption=Hi\r\nbackcolor=$GG\r\n"
         "[LABEL2]\r\ncaption=Locked\r\n";
  SlfLoadOptions options;
  options.dataFolder = dir.Path();
  const SlfLayout layout = LoadSlfLayoutFile(dir / "sample.slf", options);
  EXPECT_EQ(ProblemSections(layout), (std::set<std::string>{"IMAGE2", "LABEL1"}));
  // clNavy reads as 0x800000, the same value the colour tests expect.
  EXPECT_EQ(layout.panelColor, 0x800000u);
  EXPECT_EQ(layout.Fixed(SlfControl::PasswordBox)->left, 100);
  EXPECT_EQ(layout.Fixed(SlfControl::OkButtonFlat)->caption, "OK");
  const auto images = CreatedOf<SlfImageSpec>(layout);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].path, dir / "logo.bmp");
  const auto labels = CreatedOf<SlfLabelSpec>(layout);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].caption, "Locked");
}

// Loads the layout shipped with the sources, so each problem in it fails the test with its section
// and message.
TEST(SlfLayoutFile, ShippedSimpleLayoutLoadsWithoutProblems) {
  const std::string path = std::string(BRIVAK_SOURCE_DIR) + "/layouts/slf/simple.ini";
  const SlfLayout layout = LoadSlfLayoutFile(path, {});
  for (const SlfProblem& p : layout.problems) ADD_FAILURE() << p.section << ": " << p.message;
  EXPECT_TRUE(layout.panelColor);
  EXPECT_TRUE(layout.HasUnlockBox());
  ASSERT_TRUE(layout.Fixed(SlfControl::UserNameBox));
  EXPECT_EQ(layout.Fixed(SlfControl::UserNameBox)->mask, std::nullopt);  // names are shown
  ASSERT_TRUE(layout.Fixed(SlfControl::OkButtonFlat));
  EXPECT_EQ(layout.Fixed(SlfControl::OkButtonFlat)->caption, "OK");
  EXPECT_FALSE(layout.Fixed(SlfControl::OkButton));  // one OK button only
  ASSERT_TRUE(layout.Fixed(SlfControl::ClockLabel1));
  EXPECT_FALSE(CreatedOf<SlfLabelSpec>(layout).empty());
  EXPECT_TRUE(layout.designSize);  // drawn for 1280 x 1024, centred on larger screens
  bool computerName = false;
  for (const SlfLabelSpec& label : CreatedOf<SlfLabelSpec>(layout)) {
    computerName = computerName || label.caption.find("%COMPUTERNAME%") != std::string::npos;
  }
  EXPECT_TRUE(computerName) << "the layout shows the computer's name";
  // SlfLayoutTitle reads the title from the document loaded from disk.
  EXPECT_EQ(SlfLayoutTitle(IniFile(brivak::test::Disk(), path).Load()), "Simple");
}

// Live labels take the current time and two uptimes in seconds: 75 gives 1 min 15 sec, with the
// zero units before minutes left out, and 90061 = 86400 + 3600 + 60 + 1 gives 1 days 1 hrs 1 min 1
// sec.
TEST(SlfLiveLabels, ClockAndUptimeTexts) {
  const SlfLayout layout = Load(
      "[CLOCKLABEL]\nformat=hh:nn\n[CLOCKLABEL2]\n[BRIVAKUPTIMELABEL]\n[SYSTEMUPTIMELABEL]\n["
      "MESSAGECOUNTLABEL]\n");
  platform::LocalTime now;
  now.hour = 21;
  now.minute = 7;
  now.second = 3;
  const auto text = [&](SlfControl c) { return SlfLiveLabelText(c, *layout.Fixed(c), now, 75, 90061); };
  // CLOCKLABEL2 also configures clock label 1, with the default format.
  EXPECT_EQ(text(SlfControl::ClockLabel1), "9:07:03 pm");
  EXPECT_EQ(text(SlfControl::ClockLabel2), "9:07:03 pm");
  EXPECT_EQ(text(SlfControl::BrivakUptimeLabel), "1 min 15 sec");
  EXPECT_EQ(text(SlfControl::SystemUptimeLabel), "1 days 1 hrs 1 min 1 sec");
  // The message count label has no live text, so the result is empty.
  EXPECT_EQ(text(SlfControl::MessageCountLabel), std::nullopt);
  // On its own, CLOCKLABEL keeps its hh:nn format and gives 21:07; in the layout above, the later
  // CLOCKLABEL2 replaced it with the default format.
  const SlfLayout own = Load("[CLOCKLABEL]\nformat=hh:nn\n");
  EXPECT_EQ(SlfLiveLabelText(SlfControl::ClockLabel1, *own.Fixed(SlfControl::ClockLabel1), now, 0, 0),
            "21:07");
}

// Tags match without regard to case and are replaced only in created labels; a lone % stays as
// written, and group boxes and the clock label keep the tag text.
TEST(SlfLayoutLoad, CaptionTagsAreReplacedInLabelsOnly) {
  SlfLoadOptions options;
  options.captionTags = {{"%COMPUTERNAME%", "ws-07"}, {"%WINUSERNAME%", "ann"}};
  const SlfLayout layout = Load(
      "[LABEL1]\ncaption=%computername% (%WINUSERNAME%)\n[LABEL2]\ncaption=100%\n"
      "[GROUPBOX1]\ncaption=%COMPUTERNAME%\n[CLOCKLABEL]\ncaption=%COMPUTERNAME%\n",
      options);
  const auto labels = CreatedOf<SlfLabelSpec>(layout);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].caption, "ws-07 (ann)");
  EXPECT_EQ(labels[1].caption, "100%");
  EXPECT_EQ(CreatedOf<SlfGroupBoxSpec>(layout)[0].caption, "%COMPUTERNAME%");
  EXPECT_EQ(layout.Fixed(SlfControl::ClockLabel1)->caption, "%COMPUTERNAME%");
  // Without tags nothing is replaced.
  EXPECT_EQ(CreatedOf<SlfLabelSpec>(Load("[LABEL1]\ncaption=%COMPUTERNAME%\n"))[0].caption, "%COMPUTERNAME%");
}

// A Layout section with both design sizes yields an offset that centres the design on a larger
// screen, and MoveSlfLayout shifts the placed items by that offset.
TEST(SlfLayoutLoad, ADesignSizeKeepsTheLayoutCentredOnOtherScreens) {
  const std::string text =
      "[Layout]\nDesignWidth=1280\nDesignHeight=1024\n[EXITPASSWORDBOX]\nleft=500\ntop=475\n"
      "[LABEL1]\nleft=340\ntop=320\n[BEVEL1]\nleft=480\ntop=380\n[IMAGE1]\nfilename=a.png\nleft=1\ntop=2\n";
  SlfLoadOptions options;
  options.fileExists = [](const std::string&) { return true; };
  SlfLayout layout = Load(text, options);
  ASSERT_EQ(layout.designSize, (SlfDesignSize{1280, 1024}));
  struct Case {
    int width, height;
    std::pair<int, int> offset;
  };
  // The offset is half the surplus in each direction: (1920 - 1280) / 2 = 320 and (1080 - 1024) /
  // 2 = 28. An odd surplus rounds down, so 1921 also gives 320, and a smaller screen gives 0
  // rather than a negative offset.
  for (const Case& c : {Case{1280, 1024, {0, 0}}, Case{1920, 1080, {320, 28}}, Case{1921, 1024, {320, 0}},
                        Case{1024, 768, {0, 0}}}) {
    EXPECT_EQ(SlfCentringOffset(layout, c.width, c.height), c.offset) << c.width << "x" << c.height;
  }
  // Each placed item moves by the offset: the password box goes to 500 + 320 = 820 and 475 + 28 =
  // 503, the label to 660, the bevel top to 408 and the image left to 321.
  MoveSlfLayout(layout, 320, 28);
  EXPECT_EQ(layout.Fixed(SlfControl::PasswordBox)->left, 820);
  EXPECT_EQ(layout.Fixed(SlfControl::PasswordBox)->top, 503);
  EXPECT_EQ(CreatedOf<SlfLabelSpec>(layout)[0].left, 660);
  EXPECT_EQ(CreatedOf<SlfBevelSpec>(layout)[0].top, 408);
  EXPECT_EQ(CreatedOf<SlfImageSpec>(layout)[0].left, 321);
  EXPECT_FALSE(layout.Fixed(SlfControl::UserNameBox)) << "hidden controls stay hidden";

  // Without both sizes, or with a size that is not a positive number, the layout stays where written.
  for (const std::string& design : {"DesignWidth=1280\n", "DesignWidth=0\nDesignHeight=1024\n"}) {
    const SlfLayout plain = Load("[Layout]\n" + design + "[EXITPASSWORDBOX]\n");
    EXPECT_FALSE(plain.designSize) << design;
    EXPECT_EQ(SlfCentringOffset(plain, 1920, 1080), (std::pair<int, int>{0, 0}));
  }
  // A size that is not a number is reported as a problem of the Layout section, and no design size
  // is kept.
  const SlfLayout bad = Load("[Layout]\nDesignWidth=wide\nDesignHeight=1024\n[EXITPASSWORDBOX]\n");
  EXPECT_FALSE(bad.designSize);
  EXPECT_EQ(ProblemSections(bad), (std::set<std::string>{"Layout"}));
}

// A document without a Layout title gets the title Untitled.
TEST(SlfLayoutFile, TitleDefaultsToUntitled) {
  EXPECT_EQ(SlfLayoutTitle(IniDocument::Parse("[EXITPASSWORDBOX]\n")), "Untitled");
}

}  // namespace
}  // namespace brivak::core
