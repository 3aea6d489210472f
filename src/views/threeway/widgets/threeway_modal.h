#pragma once

// The three-way conflict editor's dialog: the header with the block count,
// the block navigator (one painted strip of chips), the Ours, Theirs and
// base columns with the selected block highlighted, the block toolbar, the
// result draft, and the binary, unmerged and resolved cards.

#include <QWidget>
#include <functional>
#include <vector>

#include "views/kit/dialog_stack.h"

class QScrollArea;

namespace larkspire::views {

struct ThreeWayPart;

// The navigator: one chip per block, numbered from 1, painted in a single
// widget so a file of a thousand blocks costs one widget; the selected chip
// is filled, every other one carries a dot.
class ThreeWayChipStrip : public QWidget {
 public:
  explicit ThreeWayChipStrip(QWidget* parent = nullptr);
  // count chips, selected one of them; relays out only when count changes.
  void setChips(int count, int selected);
  void setOnPick(std::function<void(int)> fn) { onPick_ = std::move(fn); }
  // The chip's rectangle, for scrolling it into view and for tests.
  QRect chipRect(int i) const;
  int count() const { return static_cast<int>(lefts_.size()); }
  int selected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int chipAt(QPoint pos) const;
  std::vector<int> lefts_;
  std::vector<int> widths_;
  int selected_ = -1;
  int width_ = 0;
  std::function<void(int)> onPick_;
};

void registerThreeWayModal(DialogStack& stack, ThreeWayPart& part);

}  // namespace larkspire::views
