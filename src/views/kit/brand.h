#pragma once

// The brand: the logo images and the two text styles of titles, the
// wordmark and the display title.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>

class QLabel;

namespace larkspire::views {

// The logo for the dark or light appearance at size x size logical pixels.
QPixmap brandLogo(bool dark, int size, qreal dpr = 1.0);
// The same from a given logo image: when it is empty (a logo that failed to
// decode), the brand mark in the appearance's text colour instead.
QPixmap brandLogoFrom(const QImage& logo, bool dark, int size, qreal dpr = 1.0);

// The product's name in the UI stack at px pixels, weight 500, letter spacing 0.3.
QFont wordmarkFont(double px);
void styleWordmark(QLabel& label, double px, const QColor& colour);

// A heading in the UI stack at px pixels, weight 500, letter spacing 0.2,
// line height 1.35; the label wraps.
QFont displayTitleFont(double px);
void styleDisplayTitle(QLabel& label, const QString& text, double px, const QColor& colour);

}  // namespace larkspire::views
