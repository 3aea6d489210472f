#pragma once

// Test-only: a window's record over an AI service that answers from a
// script, with a repository shown, for the AI screens' tests on one feature
// part (PartWindow) or the whole window (WholeWindow) alike.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/settings.h"
#include "model/repo.h"
#include "service/api/services.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {

// Window builds the record over a fresh AI (the script's fake), then
// "/src/one" is shown.
template <class Window, class AI>
class ScriptedAIOn : public ::testing::Test {
 protected:
  explicit ScriptedAIOn(FakeHost::Run run = FakeHost::Run::Inline) : host_(run) {
    service::Services services;
    services.AI = ai_;
    app_ = Window::make(&host_, config::Default(), services);
    show("/src/one");
  }

  // The repository at root shown, as far as the record's fields go.
  void show(const std::string& root, bool bare = false) {
    model::Repo r;
    r.ID = r.Root = root;
    r.Bare = bare;
    app_->gitRepo = r;
  }

  FakeHost host_;
  std::shared_ptr<AI> ai_ = std::make_shared<AI>();
  std::unique_ptr<typename Window::Record> app_;
};

}  // namespace larkspire::views
