// The unlock panel draws a layout model: fixed controls placed, styled, shown or hidden; created
// labels, images, bevels, group boxes and plug-in areas added and freed at the end of the lock.
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "SlfTestSupport.h"
#include "proj/ui/lockscreen/AnalogClock.h"
#include "proj/ui/lockscreen/SlfPanel.h"
#include "tests/support/TempDir.h"

namespace brivak::ui {
namespace {

using core::SlfControl;
using testing::CreatedObjects;
using testing::SlfFromText;
using testing::Stacking;

// Assumes SlfControl values run from 0 to kSlfControlCount - 1 with no gaps.
std::vector<SlfControl> AllControls() {
  std::vector<SlfControl> all;
  for (std::size_t i = 0; i < core::kSlfControlCount; ++i) all.push_back(static_cast<SlfControl>(i));
  return all;
}

// Before any Apply, the edits are 209x26 in bold 28 px Courier New. The password edit echoes one
// '*' per character.
TEST(SlfPanelLayout, FixedControlsBeforeTheFirstLoad) {
  SlfPanel panel;
  EXPECT_EQ(panel.objectName(), "panMain");
  for (QLineEdit* edit : {panel.UserNameEdit(), panel.PasswordEdit()}) {
    EXPECT_EQ(edit->size(), QSize(209, 26));
    EXPECT_EQ(edit->font().family(), "Courier New");
    EXPECT_EQ(edit->font().pixelSize(), 28);
    EXPECT_TRUE(edit->font().bold());
  }
  EXPECT_EQ(panel.UserNameEdit()->echoMode(), QLineEdit::Normal);
  panel.PasswordEdit()->setText("ab");
  EXPECT_EQ(panel.PasswordEdit()->displayText(), "**");

  struct Button {
    SlfControl control;
    QSize size;
    QString caption;
  };
  // The flat buttons and the standard buttons have separate sizes but share their captions.
  for (const Button& b : {Button{SlfControl::OkButtonFlat, {65, 22}, "OK"},
                          Button{SlfControl::ChangePasswordButtonFlat, {129, 22}, "Change Password"},
                          Button{SlfControl::LeaveMessageButtonFlat, {143, 22}, "Leave a Message"},
                          Button{SlfControl::OkButton, {75, 25}, "OK"},
                          Button{SlfControl::ChangePasswordButton, {121, 25}, "Change Password"},
                          Button{SlfControl::LeaveMessageButton, {145, 25}, "Leave a Message"}}) {
    auto* w = qobject_cast<QAbstractButton*>(panel.Control(b.control));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), b.size) << b.caption.toStdString();
    EXPECT_EQ(w->text(), b.caption);
  }
  EXPECT_TRUE(panel.HasUnlockBox());
}

