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
  add(row.Action, row.Label, {{rank, std::move(row.When), std::move(row.Run)}});
}

void BannerRows::add(BannerAction action, std::string (*label)(), std::vector<BannerPlace> places) {
  // An action is one owner's button, registered in one place: a second
  // registration of its name is a second owner's handle of the same name
  // (or a copy of the first), so the window is not built.
  for (const auto& [r, other] : rows_) {
    if (other.Action == action) {
      throw std::logic_error("banner action registered twice: " + std::string(action.name));
    }
  }
  for (BannerPlace& place : places) {
    auto at = std::upper_bound(rows_.begin(), rows_.end(), place.Rank,
                               [](int r, const auto& entry) { return r < entry.first; });
    rows_.insert(at, {place.Rank, {action, label, std::move(place.When), std::move(place.Run)}});
  }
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
