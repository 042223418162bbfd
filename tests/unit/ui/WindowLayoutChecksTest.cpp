// The screenshot tests' checks find what a person would see wrong, and pass a sound window.
#include "unit/ui/WindowLayoutChecks.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace brivak::test {
namespace {

// Matches a substring, so a check can name a fault without the sizes and class names around it.
bool Mentions(const std::vector<std::string>& faults, const std::string& part) {
  for (const std::string& fault : faults) {
    if (fault.find(part) != std::string::npos) return true;
  }
  return false;
}

// The layout sizes every control from its size hint. The label has a buddy, so its "&" marks a
// mnemonic and is not drawn.
TEST(WindowLayoutChecksTest, ASoundWindowHasNoFaults) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("&Name:"), &window);
  auto* edit = new QLineEdit(&window);
  label->setBuddy(edit);
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(new QCheckBox(QStringLiteral("Remember me"), &window));
  layout->addWidget(new QPushButton(QStringLiteral("&OK"), &window));
  window.show();
  // Lets the layout give the controls their geometry before the checks read it.
  QCoreApplication::processEvents();
  EXPECT_EQ(LayoutFaults(&window), std::vector<std::string>{});
}

// Fixed geometry, where each control breaks one rule.
TEST(WindowLayoutChecksTest, FindsALiteralAmpersandClippedTextOverlapsAndAControlCutOff) {
  QWidget window;
  window.resize(300, 200);
  auto* label = new QLabel(QStringLiteral("&Key:"), &window);
  label->setObjectName(QStringLiteral("lblKey"));
  label->setGeometry(10, 10, 80, 20);
  auto* narrow = new QCheckBox(QStringLiteral("A caption far wider than its box"), &window);
  narrow->setObjectName(QStringLiteral("chkNarrow"));
  narrow->setGeometry(10, 40, 60, 22);
  auto* first = new QPushButton(QStringLiteral("One"), &window);
  first->setObjectName(QStringLiteral("btnOne"));
  first->setGeometry(10, 80, 80, 26);
  auto* second = new QPushButton(QStringLiteral("Two"), &window);
  second->setObjectName(QStringLiteral("btnTwo"));
  // btnTwo spans x 60–140 and y 90–116, which crosses btnOne at x 10–90 and y 80–106.
  second->setGeometry(60, 90, 80, 26);
  auto* outside = new QLineEdit(&window);
  outside->setObjectName(QStringLiteral("edOutside"));
  // The edit spans x 250–350 in a window 300 wide, so it reaches out of its parent.
  outside->setGeometry(250, 150, 100, 24);
  window.show();
  QCoreApplication::processEvents();
  const std::vector<std::string> faults = LayoutFaults(&window);
  EXPECT_TRUE(Mentions(faults, "'lblKey' \"&Key:\" shows its '&'")) << ::testing::PrintToString(faults);
  EXPECT_TRUE(Mentions(faults, "'chkNarrow' \"A caption far wider than its box\" is clipped"));
  EXPECT_TRUE(Mentions(faults, "'btnOne' \"One\" overlaps QPushButton 'btnTwo'"));
  EXPECT_TRUE(Mentions(faults, "'edOutside' \"\" reaches out of its parent"));
  // Exactly four faults: nothing else in this window may be reported.
  EXPECT_EQ(faults.size(), 4u) << ::testing::PrintToString(faults);
}

}  // namespace
}  // namespace brivak::test
