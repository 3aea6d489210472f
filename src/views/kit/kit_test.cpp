// The design kit's widgets, offscreen: the rules only widgets can show.

#include "views/kit/kit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <random>
#include <vector>

#include "views/kit/badge_paint.h"
#include "views/kit/modal_frame.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/toast_layer.h"

namespace larkspire::views::kit {
namespace {

// A widget passed to shown() becomes a child of window_, so it is freed with the window and finds
// its colours through the theme applied there. Each test gets a window of its own, so a switch to
// the dark theme in one test does not reach the next.
class KitTest : public QtAppTest {
 protected:
  // A shown window in the light palette for the widgets under test.
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    applyTheme(*window_, "light", "comfortable");
    // Keeps a real window off the screen while Qt still counts it as shown. isVisible() is true
    // for a child only when its ancestors are shown as well, so the visibility checks below depend
    // on the show() that follows.
    window_->setAttribute(Qt::WA_DontShowOnScreen);
    window_->show();
  }
  template <typename W>
  W* shown(W* w) {
    // setParent() hides a widget, so show() has to come after it. Parts the widget hid by itself,
    // such as an idle spinner, stay hidden.
    w->setParent(window_.get());
    w->show();
    return w;
  }
  std::unique_ptr<QWidget> window_;
};

TEST_F(KitTest, ActionButtonBusyDisablesAndShowsTheSpinnerBeforeTheLabel) {
  auto* idle = shown(actionButton("Push", false));
  EXPECT_TRUE(idle->isEnabled());
  EXPECT_FALSE(idle->spinner()->isVisible());
  EXPECT_EQ(idle->accessibleName(), "Push");

  // The second argument picks the primary look, the third is busy. Busy reaches the button through
  // setBusy(), the same path a later sync takes.
  auto* busy = shown(actionButton("Push", false, true));
  EXPECT_FALSE(busy->isEnabled());
  ASSERT_TRUE(busy->spinner()->isVisible());
  EXPECT_TRUE(busy->spinner()->animating());
  // right() is the last column inside the spinner, so a strictly smaller value means the label
  // starts beyond it. Both positions come from the button's row layout.
  EXPECT_LT(busy->spinner()->geometry().right(), busy->textLabel()->x());

  busy->setBusy(false);  // a sync after the work ended
  EXPECT_TRUE(busy->isEnabled());
  EXPECT_FALSE(busy->spinner()->isVisible());
  EXPECT_FALSE(busy->spinner()->animating());
}

TEST_F(KitTest, PrimaryActionButtonIsDisabledWhenBusyOrNotAllowed) {
  // The button is enabled only when it is allowed and not busy, while the spinner follows busy
  // alone. In the last case both reasons to disable hold and the spinner still shows.
  struct Case {
    bool busy, enabled, wantEnabled, wantSpinner;
  } cases[] = {
      {false, true, true, false},
      {false, false, false, false},
      {true, true, false, true},
      {true, false, false, true},
  };
  for (const auto& c : cases) {
    auto* b = shown(primaryActionButton("Commit", c.busy, c.enabled));
    EXPECT_EQ(b->isEnabled(), c.wantEnabled) << c.busy << c.enabled;
    EXPECT_EQ(b->spinner()->isVisible(), c.wantSpinner) << c.busy << c.enabled;
    EXPECT_EQ(b->property("kind").toString(), "primary");
    EXPECT_EQ(b->height(), 28);
  }
}

TEST_F(KitTest, ToolButtonBusyKeepsLabelAndHintAndStaysEnabled) {
  // A tool button's style turns disableWhileBusy off, so busy changes only what it draws and it
  // can still be pressed.
  auto* b = shown(toolButton(Icon::Refresh, "Fetch", "Ctrl+F", true));
  EXPECT_TRUE(b->isEnabled());
  EXPECT_TRUE(b->spinner()->isVisible());
  EXPECT_EQ(b->label(), "Fetch");
  EXPECT_TRUE(b->hintLabel()->isVisible());
  EXPECT_EQ(b->hintLabel()->text(), "Ctrl+F");
  EXPECT_EQ(b->accessibleName(), "Fetch");
  // The spinner stands in for the icon.
  EXPECT_FALSE(b->iconView()->isVisible());
  // The icon comes back because setIcon() noted in the hasIcon property that there is one; the
  // icon's visibility could not tell, since busy had cleared it.
  b->setBusy(false);
  EXPECT_TRUE(b->iconView()->isVisible());

  // With no icon, label or hint there is nothing to measure, and the height still holds because
  // the style fixes it.
  auto* bare = shown(toolButton(std::nullopt, "", ""));
  EXPECT_EQ(bare->height(), 26);
  EXPECT_TRUE(bare->accessibleName().isEmpty());
}

TEST_F(KitTest, ListRowTooltipWithEmptyTextSetsNothing) {
  auto* row = shown(queueItemRow());
  listRowTooltip(row, "");
  EXPECT_TRUE(row->toolTip().isEmpty());
  EXPECT_TRUE(row->accessibleDescription().isEmpty());

  // The description keeps the text as written for screen readers. The tooltip holds it escaped, so
  // the tag shows as characters instead of turning the letter bold.
  listRowTooltip(row, "a <b> & c");
  EXPECT_EQ(row->accessibleDescription(), "a <b> & c");
  EXPECT_TRUE(row->toolTip().contains("a &lt;b&gt; &amp; c"));
}

TEST_F(KitTest, TooltipWidthFollowsTheSpacing) {
  // Both widths are 80 times the spacing: 3 gives 240 and 4 gives 320. Zero and negative spacing
  // get the same width as 4.
  EXPECT_EQ(tooltipBox(3).maxWidth, 240);
  EXPECT_EQ(tooltipBox(4).maxWidth, 320);
  EXPECT_EQ(tooltipBox(0).maxWidth, 320);
  EXPECT_EQ(tooltipBox(-2).maxWidth, 320);
}

TEST_F(KitTest, AheadBehindColoursEachGroupByItsCount) {
  const DesignPalette& light = designPalette(false);
  auto* ab = shown(new AheadBehind(3, 0));
  // Reads the colour group the widget is in at the moment. Kit labels write one colour to both the
  // active and the inactive group, so the answer does not hang on whether this window is active.
  const auto colour = [](QWidget* w) { return w->palette().color(QPalette::WindowText); };
  EXPECT_EQ(ab->aheadLabel()->text(), "3");
  EXPECT_EQ(colour(ab->aheadLabel()), light.TextMuted);
  EXPECT_EQ(ab->behindLabel()->text(), "0");
  EXPECT_EQ(colour(ab->behindLabel()), light.TextFaint);

  // A negative count is coloured like zero. Only a count above zero gets the stronger muted
  // colour.
  ab->setCounts(0, -1);
  EXPECT_EQ(colour(ab->aheadLabel()), light.TextFaint);
  EXPECT_EQ(colour(ab->behindLabel()), light.TextFaint);
  ab->setCounts(0, 2);
  EXPECT_EQ(colour(ab->behindLabel()), light.TextMuted);

  // A switch to the dark palette recolours without a sync.
  applyTheme(*window_, "dark", "comfortable");
  // No setter ran since the switch. The watcher that the label's showEvent() put on the window saw
  // the change and had each kit label look its colour up again.
  EXPECT_EQ(colour(ab->behindLabel()), designPalette(true).TextMuted);
}

TEST_F(KitTest, LabelsInStyledButtonsFollowAThemeSwitch) {
  auto* b = shown(actionButton("Push", false));
  auto* card = shown(new Card("Version"));
  const auto colour = [](QWidget* w) { return w->palette().color(QPalette::WindowText); };
  // grab() paints the window and its children at once, which runs TextLabel::paintEvent() and with
  // it the last colour check before the text is drawn.
  window_->grab();
  EXPECT_EQ(colour(b->textLabel()), designPalette(false).TextSoft);
  applyTheme(*window_, "dark", "comfortable");
  window_->grab();  // what matters is the colour the label paints with
  EXPECT_EQ(colour(b->textLabel()), designPalette(true).TextSoft);
  EXPECT_EQ(colour(card->findChild<QLabel*>()), designPalette(true).Text);
  // Disabled text is faint, as the style sheet draws a disabled button.
  b->setEnabled(false);
  // Names the Disabled group outright, the one that setRoleColour() fills with TextFaint whatever
  // the label's own role is.
  EXPECT_EQ(b->textLabel()->palette().color(QPalette::Disabled, QPalette::WindowText),
            designPalette(true).TextFaint);
}

TEST_F(KitTest, ContentSitsInsideTheButtonsPadding) {
  auto* action = shown(actionButton("Push", false));
  auto* tool = shown(toolButton(Icon::Refresh, "Fetch", ""));
  window_->grab();
  EXPECT_EQ(action->height(), 28);
  EXPECT_EQ(action->textLabel()->x(), 12);
  // The hidden spinner, icon and hint take neither width nor a gap in the layout, so only the
  // label stands between the two paddings of 12.
  EXPECT_EQ(action->width(), 12 + action->textLabel()->width() + 12);
  EXPECT_EQ(tool->iconView()->x(), 6);
}

TEST_F(KitTest, EmptyStateWithoutMessageShowsOnlyTheTitle) {
  auto* e = shown(emptyState("Nothing here", ""));
  EXPECT_TRUE(e->titleLabel()->isVisible());
  EXPECT_FALSE(e->messageLabel()->isVisible());
  // emptyState() offers no place for buttons, so a caller must expect null here.
  // emptyStateActions() below returns a layout even when its message is empty.
  EXPECT_EQ(e->actions(), nullptr);
  e->setMessage("Open a repository.");
  EXPECT_TRUE(e->messageLabel()->isVisible());

  auto* withActions = shown(emptyStateActions("Clean", ""));
  ASSERT_NE(withActions->actions(), nullptr);
  EXPECT_FALSE(withActions->messageLabel()->isVisible());
}

// A pane too short for the whole state (a tall banner above it) gives up
// the outer margins, then the badge: its parts never draw over one another.
TEST_F(KitTest, AShortEmptyStateNeverDrawsItsPartsOverOneAnother) {
  auto* e = shown(emptyStateActions("No files here.", ""));
  auto* button = new QPushButton("New file", e);
  e->actions()->addWidget(button);
  QWidget* badge = nullptr;
  // The badge has no accessor, so it is looked up by its kind property. The assertion after the
  // loop stops the test before a null badge is used.
  for (auto* f : e->findChildren<QFrame*>()) {
    if (f->property("kind") == "emptyBadge") badge = f;
  }
  ASSERT_NE(badge, nullptr);
  // From roomy to cramped. Only the two ends fix whether the badge shows; at 180 and 150 either is
  // accepted as long as nothing overlaps.
  for (const int height : {400, 180, 150, 110}) {
    SCOPED_TRACE(height);
    e->setGeometry(0, 0, 300, height);
    // Delivers the layout requests still waiting, so the geometry read below belongs to this
    // height and not to the one before.
    QApplication::processEvents();
    std::vector<QRect> parts;
    // Listed from top to bottom, because each part is compared with the one before it. A hidden
    // part is left out: without the badge, the title is compared directly with the button.
    for (QWidget* w : std::initializer_list<QWidget*>{badge, e->titleLabel(), button}) {
      if (w->isVisible()) parts.push_back(w->geometry());
    }
    for (size_t i = 1; i < parts.size(); ++i) {
      EXPECT_LE(parts[i - 1].bottom(), parts[i].top()) << i;
    }
    if (height == 400) {
      EXPECT_TRUE(badge->isVisible());
    } else if (height == 110) {
      EXPECT_FALSE(badge->isVisible());
    }
  }
}

TEST_F(KitTest, SyncSettersDoNotTouchUnchangedOrEditedText) {
  auto* field = shown(new QueueSearchField("Search"));
  QString changed;
  int submitted = 0;
  field->onChange([&](const QString& t) { changed = t; });
  field->onSubmit([&] { ++submitted; });
  field->setText("abc");  // from App: no change callback
  EXPECT_EQ(field->edit()->text(), "abc");
  EXPECT_TRUE(changed.isEmpty());

  // A widget has keyboard focus only inside the active window, so the window is activated before
  // the edit is focused.
  QApplication::setActiveWindow(window_.get());
  field->edit()->setFocus();
  // The caret stands at the end after setText(), and the key without Shift types a small letter,
  // so "abc" becomes "abcd".
  QTest::keyClick(field->edit(), Qt::Key_D);
  EXPECT_EQ(changed, "abcd");
  field->setText("abc");  // a stale sync while the user types
  EXPECT_EQ(field->edit()->text(), "abcd");
  QTest::keyClick(field->edit(), Qt::Key_Return);
  EXPECT_EQ(submitted, 1);
}

TEST_F(KitTest, PaneSpinnerAnimatesOnlyWhileVisible) {
  auto* pane = shown(new PaneSpinner());
  EXPECT_TRUE(pane->spinner()->animating());
  // The spinner itself is not hidden here. Hiding its parent sends it a hide event too, and
  // Spinner::hideEvent() stops the timer.
  pane->hide();
  EXPECT_FALSE(pane->spinner()->animating());
}

TEST_F(KitTest, SoftSelectionUsesThePaleSelectionAndRestores) {
  // A window whose selection is the strong accent.
  QPalette strong = window_->palette();
  strong.setColor(QPalette::Highlight, designPalette(false).Accent);
  window_->setPalette(strong);
  auto* list = shown(new QListWidget());
  const QString sheetBefore = list->styleSheet();
  // The returned function undoes the change. It is kept until after the theme switch, to show that
  // it still works then.
  auto restore = softSelection(list);
  EXPECT_EQ(list->palette().color(QPalette::Highlight), designPalette(false).Selection);
  EXPECT_EQ(list->palette().color(QPalette::HighlightedText), designPalette(false).Text);
  applyTheme(*window_, "dark", "comfortable");
  // Read again after the switch, so that only the highlight is replaced and the other colours stay
  // those of the dark theme.
  strong = window_->palette();
  strong.setColor(QPalette::Highlight, designPalette(true).Accent);
  window_->setPalette(strong);
  // The pale colour has to come from the dark palette now. A colour fixed when softSelection() was
  // called would still be the light one.
  EXPECT_EQ(list->palette().color(QPalette::Highlight), designPalette(true).Selection);
  restore();
  EXPECT_EQ(list->styleSheet(), sheetBefore);
  EXPECT_NE(list->palette().color(QPalette::Highlight), designPalette(true).Selection);
}

TEST_F(KitTest, WidestMonoWidthMeasuresTheLineWithTheMostCells) {
  const QFontMetricsF metrics(monoFontPx(12));
  // Two characters that take two cells each. A choice by character count would pick "abc" and fail
  // the check below.
  const double wide = metrics.horizontalAdvance(QString::fromUtf8("\u4e2d\u6587"));
  EXPECT_EQ(widestMonoWidth({"abc", "\u4e2d\u6587"}, 12), wide);  // 4 cells against 3
  // Both lines have two cells, and in a fixed-pitch font they are equally wide, so a tie may go to
  // either.
  EXPECT_EQ(widestMonoWidth({"ab", "cd"}, 12), metrics.horizontalAdvance("ab"));
  EXPECT_EQ(widestMonoWidth({}, 12), 0);
  EXPECT_EQ(widestMonoWidth({"", ""}, 12), 0);
}

// A toast's action with an "&" shows it as written: Qt takes no mnemonic
// from it and no letter goes missing.
TEST_F(KitTest, AToastActionShowsItsAmpersand) {
  auto* layer = new ToastLayer(window_.get());
  ToastSpec s;
  s.ID = s.Title = "Pushed";
  // In a button's text Qt reads a single ampersand as the mark of a shortcut letter and a doubled
  // one as a plain ampersand, hence the doubled form expected below.
  s.Action = "Set upstream & push";
  s.OnAction = [] {};
  layer->add(s);
  ASSERT_EQ(layer->rows().size(), 1u);
  auto* action = layer->rows()[0]->findChild<QPushButton*>("toastAction");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->text().toStdString(), "Set upstream && push");
  EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty());
}

