#include <algorithm>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/web_links.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool remotesShown(const App& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

std::string remotesRepoID(const App& app) {
  if (!app.services.Remotes() || !app.repoReady()) return {};
  return app.gitRepo->ID;
}

// Opens url through the host, or says that the repository has no web page.
void remotesOpenURL(App& app, const std::string& url) {
  if (url.empty()) {
    app.ShowToast(L::WorkbenchOpenCommitMissing());
  } else if (app.host) {
    app.reportError(app.host->OpenURL(url));
  }
  app.refresh();
}

}  // namespace

std::vector<int> filteredRemoteIndexes(const std::vector<model::Remote>& remotes,
                                       std::string_view filter) {
  const std::string needle = base::ToLower(base::TrimSpace(filter));
  std::vector<int> out;
  for (int i = 0; i < std::ssize(remotes); ++i) {
    const model::Remote& r = remotes[static_cast<size_t>(i)];
    if (needle.empty() || base::ToLower(r.Name).find(needle) != std::string::npos ||
        base::ToLower(r.FetchURL).find(needle) != std::string::npos ||
        base::ToLower(r.PushURL).find(needle) != std::string::npos) {
      out.push_back(i);
    }
  }
  return out;
}

std::vector<int> RemotesPart::shownRemoteIndexes() const {
  return filteredRemoteIndexes(app().gitRemotes, gitRemoteSearch);
}

std::optional<model::Remote> RemotesPart::selectedRemote() const {
  const std::vector<int> shown = shownRemoteIndexes();
  const int at = app().gitRemoteSelected;
  if (at < 0 || at >= std::ssize(shown)) return std::nullopt;
  return app().gitRemotes[static_cast<size_t>(shown[static_cast<size_t>(at)])];
}

void RemotesPart::openRemotes() {
  remotesOpen = true;
  app().reloadRemotes();
  app().refresh();
}

void RemotesPart::closeRemotes() {
  remotesOpen = false;
  app().refresh();
}

void RemotesPart::setRemoteSearch(std::string text) {
  gitRemoteSearch = std::move(text);
  const int count = static_cast<int>(shownRemoteIndexes().size());
  app().gitRemoteSelected = std::min(app().gitRemoteSelected, count - 1);
  app().refresh();
}

void RemotesPart::selectRemote(int row) {
  app().gitRemoteSelected = row;
  if (const std::optional<model::Remote> r = selectedRemote()) {
    gitRemoteName = r->Name;
    gitRemoteURL = r->FetchURL;
  }
  app().refresh();
}

void RemotesPart::saveRemote() {
  App& a = app();
  const std::string repoID = remotesRepoID(a);
  if (repoID.empty()) return;
  const std::string name(base::TrimSpace(gitRemoteName));
  const std::string url(base::TrimSpace(gitRemoteURL));
  if (name.empty() || url.empty()) {
    a.reportError(apperr::New(apperr::codes::Validation, "git.remote", "missing name or url"));
    a.refresh();
    return;
  }
  auto remotes = a.services.Remotes();
  model::RemoteRequest req{repoID, name, url, false};
  a.background(
      "git.remote.save", TaskKind::Normal,
      [remotes, req](const base::Context& ctx) { return remotes->Remote(ctx, req); },
      [this, repoID](const base::Err& err) {
        App& a = app();
        if (!remotesShown(a, repoID)) return;
        if (err) {
          // The form keeps what was typed, for a correction.
          a.reportError(err);
        } else {
          a.clearError();
          gitRemoteURL.clear();
          a.reloadRemotes();
          a.refreshGit();
        }
        a.refresh();
      });
}

void RemotesPart::requestDeleteRemote(const std::string& name) {
  App& a = app();
  const std::string trimmed(base::TrimSpace(name));
  if (remotesRepoID(a).empty() || trimmed.empty()) return;
  a.confirmRemote = trimmed;
  a.requestConfirm("delete-remote");
}

