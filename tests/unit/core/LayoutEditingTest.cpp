/*
 * Tests the choices around editing a lock layout. They cover which editor opens, which file it
 * edits, whether an SLF source can be shown, and what follows once the editor closes. Every
 * function here is pure, so each case is one row of inputs against an expected result.
 */
#include "proj/core/lock/LayoutEditing.h"

#include <gtest/gtest.h>

namespace brivak::core {
namespace {

// The smallest SLF source these tests treat as showable: a single password-box section with its
// position and size.
constexpr const char* kWithBox = "[EXITPASSWORDBOX]\nleft=10\ntop=10\nwidth=100\nheight=20\n";

TEST(LayoutEditingTest, TheProgramsEditorWhileLockedTheSettingChoosesOnlyWhenUnlocked) {
  struct Case {
    bool locked, always;
    LayoutKind kind;
    LayoutEditorKind editor;
  };
  // While locked, the program's editor is always chosen. When unlocked, SLF layouts still use it,
  // and other kinds use the desktop's editor unless the always flag is set.
  const Case cases[] = {
      {true, false, LayoutKind::Html, LayoutEditorKind::Program},
      {true, true, LayoutKind::Html, LayoutEditorKind::Program},
      {true, false, LayoutKind::Slf, LayoutEditorKind::Program},
      {false, false, LayoutKind::Html, LayoutEditorKind::Desktop},
      {false, true, LayoutKind::Html, LayoutEditorKind::Program},
      {false, false, LayoutKind::Slf, LayoutEditorKind::Program},
      {false, false, LayoutKind::Other, LayoutEditorKind::Desktop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseLayoutEditor(c.locked, c.always, c.kind), c.editor)
        << c.locked << c.always << static_cast<int>(c.kind);
  }
}

TEST(LayoutEditingTest, TheLayoutTheSettingsNameIsEditedEvenWhenTheLockFellBackFromIt) {
  const LockLayout wanted{false, "/l/broken.ini"};
  // The final flag picks the layout the settings name over the one that was actually shown after
  // falling back.
  EXPECT_EQ(LayoutFileToEdit(wanted, "/l/simple.ini", true), "/l/broken.ini");
  EXPECT_EQ(LayoutFileToEdit(wanted, "/l/simple.ini", false), "/l/simple.ini");
  EXPECT_EQ(LayoutFileToEdit(LockLayout{true, ""}, "/l/page.html", false), "/l/page.html");
}

TEST(LayoutEditingTest, AnSlfSourceWithoutPasswordBoxOrWithABadValueCannotBeShown) {
  EXPECT_EQ(SlfSourceProblem(kWithBox), std::nullopt);
  // Extra sections do not matter as long as the password box is present; a source without one,
  // empty text included, yields a reason.
  EXPECT_EQ(SlfSourceProblem(std::string(kWithBox) + "[ANALOGCLOCK]\nleft=5\n"), std::nullopt);
  const auto none = SlfSourceProblem("[Layout]\nTitle=Empty\n");
  ASSERT_TRUE(none.has_value());
  EXPECT_NE(none->find("password box"), std::string::npos) << *none;
  EXPECT_TRUE(SlfSourceProblem("").has_value());
}

TEST(LayoutEditingTest, WhatFollowsTheEditor) {
  struct Case {
    LayoutKind kind;
    bool saved;
    std::string writeError, source;
    LayoutEditOutcome outcome;
  };
  // An unsaved edit changes nothing. A saved SLF with a password box reloads, one without it falls
  // back with a reason, and a write error is reported as NotSaved with that error text. HTML
  // sources are reloaded without checking their content.
  const Case cases[] = {
      {LayoutKind::Slf, false, "", "", LayoutEditOutcome::Unchanged},
      {LayoutKind::Slf, true, "", kWithBox, LayoutEditOutcome::Reload},
      {LayoutKind::Slf, true, "", "[Layout]\n", LayoutEditOutcome::Fallback},
      {LayoutKind::Slf, true, "Permission denied", kWithBox, LayoutEditOutcome::NotSaved},
      {LayoutKind::Html, true, "", "<html>anything</html>", LayoutEditOutcome::Reload},
  };
  for (const Case& c : cases) {
    const LayoutEditResult result = DecideAfterEdit(c.kind, c.saved, c.writeError, c.source);
    EXPECT_EQ(result.outcome, c.outcome) << c.source;
    if (c.outcome == LayoutEditOutcome::NotSaved) EXPECT_EQ(result.why, c.writeError);
    if (c.outcome == LayoutEditOutcome::Fallback) EXPECT_FALSE(result.why.empty());
  }
}

}  // namespace
}  // namespace brivak::core
