#pragma once

// Test-only: an agent service whose conflict proposals are scripted. Each
// request streams the scripted events, then answers with the scripted
// outcome and error, or with cancellation when its context ended first.
// Used by the tests and the screenshot tool.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "service/api/ai_api.h"
#include "views/framework/plain_ai_fake.h"

namespace larkspire::views {

// A receipt for the proposals of ids in path.
inline model::ConflictAIReceipt conflictReceipt(std::string path, std::vector<std::string> ids,
                                                std::string digest, std::string agent = {},
                                                std::string model = {}) {
  model::ConflictAIReceipt r;
  r.Path = std::move(path);
  r.BlockIDs = std::move(ids);
  r.Digest = std::move(digest);
  r.Agent = std::move(agent);
  r.Model = std::move(model);
  return r;
}

class ScriptedConflictAI : public PlainAI, public service::AIConflictAPI {
 public:
  using PlainAI::PlainAI;

  // ---- what the test sets ---------------------------------------------------
  std::vector<model::AIEvent> events;
  model::ConflictAIOutcome outcome;
  base::Err err;
  base::Result<std::string> digest = std::string("digest-0");
  // When set, a request not confirmed with it is refused as one whose blocks
  // look secret, and nothing is answered.
  std::string secretDigest;

  // ---- what the test reads --------------------------------------------------
  struct Asked {
    std::string repoID, path;
    std::vector<std::string> ids;
    std::string confirmedSecret;
    bool cancelled = false;  // the request's context had ended when it ran
  };
  std::vector<Asked> asked;

  service::ConflictSuggestionRun SuggestConflictResolutionStream(
      const base::Context& ctx, std::string_view repoID, std::string_view path,
      const std::vector<std::string>& blockIDs, std::string_view confirmedSecret,
      const service::AIEventFunc& onEvent) override {
    {
      std::lock_guard lock(mu_);
      asked.push_back({std::string(repoID), std::string(path), blockIDs,
                       std::string(confirmedSecret), ctx.Done()});
    }
    if (ctx.Done()) {
      return {model::ConflictAIOutcome{},
              apperr::Wrap(apperr::codes::Cancelled, "ai.conflict.suggest", ctx.Err())};
    }
    if (!secretDigest.empty() && confirmedSecret != secretDigest) {
      model::ConflictAIOutcome refused;
      refused.Scope.Secrets = {std::string(path)};
      return {refused,
              apperr::New(apperr::codes::Validation, "ai.conflict.suggest", "not confirmed"),
              secretDigest};
    }
    for (const model::AIEvent& e : events) {
      if (onEvent) onEvent(e);
    }
    return {outcome, err};
  }

  base::Result<std::string> ConflictSuggestionDigest(const base::Context&, std::string_view,
                                                     std::string_view) override {
    return digest;
  }

 private:
  std::mutex mu_;
};

}  // namespace larkspire::views
