#pragma once

// Small labels in rounded boxes that list delegates paint beside a row's
// text (HEAD, merge, a ref name).

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>
#include <climits>
#include <string_view>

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

// A file's status letter in its tinted chip: added and untracked green,
// deleted red, renamed accent, conflicted amber, others grey; an empty
// letter reads "M".
void paintStatusChip(QPainter& p, const QRect& box, std::string_view letter, bool conflict,
                     const DesignPalette& d);

}  // namespace larkspire::views::kit
