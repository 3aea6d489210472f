#include "views/kit/message_slot.h"

#include <QLabel>

namespace larkspire::views::kit {

// A stacked layout asks every page for its size, the hidden ones too.
MessageSlot::MessageSlot(QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this)), empty_(new QWidget(this)) {
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(empty_);
}

void MessageSlot::add(QWidget* message) {
  // A page takes the slot's whole height: a text keeps to its top.
  if (auto* label = qobject_cast<QLabel*>(message)) {
    label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
  }
  stack_->addWidget(message);
}

void MessageSlot::showOnly(QWidget* message) {
  QWidget* page = message && stack_->indexOf(message) >= 0 ? message : empty_;
  if (stack_->currentWidget() != page) stack_->setCurrentWidget(page);
}

}  // namespace larkspire::views::kit
