// The AI service's review of uncommitted changes: the change map, the
// fingerprint of a selection and the streamed review itself.

#include <algorithm>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "base/time.h"
#include "service/ai/ai.h"
#include "service/core/digest.h"
#include "service/core/registry.h"

namespace larkspire::service {

base::Result<model::ChangeMap> AI::ReviewMap(const base::Context& ctx, std::string_view repoID) {
  if (!git_)
    return base::Fail(apperr::New(apperr::codes::Internal, "ai.review.map", "no Git service"));
  model::Worktree status = TRY(git_->Status(ctx, repoID));
  ReviewCandidates candidates = reviewCandidates(status);
  // Without line counts the map still lists every change.
  model::EnrichedChanges enriched = git_->EnrichChangeStats(ctx, repoID, candidates.Changes);
  if (!enriched.Err) candidates.Changes = std::move(enriched.Changes);
  return buildChangeMap(candidates.Changes, candidates.StagedOnly);
}

base::Result<PreparedReview> AI::prepareReview(const base::Context& ctx, std::string_view repoID,
                                               const std::vector<std::string>& paths) {
  if (!git_ || !repos_) {
    return base::Fail(apperr::New(apperr::codes::Internal, "ai.review", "no repository service"));
  }
  model::Worktree status = TRY(git_->Status(ctx, repoID));
  ReviewCandidates candidates = reviewCandidates(status);
  std::vector<model::Change> selected = TRY(selectChanges(candidates.Changes, paths));
  std::shared_ptr<repoState> st = TRY(repos_->state(repoID));

  PreparedReview prepared;
  prepared.Root = st->repo.Root;
  prepared.StagedOnly = candidates.StagedOnly;
  prepared.Paths.reserve(selected.size());
  for (const model::Change& c : selected) prepared.Paths.push_back(c.Path);
  const int64_t conflicts = std::count_if(status.Changes.begin(), status.Changes.end(),
                                          [](const model::Change& c) { return c.Conflict; });
  const std::string id(repoID);
  const bool staged = candidates.StagedOnly;
  prepared.Prompt = buildReviewPrompt(prepared.Root, status.Branch, selected, staged, conflicts,
                                      [&](const model::Change& c) {
                                        model::DiffRequest req;
                                        req.RepoID = id;
                                        req.Path = c.Path;
                                        req.Staged = staged;
                                        req.Context = 3;
                                        return git_->Diff(ctx, req);
                                      });
  // A diff read that the caller's end cut short would count as empty: a
  // digest or prompt of it would be wrong.
  if (base::Err err = ctx.Err()) {
    return base::Fail(apperr::Wrap(apperr::codes::Cancelled, "ai.review", err));
  }
  return prepared;
}

base::Result<std::string> AI::ReviewFingerprint(const base::Context& ctx, std::string_view repoID,
                                                const std::vector<std::string>& paths) {
  PreparedReview prepared = TRY(prepareReview(ctx, repoID, paths));
  return Sha256Hex(prepared.Prompt.Text);
}

base::Result<model::AIScope> AI::ReviewScope(const base::Context& ctx, std::string_view repoID,
                                             const std::vector<std::string>& paths) {
  PreparedReview prepared = TRY(prepareReview(ctx, repoID, paths));
  return std::move(prepared.Prompt.Scope);
}

ChangeReviewRun AI::ReviewChangesStream(const base::Context& ctx, std::string_view repoID,
                                        const std::vector<std::string>& paths,
                                        const AIEventFunc& onEvent) {
  auto prepared = prepareReview(ctx, repoID, paths);
  if (!prepared) return {.Outcome = {}, .Err = prepared.error()};
  ReviewPrompt& prompt = prepared->Prompt;

  PromptRun run = runPrompt(ctx, prepared->Root, prompt.Text, prepared->Paths, onEvent);

  ChangeReviewRun out;
  model::ReviewOutcome& outcome = out.Outcome;
  outcome.Text = std::string(base::TrimSpace(run.Text));
  outcome.Scope = prompt.Scope;
  model::ReviewReceipt& receipt = outcome.Receipt;
  auto digest = Sha256Hex(prompt.Text);
  if (!digest) return {.Outcome = std::move(outcome), .Err = digest.error()};
  receipt.Digest = std::move(*digest);
  receipt.Files = std::move(prompt.Files);
  const ReviewIdentity who = reviewIdentity(settings());
  receipt.Agent = who.Agent;
  receipt.Model = who.Model;
  receipt.Bytes = prompt.Scope.Bytes;
  receipt.Truncated = prompt.Scope.Truncated;
  receipt.StagedOnly = prepared->StagedOnly;
  receipt.CreatedAt = base::Time::Now();
  out.Err = run.Err;
  if (!run.Err) {
    logger_.Info("ai changes reviewed", "files", outcome.Scope.Files, "bytes", outcome.Scope.Bytes,
                 "digest", receipt.Digest.substr(0, 8));
  }
  return out;
}

}  // namespace larkspire::service
