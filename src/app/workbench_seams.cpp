/*
 * Free functions that pass the shell's requests straight to views::App, adding no state or checks;
 * a path is copied into an owning string on the way.
 */
#include "app/workbench_seams.h"

namespace larkspire::app {

void openRepoIn(views::App& views, std::string_view path) {
  views.openRepo(std::string(path));
}

void restoreRecentIn(views::App& views, const std::vector<model::RecentRepo>& recent) {
  views.RestoreRecent(recent);
}

void maybeOpenOnboarding(views::App& views) {
  views.MaybeShowOnboarding();
}

void openFileIn(views::App& views, std::string_view path) {
  views.OpenFile(std::string(path));
}

void clearRecentIn(views::App& views) {
  views.ClearRecentRepos();
}

}  // namespace larkspire::app
