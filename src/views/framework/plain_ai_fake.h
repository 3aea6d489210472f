#pragma once

// Test-only: the base of an agent service a test derives from. Every AIAPI
// operation answers at once and empty; a test adds the interface it drives
// (the change review, the branch review, the conflict proposals) and
// overrides only what it scripts.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "service/api/ai_api.h"

namespace larkspire::views {

class PlainAI : public service::AIAPI {
 public:
  explicit PlainAI(bool configured = true) : configured_(configured) {}

  bool Configured() override { return configured_; }
  base::Err Authenticate(const base::Context&, std::string_view, const std::vector<std::string>&,
                         std::string_view) override {
    return {};
  }
  base::Result<model::AgentProbe> Probe(const base::Context&, std::string_view,
                                        const std::vector<std::string>&) override {
    return model::AgentProbe{};
  }
  std::vector<model::AgentCandidate> DetectAgents() override { return {}; }
  std::map<std::string, bool> SecretStatus(std::string_view,
                                           const std::vector<std::string>&) override {
    return {};
  }
  base::Err SetEnvSecret(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  base::Err DeleteEnvSecret(std::string_view, std::string_view) override { return {}; }
  model::CommitMessageDraft GenerateCommitMessage(const base::Context&, std::string_view) override {
    return {};
  }
  base::Result<model::AIScope> PrepareCommitMessage(const base::Context&,
                                                    std::string_view) override {
    return model::AIScope{};
  }
  model::DiffExplanation ExplainDiff(const base::Context&, const model::DiffRequest&,
                                     std::string_view) override {
    return {};
  }

 private:
  bool configured_;
};

}  // namespace larkspire::views
