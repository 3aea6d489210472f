/*
 * Maps row numbers to tops and back by arithmetic on the two heights, with a binary search over
 * the ascending others_.
 */
#include "views/kit/row_tops.h"

#include <algorithm>
#include <utility>

namespace larkspire::views::kit {

TwoHeightRowTops::TwoHeightRowTops(int height, int otherHeight, std::vector<int> others)
    : height_(std::max(1, height)),
      otherHeight_(std::max(1, otherHeight)),
      others_(std::move(others)) {}

int TwoHeightRowTops::top(int row) const {
  // Counts the others strictly before row, so a row's own extra height stays out: with heights 20
  // and 30 and others {0, 3}, top(3) is 3 * 20 + 1 * 10 = 70.
  const int above =
      static_cast<int>(std::lower_bound(others_.begin(), others_.end(), row) - others_.begin());
  return row * height_ + above * (otherHeight_ - height_);
}

int TwoHeightRowTops::rowAt(int y) const {
  // The last row of the other height that starts at or above y, -1 if none.
  int low = 0, high = static_cast<int>(others_.size());
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (otherTop(mid) <= y) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  const int k = low - 1;
  if (k < 0) return y / height_;
  const int at = otherTop(k);
  if (y < at + otherHeight_) return others_[k];
  return others_[k] + 1 + (y - at - otherHeight_) / height_;
}

}  // namespace larkspire::views::kit