TEST(SlfPanelLayout, ShippedSimpleLayoutShowsItsControlsWhereTheFileSays) {
  SlfPanel panel;
  panel.resize(800, 600);
  // The shipped layout must load with no problems reported, otherwise the checks below are
  // meaningless.
  const core::SlfLayout layout = core::LoadSlfLayoutFile(testing::ShippedSlfLayout("simple.ini"), {});
  ASSERT_TRUE(layout.problems.empty());
  panel.Apply(layout);

  // One button of each kind: a section named ...2 would configure the flat one as well.
  const std::vector<SlfControl> shown = {SlfControl::UserNameBox,       SlfControl::PasswordBox,
                                         SlfControl::OkButtonFlat,      SlfControl::LeaveMessageButtonFlat,
                                         SlfControl::MessageCountLabel, SlfControl::AwayMessageLabel,
                                         SlfControl::AnalogClock,       SlfControl::ClockLabel1};
  // Every control not listed must be hidden, not just the listed ones shown.
  for (const SlfControl c : AllControls()) {
    const bool expected = std::find(shown.begin(), shown.end(), c) != shown.end();
    EXPECT_EQ(!panel.Control(c)->isHidden(), expected) << panel.Control(c)->objectName().toStdString();
  }
  EXPECT_EQ(panel.UserNameEdit()->geometry(), QRect(500, 455, 280, 28));
  EXPECT_EQ(panel.PasswordEdit()->geometry(), QRect(500, 515, 200, 28));
  auto* ok = qobject_cast<QToolButton*>(panel.Control(SlfControl::OkButtonFlat));
  EXPECT_EQ(ok->geometry(), QRect(705, 515, 75, 28));
  EXPECT_EQ(ok->text(), "OK");
  // The file sets flat=0, so the flat button loses the auto-raise look it has by default.
  EXPECT_FALSE(ok->autoRaise());  // flat=0
  EXPECT_TRUE(ok->font().bold());
  EXPECT_EQ(panel.UserNameEdit()->font().family(), "DejaVu Sans Mono");
  EXPECT_EQ(panel.UserNameEdit()->font().pointSize(), 12);
  EXPECT_TRUE(panel.HasUnlockBox());

  const QList<QWidget*> created = CreatedObjects(panel);
  ASSERT_EQ(created.size(), 5);  // the title, the computer's name, the frame and the two captions in it
  QLabel* title = nullptr;
  QLabel* computer = nullptr;
  for (QWidget* w : created) {
    auto* label = qobject_cast<QLabel*>(w);
    if (label && label->text() == "This workstation is locked") title = label;
    if (label && label->text() == "%COMPUTERNAME%") computer = label;  // no tags given here
  }
  ASSERT_NE(title, nullptr);
  ASSERT_NE(computer, nullptr);
  EXPECT_EQ(title->geometry(), QRect(340, 330, 600, 40));  // autosize=0
  EXPECT_EQ(title->font().pointSize(), 22);
  EXPECT_TRUE(title->font().bold());

  // The background colour $00302010 (blue 30, green 20, red 10) fills the panel.
  const QImage image = panel.grab().toImage();
  EXPECT_EQ(image.pixelColor(20, 20), QColor(0x10, 0x20, 0x30));
}

// A section with a position but no size gives the edit 200x26. EXITOKBUTTON2 puts both OK buttons
// at the same rectangle and caption.
TEST(SlfPanelLayout, PasswordAndStandardOkSectionsShowExactlyThoseControls) {
  SlfPanel panel;
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\nleft=30\ntop=40\n[EXITOKBUTTON2]\nleft=250\ntop=40\n"
                          "width=90\nheight=30\ncaption=Go\n"));
  const std::vector<SlfControl> shown = {SlfControl::PasswordBox, SlfControl::OkButtonFlat,
                                         SlfControl::OkButton};
  for (const SlfControl c : AllControls()) {
    const bool expected = std::find(shown.begin(), shown.end(), c) != shown.end();
    EXPECT_EQ(!panel.Control(c)->isHidden(), expected) << panel.Control(c)->objectName().toStdString();
  }
  EXPECT_EQ(panel.PasswordEdit()->geometry(), QRect(30, 40, 200, 26));
  for (const SlfControl c : {SlfControl::OkButtonFlat, SlfControl::OkButton}) {
    auto* b = qobject_cast<QAbstractButton*>(panel.Control(c));
    EXPECT_EQ(b->geometry(), QRect(250, 40, 90, 30));
    EXPECT_EQ(b->text(), "Go");
  }
}

TEST(SlfPanelLayout, OkButtonWithoutSizeKeepsItsCurrentSize) {
  SlfPanel panel;
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[EXITOKBUTTON]\nleft=5\ntop=6\n"));
  // Without width or height, the flat OK button keeps its constructed 65x22 size and stays
  // auto-raised.
  EXPECT_EQ(panel.Control(SlfControl::OkButtonFlat)->geometry(), QRect(5, 6, 65, 22));
  EXPECT_TRUE(qobject_cast<QToolButton*>(panel.Control(SlfControl::OkButtonFlat))->autoRaise());
}

