#pragma once

// What the shell asks of a window's repository screens: opening a
// repository, a file or the recent list, the onboarding, Clear Recent.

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

// Empties the window's recent list (Clear Recent).
void clearRecentIn(views::App& views);

}  // namespace larkspire::app
