#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"create-pull-request", C::Cloud, false,
                       [](const App&) { return L::WorkbenchCreatePullRequestTitle(); },
                       [](const App& a) {
                         return L::WorkbenchCreatePullRequestConfirmMessage(a.forgeCreateSource,
                                                                            a.forgeCreateTarget);
                       },
                       [](const App&) { return L::WorkbenchCreatePullRequestNote(); },
                       [](const App&) { return L::WorkbenchCreatePullRequest(); }});
  app.confirmRows.add({"merge-pull-request", C::Cloud, false,
                       [](const App&) { return L::WorkbenchPullRequestMergeConfirmTitle(); },
                       [](const App& a) {
                         return L::WorkbenchPullRequestMergeConfirmMessage(
                             a.forgeDetail.Title, confirmCount(a.forgeDetailFor),
                             a.forgeDetail.Target);
                       },
                       [](const App&) { return L::WorkbenchPullRequestMergeNote(); },
                       [](const App&) { return L::WorkbenchPullRequestMergeConfirmAction(); }});
  app.confirmRows.add({"review-pull-request", C::Cloud, false,
                       [](const App&) { return L::WorkbenchPullRequestReviewConfirmTitle(); },
                       [](const App& a) {
                         return L::WorkbenchPullRequestReviewConfirmMessage(
                             reviewEventLabel(a.forgeReviewEvent), a.forgeDetail.Title,
                             confirmCount(a.forgeDetailFor));
                       },
                       [](const App&) { return L::WorkbenchPullRequestReviewNote(); },
                       [](const App& a) { return reviewEventLabel(a.forgeReviewEvent); }});
}

}  // namespace

void registerPullRequests(App& app) {
  addConfirmRows(app);
  app.confirmActions.add("create-pull-request", [](App& a) { a.submitCreatePullRequest(); });
  app.confirmActions.add("merge-pull-request", [](App& a) { a.submitMergePullRequest(); });
  app.confirmActions.add("review-pull-request", [](App& a) { a.submitPullRequestReview(); });

  // The pull request list; the create dialog opened from it lies above.
  // Dismissing the list keeps its listing and checks for the next look.
  app.dialogTable.add(
      DialogID::PullRequests, 500, [](const App& a) { return a.forgeOpen; },
      [](App& a) { a.forgeOpen = false; });
  // The detail dialog, opened from a row, lies above the list; its frame
  // only hides it, and the next opening starts it over.
  app.dialogTable.add(
      DialogID::PullRequestDetail, 510, [](const App& a) { return a.forgeDetailOpen; },
      [](App& a) { a.forgeDetailOpen = false; });
  app.dialogTable.add(
      DialogID::CreatePullRequest, 520, [](const App& a) { return a.forgeCreateOpen; },
      [](App& a) { a.closeCreatePullRequest(); });
}

}  // namespace larkspire::views