TEST(SlfPanelLayout, MaskRules) {
  struct Case {
    const char* section;
    const char* maskLine;
    QString shown;  // "ab" typed
  };
  // For the user name edit: no mask line masks with '*', an empty mask shows plain text, and '#'
  // masks with '#'. For the password edit, an empty mask still gives '*', and only the first
  // character of "#x" is used. The stored text is "ab" in every case.
  const Case cases[] = {
      {"EXITUSERNAMEBOX", "", "**"},         {"EXITUSERNAMEBOX", "mask=\n", "ab"},
      {"EXITUSERNAMEBOX", "mask=#\n", "##"}, {"EXITPASSWORDBOX", "", "**"},
      {"EXITPASSWORDBOX", "mask=\n", "**"},  {"EXITPASSWORDBOX", "mask=#x\n", "##"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.maskLine);
    SlfPanel panel;
    const bool user = std::string(c.section) == "EXITUSERNAMEBOX";
    const std::string other = user ? "[EXITPASSWORDBOX]\n" : "[EXITUSERNAMEBOX]\n";
    panel.Apply(SlfFromText(other + "[" + c.section + "]\n" + c.maskLine));
    QLineEdit* edit = user ? panel.UserNameEdit() : panel.PasswordEdit();
    edit->setText("ab");
    EXPECT_EQ(edit->displayText(), c.shown);
    EXPECT_EQ(edit->text(), "ab");
  }
}

TEST(SlfPanelLayout, EmptyMaskKeepsTheMaskOfAnEarlierLayout) {
  SlfPanel panel;
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\nmask=#\n"));
  // An empty mask leaves the earlier '#' in place instead of going back to the default.
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\nmask=\n"));
  panel.PasswordEdit()->setText("abc");
  EXPECT_EQ(panel.PasswordEdit()->displayText(), "###");
}

TEST(SlfPanelLayout, BevelRaisedOneIsLoweredAndSitsBehindEverything) {
  SlfPanel panel;
  // raised=1 gives a sunken bevel and raised=0 a raised one. MYBEVEL alone is at x 5, which is how
  // the two bevels are told apart. Created labels are skipped, because QLabel is also a QFrame.
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[LABEL1]\ncaption=x\n[BEVEL1]\nraised=1\n"
                          "[MYBEVEL]\nraised=0\nleft=5\n[IMAGEWITHOUTFILE]\n"));
  QFrame* first = nullptr;   // BEVEL1
  QFrame* second = nullptr;  // MYBEVEL
  for (QWidget* w : CreatedObjects(panel)) {
    auto* f = qobject_cast<QFrame*>(w);
    if (f == nullptr || qobject_cast<QLabel*>(w) != nullptr) continue;
    (f->x() == 5 ? second : first) = f;
  }
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_EQ(first->frameShadow(), QFrame::Sunken);
  // Without size keys the bevel gets the 200x26 default at 0,0.
  EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 26));
  EXPECT_EQ(second->frameShadow(), QFrame::Raised);
  const QList<QWidget*> stack = Stacking(panel);
  ASSERT_GE(stack.size(), 2);
  // Each bevel went to the back when created, so the later one is the lowest.
  EXPECT_EQ(stack.indexOf(second), 0);
  EXPECT_EQ(stack.indexOf(first), 1);
  // The edits and buttons stay above created labels.
  QLabel* label = nullptr;
  for (QWidget* w : CreatedObjects(panel)) {
    if (auto* l = qobject_cast<QLabel*>(w)) label = l;
  }
  ASSERT_NE(label, nullptr);
  // The password edit sits higher in the stacking order than the created label.
  EXPECT_GT(stack.indexOf(panel.PasswordEdit()), stack.indexOf(label));
}

