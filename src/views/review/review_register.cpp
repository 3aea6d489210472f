#include "locales/catalog_gen.h"
#include "views/review/confirms.h"
#include "views/review/review_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerReview(ReviewPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(810, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::AI, locales::WorkbenchReviewChanges(), PaletteIcon::Sparkle,
          [&part] { part.openReview(); });
  });
  // the modal and its results; a running review goes on and its outcome is
  // dropped
  s.repoEvents.onClosed([&part] { part.closeReviewOverlays(); });
  s.confirmRows.add<review::ConfirmAIReviewSecret>(
      aiSecretConfirmRow<review::ConfirmAIReviewSecret>(s));
  s.confirmActions.add<review::ConfirmAIReviewSecret>(
      [&part](const review::ConfirmAIReviewSecret&) { part.reviewSend(); });

  // The change review: its frame only hides it; a running review goes
  // on and its outcome still lands.
  s.dialogTable.add(
      kReviewDialog, 30, [&part]() { return part.reviewOpen; },
      [&part]() { part.dismissReview(); });
}

}  // namespace larkspire::views
