// The window's copy of the recent repositories, reopening the newest one at
// start, and the first-run onboarding dialog.

#include <algorithm>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void App::RestoreRecent(std::vector<model::RecentRepo> list) {
  gitRecent = std::move(list);
  gitRecentLoaded = true;
  if (!gitRepo && !gitRecent.empty()) openRepo(gitRecent.front().Path);
}

void App::reloadRecent(bool autoOpen) {
  if (!services.Git) return;
  auto git = services.Git;
  auto list = std::make_shared<std::vector<model::RecentRepo>>();
  background(
      "git.recent",
      [git, list](const base::Context& ctx) -> base::Err {
        auto got = git->Recent(ctx);
        if (!got) return got.error();
        *list = std::move(*got);
        return {};
      },
      [this, list, autoOpen](const base::Err& err) {
        gitRecentLoaded = true;
        if (!err) {
          gitRecent = std::move(*list);
          if (autoOpen && !gitRepo && !gitRecent.empty()) openRepo(gitRecent.front().Path);
        }
        refresh();
      });
}

void App::forgetRecent(std::string_view raw) {
  const std::string path(base::TrimSpace(raw));
  if (path.empty() || !services.Git) return;
  auto git = services.Git;
  background(
      "git.recent.forget",
      [git, path](const base::Context& ctx) { return git->ForgetRecent(ctx, path); },
      [this, path](const base::Err& err) {
        if (err) {
          reportError(err);
          return;
        }
        std::erase_if(gitRecent, [&](const model::RecentRepo& r) { return r.Path == path; });
        ShowToast(locales::WorkbenchForgotRecent());
        refresh();
      });
}

void App::ClearRecentRepos() {
  if (!services.Git) return;
  auto git = services.Git;
  background(
      "git.recent.clear", [git](const base::Context& ctx) { return git->ClearRecent(ctx); },
      [this](const base::Err& err) {
        if (err) {
          reportError(err);
          return;
        }
        gitRecent.clear();
        gitRecentLoaded = true;
        ShowToast(locales::MenuRecentCleared());
        refresh();
      });
}

void App::MaybeShowOnboarding() {
  if (settings.OnboardingDone || onboardingClosed || onboardingOpen || gitRepo) return;
  onboardingOpen = true;
  refresh();
}

void App::dismissOnboarding(bool openFolder) {
  onboardingOpen = false;
  onboardingClosed = true;
  updateSettings([](config::Settings& s) {
    s.OnboardingDone = true;
    return base::Err();
  });
  if (openFolder) openRepoDialog();
}

void App::onboardingNewRepository() {
  dismissOnboarding(false);
  seam("NewRepository");  // the new-repository dialog fills it in
}

void App::onboardingClone() {
  dismissOnboarding(false);
  OpenClone();
}

}  // namespace larkspire::views
