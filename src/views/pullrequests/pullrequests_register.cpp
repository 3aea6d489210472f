#include "locales/catalog_gen.h"
#include "views/framework/window_events.h"
#include "views/pullrequests/confirms.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s, const PullRequestsPart& part) {
  using C = ConfirmIcon;
  s.confirmRows.add<pullrequests::ConfirmCreatePullRequest>(
      {C::Cloud, false, []() { return L::WorkbenchCreatePullRequestTitle(); },
       [&part]() {
         return L::WorkbenchCreatePullRequestConfirmMessage(part.forgeCreateSource,
                                                            part.forgeCreateTarget);
       },
       []() { return L::WorkbenchCreatePullRequestNote(); },
       []() { return L::WorkbenchCreatePullRequest(); }});
  s.confirmRows.add<pullrequests::ConfirmMergePullRequest>(
      {C::Cloud, false, []() { return L::WorkbenchPullRequestMergeConfirmTitle(); },
       [&part]() {
         return L::WorkbenchPullRequestMergeConfirmMessage(
             part.forgeDetail.Title, confirmCount(part.forgeDetailFor), part.forgeDetail.Target);
       },
       []() { return L::WorkbenchPullRequestMergeNote(); },
       []() { return L::WorkbenchPullRequestMergeConfirmAction(); }});
  s.confirmRows.add<pullrequests::ConfirmReviewPullRequest>(
      {C::Cloud, false, []() { return L::WorkbenchPullRequestReviewConfirmTitle(); },
       [&part, &s]() {
         return L::WorkbenchPullRequestReviewConfirmMessage(
             reviewEventLabel(s.confirming<pullrequests::ConfirmReviewPullRequest>()->event),
             part.forgeDetail.Title, confirmCount(part.forgeDetailFor));
       },
       []() { return L::WorkbenchPullRequestReviewNote(); },
       [&s]() {
         return reviewEventLabel(s.confirming<pullrequests::ConfirmReviewPullRequest>()->event);
       }});
}

}  // namespace

void registerPullRequests(PullRequestsPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(240, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    auto& c = t.add(paletteGroup::Git, locales::WorkbenchPullRequests(), PaletteIcon::Cloud,
                    [&part] { part.openPullRequests(); });
    if (!s.services().Forge) PaletteTable::refuse(c, locales::WorkbenchPullRequestsUnavailable());
  });
  addConfirmRows(s, part);
  s.confirmActions.add<pullrequests::ConfirmCreatePullRequest>(
      [&part](const pullrequests::ConfirmCreatePullRequest&) { part.submitCreatePullRequest(); });
  s.confirmActions.add<pullrequests::ConfirmMergePullRequest>(
      [&part](const pullrequests::ConfirmMergePullRequest&) { part.submitMergePullRequest(); });
  s.confirmActions.add<pullrequests::ConfirmReviewPullRequest>(
      [&part](const pullrequests::ConfirmReviewPullRequest& c) {
        part.submitPullRequestReview(c.event);
      });
  // The typed tokens go when the settings window closes.
  s.events.on<framework::SettingsClosed>(
      [&part](const framework::SettingsClosed&) { part.dropForgeTokens(); });

  // The pull request list; the create dialog opened from it lies above.
  // Dismissing the list keeps its listing and checks for the next look.
  s.dialogTable.add(
      kPullRequestsDialog, 500, [&part]() { return part.forgeOpen; },
      [&part]() { part.forgeOpen = false; });
  // The detail dialog, opened from a row, lies above the list; its frame
  // only hides it, and the next opening starts it over.
  s.dialogTable.add(
      kPullRequestDetailDialog, 510, [&part]() { return part.forgeDetailOpen; },
      [&part]() { part.forgeDetailOpen = false; });
  s.dialogTable.add(
      kCreatePullRequestDialog, 520, [&part]() { return part.forgeCreateOpen; },
      [&part]() { part.closeCreatePullRequest(); });
}

}  // namespace larkspire::views
