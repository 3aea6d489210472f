/*
 * Paints a conflict card's panel and fills in the title and marker label that head a side.
 */
#include "views/framework/widgets/conflict_card_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "views/kit/modal_skeleton.h"
#include "views/kit/qt_text.h"
#include "views/kit/shown_text.h"

namespace larkspire::views {

void ConflictCardFrame::paintEvent(QPaintEvent*) {
  const DesignPalette& p = kit::designOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(p.BorderSoft, 1));
  painter.setBrush(p.Chrome);
  // A 1 px pen is centred on its path, so the half pixel inset keeps the edge on whole pixels: a
  // 100 px wide card has its path from 0.5 to 99.5.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// The head is no widget: it keeps plain pointers to its labels and deletes neither, so set() needs
// them still alive.
ConflictSideHead::ConflictSideHead(QWidget* side, QVBoxLayout* col) {
  auto* head = new QHBoxLayout();
  head->setSpacing(6);
  title_ = kit::plainLabel(side, &DesignPalette::TextFaint, kit::uiFontPx(9, 600), false);
  label_ = kit::plainLabel(side, &DesignPalette::TextMuted, kit::monoFontPx(9), false);
  head->addWidget(title_);
  head->addWidget(label_, 1);
  col->addLayout(head);
}

void ConflictSideHead::set(const ConflictSideView& v) {
  title_->setTextIfChanged(qs(v.title));
  kit::showText(label_, kit::shownText(v.label));
}

}  // namespace larkspire::views
