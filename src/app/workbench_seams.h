#pragma once

// What opening a window asks of the workbench screens, which a later change
// builds. Each is the least that keeps the shell's step meaningful.

#include <string_view>
#include <vector>

#include "model/repo.h"
#include "views/app.h"

namespace larkspire::app {

// Opens path as the window's repository (the workbench's openRepo).
void openRepoIn(views::App& views, std::string_view path);
// Hands the recent list to the first window, which opens the newest entry.
void restoreRecentIn(views::App& views, const std::vector<model::RecentRepo>& recent);
// Opens the onboarding when nothing is open and it was never finished.
void maybeOpenOnboarding(views::App& views);
// Opens the folder that holds path as the window's repository.
void openFileIn(views::App& views, std::string_view path);

// The File menu's repository commands, each shown disabled until its screen
// lands (views/framework/features.h).
void newRepositoryIn(views::App& views);
void openCloneIn(views::App& views);
void exportBundleIn(views::App& views);
void importBundleIn(views::App& views);
void applyPatchIn(views::App& views);
void applyClipboardPatchIn(views::App& views);
void applyMailboxIn(views::App& views);
// Empties the window's recent list (Clear Recent).
void clearRecentIn(views::App& views);

}  // namespace larkspire::app
