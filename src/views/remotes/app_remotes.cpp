/*
 * Keeps the remotes list, its filter and selection, the edit form and the rename dialog in step
 * with the repository. A write runs in the background, and on success it notes in gitRemoteFollow
 * which remote the form should show, asks for a reload and announces the changed refs and
 * configuration. The reload replaces the list and then uses up that note. The selection is a row
 * of the filtered list, so it has to go through shownRemoteIndexes before it names a remote.
 * Background results are checked against the repository now open, because the user may have
 * switched meanwhile.
 */
#include <algorithm>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "base/url_credentials.h"
#include "locales/catalog_gen.h"
#include "model/web_links.h"
#include "views/remotes/confirms.h"
#include "views/remotes/remotes_memory.h"
#include "views/remotes/remotes_part.h"
#include "views/remotes/requests.h"
#include "views/session/session_part.h"
#include "views/sync/requests.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// An added, changed, renamed or removed remote: its configuration and its
// remote-tracking branches.
constexpr model::RepoChange kRemoteWritten{.refs = true, .config = true};

// Write results use this to drop out after a repository switch, before they touch the form or
// report an error.
bool remotesShown(const SessionPart& s, const std::string& repoID) {
  return s.gitRepo && s.gitRepo->ID == repoID;
}

// An empty result means that remotes cannot be changed now: there is no service or the repository
// is not ready. Callers test it before they use the service or the ID.
std::string remotesRepoID(const SessionPart& s) {
  if (!s.services().Remotes() || !s.repoReady()) return {};
  return s.gitRepo->ID;
}

// Opens url through the host, or says that the repository has no web page.
void remotesOpenURL(SessionPart& s, const std::string& url) {
  if (url.empty()) {
    s.ShowToast(L::WorkbenchOpenCommitMissing());
  } else if (s.host()) {
    s.reportError(s.host()->OpenURL(url));
  }
  s.refresh();
}

}  // namespace

// Matches a trimmed filter, ignoring case, against the name and both addresses, and returns
// positions in their original order. With remotes named origin and fork, " FORK " becomes "fork"
// and gives {1}, unless an address of origin contains it too. A blank filter keeps every remote.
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
  return filteredRemoteIndexes(session().gitRemotes, gitRemoteSearch);
}

// Turns the selected row into a remote: with shown positions {1, 3}, row 1 is gitRemotes[3]. A
// negative row or one past the filtered list gives nullopt, so callers need no range check.
std::optional<model::Remote> RemotesPart::selectedRemote() const {
  const std::vector<int> shown = shownRemoteIndexes();
  const int at = gitRemoteSelected;
  if (at < 0 || at >= std::ssize(shown)) return std::nullopt;
  return session().gitRemotes[static_cast<size_t>(shown[static_cast<size_t>(at)])];
}

// Reads the list anew for the repository open at the start. The ID is copied because gitRepo may
// be another one when the result lands.
void RemotesPart::reloadRemotes() {
  SessionPart& s = session();
  auto remotes = s.services().Remotes();
  if (!remotes || !s.repoReady()) return;
  const std::string repoID = s.gitRepo->ID;
  gitRemotesLoad.start(
      s, "git.remotes", TaskKind::Quiet, repoID,
      [remotes, repoID](const base::Context& ctx) { return remotes->Remotes(ctx, repoID); },
      [this](base::Result<std::vector<model::Remote>> got) {
        SessionPart& s = session();
        // A quiet read: a failure keeps what was shown, and says so only
        // while the Remotes dialog asked for the list.
        if (got) {
          s.gitRemotes = std::move(*got);
          // Keeps the row within a shorter list; an empty list gives -1, which selects nothing.
          gitRemoteSelected =
              std::min(gitRemoteSelected, static_cast<int>(s.gitRemotes.size()) - 1);
          // The form is refilled only when a write asked for it, so an ordinary reload does not
          // overwrite what the user is typing. This has to come after the new list is in place,
          // where the name is looked up.
          if (gitRemoteFollow) {
            showRemoteInForm(*gitRemoteFollow);
            gitRemoteFollow.reset();
          }
        } else if (remotesOpen) {
          s.reportError(got.error());
        }
        s.refresh();
      },
      [this, repoID](base::Result<std::vector<model::Remote>> got) {
        // Landed after a switch: the list goes to its repository's memory.
        SessionPart& s = session();
        // A failed read leaves the remembered list as it was, and a repository that is on screen
        // does not go through the memory here.
        if (!got || remotesShown(s, repoID)) return;
        s.repoMemory.slot<RemotesMemory>().patch(
            repoID, [&](RemotesMemory& m) { m.List = std::move(*got); });
      });
}

void RemotesPart::openRemotes() {
  remotesOpen = true;
  session().requests.ask(remotes::Reload{});
  session().refresh();
}