TEST_F(KitTest, AvatarPixmapKeepsHardPixelEdges) {
  AvatarItem item;
  item.bm.width = item.bm.height = 2;
  // Four bytes a pixel, row by row: red, blue, then blue, red.
  item.bm.rgba = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
  // 14 pixels at a device ratio of 2 make an image 28 wide, so each source pixel covers a square
  // of 14. In the top row 13 is the last red column and 14 the first blue one.
  const QImage img = avatarPixmap(item, 14, 2.0).toImage();
  ASSERT_EQ(img.width(), 28);
  // Every pixel is one of the two source colours: no blended edge.
  for (int x = 0; x < 28; ++x) {
    const QColor c = img.pixelColor(x, 0);
    EXPECT_TRUE(c == QColor(255, 0, 0) || c == QColor(0, 0, 255)) << x;
  }
  EXPECT_EQ(img.pixelColor(13, 0), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(14, 0), QColor(0, 0, 255));
}

// The shadows' blur, against its definition: each pass sets a pixel to the
// mean (rounded down) of the 2r+1 pixels around it in its row or column,
// outside the image counting as 0; rows then columns, three times.
TEST_F(KitTest, ShadowBlurIsThreeBoxPassesOverRowsAndColumns) {
  struct Case {
    int w, h, r;
  };
  // Widths 41 and 17 give rows of 44 and 20 bytes, which shows up code that steps by width instead
  // of row length. In the last case the window of 25 pixels is larger than the image in both
  // directions.
  for (Case c : {Case{41, 29, 1}, Case{41, 29, 6}, Case{17, 9, 12}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.r);
    QImage image(c.w, c.h, QImage::Format_Alpha8);  // rows padded to 4 bytes
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) image.scanLine(y)[x] = static_cast<uchar>(random() % 256);
    }
    std::vector<int> want(static_cast<size_t>(c.w * c.h));
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) want[static_cast<size_t>(y * c.w + x)] = image.scanLine(y)[x];
    }
    auto pass = [&](bool rows) {
      // Reads from a copy: without it a pixel would be averaged from neighbours this same pass had
      // already changed.
      const std::vector<int> in = want;
      for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
          int sum = 0;
          for (int k = -c.r; k <= c.r; ++k) {
            const int px = rows ? x + k : x, py = rows ? y : y + k;
            if (px >= 0 && px < c.w && py >= 0 && py < c.h)
              sum += in[static_cast<size_t>(py * c.w + px)];
          }
          // The divisor stays 2r+1 at the edges, where fewer pixels are summed. With r = 1, a
          // first pixel of 90 beside one of 60 becomes (0 + 90 + 60) / 3 = 50, so the blur fades
          // towards the border.
          want[static_cast<size_t>(y * c.w + x)] = sum / (2 * c.r + 1);
        }
      }
    };
    for (int round = 0; round < 3; ++round) {
      pass(true);
      pass(false);
    }
    blurAlpha(image, c.r);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        ASSERT_EQ(image.scanLine(y)[x], want[static_cast<size_t>(y * c.w + x)]) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace larkspire::views::kit

