#pragma once

// Test-only: a stash list of four, on the feature alone or in the whole
// window alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "base/time.h"
#include "model/stash.h"

namespace larkspire::views {

inline model::Stash st(std::string ref, std::string msg, int64_t sec = 100) {
  return {std::move(ref), std::move(msg), base::Time::FromUnix(sec, 0)};
}

template <class Base>
class StashListOn : public Base {
 protected:
  using Base::app_;

  StashListOn() {
    app_->gitStashes = {st("stash@{0}", "WIP login form"), st("stash@{1}", "Refactor"),
                        st("stash@{2}", "wip Parser"), st("stash@{3}", "docs")};
  }
};

}  // namespace larkspire::views
