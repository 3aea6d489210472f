/*
 * Colours are handled as palette members, not values: forgeToneRole picks the member for a tone,
 * and FilledBox reads its own from the current design at each paint.
 */
#include "views/pullrequests/widgets/forge_parts.h"

#include <QPainter>

namespace larkspire::views {

kit::Role forgeToneRole(ForgeTone tone) {
  switch (tone) {
    case ForgeTone::Danger:
      return &DesignPalette::Danger;
    case ForgeTone::Success:
      return &DesignPalette::Success;
    case ForgeTone::Warning:
      return &DesignPalette::Warning;
    case ForgeTone::Muted:
      break;
  }
  // Muted lands here, as would a value outside the enum.
  return &DesignPalette::TextMuted;
}

FilledBox::FilledBox(kit::Role fill, int radius, QWidget* parent)
    : QFrame(parent), fill_(fill), radius_(radius) {}

void FilledBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::designOf(this).*fill_);
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

}  // namespace larkspire::views
