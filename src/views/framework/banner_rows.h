#pragma once

// The error banner's buttons. Each feature registers the rows whose actions
// it owns: when its button shows (a test of the banner's state), its label
// and what a press does. The rank fixes the buttons' order whatever order
// the features register in; ranks are spaced by ten.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "views/framework/handle.h"

namespace larkspire::views {

// A banner button's identity: the feature owning the button's row declares
// it beside its part; a label shown by several rows with different effects
// has one handle each.
using BannerAction = Handle<struct BannerTag>;

// One button of the error banner: its action and the accessor of its label.
struct BannerButton {
  BannerAction Action;
  std::string (*Label)();
  bool operator==(const BannerButton&) const = default;
};

// One registered row of the banner.
struct BannerRow {
  BannerAction Action;
  std::string (*Label)();
  std::function<bool()> When;
  std::function<void()> Run;
};

// One of the places of a button shown at several ranks: its rank, when it
// shows there and what a press does there.
struct BannerPlace {
  int Rank;
  std::function<bool()> When;
  std::function<void()> Run;
};

// A row's test: code (the banner's error code, read as the banner is drawn)
// is one of codes.
std::function<bool()> whenCodeIn(const std::string& code,
                                 std::initializer_list<std::string_view> codes);

class BannerRows {
 public:
  // Registers the action's button at one rank. Each action is registered
  // once: a second registration of a name (two owners chose one name, or
  // one owner registered twice) throws std::logic_error.
  void add(int rank, BannerRow row);
  // Registers the action's button at several ranks: one button, one label,
  // shown at the first place that holds.
  void add(BannerAction action, std::string (*label)(), std::vector<BannerPlace> places);
  // The buttons whose rows hold now, in rank order.
  std::vector<BannerButton> buttons() const;
  // Runs the first row of action that holds now, else its first row; false
  // when no row has it.
  bool press(BannerAction action) const;

 private:
  std::vector<std::pair<int, BannerRow>> rows_;  // by rank; equal ranks keep their order
};

}  // namespace larkspire::views
