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

void HistoryPart::openCommitOnRemote(const std::string& hash) {
  linksOpen(app(), model::CommitBrowserURL(preferredRemoteFetchURL(app()), hash));
}

void HistoryPart::copyCommitLink(const std::string& hash) {
  const std::string url = model::CommitBrowserURL(preferredRemoteFetchURL(app()), hash);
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
  linksOpen(app(), model::CompareBrowserURL(preferredRemoteFetchURL(app()), oldRev, compareNew));
}

}  // namespace larkspire::views
