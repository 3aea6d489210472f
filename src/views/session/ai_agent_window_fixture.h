#pragma once

// Test-only: a window's record over a real repository with the real Git and
// AI services and the test agent's canned turn, for the AI screens' tests on
// one feature part (PartWindow) or the whole window (WholeWindow) alike.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/ai/ai_repo_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_host.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {

template <class Window>
class AIAgentWindowOn : public service::AIRepoFixture {
 protected:
  // chunk: the bytes per piece in which the agent streams its reply.
  explicit AIAgentWindowOn(std::string chunk) : chunkBytes_(std::move(chunk)) {}

  void SetUp() override {
    LARKSPIRE_REQUIRE_NODE_PEERS();
    ASSERT_NO_FATAL_FAILURE(service::AIRepoFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(useAgent());
    chunk_.emplace("ACP_CHUNK", chunkBytes_.c_str());
  }
  void TearDown() override {
    app_.reset();
    service::AIRepoFixture::TearDown();
  }

  // The window over the repository, after files were changed.
  void openWindow() {
    service::Services services;
    services.Git = git_;
    services.AI = ai_;
    app_ = Window::make(&host_, config::Default(), services);
    ASSERT_TRUE(openIn(*app_, repo_.Root())) << repo_.Root();
    host_.Drain();
    ASSERT_TRUE(app_->gitRepo);
    ASSERT_TRUE(app_->gitStatus);
  }

  std::string gitOut(const std::vector<std::string>& args) {
    return testing::RunGit(repo_.Root(), args).Stdout;
  }

  std::string chunkBytes_;
  std::optional<testing::ScopedEnv> chunk_;
  FakeHost host_;
  std::unique_ptr<typename Window::Record> app_;
};

}  // namespace larkspire::views
