// The signature strip and the detail pane's two dialogs: each load is
// dropped when its repository is no longer shown, a newer one started, or
// (for the dialogs) the dialog closed or moved to another commit.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/commit_signature.h"
#include "views/history/history_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace {

// The verdict as one letter; empty when Git's answer is not one.
std::string_view signatureVerdict(const model::CommitSignature& sig) {
  const std::string_view v = base::TrimSpace(sig.Status);
  // An answer of several characters is treated as no verdict rather than judged by its first
  // letter.
  return v.size() == 1 ? v : std::string_view();
}

}  // namespace

// An unsigned commit has a label of its own; no value is returned only when the status is not a
// known letter. X and Y share the "expired" text.
std::optional<std::string> commitSignatureLabel(const model::CommitSignature& sig) {
  namespace L = locales;
  // The zero character stands in for an empty verdict, because indexing an empty view is not
  // allowed; it ends in the default case.
  switch (signatureVerdict(sig).empty() ? '\0' : signatureVerdict(sig)[0]) {
    case 'G':
      return L::WorkbenchSignatureGood();
    case 'U':
      return L::WorkbenchSignatureUntrusted();
    case 'X':
    case 'Y':
      return L::WorkbenchSignatureExpired();
    case 'B':
      return L::WorkbenchSignatureBad();
    case 'E':
      return L::WorkbenchSignatureError();
    case 'R':
      return L::WorkbenchSignatureRevoked();
    case 'N':
      return L::WorkbenchSignatureUnsigned();
    default:
      return std::nullopt;
  }
}

// Takes the raw status and applies the same one-letter rule as signatureVerdict. Unsigned and
// unknown both get the muted pair, so missing information does not look like a warning.
signatureColors commitSignatureColors(std::string_view status) {
  const std::string_view v = base::TrimSpace(status);
  const char c = v.size() == 1 ? v[0] : '\0';
  switch (c) {
    case 'G':
      return {signatureRole::Success, signatureRole::AccentSoft};
    case 'U':
    case 'X':
    case 'Y':
      return {signatureRole::Warning, signatureRole::WarnWash};
    case 'B':
    case 'E':
    case 'R':
      return {signatureRole::Danger, signatureRole::DangerWash};
    default:
      return {signatureRole::TextMuted, signatureRole::SurfaceWarm};
  }
}

// Explains only verdicts that need attention; for good, unsigned and unknown ones the text is
// empty.
std::string commitSignatureHint(const model::CommitSignature& sig) {
  namespace L = locales;
  const std::string_view v = signatureVerdict(sig);
  if (v == "U") {
    // Trust is set up differently for SSH keys, so the format picks the hint.
    return sig.Format == "ssh" ? L::WorkbenchSignatureSSHTrustHint()
                               : L::WorkbenchSignatureTrustHint();
  }
  if (v == "X" || v == "Y") return L::WorkbenchSignatureExpiredHint();
  if (v == "B") return L::WorkbenchSignatureBadHint();
  if (v == "E") return L::WorkbenchSignatureMissingKeyHint();
  if (v == "R") return L::WorkbenchSignatureRevokedHint();
  return {};
}

// Signer and fingerprint go on separate lines. The line break is added only between two present
// parts, so a fingerprint alone does not start with an empty line.
std::string commitSignatureCopyText(const model::CommitSignature& sig) {
  std::string out = sig.Signer;
  if (!sig.Fingerprint.empty()) {
    if (!out.empty()) out += '\n';
    out += sig.Fingerprint;
  }
  return out;
}

