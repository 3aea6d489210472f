#pragma once

// What a conflicted block's card looks like wherever it is shown, in the
// resolver and in the diff area's read-only glance: its panel and the head of
// each side.

#include <QWidget>

#include "views/framework/conflict_cards.h"
#include "views/kit/kit.h"

class QVBoxLayout;

namespace larkspire::views {

// A card's panel: rounded, in Chrome with a BorderSoft edge.
class ConflictCardFrame : public QWidget {
 public:
  explicit ConflictCardFrame(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The head of one side of a card, the first row of col: the side's title,
// then its marker label.
class ConflictSideHead {
 public:
  ConflictSideHead(QWidget* side, QVBoxLayout* col);
  void set(const ConflictSideView& v);

 private:
  kit::TextLabel* title_;
  kit::TextLabel* label_;
};

}  // namespace larkspire::views
