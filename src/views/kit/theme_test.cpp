// The design palette, the style sheet and fonts made from it, and the brand.

#include "views/kit/theme.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "views/kit/brand.h"
#include "views/kit/icons.h"
#include "views/kit/qt_app_fixture.h"

namespace larkspire::views {
namespace {

using ThemeTest = QtAppTest;

// One row of the expected colours. The pointer to member lets a single loop read the same field
// from the light and the dark palette, so a row needs no code of its own. The strings are
// lower-case #rrggbb, the form QColor::name gives, and leave out the alpha.
struct Swatch {
  const char* name;
  QColor DesignPalette::*field;
  const char* light;
  const char* dark;
};

// Every colour of the design, in its order.
const Swatch kSwatches[] = {
    {"Background", &DesignPalette::Background, "#f5f4ed", "#15171c"},
    {"Surface", &DesignPalette::Surface, "#faf9f5", "#1b1e24"},
    {"SurfaceWarm", &DesignPalette::SurfaceWarm, "#e8e6dc", "#23262d"},
    {"Chrome", &DesignPalette::Chrome, "#efece1", "#181b20"},
    {"ChromeAlt", &DesignPalette::ChromeAlt, "#e9e6da", "#202329"},
    {"Hover", &DesignPalette::Hover, "#f1eee4", "#24272e"},
    {"Text", &DesignPalette::Text, "#141413", "#ecebe4"},
    {"TextSoft", &DesignPalette::TextSoft, "#3d3d3a", "#d3d1c7"},
    {"TextMuted", &DesignPalette::TextMuted, "#504e49", "#b2afa3"},
    {"TextFaint", &DesignPalette::TextFaint, "#9a978b", "#8f8c82"},
    {"Border", &DesignPalette::Border, "#e8e6dc", "#2a2e36"},
    {"BorderSoft", &DesignPalette::BorderSoft, "#e5e3d8", "#252932"},
    {"BorderStrong", &DesignPalette::BorderStrong, "#d8d4c4", "#3a3f49"},
    {"Accent", &DesignPalette::Accent, "#1b365d", "#9dc0e8"},
    {"AccentHover", &DesignPalette::AccentHover, "#244672", "#b3d0f0"},
    {"AccentPressed", &DesignPalette::AccentPressed, "#142a48", "#82a9d5"},
    {"AccentText", &DesignPalette::AccentText, "#faf9f5", "#101c2c"},
    {"AccentSoft", &DesignPalette::AccentSoft, "#e4ecf5", "#22303f"},
    {"Success", &DesignPalette::Success, "#4a6b3a", "#9cbf84"},
    {"Warning", &DesignPalette::Warning, "#8a6b1f", "#d4b465"},
    {"Danger", &DesignPalette::Danger, "#8a3a30", "#dd958a"},
    {"AddWash", &DesignPalette::AddWash, "#edf2e5", "#1e2a20"},
    {"DelWash", &DesignPalette::DelWash, "#f7ebe7", "#2d2020"},
    {"WarnWash", &DesignPalette::WarnWash, "#f5efdc", "#2b2719"},
    {"DangerWash", &DesignPalette::DangerWash, "#f7e9e5", "#2d1e1c"},
    {"InfoWash", &DesignPalette::InfoWash, "#e9eef5", "#1d2633"},
    {"Selection", &DesignPalette::Selection, "#dbe5f0", "#2c3d52"},
    {"Focus", &DesignPalette::Focus, "#142a48", "#9dc0e8"},
    {"Shadow", &DesignPalette::Shadow, "#141413", "#000000"},
};

TEST(DesignPaletteTest, EveryColourOfBothAppearances) {
  // DesignPalette holds nothing but QColor fields, so its size divided by that of a QColor is its
  // number of colours. A colour added to the struct without a row in kSwatches stops the build
  // here instead of going untested.
  static_assert(sizeof(DesignPalette) == std::size(kSwatches) * sizeof(QColor));
  for (const Swatch& s : kSwatches) {
    SCOPED_TRACE(s.name);
    const QColor light = designPalette(false).*s.field;
    const QColor dark = designPalette(true).*s.field;
    // HexRgb drops the alpha channel, so a translucent colour would pass this comparison as if it
    // were opaque; the alpha is therefore compared separately below.
    EXPECT_EQ(light.name(QColor::HexRgb), QString::fromLatin1(s.light));
    EXPECT_EQ(dark.name(QColor::HexRgb), QString::fromLatin1(s.dark));
    // Shadow is the one translucent colour: alpha 20 of 255 is about 8 % in light, 102 of 255 is
    // 40 % in dark.
    const bool shadow = s.field == &DesignPalette::Shadow;
    EXPECT_EQ(light.alpha(), shadow ? 20 : 255);
    EXPECT_EQ(dark.alpha(), shadow ? 102 : 255);
  }
}

// Pairs that must stay equal within one appearance, whatever their value. They need not hold in
// the other one: Border equals SurfaceWarm in light (#e8e6dc), but in dark they are #2a2e36 and
// #23262d.
TEST(DesignPaletteTest, SharedValues) {
  const DesignPalette& light = designPalette(false);
  const DesignPalette& dark = designPalette(true);
  EXPECT_EQ(light.Border, light.SurfaceWarm);
  EXPECT_EQ(dark.Accent, dark.Focus);
  EXPECT_EQ(light.AccentPressed, light.Focus);
  EXPECT_EQ(light.Surface, light.AccentText);
}

// The match is exact: a capital letter, a trailing space or an empty setting all give the compact
// spacing of 3 and no error.
TEST(DesignPaletteTest, SpacingOfTheDensity) {
  const std::pair<const char*, int> cases[] = {
      {"comfortable", 4}, {"compact", 3}, {"", 3}, {"Comfortable", 3}, {"comfortable ", 3}};
  for (const auto& [density, spacing] : cases) {
    EXPECT_EQ(themeSpacing(density), spacing) << '"' << density << '"';
  }
}

TEST(DesignPaletteTest, QtPaletteSlots) {
  for (bool dark : {false, true}) {
    const DesignPalette& p = designPalette(dark);
    const QPalette q = qpaletteOf(p);
    EXPECT_EQ(q.color(QPalette::Window), p.Background);
    EXPECT_EQ(q.color(QPalette::Base), p.Surface);
    EXPECT_EQ(q.color(QPalette::WindowText), p.Text);
    EXPECT_EQ(q.color(QPalette::Highlight), p.Selection);
    EXPECT_EQ(q.color(QPalette::Link), p.Accent);
    // A tooltip is the inverse of the page: Text behind Background.
    EXPECT_EQ(q.color(QPalette::ToolTipBase), p.Text);
    EXPECT_EQ(q.color(QPalette::ToolTipText), p.Background);
    // Naming the Disabled group matters, because color() with a role alone reads the palette's
    // current group and would not show the greyed label colour.
    EXPECT_EQ(q.color(QPalette::Disabled, QPalette::ButtonText), p.TextFaint);
  }
}

// Warnings Qt prints while the style sheet is parsed and applied.
QStringList* warnings = nullptr;
// Qt takes a plain function pointer as message handler, so the list to fill has to be reached
// through the global pointer. Debug output is dropped. Messages are not passed on to the previous
// handler, so while this one is installed they show up only in the list.
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && warnings != nullptr) warnings->append(text);
}

