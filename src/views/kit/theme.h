#pragma once

// The design's two palettes and what the widgets make of them: a QPalette,
// one app-wide style sheet, the spacing of the density and the font stacks.
//
// The style sheet styles widgets by their `kind` property (set it before the
// widget is first shown, or re-polish after changing it). The kinds:
//   buttons (QPushButton, QToolButton):
//     primary      accent background, AccentText label, 28 px, 12.5 px / 500
//     danger       like primary on the Danger colour (destructive confirmations)
//     action       Surface, 1 px BorderStrong, TextSoft label, 28 px, 12.5 px / 500
//     secondary    Surface, 1 px BorderStrong, radius 4, 26 px, 11.5 px / 500, TextSoft;
//                  with the property accent=true the label is in Accent
//     link         transparent, Accent label, 11.5 px
//     ghost        transparent, no border, nothing else
//     queueAction  transparent, 26 px, 11.5 px TextMuted
//     iconAction   transparent, 24 px, for an icon only
//     tool         transparent, 26 px, 11 px TextMuted
//     toastAction  transparent, 11.5 px TextSoft, padding 2 x 6
//     toastClose   transparent, 12 px TextFaint, padding 2 x 4
//     chrome       transparent, radius 4, Hover under the pointer (toolbar and status bar)
//     branchPill   Surface, 1 px BorderStrong, radius 6
//     popoverRow   transparent, radius 4, Hover under the pointer
//     statusLink   transparent, no border, no padding
//     settingsTab  a tab of the settings window: transparent, radius 6; with the
//                  property selected=true Surface with a 1 px BorderStrong line
//   frames (QFrame, or a QWidget with WA_StyledBackground):
//     card         Surface, 1 px Border, radius 6
//     searchField  Surface, 1 px BorderStrong, radius 6; a QLineEdit inside is bare
//                  (also as the kind searchEdit)
//     toast        Surface, 1 px BorderStrong, radius 6
//     modalPanel   Surface, 1 px BorderStrong, radius 10
//     popover      Surface, 1 px BorderStrong, radius 10
//     modalHeader  1 px Border below
//     backdrop     rgba(20, 20, 19, 66)
//     divider      1 px line in Border
//     emptyState   Surface
//     emptyBadge   AddWash circle (44 px) with a Border ring
//     queueCard    the workbench's queue card: Surface, 1 px Border, radius 6
//     queueTabs    its tab strip: ChromeAlt, radius 7
//     queueFooter  1 px Border above
//     changesGroup a change list group header: Surface
//     settingsTabs the settings window's tab strip: ChromeAlt, radius 8
//     queueDrawer  the narrow layout's drawer: Background, 1 px Border right
//     drawerBackdrop  rgba(20, 20, 19, 56)
//     queueItemRow, filesItemRow   list rows (radius 6 and 4): Hover under the
//                  pointer, Selection with the property selected=true
//   labels (QLabel): countBadge (ChromeAlt, TextMuted, radius 4, padding 1 x 6), badge (Chrome, 1
//   px Border, radius 4, padding 1 x 6), fieldLabel (10 px / 500 TextMuted), muted, faint, soft,
//     accent, success, warning, danger (colour only), pageTitle (24 px bold),
//     keyChip (Chrome, TextSoft, radius 4, padding 4 x 8; the caller sets the font),
//     chip (radius 2, padding 0 x 4; the caller sets the font) coloured by the
//       property tone: accent (Accent on AccentSoft), success (Success on
//       AccentSoft), warning (Warning on WarnWash), danger (Danger on
//       DangerWash), muted (TextMuted on SurfaceWarm),
//     hint (monospace 9.5 px TextFaint)
// Plain buttons, line edits, combo boxes, menus, tooltips and scroll bars
// (6 px) get the design's look too. Letter spacing and line height (the
// wordmark, display titles) are set in code: see brand.h.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <string_view>

class QWidget;

namespace larkspire::views {

struct DesignPalette {
  QColor Background, Surface, SurfaceWarm, Chrome, ChromeAlt, Hover, Text, TextSoft, TextMuted,
      TextFaint, Border, BorderSoft, BorderStrong, Accent, AccentHover, AccentPressed, AccentText,
      AccentSoft, Success, Warning, Danger, AddWash, DelWash, WarnWash, DangerWash, InfoWash,
      Selection, Focus, Shadow;
};

const DesignPalette& designPalette(bool dark);

// The design's measures: corner radius, text size (px), scroll bar width.
inline constexpr int ThemeRadius = 6;
inline constexpr double ThemeFontPx = 12.5;
inline constexpr int ThemeScrollbarWidth = 6;

// The gap unit of the density: 4 for exactly "comfortable", else 3.
int themeSpacing(std::string_view density);

// Qt sizes fonts in points; the design in pixels (96 dpi).
constexpr double pxToPt(double px) {
  return px * 0.75;
}

// Whether the theme setting shows the dark palette: "dark" and "light" say
// so; anything else follows the system's appearance, which the platform
// layer installs as the application palette.
bool themeIsDark(std::string_view theme);

QPalette qpaletteOf(const DesignPalette& p);
// The app-wide style sheet of the palette at the density's spacing.
QString styleSheetOf(const DesignPalette& p, std::string_view density = "comfortable");

// Themes a window's root widget for the theme and density settings: its
// palette, font and "darkTheme" property, and the app-wide style sheet
// (rebuilt only when the palette or the density changes). Cheap when nothing
// changed, so it may run every frame. A widget themed with a setting that
// follows the system is themed again when the system's appearance changes.
// Returns the dark flag.
bool applyTheme(QWidget& root, std::string_view theme, std::string_view density);

// The palette of the nearest themed widget at or above this one (its
// "darkTheme" property); without one, by the lightness of its QPalette.
const DesignPalette& currentPalette(const QWidget& widget);

// The UI and monospace font stacks, followed by Noto Sans CJK SC and DejaVu.
QFont uiFont(double pointSize = pxToPt(ThemeFontPx));

// Before the QApplication exists: with the app-wide style sheet active, the
// palette and font of a window still reach widgets made later inside it (the
// bodies of dialogs are built the first time they open).
void prepareApplication();
// Once it exists: the UI font stack becomes every widget's default font.
void setApplicationFont();
QFont monoFont(double pointSize = pxToPt(ThemeFontPx));

}  // namespace larkspire::views
