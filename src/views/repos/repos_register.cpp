#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/repos/repos_part.h"
#include "views/repos/requests.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerRepos(ReposPart& part) {
  SessionPart& s = part.session();
  // The palette: opening a folder and the recent repositories.
  s.paletteSources.add(100, [&part](PaletteTable& t) {
    t.add(
        paletteGroup::Repository, locales::WorkbenchOpenRepo(), PaletteIcon::Folder,
        [&part] { part.openRepoDialog(); }, paletteKeys({"⌘", "O"}));
  });
  s.paletteSources.add(130, [&part, &s](PaletteTable& t) {
    const size_t recent = std::min<size_t>(s.gitRecent().size(), 8);
    for (size_t i = 0; i < recent; ++i) {
      const model::RecentRepo& r = s.gitRecent()[i];
      const std::string_view name = base::TrimSpace(r.Name);
      const std::string path = r.Path;
      t.add(
          paletteGroup::Repository,
          locales::WorkbenchOpenRecentRepo(name.empty() ? path : std::string(name)),
          PaletteIcon::Clock, [&part, path] { part.openRepo(path); }, path);
    }
  });
  // The banner: a folder that is not a repository offers another.
  s.bannerRows.add(90, {kChooseOtherFolderAction, &locales::WorkbenchChooseOtherFolder,
                        [&s] { return s.errorCode() == "git_not_repo"; },
                        [&part, &s] {
                          s.clearError();
                          part.openRepoDialog();
                        }});
  // A recent repository that could not be opened may leave the list.
  s.bannerRows.add(110, {kForgetRecentAction, &locales::WorkbenchForgetRecent,
                         [&s] { return !s.errorBanner().ForgetRecentPath.empty(); },
                         [&part, &s] {
                           const std::string path =
                               s.errorBanner().ForgetRecentPath;  // clearError empties it
                           s.clearError();
                           part.forgetRecent(path);
                         }});
  s.requests.handle<repos::Open>([&part](const repos::Open& args) { part.openRepo(args.folder); });
  part.gitExecutable = std::string(base::TrimSpace(s.settings().Git.Binary));
  s.requests.handle<repos::GitExecutableSetting>(
      [&part](const repos::GitExecutableSetting& args) { part.followGitExecutable(args.value); });
  s.requests.handle<repos::ForgetRecent>(
      [&part](const repos::ForgetRecent& args) { part.forgetRecent(args.path); });
  s.requests.handle<repos::PullLFS>([&part](const repos::PullLFS&) { part.pullLFS(); });
  s.requests.handle<repos::AcknowledgeBatch>(
      [&part](const repos::AcknowledgeBatch&) { part.acknowledgePendingBatch(); });
  s.requests.handle<repos::Choose>([&part](const repos::Choose&) { part.openRepoDialog(); });
  s.requests.handle<repos::Close>([&part, &s](const repos::Close&) {
    if (s.gitOpenCancel) {
      // The open's run token drops its late result.
      CancelFunc cancel = std::move(s.gitOpenCancel);
      s.gitOpenCancel = nullptr;
      cancel();
    }
    if (s.gitRepo) part.cancelGitOpen(s.gitRepo->Root);
    part.resetRepoSession();
  });
  // The checks that follow every status read.
  s.events.on<session::StatusReadAsked>([&part](const session::StatusReadAsked&) {
    part.ensureLFSHealth();
    part.ensurePendingBatch();
  });
  s.repoEvents.onClosed([&part, &s] {
    // a confirmation, its subject with it, belongs to the repository it was
    // asked in
    s.confirmCancel();
    // once-per-repository checks, re-armed for the next repository
    s.pendingBatch = {};
    part.pendingRepoID.clear();
    s.lfsUsed = false;
    s.lfsInstalled = true;
    s.lfsPending = 0;
    part.lfsRepoID.clear();
  });

  // Its own close (×, Escape, the backdrop) is not a dismissal: the
  // dialog comes back at the next start.
  s.dialogTable.add(
      kOnboardingDialog, 90, [&part]() { return part.onboardingOpen; },
      [&part]() { part.onboardingOpen = false; });
}

}  // namespace larkspire::views