void RemotesPart::closeRemotes() {
  remotesOpen = false;
  session().refresh();
}

// Narrowing the filter pulls the row back to the last match: row 2 with one match left becomes 0,
// and with none it becomes -1. The form fields are not touched.
void RemotesPart::setRemoteSearch(std::string text) {
  gitRemoteSearch = std::move(text);
  const int count = static_cast<int>(shownRemoteIndexes().size());
  gitRemoteSelected = std::min(gitRemoteSelected, count - 1);
  session().refresh();
}

void RemotesPart::selectRemote(int row) {
  gitRemoteSelected = row;
  // A row without a remote leaves the form as it is, unlike showRemoteInForm, which empties it.
  if (const std::optional<model::Remote> r = selectedRemote()) {
    gitRemoteName = r->Name;
    gitRemoteURL = r->FetchURL;
  }
  session().refresh();
}

// Selects the named remote if the filter shows it, then fills the form from whatever row is
// selected. An empty or hidden name keeps the row number, and without a selected remote the form
// is cleared.
void RemotesPart::showRemoteInForm(const std::string& name) {
  const std::vector<int> shown = shownRemoteIndexes();
  const auto named = std::ranges::find_if(
      shown, [&](int i) { return session().gitRemotes[static_cast<size_t>(i)].Name == name; });
  if (!name.empty() && named != shown.end()) {
    gitRemoteSelected = static_cast<int>(named - shown.begin());
  }
  const std::optional<model::Remote> r = selectedRemote();
  gitRemoteName = r ? r->Name : std::string();
  gitRemoteURL = r ? r->FetchURL : std::string();
}

// Adds or changes a remote from the trimmed form fields. A missing name or address is reported
// before any task starts.
void RemotesPart::saveRemote() {
  SessionPart& s = session();
  const std::string repoID = remotesRepoID(s);
  if (repoID.empty()) return;
  const std::string name(base::TrimSpace(gitRemoteName));
  const std::string url(base::TrimSpace(gitRemoteURL));
  if (name.empty() || url.empty()) {
    s.reportError(apperr::New(apperr::codes::Validation, "git.remote", "missing name or url"));
    s.refresh();
    return;
  }
  auto remotes = s.services().Remotes();
  // The last field tells the two uses of the same service call apart: false saves, and
  // deleteRemote passes true.
  model::RemoteRequest req{repoID, name, url, false};
  // The service stores the address without them; the user is told so the
  // missing password is no surprise at the next fetch.
  const bool dropsCredentials = base::StripURLCredentials(url) != url;
  s.background(
      "git.remote.save", TaskKind::Normal,
      [remotes, req](const base::Context& ctx) { return remotes->Remote(ctx, req); },
      [this, repoID, name, dropsCredentials](const base::Err& err) {
        SessionPart& s = session();
        if (!remotesShown(s, repoID)) return;
        if (err) {
          // The form keeps what was typed, for a correction.
          s.reportError(err);
        } else {
          s.clearError();
          // Set before the reload is asked for, so that the new list finds the name to select.
          gitRemoteFollow = name;
          if (dropsCredentials) s.ShowToast(L::WorkbenchRemoteSavedWithoutCredentials(name));
          s.requests.ask(remotes::Reload{});
          s.repoWritten(kRemoteWritten);
        }
        s.refresh();
      });
}

// Only asks for confirmation; deleteRemote does the work and checks the repository and the name
// again, as either may have changed by then.
void RemotesPart::requestDeleteRemote(const std::string& name) {
  SessionPart& s = session();
  const std::string trimmed(base::TrimSpace(name));
  if (remotesRepoID(s).empty() || trimmed.empty()) return;
  s.requestConfirm(remotes::ConfirmDeleteRemote{trimmed});
}

void RemotesPart::deleteRemote(const std::string& name) {
  SessionPart& s = session();
  const std::string repoID = remotesRepoID(s);
  const std::string trimmed(base::TrimSpace(name));
  if (repoID.empty() || trimmed.empty()) return;
  auto remotes = s.services().Remotes();
  model::RemoteRequest req{repoID, trimmed, {}, true};
  s.background(
      "git.remote.delete", TaskKind::Normal,
      [remotes, req](const base::Context& ctx) { return remotes->Remote(ctx, req); },
      [this, repoID](const base::Err& err) {
        SessionPart& s = session();
        if (!remotesShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          // An empty name differs from no name: the reload still refills the form, but from the
          // row now at the deleted remote's place. Deleting row 1 of three shows the former row 2.
          gitRemoteFollow = std::string();
          s.requests.ask(remotes::Reload{});
          s.repoWritten(kRemoteWritten);
        }
        s.refresh();
      });
}