TEST_F(ThemeTest, TheStyleSheetReachesWidgetsByKind) {
  QStringList seen;
  warnings = &seen;
  // Installed before the first applyTheme, so that complaints about parsing the sheet are caught
  // as well as those from polishing single widgets.
  const QtMessageHandler previous = qInstallMessageHandler(collect);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const DesignPalette& p = designPalette(dark);
    QWidget window;
    applyTheme(window, dark ? "dark" : "light", "comfortable");
    auto* column = new QVBoxLayout(&window);
    struct Case {
      const char* kind;
      bool label;
      QColor text;
      QPalette::ColorRole role;
    };
    const Case cases[] = {
        {"primary", false, p.AccentText, QPalette::ButtonText},
        {"action", false, p.TextSoft, QPalette::ButtonText},
        {"link", false, p.Accent, QPalette::ButtonText},
        {"queueAction", false, p.TextMuted, QPalette::ButtonText},
        {"muted", true, p.TextMuted, QPalette::WindowText},
        {"danger", true, p.Danger, QPalette::WindowText},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.kind);
      // The two branches have different pointer types, so one is cast to QWidget* to give the
      // conditional a common type.
      QWidget* w = c.label ? static_cast<QWidget*>(new QLabel("x")) : new QPushButton("x");
      // The kind has to be set before the widget is polished, since the selectors on the property
      // are matched at that point; a later change would need a re-polish.
      w->setProperty("kind", c.kind);
      column->addWidget(w);
      // The window is never shown, and showing is what normally polishes a widget. Without this
      // call the palette read below would not yet carry the colours of the sheet.
      w->ensurePolished();
      EXPECT_EQ(w->palette().color(c.role), c.text);
    }
    auto* primary = new QPushButton("x");
    primary->setProperty("kind", "primary");
    column->addWidget(primary);
    primary->ensurePolished();
    EXPECT_EQ(primary->palette().color(QPalette::Button), p.Accent);
  }
  qInstallMessageHandler(previous);
  // The list is local to this test, so the global must not keep pointing at it after the return.
  warnings = nullptr;
  EXPECT_TRUE(seen.isEmpty()) << seen.join('\n').toStdString();
}