// Loads the verdict for the strip. Neither the early answer nor the start of the load refreshes
// the view; only the completion does.
void HistoryPart::loadCommitSignature(const std::string& hash) {
  SessionPart& s = session();
  if (s.RepoRoot().empty() || !s.gitRepo || hash.empty() || !s.services().Config()) return;
  // Recorded before anything else, since the completion compares against it to tell whether its
  // commit is still the one wanted.
  gitCommitSignatureHash = hash;
  // The detail's own read found no signature: there is nothing to check.
  if (hash == gitCommitDetail.Hash && gitCommitDetail.Signature == model::signature_status::None) {
    // An earlier check of this same hash would pass the comparison in the completion and overwrite
    // the answer set here, so it is cancelled.
    gitCommitSignatureLoad.cancel();
    gitCommitSignatureBusy = false;
    gitCommitSignatureErr.clear();
    gitCommitSignature = {};
    gitCommitSignature.Status = model::signature_status::None;
    return;
  }
  gitCommitSignatureBusy = true;
  auto config = s.services().Config();
  const std::string repoID = s.gitRepo->ID;
  gitCommitSignatureLoad.start(
      s, "git.commit-signature", TaskKind::Normal, repoID,
      [config, repoID, hash](const base::Context& ctx) {
        return config->CommitSignature(ctx, repoID, hash);
      },
      [this, hash](base::Result<model::CommitSignature> got) {
        // The busy flag is left alone as well: it now belongs to the load for the newer commit.
        if (gitCommitSignatureHash != hash) return;
        gitCommitSignatureBusy = false;
        if (!got) {
          // Kept as text beside the signature; unlike the dialogs below, a failed check raises no
          // session error.
          gitCommitSignatureErr = errorText(got.error());
        } else {
          gitCommitSignatureErr.clear();
          gitCommitSignature = std::move(*got);
        }
        session().refresh();
      });
}

// Opens the dialog at once with an empty, busy list and fills it when the answer comes. A blank
// hash changes nothing, so a dialog already open stays as it is.
void HistoryPart::openContainingBranches(const std::string& rawHash) {
  SessionPart& s = session();
  const std::string hash(base::TrimSpace(rawHash));
  if (hash.empty() || !s.gitRepo || !s.services().Blame()) return;
  containingHash = hash;
  containingOpen = containingBusy = true;
  containingBranches.clear();
  auto blame = s.services().Blame();
  const std::string repoID = s.gitRepo->ID;
  containingLoad.start(
      s, "git.branch.containing", TaskKind::Normal, repoID,
      [blame, repoID, hash](const base::Context& ctx) {
        return blame->ContainingBranches(ctx, repoID, hash);
      },
      [this, hash](base::Result<std::vector<std::string>> got) {
        // Both tests are needed: the dialog may have been closed, or opened again for another
        // commit, while this load ran.
        if (!containingOpen || containingHash != hash) return;
        containingBusy = false;
        if (!got) {
          // There is no list to show after a failure, so the dialog closes and the error is
          // reported by the session.
          containingOpen = false;
          session().reportError(got.error());
        } else {
          containingBranches = std::move(*got);
        }
        session().refresh();
      });
  s.refresh();
}

void HistoryPart::closeContainingBranches() {
  containingLoad.cancel();
  // Both flags fall together; a busy flag left behind would outlive the cancelled load.
  containingOpen = containingBusy = false;
  session().refresh();
}

// Opens the preview of one file as it was in the given commit, with the same course as
// openContainingBranches: show busy, load, then fill in or close.
void HistoryPart::openCommitFile(const std::string& rawHash, const std::string& rawPath) {
  SessionPart& s = session();
  // The hash is trimmed; the path is a literal file name, only refused when blank.
  const std::string hash(base::TrimSpace(rawHash));
  // Only a reference to the caller's string, but the work lambda captures it by value and so owns
  // a copy that outlives this call.
  const std::string& path = rawPath;
  if (s.RepoRoot().empty() || !s.gitRepo || hash.empty() || path.empty() ||
      !s.services().Patches()) {
    return;
  }
  commitFileOpen = commitFileBusy = true;
  commitFileHash = hash;
  commitFilePreview = {};
  // Filled in ahead of the answer, so the dialog can name the file while it loads; the arriving
  // preview replaces the whole record.
  commitFilePreview.Path = path;
  auto patches = s.services().Patches();
  const std::string repoID = s.gitRepo->ID;
  commitFileLoad.start(
      s, "git.file.commit.preview", TaskKind::Normal, repoID,
      [patches, repoID, hash, path](const base::Context& ctx) {
        return patches->CommitFilePreview(ctx, repoID, hash, path);
      },
      [this, hash](base::Result<model::CommitFilePreview> got) {
        if (!commitFileOpen || commitFileHash != hash) return;
        commitFileBusy = false;
        if (!got) {
          commitFileOpen = false;
          session().reportError(got.error());
        } else {
          commitFilePreview = std::move(*got);
        }
        session().refresh();
      });
  s.refresh();
}

// The hash and the preview stay behind, but the next opening overwrites both before it starts its
// load.
void HistoryPart::closeCommitFile() {
  commitFileLoad.cancel();
  commitFileOpen = commitFileBusy = false;
  session().refresh();
}

}  // namespace larkspire::views
