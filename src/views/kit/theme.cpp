/*
 * Turns a theme name and a density into colours, fonts and one style sheet, and keeps them in step
 * with the system's appearance. applyTheme is the centre: it resolves the name to dark or light,
 * stores the choice as properties on the window, gives the window its palette and font, and sets
 * the application's sheet when palette or spacing changed. Those properties are the shared state:
 * currentPalette reads darkTheme up the parent chain, and the appearance filter reads the stored
 * names to run applyTheme again. Both palettes are single static objects, and other code here
 * compares them by address.
 */
#include "views/kit/theme.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

#include "views/kit/focus_ring.h"

namespace larkspire::views {
namespace {

// Takes "#rrggbb" literals. QColor turns a string it can't parse into an invalid colour without
// failing, and that would reach the sheet as black, so a typo here shows only on screen.
QColor hex(const char* s) {
  return QColor(QString::fromLatin1(s));
}

DesignPalette makeLight() {
  QColor shadow = hex("#141413");
  // Alpha runs from 0 to 255, so 20 is about 8% opacity; the dark palette's shadow uses 102, which
  // is 40%, since a faint shadow would be lost on a dark ground.
  shadow.setAlpha(20);
  // The values are matched to DesignPalette's members by position alone. A colour added, dropped
  // or moved must change at the same place in makeDark too, or every later colour lands on the
  // wrong member while the code still compiles.
  return {hex("#f5f4ed"), hex("#faf9f5"), hex("#e8e6dc"), hex("#efece1"), hex("#e9e6da"),
          hex("#f1eee4"), hex("#141413"), hex("#3d3d3a"), hex("#504e49"), hex("#9a978b"),
          hex("#e8e6dc"), hex("#e5e3d8"), hex("#d8d4c4"), hex("#1b365d"), hex("#244672"),
          hex("#142a48"), hex("#faf9f5"), hex("#e4ecf5"), hex("#4a6b3a"), hex("#8a6b1f"),
          hex("#8a3a30"), hex("#edf2e5"), hex("#f7ebe7"), hex("#f5efdc"), hex("#f7e9e5"),
          hex("#e9eef5"), hex("#dbe5f0"), hex("#142a48"), shadow};
}

DesignPalette makeDark() {
  // Same order and same number of values as in makeLight; the last one is the only translucent
  // colour, built from its red, green, blue and alpha parts because hex takes opaque colours.
  return {hex("#15171c"), hex("#1b1e24"), hex("#23262d"), hex("#181b20"),      hex("#202329"),
          hex("#24272e"), hex("#ecebe4"), hex("#d3d1c7"), hex("#b2afa3"),      hex("#8f8c82"),
          hex("#2a2e36"), hex("#252932"), hex("#3a3f49"), hex("#9dc0e8"),      hex("#b3d0f0"),
          hex("#82a9d5"), hex("#101c2c"), hex("#22303f"), hex("#9cbf84"),      hex("#d4b465"),
          hex("#dd958a"), hex("#1e2a20"), hex("#2d2020"), hex("#2b2719"),      hex("#2d1e1c"),
          hex("#1d2633"), hex("#2c3d52"), hex("#9dc0e8"), QColor(0, 0, 0, 102)};
}

QString css(const QColor& c) {
  // The short "#rrggbb" form has no room for alpha, so only opaque colours take it. The rgba form
  // below writes alpha as 0 to 255, which Qt's style sheets accept, unlike the 0 to 1 fraction of
  // web CSS.
  if (c.alpha() == 255) return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

QString pt(double px) {
  // QString::number ignores the locale, so the decimal mark is a point even where the user's
  // language writes a comma; a comma would break the font-size rule.
  return QString::number(pxToPt(px)) + QStringLiteral("pt");
}

// The sheet with {Name} standing for palette colours and measures.
constexpr const char* kSheet = R"css(
QWidget#windowView { background: {Background}; }
#titleRow { background: {Chrome}; border-bottom: 1px solid {Border}; }
#titleText { color: {Text}; font-weight: 500; }
#toolbar { background: {Background}; border-bottom: 1px solid {Border}; }
#statusBar { background: {Chrome}; border-top: 1px solid {Border}; }
#projectsRail { background: {Chrome}; border-right: 1px solid {Border}; }
#errorBanner { background: {DangerWash}; border: none; border-bottom: 1px solid {Border}; }
#errorAction { color: {Text}; padding: 0 6px; min-height: 17px; border-radius: {radius}px; }
#errorAction:hover { color: {Danger}; text-decoration: underline; }
#operationBanner { background: {WarnWash}; border: 1px solid {Border}; border-radius: {radius}px; }
#bareBanner { background: {Surface}; border: 1px solid {Border}; border-radius: {radius}px; }
#pageHeading { color: {Text}; font-size: {px17}; font-weight: 500; }
#pageHint { color: {TextMuted}; }
#dialogPanel { background: {Surface}; border: 1px solid {BorderStrong}; border-radius: 10px; }
#dialogTitle { color: {Text}; font-weight: 600; }
#dialogClose { border: none; background: transparent; color: {TextMuted}; padding: 2px 6px;
  font-size: {px14}; min-height: 0; }
#dialogClose:hover { color: {Text}; }

QToolTip { background: {Text}; color: {Background}; border: none; border-radius: {tipRadius}px;
  padding: {tipPadV}px {tipPadH}px; font-size: {px11_5}; }

QPushButton { background: {Surface}; color: {TextSoft}; border: 1px solid {BorderStrong};
  border-radius: {radius}px; min-height: 26px; padding: 0 12px; font-size: {px12_5}; }
QPushButton:hover { background: {Hover}; }
QPushButton:pressed { background: {SurfaceWarm}; }
QPushButton:disabled { color: {TextFaint}; }
QPushButton:focus, QToolButton:focus { outline: none; }

QAbstractButton[kind="primary"], QAbstractButton[kind="danger"] { background: {Accent};
  color: {AccentText}; border: none; border-radius: {radius}px; min-height: 28px;
  padding: 0 12px; font-size: {px12_5}; font-weight: 500; }
QAbstractButton[kind="primary"]:hover { background: {AccentHover}; }
QAbstractButton[kind="primary"]:pressed { background: {AccentPressed}; }
QAbstractButton[kind="danger"] { background: {Danger}; }
QAbstractButton[kind="danger"]:hover, QAbstractButton[kind="danger"]:pressed {
  background: {DangerHover}; }
QAbstractButton[kind="primary"]:disabled, QAbstractButton[kind="danger"]:disabled {
  background: {SurfaceWarm}; color: {TextFaint}; }
QAbstractButton[kind="action"] { background: {Surface}; color: {TextSoft};
  border: 1px solid {BorderStrong}; border-radius: {radius}px; min-height: 26px;
  padding: 0 12px; font-size: {px12_5}; font-weight: 500; }
QAbstractButton[kind="secondary"] { background: {Surface}; color: {TextSoft};
  border: 1px solid {BorderStrong}; border-radius: 4px; min-height: 24px; padding: 0 9px;
  font-size: {px11_5}; font-weight: 500; }
QAbstractButton[kind="secondary"][accent="true"] { color: {Accent}; }
QAbstractButton[kind="action"]:hover, QAbstractButton[kind="secondary"]:hover {
  background: {Hover}; }
QAbstractButton[kind="action"]:pressed, QAbstractButton[kind="secondary"]:pressed {
  background: {SurfaceWarm}; }
QAbstractButton[kind="action"]:disabled, QAbstractButton[kind="secondary"]:disabled {
  color: {TextFaint}; }
QAbstractButton[kind="link"] { background: transparent; color: {Accent}; border: none;
  min-height: 0; padding: 0 4px; font-size: {px11_5}; }
QAbstractButton[kind="link"]:hover { color: {AccentHover}; text-decoration: underline; }
QAbstractButton[kind="ghost"] { background: transparent; border: none; min-height: 0; }
QAbstractButton[kind="queueAction"], QAbstractButton[kind="tool"],
QAbstractButton[kind="iconAction"], QAbstractButton[kind="toastAction"],
QAbstractButton[kind="toastClose"] { background: transparent; border: none;
  border-radius: {radius}px; color: {TextMuted}; padding: 0 6px; }
QAbstractButton[kind="queueAction"] { min-height: 26px; font-size: {px11_5}; }
QAbstractButton[kind="tool"] { min-height: 26px; font-size: {px11}; }
QAbstractButton[kind="iconAction"] { min-height: 24px; }
QAbstractButton[kind="toastAction"] { min-height: 0; padding: 2px 6px; color: {TextSoft};
  font-size: {px11_5}; }
QAbstractButton[kind="toastClose"] { min-height: 0; padding: 2px 4px; color: {TextFaint};
  font-size: {px12}; }
QAbstractButton[kind="queueAction"]:hover, QAbstractButton[kind="tool"]:hover,
QAbstractButton[kind="iconAction"]:hover, QAbstractButton[kind="toastAction"]:hover,
QAbstractButton[kind="toastClose"]:hover { background: {Hover}; color: {Text}; }
QAbstractButton[kind="queueAction"]:pressed, QAbstractButton[kind="tool"]:pressed,
QAbstractButton[kind="iconAction"]:pressed { background: {SurfaceWarm}; }
QAbstractButton[kind="queueAction"]:disabled, QAbstractButton[kind="tool"]:disabled,
QAbstractButton[kind="iconAction"]:disabled, QAbstractButton[kind="link"]:disabled {
  color: {TextFaint}; }

QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox { background: {Surface}; color: {Text};
  border: 1px solid {BorderStrong}; border-radius: {radius}px;
  selection-background-color: {Selection}; selection-color: {Text}; font-size: {px12_5}; }
QLineEdit, QComboBox, QSpinBox { min-height: 26px; padding: 0 8px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus {
  border-color: {Focus}; }
QLineEdit:disabled, QComboBox:disabled { color: {TextFaint}; background: {Chrome}; }
QComboBox::drop-down { border: none; width: 20px; }
QComboBox QAbstractItemView { background: {Surface}; border: 1px solid {BorderStrong};
  selection-background-color: {Selection}; selection-color: {Text}; outline: none; }
QMenu { background: {Surface}; color: {Text}; border: 1px solid {BorderStrong};
  border-radius: {radius}px; padding: {space}px; }
QMenu::item { padding: {space}px {space3}px; border-radius: 4px; }
QMenu::item:selected { background: {Hover}; }
QMenu::item:disabled { color: {TextFaint}; background: transparent; }
QMenu::separator { height: 1px; background: {Border}; margin: {space}px 0; }

QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: {scrollbar}px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: {scrollbar}px; margin: 0; }
QScrollBar::handle { background: {BorderStrong}; border-radius: {scrollbarRadius}px; }
QScrollBar::handle:vertical { min-height: 24px; }
QScrollBar::handle:horizontal { min-width: 24px; }
QScrollBar::handle:hover { background: {TextFaint}; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QWidget[kind="card"] { background: {Surface}; border: 1px solid {Border};
  border-radius: {radius}px; }
QWidget[kind="searchField"] { background: {Surface}; border: 1px solid {BorderStrong};
  border-radius: {radius}px; }
QWidget[kind="searchField"] QLineEdit, QLineEdit[kind="searchEdit"] { background: transparent; border: none; padding: 0;
  min-height: 0; font-size: {px11_5}; }
QWidget[kind="toast"] { background: {Surface}; border: 1px solid {BorderStrong};
  border-radius: {radius}px; }
QWidget[kind="modalPanel"] { background: {Surface}; border: 1px solid {BorderStrong};
  border-radius: 10px; }
QWidget[kind="modalHeader"] { background: transparent; border: none;
  border-bottom: 1px solid {Border}; }
QWidget[kind="backdrop"] { background: rgba(20, 20, 19, 66); }
QWidget[kind="divider"] { background: {Border}; border: none; min-height: 1px; max-height: 1px; }
QWidget[kind="emptyState"] { background: {Surface}; }
QWidget[kind="emptyBadge"] { background: {AddWash}; border: 1px solid {Border}; border-radius: 22px;
  min-width: 42px; max-width: 42px; min-height: 42px; max-height: 42px; }
QWidget[kind="queueItemRow"] { border-radius: 6px; background: transparent; }
QWidget[kind="queueCard"] { background: {Surface}; border: 1px solid {Border}; border-radius: 6px; }
QWidget[kind="queueTabs"] { background: {ChromeAlt}; border: none; border-radius: 7px; }
QWidget[kind="queueFooter"] { background: transparent; border: none; border-top: 1px solid {Border};
  border-radius: 0; }
QWidget[kind="changesGroup"] { background: {Surface}; border: none; }
QLabel[kind="countBadge"] { background: {ChromeAlt}; color: {TextMuted}; border-radius: 4px;
  padding: 1px 6px; }
QWidget[kind="queueDrawer"] { background: {Background}; border: none;
  border-right: 1px solid {Border}; }
QWidget[kind="drawerBackdrop"] { background: rgba(20, 20, 19, 56); }
QWidget[kind="filesItemRow"] { border-radius: 4px; background: transparent; }
QWidget[kind="queueItemRow"]:hover, QWidget[kind="filesItemRow"]:hover {
  background: {Hover}; }
QWidget[kind="queueItemRow"][selected="true"], QWidget[kind="filesItemRow"][selected="true"] {
  background: {Selection}; }

QAbstractButton[kind="chrome"], QAbstractButton[kind="popoverRow"],
QAbstractButton[kind="statusLink"] { background: transparent; border: none; border-radius: 4px;
  min-height: 0; padding: 0; }
QAbstractButton[kind="chrome"]:hover, QAbstractButton[kind="popoverRow"]:hover { background: {Hover}; }
QAbstractButton[kind="chrome"]:pressed, QAbstractButton[kind="popoverRow"]:pressed {
  background: {SurfaceWarm}; }
QAbstractButton[kind="branchPill"] { background: {Surface}; border: 1px solid {BorderStrong};
  border-radius: 6px; min-height: 0; padding: 0; }
QAbstractButton[kind="branchPill"]:hover { background: {Hover}; }
QWidget[kind="popover"] { background: {Surface}; border: 1px solid {BorderStrong};
  border-radius: 10px; }
QLabel[kind="badge"] { background: {Chrome}; color: {TextMuted}; border: 1px solid {Border};
  border-radius: 4px; padding: 1px 6px; }

QWidget#settingsView { background: {Background}; }
#settingsHeader { background: {Chrome}; border: none; border-bottom: 1px solid {Border}; }
QWidget[kind="settingsTabs"] { background: {ChromeAlt}; border: none; border-radius: 8px; }
QAbstractButton[kind="settingsTab"] { background: transparent; border: 1px solid transparent;
  border-radius: 6px; min-height: 0; padding: 0; }
QAbstractButton[kind="settingsTab"]:hover { background: {Hover}; }
QAbstractButton[kind="settingsTab"][selected="true"] { background: {Surface};
  border-color: {BorderStrong}; }
QLabel[kind="markChip"] { background: {ChromeAlt}; color: {Accent}; border-radius: 3px;
  padding: 2px 6px; }
QLabel[kind="chip"] { border-radius: 2px; padding: 0 4px; }
QLabel[kind="chip"][tone="accent"] { color: {Accent}; background: {AccentSoft}; }
QLabel[kind="chip"][tone="success"] { color: {Success}; background: {AccentSoft}; }
QLabel[kind="chip"][tone="warning"] { color: {Warning}; background: {WarnWash}; }
QLabel[kind="chip"][tone="danger"] { color: {Danger}; background: {DangerWash}; }
QLabel[kind="chip"][tone="muted"] { color: {TextMuted}; background: {SurfaceWarm}; }
QLabel[kind="keyChip"] { background: {Chrome}; color: {TextSoft}; border-radius: 4px;
  padding: 4px 8px; }

QLabel[kind="fieldLabel"] { color: {TextMuted}; font-size: {px10}; font-weight: 500; }
QLabel[kind="muted"] { color: {TextMuted}; }
QLabel[kind="faint"] { color: {TextFaint}; }
QLabel[kind="soft"] { color: {TextSoft}; }
QLabel[kind="accent"] { color: {Accent}; }
QLabel[kind="success"] { color: {Success}; }
QLabel[kind="warning"] { color: {Warning}; }
QLabel[kind="danger"] { color: {Danger}; }
QLabel[kind="pageTitle"] { color: {Text}; font-size: {px24}; font-weight: 700; }
QLabel[kind="hint"] { color: {TextFaint}; font-size: {px9_5}; font-family: {mono}; }
)css";

// Writes the families as a style sheet's font-family value. Names with a space are quoted so that
// they stay one name: "ui-monospace" and "SF Mono" give ui-monospace,"SF Mono". Generic names such
// as monospace stay bare.
QString familyList(const QStringList& families) {
  QStringList quoted;
  for (const QString& f : families) {
    quoted << (f.contains(' ') ? QStringLiteral("\"%1\"").arg(f) : f);
  }
  return quoted.join(',');
}

// After the design's stacks, the Linux faces: a Latin face before the CJK
// one, so that Latin text (its quotation marks too) never takes the CJK
// face's full-width forms, while CJK characters, which the Latin face lacks,
// fall through to it.
const QStringList& uiFamilies() {
  static const QStringList families = {
      "system-ui",   "-apple-system",   "BlinkMacSystemFont", "SF Pro Text", "Helvetica Neue",
      "PingFang SC", "Microsoft YaHei", "sans-serif",         "DejaVu Sans", "Noto Sans CJK SC"};
  return families;
}

// Shared by monoFont and by the sheet's {mono}, so text set in code and text styled by the sheet
// look for the same faces in the same order.
const QStringList& monoFamilies() {
  static const QStringList families = {
      "ui-monospace",    "SF Mono",          "JetBrains Mono",
      "Menlo",           "Consolas",         "PingFang SC",
      "monospace",       "DejaVu Sans Mono", "Noto Sans Mono CJK SC",
      "Noto Sans CJK SC"};
  return families;
}

// The app-wide sheet is shared by every window: one text per palette and
// density, set on the application only when it differs.
struct SheetState {
  // Kept because the static state can outlive an application object: a new application has no
  // sheet yet, and the differing pointer makes applyTheme set one.
  const QObject* app = nullptr;
  // Compared by address, which works because designPalette returns one of two static objects.
  const DesignPalette* palette = nullptr;
  // themeSpacing gives 3 or 4, so 0 matches no real density.
  int spacing = 0;
};

// Every widget themed so far; one themed with a setting that follows the
// system is themed again when the application's palette (the system's
// appearance, installed by the platform layer) changes.
std::vector<QPointer<QWidget>>& themed() {
  // The list doesn't own the widgets. A QPointer turns null when its widget is destroyed, and the
  // null entries stay until the next palette change sweeps them out.
  static std::vector<QPointer<QWidget>> widgets;
  return widgets;
}

// Runs applyTheme again for the listed widgets when the application's palette changes.
// followAppearance installs it as a filter on the application object.
class AppearanceFollower : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter on the application object sees the events of every object in the program, so the
    // watched check keeps one palette change from theming everything once per receiver.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
      std::erase_if(themed(), [](const QPointer<QWidget>& w) { return w.isNull(); });
      // Loops over a copy because applyTheme reaches themed() again through followAppearance, and
      // an append there could move the vector's storage under the loop. The copy holds QPointers,
      // so a widget destroyed while an earlier one is themed is seen as null and skipped.
      for (const QPointer<QWidget>& w : std::vector(themed())) {
        if (w.isNull()) continue;
        // Passes the stored names, not the resolved darkness. A window set to "dark" or "light"
        // resolves as before and keeps its palette; any other name is resolved against the new
        // system palette. The temporary strings live until the call returns, so the views into
        // them stay valid.
        applyTheme(*w, w->property("larkspireTheme").toString().toStdString(),
                   w->property("larkspireDensity").toString().toStdString());
      }
    }
    // Returning false lets the event go on to the application's own handling.
    return false;
  }
};