TEST_F(ThemeTest, TheSheetChangesWithTheDensityAndTheAppearanceOnly) {
  QWidget window;
  applyTheme(window, "light", "comfortable");
  const QString comfortable = qApp->styleSheet();
  applyTheme(window, "light", "comfortable");
  EXPECT_EQ(qApp->styleSheet(), comfortable);
  applyTheme(window, "light", "compact");
  const QString compact = qApp->styleSheet();
  EXPECT_NE(compact, comfortable);
  // An empty density has the same spacing as "compact", 3, so the sheet must come out identical;
  // only the switch to dark below may change it.
  applyTheme(window, "light", "");
  EXPECT_EQ(qApp->styleSheet(), compact);
  applyTheme(window, "dark", "");
  EXPECT_NE(qApp->styleSheet(), compact);
  EXPECT_TRUE(qApp->styleSheet().contains(designPalette(true).Accent.name()));
}

TEST_F(ThemeTest, CurrentPaletteIsThatOfTheWindow) {
  QWidget window;
  auto* child = new QLabel("x", &window);
  EXPECT_TRUE(applyTheme(window, "dark", "comfortable"));
  // The addresses are compared, not the colours: currentPalette must hand back the very object
  // designPalette returns. The label was never themed itself, so the answer has to come from its
  // parent window.
  EXPECT_EQ(&currentPalette(*child), &designPalette(true));
  EXPECT_EQ(window.palette().color(QPalette::Window), designPalette(true).Background);
  EXPECT_FALSE(applyTheme(window, "light", "comfortable"));
  EXPECT_EQ(&currentPalette(*child), &designPalette(false));
  EXPECT_EQ(window.palette().color(QPalette::Window), designPalette(false).Background);
}

TEST_F(ThemeTest, WindowsThatFollowTheSystemChangeWithIt) {
  // The application palette is shared by the whole process, so it is kept here and put back at the
  // end.
  const QPalette system = QGuiApplication::palette();
  // The themed widget of a main window sits inside the native frame.
  QWidget frame;
  auto* following = new QWidget(&frame);
  auto* inside = new QLabel("x", following);
  QWidget light;
  applyTheme(*following, "system", "comfortable");
  applyTheme(light, "light", "comfortable");
  // The platform layer installs the system's appearance as the application palette.
  QGuiApplication::setPalette(qpaletteOf(designPalette(true)));
  // There is no further applyTheme call and no event loop run in between, so the widget must have
  // been themed again by the time setPalette returns. The light window, which names its
  // appearance, must stay as it was.
  EXPECT_EQ(&currentPalette(*inside), &designPalette(true));
  EXPECT_EQ(following->palette().color(QPalette::Window), designPalette(true).Background);
  EXPECT_EQ(&currentPalette(light), &designPalette(false));
  QGuiApplication::setPalette(qpaletteOf(designPalette(false)));
  EXPECT_EQ(&currentPalette(*inside), &designPalette(false));
  // Deleting the child also takes it out of the frame, so the frame does not delete it again. It
  // happens before the last setPalette so that one more palette change arrives after the widget is
  // gone.
  delete following;  // a themed widget that is gone is no trouble
  QGuiApplication::setPalette(system);
}

TEST_F(ThemeTest, FontStacksEndWithTheFallbacks) {
  const QStringList ui = uiFont().families();
  ASSERT_GE(ui.size(), 3);
  EXPECT_EQ(ui.first(), "system-ui");
  // Only the first family and the last three are fixed; what stands between them is left open. The
  // size check above keeps the start index from going negative.
  EXPECT_EQ(ui.mid(ui.size() - 3), (QStringList{"sans-serif", "DejaVu Sans", "Noto Sans CJK SC"}));
  const QStringList mono = monoFont().families();
  EXPECT_EQ(mono.first(), "ui-monospace");
  EXPECT_EQ(mono.mid(mono.size() - 3),
            (QStringList{"DejaVu Sans Mono", "Noto Sans Mono CJK SC", "Noto Sans CJK SC"}));
  EXPECT_DOUBLE_EQ(uiFont().pointSizeF(), pxToPt(12.5));
}

// The faces each character of a text is drawn with, in order.
QStringList facesOf(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  // A layout has no glyph runs until a line has been created between beginLayout and endLayout.
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList faces;
  // This adds one entry per glyph run, not per character: neighbouring glyphs of the same font
  // share a run, so a text drawn in one face gives a list of one.
  for (const QGlyphRun& run : layout.glyphRuns()) faces << run.rawFont().familyName();
  return faces;
}

