// The bundle dialogs (export on one branch, import of a bundle with many
// refs, one of them with control characters and invalid bytes, and the
// import's result) and the confirmation of a clipboard patch.

#include <QApplication>
#include <functional>
#include <string>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/patches/confirms.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

using PatchShot = FixtureShot;

void exportBranch(App& a) {
  a.bundleExportOpen = true;
  a.bundleScope = "branch";
  a.bundleBranch = "feature/bundle-export";
}

void importMany(App& a) {
  a.bundleImportOpen = true;
  a.bundleImportPath = "/home/me/Downloads/release-1.2.bundle";
  a.bundleImportPrefix = "release-1.2";
  const std::string sha = "4f2a9c1d8e7b6a5f4e3d2c1b0a9f8e7d6c5b4a39";
  a.bundleImportRefs.push_back({"HEAD", sha, "head"});
  for (int i = 1; i <= 13; ++i) {
    a.bundleImportRefs.push_back({"refs/heads/topic-" + std::to_string(i), sha, "branch"});
  }
  a.bundleImportRefs.insert(a.bundleImportRefs.begin() + 2,
                            {"refs/heads/odd\x1b[31mname\xff", sha, "branch"});
  a.bundleImportRefs.push_back({"refs/tags/v1.2.0", sha, "tag"});
}

void importResult(App& a) {
  a.bundleImportResultOpen = true;
  model::BundleImport r;
  r.Path = "/home/me/Downloads/release-1.2.bundle";
  r.Prefix = "release-1.2";
  r.Created = {"refs/remotes/bundle/release-1.2/main", "refs/tags/v1.2.0"};
  r.Updated = {"refs/remotes/bundle/release-1.2/topic"};
  r.Skipped = {"refs/tags/v1.1.0"};
  r.Ignored = {"refs/notes/commits"};
  a.bundleImportResult = r;
}

}  // namespace

int renderPatch(const QString& folder, const char* theme, const char* language) {
  const std::vector<PatchShot> shots = {
      {"bundle-export", exportBranch},
      {"bundle-export-all",
       [](App& a) {
         exportBranch(a);
         a.bundleScope = "all";
       }},
      {"bundle-import", importMany},
      {"bundle-import-bad-prefix",
       [](App& a) {
         importMany(a);
         a.bundleImportPrefix = "team/x.lock";
       }},
      {"bundle-result", importResult},
      {"bundle-result-empty",
       [](App& a) {
         a.bundleImportResultOpen = true;
         a.bundleImportResult = model::BundleImport{"/tmp/team.bundle", "team", {}, {}, {}, {}};
       }},
      {"patch-confirm",
       [](App& a) {
         a.requestConfirm(views::patches::ConfirmApplyClipboardPatch{std::string(18432, 'x')});
       }},
      {"mailbox-confirm",
       [](App& a) {
         a.requestConfirm(
             views::patches::ConfirmApplyMailbox{"/home/me/Downloads/0001-series.mbox"});
       }},
  };
  return renderFixtureShots(shots, QSize(1300, 860), folder, theme, language);
}

}  // namespace larkspire::views
