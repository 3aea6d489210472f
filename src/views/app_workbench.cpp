// The workbench's operations that the framework calls. Each body is the least
// that keeps the caller's step meaningful; the workbench screens fill them in.

#include "views/app.h"

namespace larkspire::views {

void App::reloadRecent(bool /*autoOpen*/) {}  // the recent-repositories screen fills it in

void App::refreshGit() {}  // the status screen fills it in

bool App::repoChanged(std::string_view id) {
  if (!gitRepo || gitRepo->ID != id || gitOpening) return false;
  refreshGit();
  return true;
}

void App::reloadFilesRoot() {}  // the files tab fills it in
void App::reloadHistory() {}    // the history tab fills it in
void App::reloadBranches() {}   // the branches tab fills it in
void App::reloadStashes() {}    // the stashes tab fills it in
void App::openRepoDialog() {}   // the open-repository screen fills it in
void App::runPush() {}          // the synchronisation screen fills it in
void App::cycleRepoTab(int /*delta*/) {}  // the repository tabs fill it in
void App::maybeAutoFetch() {}      // the synchronisation screen fills it in
void App::maybeRetryGitStatus() {}  // the status screen fills it in
void App::loadGitIdentity() {}     // the Git settings tab fills it in
void App::loadGitSigning() {}      // the Git settings tab fills it in

void App::syncPull() {}  // the synchronisation screen fills it in

// The synchronisation screen adds its own checks before the confirmation.
void App::requestForcePush() {
  if (RepoRoot().empty()) return;
  confirmKind = "force-push";
  confirmOpen = true;
  refresh();
}

void App::syncFetchRemote(std::string_view /*remote*/) {}  // the synchronisation screen fills it in
void App::loadGitDiff() {}                      // the diff viewer fills it in
void App::commitWithOptions(bool /*skipHooks*/) {}  // the commit bar fills it in
void App::forgetRecent(std::string_view /*path*/) {}  // the recent-repositories screen fills it in
void App::loadOutput() {}                       // the Git output dialog fills it in

}  // namespace larkspire::views
