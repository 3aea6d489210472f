// A commit's pages on the remote's forge.

#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/web_links.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

// Opens url through the host, or says that the repository has no web page.
void linksOpen(App& app, const std::string& url) {
  if (url.empty()) {
    app.ShowToast(locales::WorkbenchOpenCommitMissing());
    return;
  }
  if (app.host) app.reportError(app.host->OpenURL(url));
  app.refresh();
}

}  // namespace

std::string HistoryPart::preferredRemoteFetchURL() const {
  const auto& remotes = app().gitRemotes;
  // The remote of the current branch's upstream ("origin/main"): the longest
  // remote name that prefixes it before a "/", since a name may hold "/".
  const std::string_view upstream =
      app().gitStatus ? base::TrimSpace(app().gitStatus->Upstream) : std::string_view();
  const model::Remote* tracked = nullptr;
  for (const model::Remote& r : remotes) {
    if (!r.Name.empty() && upstream.size() > r.Name.size() + 1 && upstream.starts_with(r.Name) &&
        upstream[r.Name.size()] == '/' && (!tracked || r.Name.size() > tracked->Name.size())) {
      tracked = &r;
    }
  }
  if (tracked) return tracked->FetchURL;
  for (const model::Remote& r : remotes) {
    if (r.Name == "origin") return r.FetchURL;
  }
  return remotes.empty() ? std::string() : remotes.front().FetchURL;
}

void HistoryPart::openCommitOnRemote(const std::string& hash) {
  linksOpen(app(), model::CommitBrowserURL(preferredRemoteFetchURL(), hash));
}

void HistoryPart::copyCommitLink(const std::string& hash) {
  const std::string url = model::CommitBrowserURL(preferredRemoteFetchURL(), hash);
  if (url.empty()) {
    app().ShowToast(locales::WorkbenchOpenCommitMissing());
    return;
  }
  app().copyToClipboard(url);
}

void HistoryPart::openCompareInBrowser() {
  std::string oldRev(base::TrimSpace(compareOld));
  // A forge knows branches, not this clone's HEAD.
  if (oldRev == "HEAD" && app().gitRepo) {
    const std::string_view branch = base::TrimSpace(app().gitRepo->Branch);
    if (!branch.empty()) oldRev = std::string(branch);
  }
  linksOpen(app(), model::CompareBrowserURL(preferredRemoteFetchURL(), oldRev, compareNew));
}

}  // namespace larkspire::views
