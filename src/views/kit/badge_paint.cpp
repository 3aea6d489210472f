/*
 * Paints small rounded text badges and status chips, and works out how many badges fit in a row.
 * Painting and measuring share one padding and one shortening step, so badgeWidth gives the width
 * that paintBadge draws for the same text, font and limit. The painter's pen, brush and font are
 * left changed after each paint.
 */
#include "views/kit/badge_paint.h"

#include <QFontMetrics>
#include <algorithm>

#include "views/kit/kit.h"
#include "views/kit/theme.h"

namespace larkspire::views::kit {

namespace {

constexpr int kPad = 8;  // the text's padding, both sides together

void paintBox(QPainter& p, const QRect& box, const QString& text, const QFont& font,
              const QColor& fg, const QColor& bg, qreal radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(box), radius, radius);
  p.setPen(fg);
  p.setFont(font);
  p.drawText(box, Qt::AlignCenter, text);
}

// text as it fits in maxWidth with its padding. Text that fits is not
// elided: the font's elision works in fixed point and comes back empty for a
// width near INT_MAX, the "no limit" of the callers.
QString fitted(const QFontMetrics& fm, const QString& text, int maxWidth) {
  if (fm.horizontalAdvance(text) + kPad <= maxWidth) return text;
  // With a limit of 60 the text gets 52 and the padding 8; a limit below 8 leaves the text no
  // width, not a negative one.
  return fm.elidedText(text, Qt::ElideRight, std::max(0, maxWidth - kPad));
}

}  // namespace

QRect paintBadge(QPainter& p, int x, int centreY, const QString& text, const QFont& font,
                 const QColor& fg, const QColor& bg, int maxWidth, qreal radius) {
  const QFontMetrics fm(font);
  const QString shown = fitted(fm, text, maxWidth);
  const QRect box(x, centreY - fm.height() / 2, fm.horizontalAdvance(shown) + kPad, fm.height());
  paintBox(p, box, shown, font, fg, bg, radius);
  return box;
}

int badgeWidth(const QString& text, const QFont& font, int maxWidth) {
  const QFontMetrics fm(font);
  return fm.horizontalAdvance(fitted(fm, text, maxWidth)) + kPad;
}

// Returns how many leading badges fit, trying all of them first and then one fewer each time. Each
// badge counts with a gap, and a shortened row also needs room for the "plus" badge. Widths 30,
// 40, 50 with gap 4, room 100 and a plus of 20: three need 132, two need 78 + 24 = 102, one needs
// 34 + 24 = 58, so the result is 1.
size_t fittingBadges(const std::vector<int>& widths, int room, int gap,
                     const std::function<int(size_t left)>& plusWidth) {
  for (size_t k = widths.size() + 1; k-- > 0;) {
    int used = 0;
    for (size_t i = 0; i < k; ++i) used += widths[i] + gap;
    if (k < widths.size()) used += plusWidth(widths.size() - k) + gap;
    if (used <= room) return k;
  }
  return 0;
}

// Grows leftwards from right and never shortens the text. The returned left edge lets the caller
// place the next item before it.
int paintBadgeLeftOf(QPainter& p, int right, int centreY, const QString& text, const QFont& font,
                     const QColor& fg, const QColor& bg, qreal radius) {
  const QFontMetrics fm(font);
  const int w = fm.horizontalAdvance(text) + kPad;
  const QRect box(right - w, centreY - fm.height() / 2, w, fm.height());
  paintBox(p, box, text, font, fg, bg, radius);
  return box.left();
}

// A conflict takes the warning colours whatever the letter. An empty letter is shown as "M",
// which, like any letter not listed, keeps the neutral colours.
void paintStatusChip(QPainter& p, const QRect& box, std::string_view letter, bool conflict,
                     const DesignPalette& d) {
  const QString shown = letter.empty() ? QStringLiteral("M")
                                       : QString::fromUtf8(letter.data(), qsizetype(letter.size()));
  QColor background = d.ChromeAlt, fg = d.TextMuted;
  if (conflict || shown == "U") {
    background = d.WarnWash, fg = d.Warning;
  } else if (shown == "A" || shown == "?") {
    background = d.AddWash, fg = d.Success;
  } else if (shown == "D") {
    background = d.DelWash, fg = d.Danger;
  } else if (shown == "R") {
    background = d.AccentSoft, fg = d.Accent;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawRoundedRect(box, 3, 3);
  p.setPen(fg);
  p.setFont(monoFontPx(9.5));
  p.drawText(box, Qt::AlignCenter, shown);
}

}  // namespace larkspire::views::kit
