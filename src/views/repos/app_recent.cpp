// The window's copy of the recent repositories, reopening the newest one at
// start, and the first-run onboarding dialog.

#include <algorithm>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void ReposPart::RestoreRecent(std::vector<model::RecentRepo> list) {
  app().gitRecent = std::move(list);
  gitRecentLoaded = true;
  if (!app().gitRepo && !app().gitRecent.empty()) openRepo(app().gitRecent.front().Path);
}

void ReposPart::reloadRecent(bool autoOpen) {
  if (!app().services.Repositories()) return;
  auto repositories = app().services.Repositories();
  auto list = std::make_shared<std::vector<model::RecentRepo>>();
  app().background(
      "git.recent", TaskKind::Quiet,
      [repositories, list](const base::Context& ctx) -> base::Err {
        auto got = repositories->Recent(ctx);
        if (!got) return got.error();
        *list = std::move(*got);
        return {};
      },
      [this, list, autoOpen](const base::Err& err) {
        gitRecentLoaded = true;
        if (!err) {
          app().gitRecent = std::move(*list);
          if (autoOpen && !app().gitRepo && !app().gitRecent.empty())
            openRepo(app().gitRecent.front().Path);
        }
        app().refresh();
      });
}

void ReposPart::forgetRecent(std::string_view raw) {
  const std::string path(base::TrimSpace(raw));
  if (path.empty() || !app().services.Repositories()) return;
  auto repositories = app().services.Repositories();
  app().background(
      "git.recent.forget", TaskKind::Normal,
      [repositories, path](const base::Context& ctx) {
        return repositories->ForgetRecent(ctx, path);
      },
      [this, path](const base::Err& err) {
        if (err) {
          app().reportError(err);
          return;
        }
        std::erase_if(app().gitRecent, [&](const model::RecentRepo& r) { return r.Path == path; });
        app().ShowToast(locales::WorkbenchForgotRecent());
        app().refresh();
      });
}

void ReposPart::ClearRecentRepos() {
  if (!app().services.Repositories()) return;
  auto repositories = app().services.Repositories();
  app().background(
      "git.recent.clear", TaskKind::Normal,
      [repositories](const base::Context& ctx) { return repositories->ClearRecent(ctx); },
      [this](const base::Err& err) {
        if (err) {
          app().reportError(err);
          return;
        }
        app().gitRecent.clear();
        gitRecentLoaded = true;
        app().ShowToast(locales::MenuRecentCleared());
        app().refresh();
      });
}

void ReposPart::MaybeShowOnboarding() {
  if (app().settings.OnboardingDone || onboardingClosed || onboardingOpen || app().gitRepo) return;
  onboardingOpen = true;
  app().refresh();
}

void ReposPart::dismissOnboarding(bool openFolder) {
  onboardingOpen = false;
  onboardingClosed = true;
  app().updateSettings([](config::Settings& s) {
    s.OnboardingDone = true;
    return base::Err();
  });
  if (openFolder) openRepoDialog();
}

void ReposPart::onboardingNewRepository() {
  dismissOnboarding(false);
  app().commands.run(Command::NewRepository);
}

void ReposPart::onboardingClone() {
  dismissOnboarding(false);
  OpenClone();
}

std::vector<model::RecentRepo> ReposPart::RecentRepos() const {
  return app().gitRecent;
}

}  // namespace larkspire::views
