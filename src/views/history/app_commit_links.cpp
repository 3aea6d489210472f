// A commit's pages on the remote's forge.

#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/web_links.h"
#include "views/history/history_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// Opens url through the host, or says that the repository has no web page.
void linksOpen(SessionPart& s, const std::string& url) {
  if (url.empty()) {
    s.ShowToast(locales::WorkbenchOpenCommitMissing());
    return;
  }
  if (s.host()) s.reportError(s.host()->OpenURL(url));
  s.refresh();
}

}  // namespace

void HistoryPart::openCommitOnRemote(const std::string& hash) {
  linksOpen(session(), model::CommitBrowserURL(preferredRemoteFetchURL(session()), hash));
}

void HistoryPart::copyCommitLink(const std::string& hash) {
  const std::string url = model::CommitBrowserURL(preferredRemoteFetchURL(session()), hash);
  if (url.empty()) {
    session().ShowToast(locales::WorkbenchOpenCommitMissing());
    return;
  }
  session().copyToClipboard(url);
}

void HistoryPart::openCompareInBrowser() {
  std::string oldRev(base::TrimSpace(compareOld));
  // A forge knows branches, not this clone's HEAD.
  if (oldRev == "HEAD" && session().gitRepo) {
    const std::string_view branch = base::TrimSpace(session().gitRepo->Branch);
    if (!branch.empty()) oldRev = std::string(branch);
  }
  linksOpen(session(),
            model::CompareBrowserURL(preferredRemoteFetchURL(session()), oldRev, compareNew));
}

}  // namespace larkspire::views