// Lists window for theming on later palette changes and makes sure the filter exists. A window is
// listed once, however often it is themed.
void followAppearance(QWidget& window) {
  static QPointer<AppearanceFollower> follower;
  // The follower is a child of the application and dies with it; the QPointer then reads null, so
  // a later application gets a follower of its own. Without an application there is nothing to
  // filter yet.
  if (!follower && qApp != nullptr) {
    follower = new AppearanceFollower(qApp);
    qApp->installEventFilter(follower);
  }
  // The property doubles as the mark that the window is already listed. applyTheme sets it only
  // after this call; were it set first, the window would never be listed and would not follow the
  // system.
  if (!window.property("larkspireTheme").isValid()) themed().emplace_back(&window);
}

}  // namespace

// Returns one of two objects built on first use and kept to the end of the program, so callers may
// hold the reference. styleSheetOf and applyTheme rely on the address telling which palette it is.
const DesignPalette& designPalette(bool dark) {
  static const DesignPalette light = makeLight();
  static const DesignPalette darkP = makeDark();
  return dark ? darkP : light;
}

// The base unit in pixels for the sheet's paddings and margins. Any density other than
// "comfortable", unknown names included, gets the tighter 3.
int themeSpacing(std::string_view density) {
  return density == "comfortable" ? 4 : 3;
}

