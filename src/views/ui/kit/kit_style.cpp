// The style sheet rules of the kit's widget kinds.

#include "views/ui/kit/kit.h"

namespace larkspire::views::kit {
namespace {

// Scales the colour's own alpha by the given factor and writes the result as a whole number from 0
// to 255, the form a Qt style sheet takes. The cast cuts the fraction off: an opaque colour at
// 0.45 gives 255 * 0.45 = 114.75, written as 114.
QString rgba(QColor c, double alpha) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(static_cast<int>(alpha * c.alpha()));
}

}  // namespace

// Builds the sheet in two steps: a template with @ names, then one text replacement per row of the
// table below. The selectors match the dynamic property "kind", so a widget that never sets it
// gets none of these rules apart from the tooltip's. Where two rules of equal weight set the same
// property, the later one wins, which is why the focus borders stand after the plain borders of
// the same kinds.
QString styleSheet(const DesignPalette& p, int spacing) {
  // Only the tooltip's measures depend on spacing; the colours come from the palette, and the
  // other sizes are written out in the template.
  const TooltipBox tip = tooltipBox(spacing);
  // Inverse colours: the design's Inverse is its Text, InverseText its
  // Background.
  QString css = QStringLiteral(
      "QPushButton[kind] { border: 1px solid transparent; background: transparent;"
      " border-radius: 4px; }"
      "QPushButton[kind]:focus { outline: none; }"
      "QPushButton[kind=\"primary\"] { background: @Accent; border-radius: 6px; }"
      "QPushButton[kind=\"primary\"]:hover { background: @AccentHover; }"
      "QPushButton[kind=\"primary\"]:pressed { background: @AccentPressed; }"
      "QPushButton[kind=\"primary\"]:disabled { background: @AccentDisabled; }"
      "QPushButton[kind=\"primary\"]:focus { border-color: @Focus; }"
      "QPushButton[kind=\"action\"] { background: @Surface; border: 1px solid @BorderStrong;"
      " border-radius: 6px; }"
      "QPushButton[kind=\"secondary\"] { background: @Surface; border: 1px solid @BorderStrong;"
      " border-radius: 4px; }"
      "QPushButton[kind=\"action\"]:hover, QPushButton[kind=\"secondary\"]:hover"
      " { background: @Hover; }"
      "QPushButton[kind=\"action\"]:pressed, QPushButton[kind=\"secondary\"]:pressed"
      " { background: @SurfaceWarm; }"
      "QPushButton[kind=\"action\"]:disabled, QPushButton[kind=\"secondary\"]:disabled"
      " { border-color: @Border; }"
      "QPushButton[kind=\"action\"]:focus, QPushButton[kind=\"secondary\"]:focus"
      " { border: 1px solid @Focus; }"
      "QPushButton[kind=\"tool\"]:hover, QPushButton[kind=\"iconAction\"]:hover,"
      " QPushButton[kind=\"queueAction\"]:hover { background: @Hover; }"
      "QPushButton[kind=\"tool\"]:focus, QPushButton[kind=\"iconAction\"]:focus,"
      " QPushButton[kind=\"queueAction\"]:focus, QPushButton[kind=\"link\"]:focus,"
      " QPushButton[kind=\"ghost\"]:focus { border: 1px solid @Focus; }"
      "QPushButton[kind=\"ghost\"] { color: @Text; padding: 0 6px; }"
      "QFrame[kind=\"queueItemRow\"] { border-radius: 6px; }"
      "QFrame[kind=\"queueItemRow\"]:hover, QFrame[kind=\"filesItemRow\"]:hover"
      " { background: @Hover; }"
      "QFrame[kind=\"filesItemRow\"] { border-radius: 4px; }"
      "QFrame[kind=\"card\"] { background: @Surface; border: 1px solid @Border;"
      " border-radius: 6px; }"
      "QFrame[kind=\"emptyState\"] { background: @Surface; }"
      "QFrame[kind=\"emptyBadge\"] { background: @AddWash; border: 1px solid @Border;"
      " border-radius: 22px; }"
      "QFrame[kind=\"searchField\"] { background: @Surface; border: 1px solid @BorderStrong;"
      " border-radius: 6px; }"
      "QLineEdit[kind=\"searchEdit\"] { background: transparent; border: none; padding: 0;"
      " color: @Text; selection-background-color: @Selection; selection-color: @Text; }"
      "QFrame[kind=\"divider\"] { background: @Border; border: none; }"
      "QToolTip { background: @Text; color: @Background; border: none;"
      " padding: @TipPadY @TipPadX; border-radius: @TipRadius; max-width: @TipMax; }");
  // The order of the rows matters because some names are the start of others: with @Border ahead
  // of @BorderStrong, the latter would turn into a colour followed by "Strong". The values hold no
  // @ themselves, so a later replacement cannot touch an earlier result. QColor::name() gives
  // #rrggbb without alpha, so the one translucent entry goes through rgba().
  const struct {
    const char* name;
    QString value;
  } values[] = {
      {"@AccentDisabled", rgba(p.Accent, 0.45)},
      {"@AccentHover", p.AccentHover.name()},
      {"@AccentPressed", p.AccentPressed.name()},
      {"@Accent", p.Accent.name()},
      {"@SurfaceWarm", p.SurfaceWarm.name()},
      {"@Surface", p.Surface.name()},
      {"@BorderStrong", p.BorderStrong.name()},
      {"@Border", p.Border.name()},
      {"@Hover", p.Hover.name()},
      {"@Focus", p.Focus.name()},
      {"@Text", p.Text.name()},
      {"@Background", p.Background.name()},
      {"@AddWash", p.AddWash.name()},
      {"@Selection", p.Selection.name()},
      {"@TipPadY", QStringLiteral("%1px").arg(tip.padY)},
      {"@TipPadX", QStringLiteral("%1px").arg(tip.padX)},
      {"@TipRadius", QStringLiteral("%1px").arg(tip.radius)},
      {"@TipMax", QStringLiteral("%1px").arg(tip.maxWidth)},
  };
  // Longer names first, so that @Accent does not eat @AccentHover.
  for (const auto& v : values) css.replace(QLatin1String(v.name), v.value);
  // Each @ name in the template has a row in the table. A new name without a row would stay in the
  // sheet as plain text.
  return css;
}

}  // namespace larkspire::views::kit
