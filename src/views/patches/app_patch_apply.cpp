// Applying a patch file, the clipboard's patch text or a mailbox of patches
// to the open repository.

#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/patches/confirms.h"
#include "views/patches/patch_tasks.h"
#include "views/patches/patches_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

const std::vector<std::string> kPatchExts = {"patch", "diff", "mbox"};

// A repository is shown, not opening, and the Git service is there.
bool applyReady(const SessionPart& app) {
  return !app.gitOpening && !patchRepoID(app).empty();
}

// The completion of "git.patch.apply": the work tree changed, so the session
// reads the status again, and with it the shown diff.
void patchApplied(SessionPart& s, const base::Err& err) {
  if (err) {
    s.reportError(err);
    return;
  }
  s.clearError();
  s.ShowToast(L::WorkbenchPatchApplied());
  s.repoWritten({.index = true, .worktree = true});
}

}  // namespace

void PatchesPart::ApplyPatch() {
  SessionPart& s = session();
  if (!applyReady(s)) return;
  const std::string file =
      patchAskFile(s, false, L::WorkbenchApplyPatchTitle(), std::string_view(), kPatchExts);
  if (base::TrimSpace(file).empty()) return;
  const std::string repoID = patchRepoID(s);
  patchTask(
      s, "git.patch.apply", repoID,
      [repoID, file](const base::Context& ctx, service::PatchesAPI& git) {
        return git.ApplyPatch(ctx, repoID, file);
      },
      patchApplied);
}

void PatchesPart::ApplyPatchFromClipboard() {
  SessionPart& s = session();
  if (!applyReady(s) || !s.host()) return;
  std::string text = s.host()->ClipboardText();
  if (base::TrimSpace(text).empty()) {
    s.reportError(apperr::New(apperr::codes::Validation, "git.patch.apply", "clipboard is empty"));
  } else if (text.size() > kClipboardPatchLimit) {
    // Refused before the confirmation: a text this long is no patch anyone
    // copied on purpose, and the service would hold it whole in memory.
    s.reportError(
        apperr::New(apperr::codes::Validation, "git.patch.apply", "clipboard text is too large"));
  } else {
    s.requestConfirm(patches::ConfirmApplyClipboardPatch{std::move(text)});
  }
  s.refresh();
}

void PatchesPart::runApplyClipboardPatch(std::string text) {
  SessionPart& s = session();
  const std::string repoID = patchRepoID(s);
  if (repoID.empty() || base::TrimSpace(text).empty()) return;
  patchTask(
      s, "git.patch.apply", repoID,
      [repoID, text = std::move(text)](const base::Context& ctx, service::PatchesAPI& git) {
        return git.ApplyPatchText(ctx, repoID, text);
      },
      patchApplied);
}

void PatchesPart::ApplyMailbox() {
  SessionPart& s = session();
  if (!applyReady(s)) return;
  const std::string file =
      patchAskFile(s, false, L::WorkbenchApplyMailboxTitle(), std::string_view(), kPatchExts);
  if (base::TrimSpace(file).empty()) return;
  s.requestConfirm(patches::ConfirmApplyMailbox{file});
  s.refresh();
}

void PatchesPart::runApplyMailbox(std::string file) {
  SessionPart& s = session();
  const std::string repoID = patchRepoID(s);
  if (repoID.empty() || base::TrimSpace(file).empty()) return;
  patchTask(
      s, "git.patch.am", repoID,
      [repoID, file = std::move(file)](const base::Context& ctx, service::PatchesAPI& git) {
        return git.ApplyMailbox(ctx, repoID, file);
      },
      [](SessionPart& s, const base::Err& err) {
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchMailboxApplied());
        }
        // git am may have made some commits before it stopped; a stop on a
        // conflict leaves the am in progress for the operation banner.
        s.repoWrittenAfter(err, {.refs = true, .index = true, .worktree = true, .operation = true});
      });
}

}  // namespace larkspire::views