bool themeIsDark(std::string_view theme) {
  if (theme == "dark") return true;
  if (theme == "light") return false;
  // Any other name follows the system. Lightness runs from 0 to 255, so a window colour in the
  // lower half counts as dark. The application's palette is read, not a window's, because
  // applyTheme changes window palettes and would otherwise be reading back its own earlier choice.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Gives the same colours to what is painted from a QPalette and not by the sheet, such as custom
// painting and placeholder text.
QPalette qpaletteOf(const DesignPalette& p) {
  QPalette q;
  q.setColor(QPalette::Window, p.Background);
  q.setColor(QPalette::WindowText, p.Text);
  q.setColor(QPalette::Base, p.Surface);
  q.setColor(QPalette::AlternateBase, p.Chrome);
  // Text and background trade places, as in the sheet's QToolTip rule, so a tip stands out from
  // the window under it.
  q.setColor(QPalette::ToolTipBase, p.Text);
  q.setColor(QPalette::ToolTipText, p.Background);
  q.setColor(QPalette::PlaceholderText, p.TextFaint);
  q.setColor(QPalette::Text, p.Text);
  q.setColor(QPalette::Button, p.Surface);
  q.setColor(QPalette::ButtonText, p.Text);
  q.setColor(QPalette::BrightText, p.Danger);
  q.setColor(QPalette::Link, p.Accent);
  q.setColor(QPalette::LinkVisited, p.Accent);
  q.setColor(QPalette::Highlight, p.Selection);
  q.setColor(QPalette::HighlightedText, p.Text);
  q.setColor(QPalette::Light, p.Surface);
  q.setColor(QPalette::Midlight, p.Hover);
  q.setColor(QPalette::Mid, p.BorderStrong);
  q.setColor(QPalette::Dark, p.BorderStrong);
  q.setColor(QPalette::Shadow, p.Shadow);
  // Must come after the calls above: setColor without a group writes the active, inactive and
  // disabled groups alike, and would overwrite these fainter disabled colours.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    q.setColor(QPalette::Disabled, role, p.TextFaint);
  }
  return q;
}

