#include "views/framework/banner_rows.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace larkspire::views {

std::function<bool()> whenCodeIn(const std::string& code,
                                 std::initializer_list<std::string_view> codes) {
  return [&code, codes = std::vector<std::string>(codes.begin(), codes.end())] {
    return std::ranges::find(codes, code) != codes.end();
  };
}

void BannerRows::add(int rank, BannerRow row) {
  // The rows of one action are one button: they share its label. A row of
  // the action with another label is a second owner's handle of the same
  // name, so the window is not built.
  for (const auto& [r, other] : rows_) {
    if (other.Action == row.Action && other.Label != row.Label) {
      throw std::logic_error("banner action registered by two owners: " +
                             std::string(row.Action.name));
    }
  }
  auto at = std::upper_bound(rows_.begin(), rows_.end(), rank,
                             [](int r, const auto& entry) { return r < entry.first; });
  rows_.insert(at, {rank, std::move(row)});
}

std::vector<BannerButton> BannerRows::buttons() const {
  std::vector<BannerButton> out;
  for (const auto& [rank, row] : rows_) {
    if (!row.When || row.When()) out.push_back({row.Action, row.Label});
  }
  return out;
}

bool BannerRows::press(BannerAction action) const {
  // Rows that share an action may differ in what it does: the shown one
  // runs, and the first of them when none shows.
  const BannerRow* first = nullptr;
  for (const auto& [rank, row] : rows_) {
    if (row.Action != action) continue;
    if (!row.When || row.When()) {
      first = &row;
      break;
    }
    if (!first) first = &row;
  }
  if (!first) return false;
  if (first->Run) first->Run();
  return true;
}

}  // namespace larkspire::views
