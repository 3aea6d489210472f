/*
 * Paints a checkable button as a pill with a knob, leaving clicks, keys and the checked state to
 * QAbstractButton. The size is fixed, and the drawing follows from the widget's rectangle.
 */
#include "views/kit/toggle_switch.h"

#include <QPainter>

#include "views/kit/focus_ring.h"
#include "views/kit/kit.h"
#include "views/kit/theme.h"

namespace larkspire::views::kit {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  kit::drawsOwnFocus(this);
  setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  const DesignPalette& d = designOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.5);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal r = track.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? d.Accent : d.BorderStrong);
  p.drawRoundedRect(track, r, r);
  // At 34 by 20 the track is 32 by 18 and the knob 14 across, 2 from the track's edge: its left
  // side is at 3 when off and 17 when on.
  const qreal knob = track.height() - 4;
  const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  p.setBrush(isChecked() ? d.AccentText : d.Surface);
  p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(d.Focus, 1.5));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), r + 1, r + 1);
  }
}

}  // namespace larkspire::views::kit