// Fills the sheet's {Name} marks for one palette and density. p must be the object designPalette
// returned, not a copy, since its address decides how the danger hover is made.
QString styleSheetOf(const DesignPalette& p, std::string_view density) {
  // Drives the measures below: with 4, {space} is 4, {space3} is 12, {tipPadV} is 5 and {tipPadH}
  // is 8.
  const int s = themeSpacing(density);
  QColor dangerHover = p.Danger;
  // The hover colour is derived, not stored. lighter(110) multiplies the colour's HSV value by 1.1
  // and darker(115) divides it by 1.15, so a value of 200 becomes 220 and one of 230 becomes 200.
  // Hovering thus moves away from the background in both themes.
  dangerHover = (&p == &designPalette(true)) ? dangerHover.lighter(110) : dangerHover.darker(115);
  // Every {Name} in kSheet needs an entry here; one without stays in the sheet as literal text and
  // spoils its rule. An entry that the sheet doesn't use does no harm.
  const std::vector<std::pair<const char*, QString>> values = {
      {"Background", css(p.Background)},
      {"Surface", css(p.Surface)},
      {"SurfaceWarm", css(p.SurfaceWarm)},
      {"ChromeAlt", css(p.ChromeAlt)},
      {"Chrome", css(p.Chrome)},
      {"Hover", css(p.Hover)},
      {"TextSoft", css(p.TextSoft)},
      {"TextMuted", css(p.TextMuted)},
      {"TextFaint", css(p.TextFaint)},
      {"Text", css(p.Text)},
      {"BorderStrong", css(p.BorderStrong)},
      {"Border", css(p.Border)},
      {"AccentHover", css(p.AccentHover)},
      {"AccentPressed", css(p.AccentPressed)},
      {"AccentText", css(p.AccentText)},
      {"AccentSoft", css(p.AccentSoft)},
      {"Accent", css(p.Accent)},
      {"Success", css(p.Success)},
      {"Warning", css(p.Warning)},
      {"DangerWash", css(p.DangerWash)},
      {"WarnWash", css(p.WarnWash)},
      {"DangerHover", css(dangerHover)},
      {"Danger", css(p.Danger)},
      {"AddWash", css(p.AddWash)},
      {"Selection", css(p.Selection)},
      {"Focus", css(p.Focus)},
      {"radius", QString::number(ThemeRadius)},
      {"scrollbarRadius", QString::number(ThemeScrollbarWidth / 2)},
      {"scrollbar", QString::number(ThemeScrollbarWidth)},
      {"space3", QString::number(3 * s)},
      {"space", QString::number(s)},
      {"tipRadius", QString::number(s * 1.25)},
      {"tipPadV", QString::number(s * 1.25)},
      {"tipPadH", QString::number(2 * s)},
      {"px9_5", pt(9.5)},
      {"px10", pt(10)},
      {"px11_5", pt(11.5)},
      {"px11", pt(11)},
      {"px12_5", pt(12.5)},
      {"px12", pt(12)},
      {"px14", pt(14)},
      {"px17", pt(17)},
      {"px24", pt(24)},
      {"mono", familyList(monoFamilies())},
  };
  QString sheet = QString::fromUtf8(kSheet);
  for (const auto& [name, value] : values) {
    // The braces are part of what is searched for, so {Text} can't match inside {TextSoft} and the
    // order of the entries doesn't matter. With a spacing of 4, "padding: {space}px {space3}px"
    // becomes "padding: 4px 12px". The sheet's own rule braces are left alone, as no name follows
    // them directly.
    sheet.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
  }
  return sheet;
}

