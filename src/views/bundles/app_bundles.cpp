// Exporting the open repository to a bundle file and importing a bundle's
// branches and tags.

#include <memory>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/bundles/bundles_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A repository is shown, not opening, and its record is filled.
bool bundleRepoReady(const SessionPart& s) {
  if (!s.services().Bundles() || s.RepoRoot().empty() || s.gitOpening || !s.gitRepo) return false;
  const model::Repo& r = *s.gitRepo;
  // Any one of these fields is enough: a detached checkout has no branch name yet passes, while a
  // record holding none of them is refused.
  return !r.GitDir.empty() || !r.Branch.empty() || !r.Head.empty() || r.Bare || r.Detached;
}

// Completions call this with the ID captured when their task started, so an outcome that arrives
// after the user has switched repositories is dropped. IDs are compared, so a record replaced by
// one with the same ID still counts as shown.
bool bundleShown(const SessionPart& s, const std::string& repoID) {
  return s.gitRepo && s.gitRepo->ID == repoID;
}

}  // namespace

// Only fills in and opens the dialog; exportBundleNow asks for the destination and starts the
// writing.
void BundlesPart::ExportBundle() {
  SessionPart& s = session();
  if (!bundleRepoReady(s) || bundleExportBusy) return;
  std::string_view branch = s.gitStatus ? base::TrimSpace(s.gitStatus->Branch) : "";
  // The status is preferred, and the repository record fills in when there is no status or its
  // branch is blank. If both are blank the dialog still opens, as the default scope needs no
  // branch.
  if (branch.empty()) branch = base::TrimSpace(s.gitRepo->Branch);
  bundleBranch = std::string(branch);
  bundleScope = model::bundle_scope::All;
  bundleExportOpen = true;
  s.refresh();
}

// With a branch of two spaces, the Branch scope is refused while the All scope is allowed.
bool BundlesPart::bundleExportAllowed() const {
  if (bundleExportBusy) return false;
  return bundleScope != model::bundle_scope::Branch || !base::TrimSpace(bundleBranch).empty();
}

void BundlesPart::exportBundleNow() {
  SessionPart& s = session();
  if (!s.services().Bundles() || !s.gitRepo || bundleExportBusy) return;
  const std::string scope = bundleScope.empty() ? model::bundle_scope::All : bundleScope;
  const std::string branch(base::TrimSpace(bundleBranch));
  // Repeats the rule of bundleExportAllowed, so a call that did not ask it first gets an error
  // before any file picker appears.
  if (scope == model::bundle_scope::Branch && branch.empty()) {
    s.reportError(
        apperr::New(apperr::codes::Validation, "git.bundle.export", "missing branch name"));
    s.refresh();
    return;
  }
  if (!s.host()) return;
  auto chosen = s.host()->SaveFile(L::WorkbenchExportBundleTitle(),
                                   bundleExportName(s.gitRepo->Name, scope, branch), {"bundle"});
  if (!chosen) {
    s.reportError(chosen.error());
    s.refresh();
    return;
  }
  const std::string dest(base::TrimSpace(*chosen));
  if (dest.empty()) return;  // cancelled: the dialog stays with its choices
  // Reached only with a destination in hand. The busy flag is set before the task is queued, so a
  // second call returns early instead of starting another export.
  bundleExportOpen = false;
  bundleExportBusy = true;
  const std::string repoID = s.gitRepo->ID;
  // The branch is passed on only for the Branch scope: All with "main" in the field sends an empty
  // branch.
  const model::BundleSpec spec{scope, scope == model::bundle_scope::Branch ? branch : ""};
  auto bundles = s.services().Bundles();
  // Shared by the work, which fills it, and the completion, which reads it after this function has
  // returned.
  auto info = std::make_shared<model::BundleInfo>();
  s.background(
      "git.bundle.export", TaskKind::Normal,
      [bundles, repoID, dest, spec, info](const base::Context& ctx) -> base::Err {
        auto got = bundles->ExportBundle(ctx, repoID, dest, spec);
        if (!got) return got.error();
        *info = std::move(*got);
        return nullptr;
      },
      [this, repoID, info](const base::Err& err) {
        // Cleared before the repository check, since the early return below would otherwise leave
        // further exports refused.
        bundleExportBusy = false;
        SessionPart& s = session();
        if (!bundleShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchBundleSaved(info->Path));
        }
        s.refresh();
      });
  s.refresh();
}

void BundlesPart::closeBundleExport() {
  bundleExportOpen = false;
  session().refresh();
}

