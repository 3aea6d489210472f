#include "locales/catalog_gen.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s, const PullRequestsPart& part) {
  using C = ConfirmIcon;
  s.confirmRows.add({"create-pull-request", C::Cloud, false,
                     [](const App&) { return L::WorkbenchCreatePullRequestTitle(); },
                     [&part](const App&) {
                       return L::WorkbenchCreatePullRequestConfirmMessage(part.forgeCreateSource,
                                                                          part.forgeCreateTarget);
                     },
                     [](const App&) { return L::WorkbenchCreatePullRequestNote(); },
                     [](const App&) { return L::WorkbenchCreatePullRequest(); }});
  s.confirmRows.add({"merge-pull-request", C::Cloud, false,
                     [](const App&) { return L::WorkbenchPullRequestMergeConfirmTitle(); },
                     [&part](const App&) {
                       return L::WorkbenchPullRequestMergeConfirmMessage(
                           part.forgeDetail.Title, confirmCount(part.forgeDetailFor),
                           part.forgeDetail.Target);
                     },
                     [](const App&) { return L::WorkbenchPullRequestMergeNote(); },
                     [](const App&) { return L::WorkbenchPullRequestMergeConfirmAction(); }});
  s.confirmRows.add({"review-pull-request", C::Cloud, false,
                     [](const App&) { return L::WorkbenchPullRequestReviewConfirmTitle(); },
                     [&part](const App&) {
                       return L::WorkbenchPullRequestReviewConfirmMessage(
                           reviewEventLabel(part.forgeReviewEvent), part.forgeDetail.Title,
                           confirmCount(part.forgeDetailFor));
                     },
                     [](const App&) { return L::WorkbenchPullRequestReviewNote(); },
                     [&part](const App&) { return reviewEventLabel(part.forgeReviewEvent); }});
}

}  // namespace

void registerPullRequests(PullRequestsPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(240, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    auto& c = t.add(paletteGroup::Git, locales::WorkbenchPullRequests(), PaletteIcon::Cloud,
                    [&part] { part.openPullRequests(); });
    if (!s.services.Forge) PaletteTable::refuse(c, locales::WorkbenchPullRequestsUnavailable());
  });
  addConfirmRows(s, part);
  s.confirmActions.add("create-pull-request", [&part](App&) { part.submitCreatePullRequest(); });
  s.confirmActions.add("merge-pull-request", [&part](App&) { part.submitMergePullRequest(); });
  s.confirmActions.add("review-pull-request", [&part](App&) { part.submitPullRequestReview(); });
  s.commands.add(Command::DropForgeTokens, [&part](const CommandArgs&) { part.dropForgeTokens(); });

  // The pull request list; the create dialog opened from it lies above.
  // Dismissing the list keeps its listing and checks for the next look.
  s.dialogTable.add(
      DialogID::PullRequests, 500, [&part](const App&) { return part.forgeOpen; },
      [&part](App&) { part.forgeOpen = false; });
  // The detail dialog, opened from a row, lies above the list; its frame
  // only hides it, and the next opening starts it over.
  s.dialogTable.add(
      DialogID::PullRequestDetail, 510, [&part](const App&) { return part.forgeDetailOpen; },
      [&part](App&) { part.forgeDetailOpen = false; });
  s.dialogTable.add(
      DialogID::CreatePullRequest, 520, [&part](const App&) { return part.forgeCreateOpen; },
      [&part](App&) { part.closeCreatePullRequest(); });
}

}  // namespace larkspire::views