TEST(SlfPanelLayout, LabelSectionsCreateLabelsWithTheirFont) {
  SlfPanel panel;
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[LABEL1]\nleft=7\ntop=8\ncaption=One\n"
                          "font=,DejaVu Serif,14,bius,clRed,1,\ntransparent=0\nbackcolor=clBlue\n"
                          "[LABELx]\nwordwrap=1\n[Label]\n[MYLABEL]\n"));
  const QList<QWidget*> created = CreatedObjects(panel);
  // Only three created objects result from the four label-like sections.
  ASSERT_EQ(created.size(), 3);
  auto* one = qobject_cast<QLabel*>(created[0]);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->geometry(), QRect(7, 8, 200, 26));
  EXPECT_EQ(one->text(), "One");
  EXPECT_EQ(one->font().family(), "DejaVu Serif");
  EXPECT_EQ(one->font().pointSize(), 14);
  // The "bius" style letters turn on bold, italic, underline and strike-out.
  EXPECT_TRUE(one->font().bold() && one->font().italic() && one->font().underline() &&
              one->font().strikeOut());
  EXPECT_TRUE(qobject_cast<QLabel*>(created[1])->wordWrap());
  EXPECT_EQ(qobject_cast<QLabel*>(created[2])->text(), "defaultCaption");

  panel.resize(300, 100);
  const QImage image = panel.grab().toImage();
  // The pixel 7+199, 8+25 is the label's bottom-right corner. Because transparent=0, it shows the
  // label's blue back colour.
  EXPECT_EQ(image.pixelColor(7 + 199, 8 + 25), QColor(0, 0, 255));  // opaque label: its backcolor
}

TEST(SlfPanelLayout, GroupBoxImageAndPluginAreas) {
  test::TempDir dir;
  QImage picture(12, 9, QImage::Format_RGB32);
  picture.fill(QColor(0, 200, 0));
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "pic.png")));
  SlfPanel panel;
  std::vector<core::SlfPluginSpec> asked;
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[GROUPBOX1]\ncaption=Box\n[IMAGE1]\nfilename=pic.png\n"
                          "left=3\ntop=4\ntransparent=0\n[PLUGIN1]\nfilename=weather.sh\n"
                          "[PLUGIN2]\nfilename=gone\nleft=1\ntop=2\nwidth=30\nheight=20\n",
                          dir.Path()),
              [&](const core::SlfPluginSpec& item) -> std::optional<std::string> {
                asked.push_back(item);
                if (item.fileName == "gone") return "Plugin Error #2";
                return std::nullopt;
              });
  ASSERT_EQ(asked.size(), 2u);
  // A plug-in section with no geometry gets 40,60,40,60, the same rectangle the group box gets
  // below.
  EXPECT_EQ(asked[0], (core::SlfPluginSpec{40, 60, 40, 60, "weather.sh"}));
  EXPECT_EQ(asked[1], (core::SlfPluginSpec{1, 2, 30, 20, "gone"}));
  const QList<QWidget*> created = CreatedObjects(panel);
  // The four created objects are the group box, the picture, the plug-in area and the error box.
  ASSERT_EQ(created.size(), 4);
  QGroupBox* box = nullptr;
  for (QGroupBox* b : panel.findChildren<QGroupBox*>()) {
    // The error box is also a QGroupBox, so it is skipped by name to find the configured one.
    if (b->objectName() != "SlfPluginError") box = b;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(created.contains(box));
  EXPECT_EQ(box->title(), "Box");
  EXPECT_EQ(box->geometry(), QRect(40, 60, 40, 60));
  auto* image = qobject_cast<QLabel*>(created[0]);  // labels and pictures stay below windowed objects
  ASSERT_NE(image, nullptr);
  // The picture is 12x9, and the label takes that size at 3,4.
  EXPECT_EQ(image->geometry(), QRect(3, 4, 12, 9));  // autosize: the picture's size
  ASSERT_FALSE(image->pixmap().isNull());
  EXPECT_EQ(image->pixmap().toImage().pixelColor(5, 5), QColor(0, 200, 0));
  // A started plug-in leaves its area empty: its own window goes there.
  auto* area = panel.findChild<QWidget*>("SlfPluginArea");
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(created.contains(area));
  EXPECT_EQ(area->geometry(), QRect(40, 60, 40, 60));
  // One that did not start shows the red box with its error number.
  auto* error = panel.findChild<QGroupBox*>("SlfPluginError");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(created.contains(error));
  EXPECT_EQ(error->title(), "Plugin Error #2");
  EXPECT_EQ(error->geometry(), QRect(1, 2, 30, 20));
}