// The first half of an import: picks a file and lists its refs. The import dialog opens only if
// that list is not empty, and runImportBundle does the writing.
void BundlesPart::ImportBundle() {
  SessionPart& s = session();
  if (!bundleRepoReady(s) || bundleInspectBusy || !s.host()) return;
  auto chosen = s.host()->PickFile(L::WorkbenchImportBundleTitle(), {"bundle"});
  if (!chosen) {
    s.reportError(chosen.error());
    s.refresh();
    return;
  }
  const std::string path(base::TrimSpace(*chosen));
  if (path.empty()) return;
  bundleInspectBusy = true;
  const std::string repoID = s.gitRepo->ID;
  auto bundles = s.services().Bundles();
  auto refs = std::make_shared<std::vector<model::BundleRef>>();
  s.background(
      "git.bundle.inspect", TaskKind::Normal,
      [bundles, repoID, path, refs](const base::Context& ctx) -> base::Err {
        auto got = bundles->InspectBundle(ctx, repoID, path);
        if (!got) return got.error();
        *refs = std::move(*got);
        return nullptr;
      },
      [this, repoID, path, refs](const base::Err& err) {
        bundleInspectBusy = false;
        SessionPart& s = session();
        if (!bundleShown(s, repoID)) return;
        if (err) {
          // An inspection that succeeds but finds no refs is reported as an invalid bundle, and
          // the dialog stays closed.
          s.reportError(err);
        } else if (refs->empty()) {
          s.reportError(apperr::New(apperr::codes::GitBundleInvalid, "git.bundle.inspect",
                                    "bundle contains no refs"));
        } else {
          // runImportBundle reads this path later, so the import uses the same file whose refs the
          // dialog lists.
          bundleImportPath = path;
          bundleImportRefs = std::move(*refs);
          bundleImportPrefix = bundlePrefixFromPath(path);
          bundleImportOpen = true;
        }
        s.refresh();
      });
  s.refresh();
}

bool BundlesPart::bundleImportAllowed() const {
  return !bundleImportBusy && validBundlePrefix(base::TrimSpace(bundleImportPrefix));
}

void BundlesPart::runImportBundle() {
  SessionPart& s = session();
  if (!s.services().Bundles() || !s.gitRepo || bundleImportBusy) return;
  const std::string prefix(base::TrimSpace(bundleImportPrefix));
  // The path is empty until an inspection has succeeded, and again after resetBundles.
  if (bundleImportPath.empty() || !validBundlePrefix(prefix)) {
    s.reportError(
        apperr::New(apperr::codes::Validation, "git.bundle.import", "invalid bundle prefix"));
    s.refresh();
    return;
  }
  bundleImportOpen = false;
  bundleImportBusy = true;
  const std::string repoID = s.gitRepo->ID;
  // The task gets its own copy, as resetBundles may clear the member while the import runs.
  const std::string path = bundleImportPath;
  auto bundles = s.services().Bundles();
  auto result = std::make_shared<model::BundleImport>();
  s.background(
      "git.bundle.import", TaskKind::Normal,
      [bundles, repoID, path, prefix, result](const base::Context& ctx) -> base::Err {
        auto got = bundles->ImportBundle(ctx, repoID, path, prefix);
        if (!got) return got.error();
        *result = std::move(*got);
        return nullptr;
      },
      [this, repoID, result](const base::Err& err) {
        bundleImportBusy = false;
        SessionPart& s = session();
        if (!bundleShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
          s.refresh();
          return;
        }
        s.clearError();
        // Two created, one updated and four skipped refs are told as 3 written and 4 skipped. The
        // counts and the path must be read before the result is moved into the member below.
        const size_t written = result->Created.size() + result->Updated.size();
        s.ShowToast(L::WorkbenchBundleImportDone(
            std::to_string(written), std::to_string(result->Skipped.size()), result->Path));
        bundleImportResult = std::move(*result);
        bundleImportResultOpen = true;
        // The branches and tags the import wrote, and the status of a
        // checked-out branch it moved.
        s.repoWritten({.refs = true});
        s.refresh();
      });
  s.refresh();
}

void BundlesPart::closeBundleImport() {
  if (bundleImportBusy) return;
  bundleImportOpen = false;
  session().refresh();
}

void BundlesPart::closeBundleImportResult() {
  bundleImportResultOpen = false;
  session().refresh();
}

// The export scope and branch and the import prefix are left alone, because ExportBundle and
// ImportBundle set them again before their dialogs open. A running task is not stopped here; its
// completion checks the repository ID for itself.
void BundlesPart::resetBundles() {
  bundleExportOpen = false;
  bundleExportBusy = false;
  bundleInspectBusy = false;
  bundleImportOpen = false;
  bundleImportBusy = false;
  bundleImportPath.clear();
  bundleImportRefs.clear();
  bundleImportResultOpen = false;
  bundleImportResult.reset();
}

}  // namespace larkspire::views
