#include "locales/catalog_gen.h"
#include "views/branchreview/branchreview_part.h"
#include "views/branchreview/confirms.h"
#include "views/branchreview/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerBranchReview(BranchReviewPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(820, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::AI, locales::WorkbenchBranchReview(), PaletteIcon::Sparkle,
          [&s] { s.requests.ask(branchreview::Open{}); });
  });
  // a running review is cancelled, its binding dropped
  s.repoEvents.onClosed([&part] { part.closeBranchReviewOverlays(); });
  // a shown review checks again whether it still matches the branch
  s.repoEvents.onChanged([&part](const model::RepoChange& change) {
    if (change.refs) part.branchReviewRefsChanged();
  });
  s.requests.handle<branchreview::Open>(
      [&part](const branchreview::Open&) { part.openBranchReview(); });
  s.confirmRows.add<branchreview::ConfirmAIBranchReviewSecret>(
      aiSecretConfirmRow<branchreview::ConfirmAIBranchReviewSecret>(s));
  s.confirmActions.add<branchreview::ConfirmAIBranchReviewSecret>(
      [&part](const branchreview::ConfirmAIBranchReviewSecret&) { part.startBranchReview(); });

  // The branch review of the shown repository; Escape and the backdrop
  // hide it and leave a running review going (its result still lands).
  s.dialogTable.add(
      kBranchReviewDialog, 40,
      [&part, &s]() {
        return part.branchReviewOpen && s.gitRepo && s.gitRepo->ID == part.branchReviewRepoID;
      },
      [&part]() { part.dismissBranchReview(); });
}

}  // namespace larkspire::views
