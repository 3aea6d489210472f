// Explanations of one file's diff: the diff exactly as the viewer asked for
// it, in a short fixed prompt, with that one file readable by the agent.

#include <fmt/format.h>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "service/ai/ai.h"
#include "service/ai/prompt_text.h"
#include "service/core/digest.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"

namespace larkspire::service {
namespace {

// Limits the diff text alone; the cut mark, the file name and the fixed wording come on top.
constexpr size_t kMaxDiffBytes = 98'304;

}  // namespace

// Each refusal returns before runPrompt, so no agent starts for a request that cannot be explained
// or still needs confirmation. Errors are handed back in Err, and onEvent may be null, as
// ExplainDiff passes it.
model::DiffExplanation AI::explainDiff(const base::Context& ctx, const model::DiffRequest& req,
                                       std::string_view confirmedSecret,
                                       const AIEventFunc& onEvent) {
  if (!repos_ || !git_) {
    return {.Text = {},
            .Err = apperr::New(apperr::codes::GitNotRepo, "git.repo", "repository is not open")};
  }
  auto st = repos_->state(req.RepoID);
  if (!st) return {.Text = {}, .Err = st.error()};
  auto diff = git_->Diff(ctx, req);
  if (!diff) return {.Text = {}, .Err = diff.error()};
  if (diff->Binary) {
    return {.Text = {},
            .Err = apperr::New(apperr::codes::Validation, "ai.explain",
                               "binary diffs cannot be explained")};
  }
  // A submodule change goes on even without hunks; for other files, no hunks means nothing to
  // explain, as with an added empty file.
  if (diff->Hunks.empty() && !diff->Submodule) {
    return {
        .Text = {},
        .Err = apperr::New(apperr::codes::Validation, "ai.explain", "there is no diff to explain")};
  }
  std::string text = hunksText(*diff);
  if (text.size() > kMaxDiffBytes) {
    // The cut falls on a character boundary, so a few bytes less than the limit may remain. It
    // must come before the prompt is built, so that the secret check and the digest cover the
    // bytes really sent.
    text = std::string(cutUTF8(text, kMaxDiffBytes)) + std::string(kCutMark);
  }
  PromptText prompt;
  prompt +=
      "Explain this Git diff to a developer. Output three short sections: Summary, Risks, "
      "Suggested checks.\n"
      "Do not claim to have run tests. Do not output shell commands unless the user asked for "
      "them.\n\n";
  prompt += "File: ";
  // The path is added as a part with itself as source, so a file name that looks secret is
  // reported like diff text.
  prompt.add(req.Path, req.Path);
  prompt += "\n~~~diff\n";
  prompt.add(text, req.Path);
  prompt += "\n~~~\n";

  // Text that looks secret goes only as the user confirmed it: this very
  // prompt, which an edit since the question may have changed.
  if (std::vector<std::string> secrets = prompt.secrets(); !secrets.empty()) {
    // When hashing fails the digest is empty. The separate test for an empty confirmation keeps
    // that from matching a caller who confirmed nothing.
    const std::string digest = Sha256Hex(prompt.text()).value_or("");
    if (confirmedSecret.empty() || confirmedSecret != digest) {
      // The caller gets the sources to show and the digest to pass back as confirmedSecret; it is
      // accepted only while the rebuilt prompt is the same byte for byte.
      return {.Text = {},
              .Err = apperr::New(apperr::codes::Validation, "ai.explain",
                                 "the diff holds a possible secret that was not confirmed"),
              .Secrets = std::move(secrets),
              .SecretDigest = digest};
    }
  }

  // The explained file is the only one the agent may read.
  PromptRun run =
      runPrompt(ctx, (*st)->repo.Root, prompt.text(), std::vector<std::string>{req.Path}, onEvent);
  // On failure, whatever text the run holds is returned untrimmed beside the error.
  if (run.Err) return {.Text = std::move(run.Text), .Err = run.Err};
  // Counts the reply before trimming, so the number can exceed the size of the returned text.
  logger_.Info("ai diff explained", "bytes", static_cast<int64_t>(run.Text.size()));
  return {.Text = std::string(base::TrimSpace(run.Text)), .Err = nullptr};
}

model::DiffExplanation AI::ExplainDiff(const base::Context& ctx, const model::DiffRequest& req,
                                       std::string_view confirmedSecret) {
  return explainDiff(ctx, req, confirmedSecret, nullptr);
}

model::DiffExplanation AI::ExplainDiffStream(const base::Context& ctx,
                                             const model::DiffRequest& req,
                                             std::string_view confirmedSecret,
                                             const AIEventFunc& onEvent) {
  return explainDiff(ctx, req, confirmedSecret, onEvent);
}

}  // namespace larkspire::service
