#pragma once

// Small labels in rounded boxes that list delegates paint beside a row's
// text (HEAD, merge, a ref name).

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>
#include <climits>
#include <functional>
#include <string_view>
#include <vector>

namespace larkspire::views {
struct DesignPalette;
}

namespace larkspire::views::kit {

// A badge starting at x, centred on centreY; the text is elided so the box
// stays within maxWidth. Returns the box drawn.
QRect paintBadge(QPainter& p, int x, int centreY, const QString& text, const QFont& font,
                 const QColor& fg, const QColor& bg, int maxWidth = INT_MAX, qreal radius = 3);

// The same badge ending at right; returns its left edge.
int paintBadgeLeftOf(QPainter& p, int right, int centreY, const QString& text, const QFont& font,
                     const QColor& fg, const QColor& bg, qreal radius = 3);

// The width paintBadge gives text, elided to maxWidth.
int badgeWidth(const QString& text, const QFont& font, int maxWidth = INT_MAX);

// How many of a row of badges fit in room, in order, gap apart: as many as
// fit whole, and when some are left out, room kept for a "+n" badge of
// plusWidth(n) after them. widths are the badges' own.
size_t fittingBadges(const std::vector<int>& widths, int room, int gap,
                     const std::function<int(size_t left)>& plusWidth);

// A file's status letter in its tinted chip: added and untracked green,
// deleted red, renamed accent, conflicted amber, others grey; an empty
// letter reads "M".
void paintStatusChip(QPainter& p, const QRect& box, std::string_view letter, bool conflict,
                     const DesignPalette& d);

}  // namespace larkspire::views::kit
