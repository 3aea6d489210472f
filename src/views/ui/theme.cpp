/*
 * Holds the light and the dark set of design colours and turns a set into what Qt needs: a
 * QPalette for the standard colour roles and a style sheet for widgets with certain object names.
 * themeIsDark() settles which set a theme setting means, designPalette() returns that set, and
 * qpaletteOf() and styleSheetOf() translate whichever set they are given. The two font functions
 * stand apart from the colours and list families in order of preference.
 */
#include "views/ui/theme.h"

#include <QGuiApplication>
#include <QStringList>

namespace larkspire::views {
namespace {

QColor hex(const char* s) { return QColor(QString::fromLatin1(s)); }

// The values are matched to the fields of DesignPalette by position alone. Two swapped entries
// would still compile and only show as wrong colours, so a new field needs its value at the same
// place here and in makeDark(). The last entry is black with alpha 20 of 255, about 8 percent.
DesignPalette makeLight() {
  return {hex("#f5f4ed"), hex("#faf9f5"), hex("#e8e6dc"), hex("#efece1"), hex("#e9e6da"),
          hex("#f1eee4"), hex("#141413"), hex("#3d3d3a"), hex("#504e49"), hex("#9a978b"),
          hex("#e8e6dc"), hex("#e5e3d8"), hex("#d8d4c4"), hex("#1b365d"), hex("#244672"),
          hex("#142a48"), hex("#faf9f5"), hex("#e4ecf5"), hex("#4a6b3a"), hex("#8a6b1f"),
          hex("#8a3a30"), hex("#edf2e5"), hex("#f7ebe7"), hex("#f5efdc"), hex("#f7e9e5"),
          hex("#e9eef5"), hex("#dbe5f0"), hex("#142a48"), QColor(0, 0, 0, 20)};
}

// Same order of fields as makeLight(). The black at the end is stronger here, 102 of 255 or 40
// percent.
DesignPalette makeDark() {
  return {hex("#15171c"), hex("#1b1e24"), hex("#23262d"), hex("#181b20"), hex("#202329"),
          hex("#24272e"), hex("#ecebe4"), hex("#d3d1c7"), hex("#b2afa3"), hex("#8f8c82"),
          hex("#2a2e36"), hex("#252932"), hex("#3a3f49"), hex("#9dc0e8"), hex("#b3d0f0"),
          hex("#82a9d5"), hex("#101c2c"), hex("#22303f"), hex("#9cbf84"), hex("#d4b465"),
          hex("#dd958a"), hex("#1e2a20"), hex("#2d2020"), hex("#2b2719"), hex("#2d1e1c"),
          hex("#1d2633"), hex("#2c3d52"), hex("#9dc0e8"), QColor(0, 0, 0, 102)};
}

// Writes #rrggbb and drops the alpha, so a translucent colour would come out opaque in the style
// sheet.
QString name(const QColor& c) { return c.name(QColor::HexRgb); }

}  // namespace

// Both sets are built on the first call and live until the program ends, so callers may keep the
// reference.
const DesignPalette& designPalette(bool dark) {
  static const DesignPalette light = makeLight();
  static const DesignPalette darkP = makeDark();
  return dark ? darkP : light;
}

// Any value other than "dark" and "light", the empty one included, follows the application's
// palette. Lightness is the mean of the largest and smallest channel: a window colour of #15171c
// gives (28 + 21) / 2 = 24 and counts as dark, while #f5f4ed gives 241 and counts as light.
bool themeIsDark(std::string_view theme) {
  if (theme == "dark") return true;
  if (theme == "light") return false;
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QPalette qpaletteOf(const DesignPalette& p) {
  QPalette q;
  q.setColor(QPalette::Window, p.Background);
  q.setColor(QPalette::WindowText, p.Text);
  q.setColor(QPalette::Base, p.Surface);
  q.setColor(QPalette::AlternateBase, p.Chrome);
  q.setColor(QPalette::ToolTipBase, p.Text);
  q.setColor(QPalette::ToolTipText, p.Background);
  q.setColor(QPalette::PlaceholderText, p.TextFaint);
  q.setColor(QPalette::Text, p.Text);
  q.setColor(QPalette::Button, p.Surface);
  q.setColor(QPalette::ButtonText, p.Text);
  q.setColor(QPalette::BrightText, p.Danger);
  q.setColor(QPalette::Link, p.Accent);
  q.setColor(QPalette::Highlight, p.Selection);
  q.setColor(QPalette::HighlightedText, p.Text);
  q.setColor(QPalette::Light, p.Surface);
  q.setColor(QPalette::Mid, p.BorderStrong);
  q.setColor(QPalette::Dark, p.BorderStrong);
  q.setColor(QPalette::Shadow, p.Shadow);
  // The calls above set a role for all colour groups at once, so the fainter disabled text has to
  // come after them or it would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    q.setColor(QPalette::Disabled, role, p.TextFaint);
  }
  return q;
}

// The nine colours go into one arg() call, in the order of the markers %1 to %9; a colour moved in
// that list changes each rule that uses its number. The toast swaps the usual pair, with Text as
// its background and Background as its text colour.
QString styleSheetOf(const DesignPalette& p) {
  return QStringLiteral(
             "#windowView { background: %1; }"
             "#titleRow { background: %2; border-bottom: 1px solid %3; }"
             "#titleText { color: %4; font-weight: 500; }"
             "#toolbar { background: %2; border-bottom: 1px solid %3; }"
             "#statusBar { background: %2; border-top: 1px solid %3; }"
             "#errorLine { background: %5; color: %6; padding: 8px 16px;"
             " border-bottom: 1px solid %3; }"
             "#pageHeading { color: %4; font-size: 17pt; font-weight: 500; }"
             "#pageHint { color: %7; }"
             "#dialogPanel { background: %8; border: 1px solid %9; border-radius: 10px; }"
             "#dialogTitle { color: %4; font-weight: 600; }"
             "#dialogClose { border: none; color: %7; padding: 2px 6px; font-size: 13pt; }"
             "#dialogClose:hover { color: %4; }"
             "#toast { background: %4; border-radius: 8px; }"
             "#toast QLabel { color: %1; }"
             "#toastAction { background: transparent; color: %1; border: none;"
             " font-weight: 600; text-decoration: underline; }")
      .arg(name(p.Background), name(p.Chrome), name(p.Border), name(p.Text), name(p.DangerWash),
           name(p.Danger), name(p.TextMuted), name(p.Surface), name(p.BorderStrong));
}

// Qt takes the first family that is installed and turns to later ones for characters it lacks,
// which is how the Chinese fonts further down come into use.
QFont uiFont(double pointSize) {
  QFont f;
  f.setFamilies({"system-ui", "-apple-system", "BlinkMacSystemFont", "SF Pro Text",
                 "Helvetica Neue", "PingFang SC", "Microsoft YaHei", "sans-serif",
                 "Noto Sans CJK SC"});
  f.setPointSizeF(pointSize);
  return f;
}

QFont monoFont(double pointSize) {
  QFont f;
  f.setFamilies({"ui-monospace", "SF Mono", "JetBrains Mono", "Menlo", "Consolas", "PingFang SC",
                 "monospace", "DejaVu Sans Mono", "Noto Sans Mono CJK SC"});
  // If none of the families is installed, the hint steers Qt towards another fixed-width font.
  f.setStyleHint(QFont::Monospace);
  f.setPointSizeF(pointSize);
  return f;
}

}  // namespace larkspire::views
