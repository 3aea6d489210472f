#pragma once

// What the draft and explanation tests share: a real repository opened by a
// real Git service, the window's AI service over it, and the test agent's
// canned turn, which writes the prompt it got to a file and answers with the
// bytes of another.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/store.h"
#include "platform/secrets.h"
#include "service/ai/ai.h"
#include "service/service_fixture.h"
#include "testing/log_capture.h"
#include "testing/node_peers.h"
#include "testing/scoped_env.h"

namespace larkspire::service {

class AIRepoFixture : public ServiceRepoFixture {
 protected:
  void SetUp() override {
    repo_.CommitFile("README.md", "hello\n", "Add the readme");
    ASSERT_NO_FATAL_FAILURE(open());
    auto opened = config::Store::Open(scratch_.Join("settings.json"));
    ASSERT_EQ(opened.Err, nullptr);
    cfg_ = opened.Store;
    promptOut_.emplace("ACP_PROMPT_OUT", promptPath().c_str());
    replyIn_.emplace("ACP_REPLY", replyPath().c_str());
    ai_ = AI::NewAI(cfg_, git_, svc_.parts.Repos, logs_.logger, "1.0.0");
    ai_->SetSecretStore(platform::NewMemorySecrets());
  }

  void TearDown() override {
    if (ai_) ai_->Close();
  }

  // Settings that run the test agent's canned turn, then change.
  void useAgent(const std::function<void(config::AISettings&)>& change = {}) {
    auto updated = cfg_->Update([&](config::Settings& s) {
      s.AI.Enabled = true;
      s.AI.Command = testing::nodePeers().node;
      s.AI.Args = std::vector<std::string>{testing::nodePeers().path("acp_test_agent.mjs"),
                                           "--scenario=canned"};
      if (change) change(s.AI);
      return base::Err{};
    });
    ASSERT_EQ(updated.Err, nullptr);
  }

  void setStyle(const std::string& style) {
    auto updated = cfg_->Update([&](config::Settings& s) {
      s.AI.CommitStyle = style;
      return base::Err{};
    });
    ASSERT_EQ(updated.Err, nullptr);
  }

  std::string promptPath() const { return scratch_.Join("prompt.txt"); }
  std::string replyPath() const { return scratch_.Join("reply.txt"); }

  // The agent's next answer.
  void reply(const std::string& text) const {
    std::ofstream(replyPath(), std::ios::binary | std::ios::trunc) << text;
  }
  // The last prompt the agent got, byte for byte.
  std::string sentPrompt() const {
    std::ifstream in(promptPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The prompt a draft would send now, built without an agent.
  AI::BuiltPrompt built() {
    auto in = ai_->commitInputs(ctx_, id_);
    EXPECT_TRUE(in.has_value());
    if (!in) return {};
    return ai_->buildCommitPrompt(ctx_, id_, *in);
  }

  std::shared_ptr<config::Store> cfg_;
  std::optional<testing::ScopedEnv> promptOut_, replyIn_;
  testing::RecordingLogger logs_;
  std::shared_ptr<AI> ai_;
};

}  // namespace larkspire::service
