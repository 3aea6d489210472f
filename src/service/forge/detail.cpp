// The operations of the pull request detail modal: reading one pull request,
// its commits and comments, merging and reviewing. Not offered yet: each
// answers with the same error, made in one place.

#include "apperr/error.h"
#include "service/forge/forge.h"

namespace larkspire::service {

namespace codes = apperr::codes;

namespace {

// The operations of the pull request detail are not offered yet: each says so
// with the same error.
base::Err notAvailable(std::string_view op) {
  return apperr::New(codes::Forge, std::string(op), "not available yet");
}

}  // namespace

base::Result<model::PullRequestDetail> Forge::PullRequestDetail(const base::Context&,
                                                                std::string_view, int64_t) {
  return base::Fail(notAvailable("forge.pull_request"));
}

base::Result<std::vector<model::PullRequestCommit>> Forge::PullRequestCommits(const base::Context&,
                                                                              std::string_view,
                                                                              int64_t) {
  return base::Fail(notAvailable("forge.pull_request.commits"));
}

base::Result<std::vector<model::PullRequestComment>> Forge::PullRequestComments(
    const base::Context&, std::string_view, int64_t) {
  return base::Fail(notAvailable("forge.pull_request.comments"));
}

base::Result<model::PullRequestMergeResult> Forge::MergePullRequest(
    const base::Context&, std::string_view, const model::MergePullRequestRequest&) {
  return base::Fail(notAvailable("forge.merge"));
}

base::Result<model::PullRequestReviewResult> Forge::SubmitPullRequestReview(
    const base::Context&, std::string_view, const model::PullRequestReviewRequest&) {
  return base::Fail(notAvailable("forge.review"));
}

}  // namespace larkspire::service
