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

// The repository-administration screens open their dialogs.
void newRepositoryIn(views::App&) {}
void openCloneIn(views::App&) {}
void exportBundleIn(views::App&) {}
void importBundleIn(views::App&) {}
void applyPatchIn(views::App&) {}
void applyClipboardPatchIn(views::App&) {}
void applyMailboxIn(views::App&) {}

// The recent-repositories screen clears the list in the background.
void clearRecentIn(views::App&) {}

}  // namespace larkspire::app