// Returns whether the theme resolved to dark. It can be called again at any time: a repeat with
// the same result leaves palette, font and sheet alone. The sheet belongs to the whole
// application, so it takes the palette and density of the latest call, whichever window that was
// for.
bool applyTheme(QWidget& window, std::string_view theme, std::string_view density) {
  static SheetState applied;
  kit::followFocus();
  // Has to run before larkspireTheme is set below, because it takes a missing property to mean a
  // window not yet listed.
  followAppearance(window);
  const bool dark = themeIsDark(theme);
  const DesignPalette& palette = designPalette(dark);
  // The size is passed because a string_view need not end in a null character.
  window.setProperty("larkspireTheme", QString::fromUtf8(theme.data(), qsizetype(theme.size())));
  window.setProperty("larkspireDensity",
                     QString::fromUtf8(density.data(), qsizetype(density.size())));
  const QVariant was = window.property("darkTheme");
  // An unset property also converts to false, so without the isValid check a window first themed
  // light would pass for done and get neither palette nor font.
  if (!was.isValid() || was.toBool() != dark) {
    // Set before setPalette, which sends its change event at once: a handler that asks
    // currentPalette for colours must already find the new value.
    window.setProperty("darkTheme", dark);
    window.setPalette(qpaletteOf(palette));
    window.setFont(uiFont());
  }
  const int spacing = themeSpacing(density);
  // Setting a sheet makes Qt restyle every widget, so it is done only when the application,
  // palette or spacing differs from the last one applied.
  if (qApp != nullptr &&
      (applied.app != qApp || applied.palette != &palette || applied.spacing != spacing)) {
    // Recorded before the sheet is set, so an applyTheme call with the same settings made while
    // widgets are being restyled finds nothing left to do.
    applied = {qApp, &palette, spacing};
    qApp->setStyleSheet(styleSheetOf(palette, density));
  }
  return dark;
}

