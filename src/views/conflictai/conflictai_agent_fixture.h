#pragma once

// Test-only: the AI proposals with the real AI service and the test agent
// over a real merge, for the feature alone (PartWindow) or the whole window
// (WholeWindow) alike.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service/ai/ai_repo_fixture.h"
#include "views/conflictai/conflictai_fixture.h"
#include "views/framework/fake_host.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {

// The agent's fenced reply for the block id.
inline std::string section(const std::string& id, const std::string& body) {
  return "<<<LARKSPIRE-SUGGESTION " + id + " BEGIN>>>\n" + body + "\n<<<LARKSPIRE-SUGGESTION " +
         id + " END>>>\n";
}

template <class Window>
class ConflictAIAgentOn : public service::AIRepoFixture {
 protected:
  void SetUp() override {
    LARKSPIRE_REQUIRE_NODE_PEERS();
    ASSERT_NO_FATAL_FAILURE(service::AIRepoFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(useAgent());
  }
  void TearDown() override {
    app_.reset();
    service::AIRepoFixture::TearDown();
  }
  // A window over the repository with the block resolver open on path.
  void openResolver(const std::string& path) {
    service::Services services;
    services.Git = git_;
    services.AI = ai_;
    app_ = Window::make(&host_, config::Default(), services);
    blockResolver_.attach(*app_);
    ASSERT_TRUE(openIn(*app_, repo_.Root()));
    host_.Drain();
    ASSERT_NO_FATAL_FAILURE(blockResolver_.open(*app_, path));
    host_.Drain();
  }
  // The blocks the resolver shows.
  const std::vector<model::ConflictBlock>& blocks() const { return blockResolver_.blocks(*app_); }

  FakeHost host_;
  BlockResolver blockResolver_;  // outlives the record that reads it
  std::unique_ptr<typename Window::Record> app_;
};

}  // namespace larkspire::views