namespace larkspire::views::kit {
namespace {

// A row of badges keeps as many as fit whole, and room for "+n" after them
// when some are left out.
TEST(FittingBadgesTest, KeepsWhatFitsAndRoomForTheCountOfTheRest) {
  // Gives "+n" a width of 20 for any count, which keeps the sums in the table simple.
  const auto plus = [](size_t) { return 20; };
  // The gap is 4. Three badges of 30, each with its gap, take 3 * 34 = 102. In a room of 95 two of
  // them and "+1" take 68 + 20 = 88. In the last case both narrow chips and "+1" would fit in 60,
  // yet the answer is 1: counting stops at the first chip that does not fit.
  struct Case {
    const char* name;
    std::vector<int> widths;
    int room;
    size_t fit;
  } cases[] = {
      {"none", {}, 100, 0},
      {"all fit", {30, 30, 30}, 110, 3},
      {"all fit exactly", {30, 30, 30}, 102, 3},
      {"the last one gives way to +1", {30, 30, 30}, 95, 2},
      {"two give way to +2", {30, 30, 30}, 60, 1},
      {"only +3 fits", {30, 30, 30}, 30, 0},
      {"one wide chip among narrow ones", {10, 80, 10}, 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fittingBadges(c.widths, c.room, 4, plus), c.fit);
  }
}

// A badge without a width limit draws its whole text: "+2" is not elided
// to nothing.
class BadgeTest : public QtAppTest {};

TEST_F(BadgeTest, WithoutALimitKeepsItsText) {
  const QFont font = monoFontPx(8.5);
  const int text = QFontMetrics(font).horizontalAdvance(QStringLiteral("+2"));
  // If the font measured nothing, the width checks below would pass even for a badge that had lost
  // its text.
  ASSERT_GT(text, 0);
  EXPECT_EQ(badgeWidth(QStringLiteral("+2"), font), text + 8);
  QImage image(200, 40, QImage::Format_ARGB32);
  QPainter p(&image);
  const QRect box =
      paintBadge(p, 0, 20, QStringLiteral("+2"), font, Qt::black, Qt::white, INT_MAX, 2);
  EXPECT_EQ(box.width(), text + 8);
  // With a limit the whole badge, padding included, is at most 40 wide, however long the name.
  EXPECT_LT(badgeWidth(QStringLiteral("a long reference name"), font, 40), 41);
}

}  // namespace
}  // namespace larkspire::views::kit
