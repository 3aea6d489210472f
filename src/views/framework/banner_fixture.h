#pragma once

// Test-only: errors by code, the English catalogue's texts by key, a shown
// repository and the banner's buttons, for the tests of the error banner on
// the session alone and on the whole window. The test binary defines
// LARKSPIRE_EN_JSON, the path of the English catalogue.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "model/repo.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {

inline const nlohmann::json& english() {
  static const nlohmann::json catalogue = [] {
    std::ifstream in(LARKSPIRE_EN_JSON);
    return nlohmann::json::parse(in);
  }();
  return catalogue;
}

inline std::string englishText(const std::string& key) {
  EXPECT_TRUE(english().contains(key)) << key;
  return english().value(key, std::string("<missing ") + key + ">");
}

inline base::Err coded(std::string code, std::string msg = "failed") {
  return apperr::New(std::move(code), "op", std::move(msg));
}

inline model::Repo repoAt(std::string path) {
  model::Repo r;
  r.ID = r.Root = std::move(path);
  return r;
}

// The actions of the banner's buttons, in display order.
inline std::vector<BannerAction> actionsOf(const FrameworkPart& app) {
  std::vector<BannerAction> out;
  for (const auto& b : app.errorBannerButtons()) out.push_back(b.Action);
  return out;
}

}  // namespace larkspire::views
