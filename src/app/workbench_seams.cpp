#include "app/workbench_seams.h"

namespace larkspire::app {

// The workbench screen opens the repository.
void openRepoIn(views::App&, std::string_view) {}

// The recent-repositories screen keeps the list and opens the newest entry.
void restoreRecentIn(views::App&, const std::vector<model::RecentRepo>&) {}

// The onboarding screen decides and opens itself.
void maybeOpenOnboarding(views::App&) {}

// The workbench opens the containing folder.
void openFileIn(views::App&, std::string_view) {}

}  // namespace larkspire::app