void RemotesPart::deleteRemote(const std::string& name) {
  App& a = app();
  const std::string repoID = remotesRepoID(a);
  const std::string trimmed(base::TrimSpace(name));
  if (repoID.empty() || trimmed.empty()) return;
  auto remotes = a.services.Remotes();
  model::RemoteRequest req{repoID, trimmed, {}, true};
  a.background(
      "git.remote.delete", TaskKind::Normal,
      [remotes, req](const base::Context& ctx) { return remotes->Remote(ctx, req); },
      [this, repoID](const base::Err& err) {
        App& a = app();
        if (!remotesShown(a, repoID)) return;
        if (err) {
          a.reportError(err);
        } else {
          a.clearError();
          a.reloadRemotes();
          a.refreshGit();
        }
        a.refresh();
      });
}

void RemotesPart::fetchRemoteTags() {
  if (app().gitRemotes.empty()) return;
  const std::optional<model::Remote> r = selectedRemote();
  app().fetchTags(r ? r->Name : std::string());
}

void RemotesPart::pruneSelectedRemote() {
  if (const std::optional<model::Remote> r = selectedRemote()) app().pruneRemoteNamed(r->Name);
}

std::string RemotesPart::selectedRemoteWebURL() const {
  const std::optional<model::Remote> r = selectedRemote();
  return r ? model::BrowserURLForRemote(r->FetchURL) : std::string();
}

void RemotesPart::openSelectedRemote() {
  const std::string url = selectedRemoteWebURL();
  if (url.empty() || !app().host) return;
  app().reportError(app().host->OpenURL(url));
  app().refresh();
}

void RemotesPart::openRemoteRename() {
  const std::optional<model::Remote> r = selectedRemote();
  if (!r || remotesRepoID(app()).empty()) return;
  remoteRenameFrom = remoteRenameTo = r->Name;
  remoteRenameBusy = false;
  remoteRenameOpen = true;
  app().refresh();
}

void RemotesPart::cancelRemoteRename() {
  if (remoteRenameBusy) return;
  remoteRenameOpen = false;
  remoteRenameFrom.clear();
  remoteRenameTo.clear();
  app().refresh();
}

void RemotesPart::saveRemoteRename() {
  App& a = app();
  const std::string repoID = remotesRepoID(a);
  if (remoteRenameBusy || repoID.empty()) return;
  const std::string from(base::TrimSpace(remoteRenameFrom));
  const std::string to(base::TrimSpace(remoteRenameTo));
  if (from.empty() || to.empty()) {
    a.reportError(
        apperr::New(apperr::codes::Validation, "git.remote.rename", "remote names are required"));
    a.refresh();
    return;
  }
  remoteRenameBusy = true;
  auto remotes = a.services.Remotes();
  a.background(
      "git.remote.rename", TaskKind::Normal,
      [remotes, repoID, from, to](const base::Context& ctx) {
        return remotes->RenameRemote(ctx, repoID, from, to);
      },
      [this, repoID, from, to](const base::Err& err) {
        App& a = app();
        if (!remotesShown(a, repoID)) return;
        remoteRenameBusy = false;
        if (err) {
          // The dialog stays open with the typed name.
          a.reportError(err);
        } else {
          a.clearError();
          remoteRenameOpen = false;
          remoteRenameFrom.clear();
          remoteRenameTo.clear();
          gitRemoteName.clear();
          a.ShowToast(L::WorkbenchRenameRemoteDone(from, to));
          a.reloadRemotes();
          a.refreshGit();
        }
        a.refresh();
      });
  a.refresh();
}

void RemotesPart::resetRemotes() {
  remotesOpen = false;
  remoteRenameOpen = false;
  remoteRenameBusy = false;
  remoteRenameFrom.clear();
  remoteRenameTo.clear();
}

void RemotesPart::copyBranchLink(const std::string& branch) {
  const std::string url =
      model::BranchBrowserURL(preferredRemoteFetchURL(app()), base::TrimSpace(branch));
  if (url.empty()) {
    app().ShowToast(L::WorkbenchOpenCommitMissing());
    app().refresh();
    return;
  }
  app().copyToClipboard(url);
}

void RemotesPart::openBranchOnRemote(const std::string& branch) {
  remotesOpenURL(app(),
                 model::BranchBrowserURL(preferredRemoteFetchURL(app()), base::TrimSpace(branch)));
}

void RemotesPart::openPullRequestForBranch(const std::string& branch) {
  remotesOpenURL(app(),
                 model::PullRequestURL(preferredRemoteFetchURL(app()), base::TrimSpace(branch)));
}

}  // namespace larkspire::views
