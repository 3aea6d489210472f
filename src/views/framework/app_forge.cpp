// The forge screens' operations; the pull-request screens fill them in.

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void FrameworkPart::submitCreatePullRequest() {}
void FrameworkPart::submitMergePullRequest() {}
void FrameworkPart::submitPullRequestReview() {}

std::string reviewEventLabel(std::string_view event) {
  if (event == "approve") return locales::WorkbenchPullRequestReviewApprove();
  if (event == "comment") return locales::WorkbenchPullRequestReviewComment();
  if (event == "request_changes") return locales::WorkbenchPullRequestReviewRequestChanges();
  return {};
}

}  // namespace larkspire::views