// Latin text, its curly quotation marks too, is drawn in the Latin face and
// CJK characters in the CJK face, in both stacks.
TEST_F(ThemeTest, LatinTextTakesTheLatinFaceAndCJKTheCJKFace) {
  const struct {
    const char* name;
    QFont font;
    QString latin, cjk;
  } stacks[] = {
      {"ui", uiFont(), "DejaVu Sans", "Noto Sans CJK SC"},
      {"mono", monoFont(), "DejaVu Sans Mono", "Noto Sans Mono CJK SC"},
  };
  for (const auto& s : stacks) {
    SCOPED_TRACE(s.name);
    if (!QFontDatabase::hasFamily(s.latin) || !QFontDatabase::hasFamily(s.cjk)) {
      // The skip leaves the whole test, not just this round of the loop: if a face of the ui stack
      // is missing, the mono stack is not looked at either.
      GTEST_SKIP() << "the Linux faces are not installed";
    }
    EXPECT_EQ(facesOf(QString::fromUtf8("Renamed \u201cmoved.txt\u201d"), s.font),
              QStringList{s.latin});
    const QStringList mixed =
        facesOf(QString::fromUtf8("\u5df2\u79fb\u52a8 \u201ca.txt\u201d"), s.font);
    // Only the presence of both faces is asked for, which leaves open which of them draws the
    // curly quotes next to CJK text.
    EXPECT_TRUE(mixed.contains(s.cjk)) << mixed.join(", ").toStdString();
    EXPECT_TRUE(mixed.contains(s.latin)) << mixed.join(", ").toStdString();
  }
}

// Works in device pixels, as toImage ignores the pixel ratio: a 48 px logo at ratio 2 is a 96 x 96
// image, read at (48, 48).
QColor centreOf(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(ThemeTest, BrandLogoShowsTheMarkWithItsDot) {
  for (bool dark : {false, true}) {
    const QPixmap logo = brandLogo(dark, 48, 2.0);
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(96, 96));
    EXPECT_EQ(logo.devicePixelRatio(), 2.0);
    EXPECT_EQ(centreOf(logo).name(), "#d2603a");
    EXPECT_EQ(logo.toImage().pixelColor(0, 0).alpha(), 0);
  }
}

TEST_F(ThemeTest, AMissingLogoFallsBackToTheMarkInTheTextColour) {
  for (bool dark : {false, true}) {
    // A null QImage stands for a logo that could not be loaded. The result must match the icon
    // pixel for pixel, and its centre has the text colour instead of the logo's own dot colour.
    const QPixmap fallback = brandLogoFrom(QImage(), dark, 32);
    const QPixmap mark = iconPixmap(Icon::BrandMark, designPalette(dark).Text, 32);
    ASSERT_FALSE(fallback.isNull());
    EXPECT_EQ(fallback.size(), QSize(32, 32));
    EXPECT_EQ(fallback.toImage(), mark.toImage());
    EXPECT_EQ(centreOf(fallback).rgb(), designPalette(dark).Text.rgb());
  }
}

TEST_F(ThemeTest, WordmarkAndDisplayTitle) {
  QLabel wordmark;
  styleWordmark(wordmark, 15, QColor("#1b365d"));
  EXPECT_EQ(wordmark.text(), "larkspire");
  EXPECT_EQ(wordmark.font().weight(), QFont::Medium);
  // Qt keeps letter spacing in steps of 1/64 px, so 0.3 comes back as 19/64 = 0.296875; the
  // tolerance is one such step.
  EXPECT_NEAR(wordmark.font().letterSpacing(), 0.3, 1.0 / 64);
  EXPECT_EQ(wordmark.font().letterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_EQ(wordmark.palette().color(QPalette::WindowText), QColor("#1b365d"));
  EXPECT_EQ(wordmark.font().families().first(), "system-ui");

  QLabel title;
  styleDisplayTitle(title, "Nothing <here> yet", 22, QColor("#141413"));
  EXPECT_EQ(title.font().weight(), QFont::Medium);
  EXPECT_NEAR(title.font().letterSpacing(), 0.2, 1.0 / 64);
  EXPECT_DOUBLE_EQ(title.font().pointSizeF(), pxToPt(22));
  EXPECT_TRUE(title.wordWrap());
  EXPECT_TRUE(title.text().contains("line-height: 135%"));
  // The line height is set through markup, so the label's text is rich text and the title must be
  // escaped; otherwise "<here>" would be read as a tag and vanish from the display.
  EXPECT_TRUE(title.text().contains("Nothing &lt;here&gt; yet"));
}

}  // namespace
}  // namespace larkspire::views
