// The operations of the pull request detail modal: reading one pull request,
// its commits and comments, merging and reviewing. The two that change the
// forge check the request against what the provider offers, then read the
// pull request again before they send anything, and send once.

#include "apperr/error.h"
#include "base/strings.h"
#include "forge/errors.h"
#include "service/forge/forge.h"

namespace larkspire::service {

namespace codes = apperr::codes;

namespace {

// Passes requests on one pull request to a forge client and turns the answers into the service's
// models. Each operation validates its input first, then resolves the repository to a ForgeTarget,
// takes a call context and uses a client for that target. Failed reads go through failure();
// merging and reviewing go through mergeFailure and reviewFailure, which pick out their own
// refusals and leave the rest to failure(). The preflight read of a merge also supplies the branch
// and head commit that are sent; that of a review only has to show an open pull request.
constexpr const char* kMissingNumber = "missing pull request number";

model::PullRequestDetail forgeDetail(const forge::PullRequestDetail& d) {
  model::PullRequestDetail out;
  out.Number = d.Number;
  out.Title = d.Title;
  out.Body = d.Body;
  out.Author = d.Author;
  out.State = d.State;
  out.Draft = d.Draft;
  out.Source = d.Source;
  out.Target = d.Target;
  out.URL = d.URL;
  out.HeadSHA = d.HeadSHA;
  // The window gets a word even when the provider gave no state. MergePullRequest tests the
  // forge's own value, so there an empty state stays empty.
  out.MergeState = d.MergeState.empty() ? "unknown" : d.MergeState;
  out.MergeMethods.assign(d.MergeMethods.begin(), d.MergeMethods.end());
  out.ReviewEvents.assign(d.ReviewEvents.begin(), d.ReviewEvents.end());
  out.CreatedAt = d.CreatedAt;
  out.UpdatedAt = d.UpdatedAt;
  return out;
}

}  // namespace

// A failed merge or its preflight read: the merge's own refusals first; a
// merge answered 405 or 409 could not be made as the branches stand.
base::Err Forge::mergeFailure(std::string_view op, const ForgeTarget& t,
                              const base::Err& cause) const {
  // The first match wins. The named errors are tested before the HTTP status, so a refusal the
  // client has recognised keeps its own code even if it also carries a 409.
  if (base::Is(cause, forge::ErrMergeConflict)) {
    return report(op, t, codes::ForgeMergeConflict, cause);
  }
  if (base::Is(cause, forge::ErrMergeMethodUnsupported)) {
    return report(op, t, codes::ForgeMergeUnsupported, cause);
  }
  if (base::Is(cause, forge::ErrMergeBlocked)) {
    return report(op, t, codes::ForgeMergeBlocked, cause);
  }
  if (const auto http = base::As<forge::HTTPError>(cause)) {
    if (http->Status == 405 || http->Status == 409) {
      return report(op, t, codes::ForgeMergeConflict, cause);
    }
  }
  // Anything else, such as an HTTP 500 or an error without a status, is coded the same way as a
  // failed read.
  return failure(op, t, cause);
}

// Serves both the preflight read and the submission. It has no rule for HTTP statuses: a 409 that
// is none of these four errors goes to failure(), where a merge would report a conflict.
base::Err Forge::reviewFailure(std::string_view op, const ForgeTarget& t,
                               const base::Err& cause) const {
  if (base::Is(cause, forge::ErrReviewUnsupported)) {
    return report(op, t, codes::ForgeReviewUnsupported, cause);
  }
  if (base::Is(cause, forge::ErrReviewBodyRequired)) {
    return report(op, t, codes::ForgeReviewBodyRequired, cause);
  }
  if (base::Is(cause, forge::ErrReviewBodyTooLong)) {
    return report(op, t, codes::ForgeReviewBodyTooLong, cause);
  }
  // If the pull request closes after the preflight and the client reports it with this error, the
  // caller sees the same code as from the preflight check.
  if (base::Is(cause, forge::ErrPullRequestClosed)) {
    return report(op, t, codes::ForgeReviewClosed, cause);
  }
  return failure(op, t, cause);
}

base::Result<model::PullRequestDetail> Forge::PullRequestDetail(const base::Context& ctx,
                                                                std::string_view repoID,
                                                                int64_t number) {
  constexpr const char* op = "forge.pull_request";
  // Zero and negative numbers are refused before the repository is even looked up.
  if (number <= 0) return base::Fail(apperr::New(codes::Validation, op, kMissingNumber));
  const ForgeTarget t = TRY(target(ctx, repoID));
  // A named local, so that whatever it holds lives until the client call that uses call.ctx has
  // returned.
  const ForgeCall call = callContext(ctx);
  auto detail = client(t).Detail(call.ctx, t.Remote, number);
  if (!detail) return base::Fail(failure(op, t, detail.error()));
  return forgeDetail(*detail);
}

base::Result<std::vector<model::PullRequestCommit>> Forge::PullRequestCommits(
    const base::Context& ctx, std::string_view repoID, int64_t number) {
  constexpr const char* op = "forge.pull_request.commits";
  if (number <= 0) return base::Fail(apperr::New(codes::Validation, op, kMissingNumber));
  const ForgeTarget t = TRY(target(ctx, repoID));
  const ForgeCall call = callContext(ctx);
  auto commits = client(t).Commits(call.ctx, t.Remote, number);
  if (!commits) return base::Fail(failure(op, t, commits.error()));
  // Commits keep the order in which the client returned them; a pull request without any is a
  // success with an empty vector.
  std::vector<model::PullRequestCommit> out;
  out.reserve(commits->size());
  for (const auto& c : *commits) {
    out.push_back(model::PullRequestCommit{
        .SHA = c.SHA, .Title = c.Title, .Author = c.Author, .CreatedAt = c.CreatedAt});
  }
  return out;
}

base::Result<std::vector<model::PullRequestComment>> Forge::PullRequestComments(
    const base::Context& ctx, std::string_view repoID, int64_t number) {
  constexpr const char* op = "forge.pull_request.comments";
  if (number <= 0) return base::Fail(apperr::New(codes::Validation, op, kMissingNumber));
  const ForgeTarget t = TRY(target(ctx, repoID));
  const ForgeCall call = callContext(ctx);
  auto comments = client(t).Comments(call.ctx, t.Remote, number);
  if (!comments) return base::Fail(failure(op, t, comments.error()));
  // As with the commits, the client's order is kept and no comments means an empty vector, not an
  // error.
  std::vector<model::PullRequestComment> out;
  out.reserve(comments->size());
  for (const auto& c : *comments) {
    out.push_back(model::PullRequestComment{.Author = c.Author,
                                            .Body = c.Body,
                                            .Path = c.Path,
                                            .URL = c.URL,
                                            .CreatedAt = c.CreatedAt});
  }
  return out;
}

base::Result<model::PullRequestMergeResult> Forge::MergePullRequest(
    const base::Context& ctx, std::string_view repoID, const model::MergePullRequestRequest& req) {
  constexpr const char* op = "forge.merge";
  if (req.Number <= 0) return base::Fail(apperr::New(codes::Validation, op, kMissingNumber));
  // From here on the parsed method is used for the support check, the merge and the log, never the
  // caller's raw text.
  const auto [method, known] = forge::ParseMergeMethod(req.Method);
  if (!known) return base::Fail(apperr::New(codes::Validation, op, "unknown merge method"));
  const ForgeTarget t = TRY(target(ctx, repoID));
  const ForgeCall call = callContext(ctx);
  const forge::Client c = client(t);
  // Asked before the preflight, so an unsupported method costs no read of the pull request.
  if (!c.SupportsMergeMethod(method)) {
    return base::Fail(apperr::New(codes::ForgeMergeUnsupported, op,
                                  "provider does not support the " + method + " merge method"));
  }

  // Read the pull request again: its state now decides, and its head commit
  // is the one the forge must still have when it merges.
  auto pre = c.Detail(call.ctx, t.Remote, req.Number);
  // The preflight has its own op, so an error tells whether the read or the merge itself failed;
  // in the first case nothing was sent.
  if (!pre) return base::Fail(mergeFailure("forge.merge.preflight", t, pre.error()));
  // Only these three states stop the merge. Any other, including an empty one, goes on and leaves
  // the decision to the forge: "blocked" ends here with ForgeMergeBlocked, while "unknown" reaches
  // Merge.
  if (pre->MergeState == "merged") {
    return base::Fail(apperr::New(codes::ForgeMergeBlocked, op, "pull request is already merged"));
  }
  if (pre->MergeState == "blocked") {
    return base::Fail(apperr::New(codes::ForgeMergeBlocked, op,
                                  "pull request cannot be merged in its current state"));
  }
  if (pre->MergeState == "conflict") {
    return base::Fail(
        apperr::New(codes::ForgeMergeConflict, op, "provider reports unresolved conflicts"));
  }

  forge::MergeOptions opts;
  opts.Method = method;
  opts.DeleteBranch = req.DeleteSourceBranch;
  // The source branch comes from the preflight and not from the request, so a caller can ask for
  // deletion but cannot choose which branch is deleted.
  opts.Branch = pre->Source;
  opts.SHA = pre->HeadSHA;
  auto merged = c.Merge(call.ctx, t.Remote, req.Number, opts);
  if (!merged) return base::Fail(mergeFailure(op, t, merged.error()));
  // A call can succeed and still answer that nothing was merged. The client gives no error in that
  // case, so one is made here to serve as the cause.
  if (!merged->Merged) {
    return base::Fail(
        report(op, t, codes::ForgeRejected, base::New("provider did not merge the pull request")));
  }
  // The merge has already happened, so a branch that could not be deleted is logged and passed on
  // in BranchDeleteFailed. Returning an error would tell the caller that the merge failed and
  // invite a second try.
  if (merged->BranchError) {
    logger_.Info("forge source branch not deleted", "host", t.Remote.Host, "number", req.Number,
                 "err", merged->BranchError);
  }
  logger_.Info("forge pull request merged", "host", t.Remote.Host, "provider", t.Remote.Provider,
               "number", req.Number, "method", method, "delete_branch", req.DeleteSourceBranch);
  return model::PullRequestMergeResult{.Merged = true,
                                       .SHA = merged->SHA,
                                       .Message = merged->Message,
                                       .BranchDeleted = merged->BranchDeleted,
                                       .BranchDeleteFailed = merged->BranchDeleteFailed};
}

base::Result<model::PullRequestReviewResult> Forge::SubmitPullRequestReview(
    const base::Context& ctx, std::string_view repoID, const model::PullRequestReviewRequest& req) {
  constexpr const char* op = "forge.review";
  if (req.Number <= 0) return base::Fail(apperr::New(codes::Validation, op, kMissingNumber));
  // As with merge methods, the parsed event replaces the caller's text in every later step.
  const auto [event, known] = forge::ParseReviewEvent(req.Event);
  if (!known) return base::Fail(apperr::New(codes::Validation, op, "unknown review action"));
  const ForgeTarget t = TRY(target(ctx, repoID));
  const forge::Client c = client(t);
  if (!c.SupportsReviewEvent(event)) {
    return base::Fail(apperr::New(codes::ForgeReviewUnsupported, op,
                                  "provider does not support the " + event + " review action"));
  }
  // The trimmed text is what gets checked, measured and sent: "  ok \n" goes out as "ok", and a
  // body of blanks alone counts as empty.
  const std::string body(base::TrimSpace(req.Body));
  // An event that does not require a body may go on with an empty one.
  if (forge::RequiresBody(event) && body.empty()) {
    return base::Fail(apperr::New(codes::ForgeReviewBodyRequired, op, "review body is required"));
  }
  // Measured by forge::charCount and not body.size(), after trimming, so surrounding blanks do not
  // use up the cap. A body of exactly kMaxReviewChars passes; one more is refused.
  const std::size_t bodyLen = forge::charCount(body);
  if (bodyLen > forge::kMaxReviewChars) {
    return base::Fail(
        apperr::New(codes::ForgeReviewBodyTooLong, op, "review body is longer than the cap"));
  }

  // Taken only now, after all the checks that need no answer from the forge.
  const ForgeCall call = callContext(ctx);
  auto pre = c.Detail(call.ctx, t.Remote, req.Number);
  if (!pre) return base::Fail(reviewFailure("forge.review.preflight", t, pre.error()));
  // Stricter than the merge, which lists the states it refuses: here every state but "open" stops
  // the review before it is sent.
  if (pre->State != "open") {
    return base::Fail(report(op, t, codes::ForgeReviewClosed, forge::ErrPullRequestClosed));
  }
  auto submitted = c.SubmitReview(call.ctx, t.Remote, req.Number, event, body);
  if (!submitted) return base::Fail(reviewFailure(op, t, submitted.error()));
  // As with the merge, an answer without an error is not enough; the review must also be marked as
  // submitted.
  if (!submitted->Submitted) {
    return base::Fail(
        report(op, t, codes::ForgeRejected, base::New("provider did not record the review")));
  }
  // Only the length of the body is logged, so the review text stays out of this log line.
  logger_.Info("forge review submitted", "host", t.Remote.Host, "provider", t.Remote.Provider,
               "number", req.Number, "event", event, "body_len", static_cast<int64_t>(bodyLen));
  // The event returned is the one in the client's answer, not the one that was requested.
  return model::PullRequestReviewResult{.Event = submitted->Event, .Submitted = true};
}

}  // namespace larkspire::service
