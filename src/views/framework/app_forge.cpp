// The texts of the forge's confirmations.

#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {

// Matches the event exactly, case included; any other value, even an empty one, gives an empty
// label that callers must be ready for.
std::string reviewEventLabel(std::string_view event) {
  if (event == "approve") return locales::WorkbenchPullRequestReviewApprove();
  if (event == "comment") return locales::WorkbenchPullRequestReviewComment();
  if (event == "request_changes") return locales::WorkbenchPullRequestReviewRequestChanges();
  return {};
}

}  // namespace larkspire::views