const DesignPalette& currentPalette(const QWidget& widget) {
  // The nearest themed ancestor wins. parentWidget also leads from a dialog to the widget that
  // owns it, so a dialog never themed itself takes its owner's colours.
  for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
    const QVariant dark = w->property("darkTheme");
    if (dark.isValid()) return designPalette(dark.toBool());
  }
  // Nothing up the chain was themed, so the widget's own palette decides, with the same midpoint
  // as themeIsDark.
  return designPalette(widget.palette().color(QPalette::Window).lightness() < 128);
}

// Qt tries the families in order, for each character a face lacks as well. The size is in points
// and must be above 0, since Qt ignores any other with a warning.
QFont uiFont(double pointSize) {
  QFont f;
  f.setFamilies(uiFamilies());
  f.setPointSizeF(pointSize);
  return f;
}

QFont monoFont(double pointSize) {
  QFont f;
  f.setFamilies(monoFamilies());
  // The hint guides Qt's choice when none of the listed families is installed, so the replacement
  // still tends to have a fixed width.
  f.setStyleHint(QFont::Monospace);
  f.setPointSizeF(pointSize);
  return f;
}

void prepareApplication() {
  // Under a style sheet Qt by default stops passing palettes and fonts from parent to child. This
  // attribute restores that, and applyTheme needs it because it sets both on the window alone. It
  // is a static setting, so no application object is needed; set it before widgets are styled.
  QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
}

void setApplicationFont() {
  // Covers widgets outside any themed window, which would otherwise show the platform's default
  // font.
  QApplication::setFont(uiFont());
}

}  // namespace larkspire::views
