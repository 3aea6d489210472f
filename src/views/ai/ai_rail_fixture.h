#pragma once

// Test-only: the AI rail over an agent service that answers from a script,
// with a repository shown and a staged change, on the feature alone
// (PartWindow) or in the whole window (WholeWindow) alike.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "model/diff.h"
#include "service/api/ai_api.h"
#include "views/framework/fake_host.h"
#include "views/framework/plain_ai_fake.h"
#include "views/session/part_fixture.h"
#include "views/session/scripted_ai_fixture.h"

namespace larkspire::views {

// A diff of path with one hunk of the given lines, each kind ('+', '-', ' ')
// and text.
inline model::Diff diffOf(std::string path, std::vector<std::pair<char, std::string>> lines) {
  model::Diff d;
  d.Path = std::move(path);
  model::Hunk h;
  for (auto& [kind, text] : lines) h.Lines.push_back({.Kind = uint8_t(kind), .Text = text});
  d.Hunks.push_back(std::move(h));
  return d;
}

// An agent service that answers from a script: events, then a reply. Its
// streaming calls can be held until the test releases them (or the turn is
// cancelled), so a test can act while a turn runs.
class ScriptedAI : public PlainAI, public service::AIStreamAPI {
 public:
  bool configured = true;
  base::Result<model::AIScope> scope = model::AIScope{.Files = 2, .Bytes = 2048};
  std::vector<model::AIEvent> events;
  std::string reply;
  base::Err replyErr;
  bool hold = false;  // wait for release or cancel after the events
  std::vector<std::string> prepared, drafted;
  std::vector<model::DiffRequest> explained;  // the explanations sent
  // When set, an explanation is sent only with this digest confirmed;
  // without it nothing is sent and the refusal names secrets.
  std::string secretDigest;
  std::vector<std::string> secrets;
  service::AIEventFunc lastOn;  // the event callback of the newest streaming call

  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  bool Configured() override { return configured; }
  base::Result<model::AIScope> PrepareCommitMessage(const base::Context&,
                                                    std::string_view repoID) override {
    prepared.emplace_back(repoID);
    return scope;
  }
  model::CommitMessageDraft GenerateCommitMessageStream(const base::Context& ctx,
                                                        std::string_view repoID,
                                                        const service::AIEventFunc& on) override {
    drafted.emplace_back(repoID);
    lastOn = on;
    base::Err err = play(ctx, on);
    return {.Message = reply, .Files = 2, .Err = err};
  }
  model::DiffExplanation ExplainDiffStream(const base::Context& ctx, const model::DiffRequest& req,
                                           std::string_view confirmedSecret,
                                           const service::AIEventFunc& on) override {
    if (!secretDigest.empty() && confirmedSecret != secretDigest) {
      return {.Text = {},
              .Err = apperr::New(apperr::codes::Validation, "ai.explain", "not confirmed"),
              .Secrets = secrets,
              .SecretDigest = secretDigest};
    }
    explained.push_back(req);
    return {.Text = reply, .Err = play(ctx, on)};
  }
  model::CommitMessageDraft GenerateCommitMessage(const base::Context& ctx,
                                                  std::string_view repoID) override {
    return GenerateCommitMessageStream(ctx, repoID, {});
  }
  model::DiffExplanation ExplainDiff(const base::Context& ctx, const model::DiffRequest& req,
                                     std::string_view confirmedSecret) override {
    return ExplainDiffStream(ctx, req, confirmedSecret, {});
  }

 private:
  base::Err play(const base::Context& ctx, const service::AIEventFunc& on) {
    if (on) {
      for (const auto& e : events) on(e);
    }
    if (hold) {
      auto reg = ctx.OnDone([this] { release(); });
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return released_; });
      released_ = false;
      if (ctx.Done()) return apperr::New(apperr::codes::Cancelled, "ai.prompt", "cancelled");
    }
    return replyErr;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

// An agent's message event with text.
inline model::AIEvent message(std::string text) {
  return {
      .Kind = model::ai_event_kind::Message, .Text = std::move(text), .Title = {}, .Status = {}};
}

// The record of Window over the scripted agent, "/src/one" shown with one
// staged change.
template <class Window>
class AIRailOn : public ScriptedAIOn<Window, ScriptedAI> {
 protected:
  using Base = ScriptedAIOn<Window, ScriptedAI>;
  using Base::app_;
  using Base::host_;

  explicit AIRailOn(FakeHost::Run run = FakeHost::Run::Inline) : Base(run) {
    model::Worktree st;
    st.Staged = 1;
    app_->gitStatus = st;
  }
  // The draft road up to the confirmation's action.
  void confirmDraft() {
    app_->requestAICommit();
    host_.Drain();
    ASSERT_TRUE(app_->aiScopeReady);
    app_->confirmAccept();
  }
};

}  // namespace larkspire::views
