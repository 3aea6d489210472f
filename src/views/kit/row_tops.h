#pragma once

// Where a list's rows are when the list keeps no top per row: the owner
// answers from what it knows of its rows. A list whose rows come in a few
// heights keeps what makes the heights (the taller rows' numbers), not the
// tops of every row.

#include <vector>

namespace larkspire::views::kit {

class RowTops {
 public:
  virtual ~RowTops() = default;
  // A row's top in content coordinates, for 0 <= row <= the rows' count;
  // the count's top is the rows' height.
  virtual int top(int row) const = 0;
  // The row whose span holds a content y, for 0 <= y below the rows' height.
  virtual int rowAt(int y) const = 0;
};

// Rows of one height but for some rows of another (a list of lines with a
// header now and then): a row's top is its number times the line's height
// plus what the taller rows above it add, found by a binary search over the
// taller rows. Keeps 4 bytes a taller row.
class TwoHeightRowTops final : public RowTops {
 public:
  // others: the rows of otherHeight, ascending.
  TwoHeightRowTops(int height, int otherHeight, std::vector<int> others);
  int top(int row) const override;
  int rowAt(int y) const override;

 private:
  // The top of the k-th row of the other height.
  int otherTop(int k) const { return others_[k] * height_ + k * (otherHeight_ - height_); }

  int height_;
  int otherHeight_;
  std::vector<int> others_;
};

}  // namespace larkspire::views::kit
