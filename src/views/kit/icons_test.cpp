// The built-in icons: every drawing parses and paints, at 1x and 2x.

#include "views/kit/icons.h"

#include <gtest/gtest.h>

#include <QImage>

#include "views/kit/qt_app_fixture.h"

namespace larkspire::views {
namespace {

using IconsTest = QtAppTest;

// Pixels painted, and whether every painted pixel has the asked-for hue.
struct Ink {
  int painted = 0;
  // Stays true when nothing is painted, so it means something only together with painted.
  bool onlyColour = true;
};

Ink inkOf(const QPixmap& pixmap, QColor colour) {
  Ink ink;
  // Not premultiplied, so a half-transparent edge pixel reads as its full colour rather than a
  // darkened one.
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = QColor::fromRgba(image.pixel(x, y));
      if (c.alpha() == 0) continue;
      ++ink.painted;
      // Faint edge pixels count as painted but are not judged by colour: at low alpha, rounding in
      // a premultiplied image can shift the channels by more than the tolerance of 8.
      if (c.alpha() > 128 &&
          (std::abs(c.red() - colour.red()) > 8 || std::abs(c.green() - colour.green()) > 8 ||
           std::abs(c.blue() - colour.blue()) > 8)) {
        ink.onlyColour = false;
      }
    }
  }
  return ink;
}

TEST_F(IconsTest, EveryIconPaintsInTheAskedColourAtOneAndTwoTimes) {
  const QColor colour("#1b365d");
  for (int i = 0; i < IconCount; ++i) {
    const auto icon = static_cast<Icon>(i);
    for (qreal dpr : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << iconName(icon) << " at " << dpr << "x");
      const QPixmap pixmap = iconPixmap(icon, colour, 16, dpr);
      ASSERT_FALSE(pixmap.isNull());
      EXPECT_EQ(pixmap.size(), QSize(16, 16) * dpr);
      EXPECT_EQ(pixmap.devicePixelRatio(), dpr);
      const Ink ink = inkOf(pixmap, colour);
      // A line drawing covers some of its square but never most of it.
      EXPECT_GT(ink.painted, 6 * dpr * dpr);
      // At 1x the bounds are more than 6 and fewer than 153.6 of 256 pixels, at 2x more than 24
      // and fewer than 614.4 of 1024.
      EXPECT_LT(ink.painted, 16 * 16 * dpr * dpr * 0.6);
      EXPECT_TRUE(ink.onlyColour);
    }
  }
}

TEST_F(IconsTest, ColourAndSizeGiveDifferentPixmapsAndTheSameOnesAgain) {
  const QPixmap light = iconPixmap(Icon::Gear, QColor("#141413"), 20);
  const QPixmap dark = iconPixmap(Icon::Gear, QColor("#ecebe4"), 20);
  EXPECT_NE(light.toImage(), dark.toImage());
  // Equal cache keys show that the cached pixmap itself came back, not a second drawing that looks
  // alike. The pixel ratio is part of the lookup, so 2x is a separate pixmap.
  EXPECT_EQ(light.cacheKey(), iconPixmap(Icon::Gear, QColor("#141413"), 20).cacheKey());
  EXPECT_NE(light.cacheKey(), iconPixmap(Icon::Gear, QColor("#141413"), 20, 2.0).cacheKey());
  EXPECT_TRUE(iconPixmap(Icon::Gear, QColor("#141413"), 0).isNull());
}

TEST_F(IconsTest, SharedDrawingsAreTheSame) {
  EXPECT_STREQ(iconName(Icon::TabFiles), iconName(Icon::Folder));
  EXPECT_STREQ(iconName(Icon::TabBranches), iconName(Icon::Branch));
}

TEST_F(IconsTest, IconOfHasNormalAndDisabledLooks) {
  const QIcon icon = iconOf(Icon::Check, QColor("#141413"), 16);
  const QImage normal = icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal).toImage();
  const QImage disabled = icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
  EXPECT_FALSE(normal.isNull());
  // The disabled look is the same drawing at 0.4 of the colour's alpha, so only opacity tells the
  // two apart.
  EXPECT_NE(normal, disabled);
}

}  // namespace
}  // namespace larkspire::views