TEST(SlfPanelLayout, SecondApplyHidesEarlierObjectsAndFreeCreatedFreesExactlyThem) {
  SlfPanel panel;
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[LABEL1]\n[BEVEL]\n"));
  const QList<QWidget*> first = CreatedObjects(panel);
  ASSERT_EQ(first.size(), 2);
  // The second Apply hides the first layout's created objects but keeps them, so the total is 2 +
  // 1.
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[GROUPBOX]\n"));
  const QList<QWidget*> both = CreatedObjects(panel);
  ASSERT_EQ(both.size(), 3);
  for (QWidget* w : first) EXPECT_TRUE(w->isHidden());
  const QList<QWidget*> fixedBefore = Stacking(panel);

  // FreeCreated deletes all three created objects and leaves every fixed control in place and
  // visible.
  panel.FreeCreated();
  EXPECT_TRUE(CreatedObjects(panel).empty());
  const QList<QWidget*> fixedAfter = Stacking(panel);
  EXPECT_EQ(fixedAfter.size(), fixedBefore.size() - 3);
  for (const SlfControl c : AllControls()) EXPECT_TRUE(fixedAfter.contains(panel.Control(c)));
  EXPECT_FALSE(panel.PasswordEdit()->isHidden());
  // A second call finds nothing to free and changes nothing.
  panel.FreeCreated();  // nothing left to free
  EXPECT_EQ(Stacking(panel).size(), fixedAfter.size());
}

TEST(SlfPanelLayout, BackgroundSectionsByExactCase) {
  struct Case {
    const char* section;
    bool changes;
  };
  // "BackGround" and "MyBackGround2" change the background, but all-lowercase "backgroundcolour"
  // does not.
  for (const Case& c :
       {Case{"BackGround", true}, Case{"MyBackGround2", true}, Case{"backgroundcolour", false}}) {
    SCOPED_TRACE(c.section);
    SlfPanel panel;
    panel.resize(50, 120);
    panel.Apply(SlfFromText(std::string("[EXITPASSWORDBOX]\ntop=0\n[") + c.section + "]\ncolor=clRed\n"));
    // The point 25,110 lies below the 26-pixel password edit at top 0, so it shows the panel
    // background. That is red when the section applied and black otherwise.
    EXPECT_EQ(panel.grab().toImage().pixelColor(25, 110), c.changes ? QColor(255, 0, 0) : QColor(0, 0, 0));
  }
}

TEST(SlfPanelLayout, AnalogClockTakesItsColours) {
  SlfPanel panel;
  panel.Apply(SlfFromText("[EXITPASSWORDBOX]\n[ANALOGCLOCK]\nleft=10\ntop=20\nwidth=80\nheight=80\n"
                          "backcolor=clBlue\ncolor=clNavy\ndotscolor=clYellow\nshowseconds=0\n"));
  auto* clock = qobject_cast<AnalogClock*>(panel.Control(SlfControl::AnalogClock));
  ASSERT_NE(clock, nullptr);
  EXPECT_FALSE(clock->isHidden());
  EXPECT_TRUE(clock->isEnabled());
  EXPECT_EQ(clock->geometry(), QRect(10, 20, 80, 80));
  // The face takes `color` over `backcolor`, which is why the corner pixel reads navy.
  EXPECT_EQ(clock->FaceColor(), QColor(0, 0, 128));  // `color` wins over `backcolor`
  EXPECT_EQ(clock->DotsColor(), QColor(255, 255, 0));
  EXPECT_FALSE(clock->ShowSeconds());
  EXPECT_EQ(clock->grab().toImage().pixelColor(1, 1), QColor(0, 0, 128));
}

}  // namespace
}  // namespace brivak::ui