// Without a selected remote the request carries an empty name, whereas pruneSelectedRemote then
// asks for nothing.
void RemotesPart::fetchRemoteTags() {
  if (session().gitRemotes.empty()) return;
  const std::optional<model::Remote> r = selectedRemote();
  session().requests.ask(sync::FetchTags{r ? r->Name : std::string()});
}

void RemotesPart::pruneSelectedRemote() {
  if (const std::optional<model::Remote> r = selectedRemote())
    session().requests.ask(sync::PruneRemote{r->Name});
}

std::string RemotesPart::selectedRemoteWebURL() const {
  const std::optional<model::Remote> r = selectedRemote();
  return r ? model::BrowserURLForRemote(r->FetchURL) : std::string();
}

// Does nothing when there is no web address, where the branch actions below show a message
// instead.
void RemotesPart::openSelectedRemote() {
  const std::string url = selectedRemoteWebURL();
  if (url.empty() || !session().host()) return;
  session().reportError(session().host()->OpenURL(url));
  session().refresh();
}

void RemotesPart::openRemoteRename() {
  const std::optional<model::Remote> r = selectedRemote();
  if (!r || remotesRepoID(session()).empty()) return;
  // Both names start from the selected remote. The old one is kept apart from the selection, so
  // selecting another row does not change which remote is renamed.
  remoteRenameFrom = remoteRenameTo = r->Name;
  remoteRenameBusy = false;
  remoteRenameOpen = true;
  session().refresh();
}

void RemotesPart::cancelRemoteRename() {
  // A running rename cannot be cancelled here; the dialog waits for its result.
  if (remoteRenameBusy) return;
  remoteRenameOpen = false;
  remoteRenameFrom.clear();
  remoteRenameTo.clear();
  session().refresh();
}

// The busy flag lets one rename run at a time. The names are captured as copies because success
// clears the fields and then still needs both for the message.
void RemotesPart::saveRemoteRename() {
  SessionPart& s = session();
  const std::string repoID = remotesRepoID(s);
  if (remoteRenameBusy || repoID.empty()) return;
  const std::string from(base::TrimSpace(remoteRenameFrom));
  const std::string to(base::TrimSpace(remoteRenameTo));
  if (from.empty() || to.empty()) {
    s.reportError(
        apperr::New(apperr::codes::Validation, "git.remote.rename", "remote names are required"));
    s.refresh();
    return;
  }
  remoteRenameBusy = true;
  auto remotes = s.services().Remotes();
  s.background(
      "git.remote.rename", TaskKind::Normal,
      [remotes, repoID, from, to](const base::Context& ctx) {
        return remotes->RenameRemote(ctx, repoID, from, to);
      },
      [this, repoID, from, to](const base::Err& err) {
        SessionPart& s = session();
        // After a switch the flag is left alone here, since it may belong to the other
        // repository's rename; resetRemotes clears it.
        if (!remotesShown(s, repoID)) return;
        remoteRenameBusy = false;
        if (err) {
          // The dialog stays open with the typed name.
          s.reportError(err);
        } else {
          s.clearError();
          remoteRenameOpen = false;
          remoteRenameFrom.clear();
          remoteRenameTo.clear();
          gitRemoteFollow = to;
          s.ShowToast(L::WorkbenchRenameRemoteDone(from, to));
          s.requests.ask(remotes::Reload{});
          s.repoWritten(kRemoteWritten);
        }
        s.refresh();
      });
  s.refresh();
}

// Closes both dialogs and forgets the pending form update, so a name from one repository is not
// looked up in the next one's list. The list, filter and selection stay.
void RemotesPart::resetRemotes() {
  remotesOpen = false;
  remoteRenameOpen = false;
  remoteRenameBusy = false;
  remoteRenameFrom.clear();
  remoteRenameTo.clear();
  gitRemoteFollow.reset();
}

// Builds the link from the preferred remote, not from the one selected in the dialog. An empty
// link shows the message and leaves the clipboard alone.
void RemotesPart::copyBranchLink(const std::string& branch) {
  const std::string url =
      model::BranchBrowserURL(preferredRemoteFetchURL(session()), base::TrimSpace(branch));
  if (url.empty()) {
    session().ShowToast(L::WorkbenchOpenCommitMissing());
    session().refresh();
    return;
  }
  session().copyToClipboard(url);
}

void RemotesPart::openBranchOnRemote(const std::string& branch) {
  remotesOpenURL(session(), model::BranchBrowserURL(preferredRemoteFetchURL(session()),
                                                    base::TrimSpace(branch)));
}

void RemotesPart::openPullRequestForBranch(const std::string& branch) {
  remotesOpenURL(session(), model::PullRequestURL(preferredRemoteFetchURL(session()),
                                                  base::TrimSpace(branch)));
}

}  // namespace larkspire::views
