// The window's copy of the recent repositories, reopening the newest one at
// start, and the first-run onboarding dialog.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/clone/requests.h"
#include "views/repos/repos_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

// Keeps the session's recent list in step with the repository service and decides when onboarding
// shows. Reloading, forgetting and clearing run as background tasks: the first callback works on
// the service, the second changes the session's list only if that succeeded. A restored or
// reloaded list may open its front entry, but only while no repository is shown. Each way out of
// onboarding here goes through dismissOnboarding, which closes the dialog before the next one is
// asked for.
void ReposPart::RestoreRecent(std::vector<model::RecentRepo> list) {
  session().keepRecent(std::move(list));
  gitRecentLoaded = true;
  if (!session().gitRepo && !session().gitRecent().empty())
    openRepo(session().gitRecent().front().Path);
}

void ReposPart::reloadRecent(bool autoOpen) {
  if (!session().services().Repositories()) return;
  auto repositories = session().services().Repositories();
  // Shared by both callbacks: the task fills it and the completion moves it into the session.
  // After an error it is not read.
  auto list = std::make_shared<std::vector<model::RecentRepo>>();
  session().background(
      "git.recent", TaskKind::Quiet,
      [repositories, list](const base::Context& ctx) -> base::Err {
        auto got = repositories->Recent(ctx);
        if (!got) return got.error();
        *list = std::move(*got);
        return {};
      },
      [this, list, autoOpen](const base::Err& err) {
        // Set after a failure too, so a failed load also counts as loaded; the list held before
        // then stays.
        gitRecentLoaded = true;
        if (!err) {
          session().keepRecent(std::move(*list));
          // Tested at completion, not at the call, because a repository may have been opened while
          // the task ran.
          if (autoOpen && !session().gitRepo && !session().gitRecent().empty())
            openRepo(session().gitRecent().front().Path);
        }
        session().refresh();
      });
}

void ReposPart::forgetRecent(std::string_view raw) {
  // An owned copy, since the view's text may be gone by the time the callbacks run.
  const std::string path(base::TrimSpace(raw));
  if (path.empty() || !session().services().Repositories()) return;
  auto repositories = session().services().Repositories();
  session().background(
      "git.recent.forget", TaskKind::Normal,
      [repositories, path](const base::Context& ctx) {
        return repositories->ForgetRecent(ctx, path);
      },
      [this, path](const base::Err& err) {
        if (err) {
          session().reportError(err);
          return;
        }
        // Starts from the list as it is now, so entries added while the task ran are kept.
        std::vector<model::RecentRepo> left = session().gitRecent();
        std::erase_if(left, [&](const model::RecentRepo& r) { return r.Path == path; });
        session().keepRecent(std::move(left));
        session().ShowToast(locales::WorkbenchForgotRecent());
        session().refresh();
      });
}

void ReposPart::ClearRecentRepos() {
  if (!session().services().Repositories()) return;
  auto repositories = session().services().Repositories();
  session().background(
      "git.recent.clear", TaskKind::Normal,
      [repositories](const base::Context& ctx) { return repositories->ClearRecent(ctx); },
      [this](const base::Err& err) {
        if (err) {
          session().reportError(err);
          return;
        }
        session().keepRecent({});
        gitRecentLoaded = true;
        session().ShowToast(locales::MenuRecentCleared());
        session().refresh();
      });
}

void ReposPart::MaybeShowOnboarding() {
  // onboardingClosed keeps the dialog away for the life of this part, whatever the saved setting
  // says.
  if (session().settings().OnboardingDone || onboardingClosed || onboardingOpen ||
      session().gitRepo)
    return;
  onboardingOpen = true;
  session().refresh();
}

void ReposPart::dismissOnboarding(bool openFolder) {
  onboardingOpen = false;
  onboardingClosed = true;
  session().updateSettings([](config::Settings& s) {
    s.OnboardingDone = true;
    return base::Err();
  });
  if (openFolder) openRepoDialog();
}

void ReposPart::onboardingNewRepository() {
  // Passing false keeps the folder dialog from opening on top of the request that follows.
  dismissOnboarding(false);
  session().requests.ask(clone::NewRepository{});
}

void ReposPart::onboardingClone() {
  dismissOnboarding(false);
  OpenClone();
}

std::vector<model::RecentRepo> ReposPart::RecentRepos() const {
  return session().gitRecent();
}

}  // namespace larkspire::views
