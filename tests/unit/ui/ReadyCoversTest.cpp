/*
 * Checks that ReadyCovers makes one black, window-manager-bypassing cover per Qt screen at
 * start-up, each matching its screen's geometry. The covers stay unmapped until Show, and Shown
 * and visibility follow Show and Hide.
 */
#include "proj/ui/lockscreen/ReadyCovers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace brivak::ui {
namespace {

TEST(ReadyCoversTest, OneUnmappedBlackCoverPerMonitorUntilShownThenHiddenAgain) {
  ReadyCovers covers;
  const auto screens = QGuiApplication::screens();
  ASSERT_EQ(covers.Windows().size(), static_cast<std::size_t>(screens.size()));
  for (std::size_t i = 0; i < covers.Windows().size(); ++i) {
    QWidget* cover = covers.Windows()[i];
    EXPECT_FALSE(cover->isVisible()) << "made at start-up, mapped only for a lock";
    // Covers are matched to screens by index, so the cover order follows
    // QGuiApplication::screens().
    EXPECT_EQ(cover->geometry(), screens[static_cast<int>(i)]->geometry());
    EXPECT_TRUE(cover->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_EQ(cover->palette().color(QPalette::Window), QColor(Qt::black));
  }
  covers.Show();
  EXPECT_TRUE(covers.Shown());
  for (QWidget* cover : covers.Windows()) EXPECT_TRUE(cover->isVisible());
  covers.Hide();
  EXPECT_FALSE(covers.Shown());
  for (QWidget* cover : covers.Windows()) EXPECT_FALSE(cover->isVisible());
}

}  // namespace
}  // namespace brivak::ui
