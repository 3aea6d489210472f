// The Submodules dialog's state: the list load, the changes (each one task
// whose completion is dropped when another repository is shown), the
// updates the diff pane starts while the dialog is closed, and the update
// command it copies.

#include <algorithm>
#include <utility>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"
#include "views/submodules/confirms.h"
#include "views/submodules/submodules_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A submodule added, removed or updated: its entry in the index and
// .gitmodules, its checkout and its configuration.
constexpr model::RepoChange kSubmoduleWritten{.index = true, .worktree = true, .config = true};

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// A task's completion calls this before it touches any state. The ids are compared, so leaving a
// repository and returning to it before the task ends lets the completion count again.
bool shownRepo(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

// The open repository's id when a task can start: a root, no opening and the
// submodules role; else empty.
std::string submoduleRepoID(const SessionPart& s) {
  // Callers treat the empty result as the one sign not to start, so a missing role, a missing root
  // and an opening still under way all end in the same silent return.
  if (!s.services().Submodules() || !s.gitRepo || s.gitRepo->Root.empty() || s.gitOpening)
    return {};
  return s.gitRepo->ID;
}

}  // namespace

// A status that matches none of the three tests, an unknown one included, reads as up to date.
std::string submoduleStatusLabel(std::string_view status) {
  if (status == model::submodule_status::Conflict) return L::WorkbenchSubmoduleConflict();
  if (status == model::submodule_status::Modified) return L::WorkbenchSubmoduleModified();
  if (status == model::submodule_status::Uninitialized) return L::WorkbenchSubmoduleUninitialized();
  return L::WorkbenchSubmoduleCurrent();
}

std::string submoduleUpdateCommand(std::string_view path) {
  // The "--" ends Git's options, so a path that begins with a dash is still taken as a path.
  // "--init" makes the same command work for a submodule that was never set up.
  return "git submodule update --init -- " + base::ShellWord(path);
}

// A conflicted submodule gets no update button, though submoduleOffersOpen still lets it be
// opened.
bool submoduleOffersUpdate(std::string_view status) {
  return status == model::submodule_status::Modified ||
         status == model::submodule_status::Uninitialized;
}

bool submoduleOffersOpen(std::string_view status) {
  return status != model::submodule_status::Uninitialized;
}

void SubmodulesPart::openSubmodules() {
  // Without a repository to list, the dialog stays closed rather than opening empty.
  if (submoduleRepoID(session()).empty()) return;
  submodulesOpen = true;
  reloadSubmodules();
  session().refresh();
}

void SubmodulesPart::closeSubmodules() {
  // Only the flag falls: the list and whatever was typed in the form stay for the next opening,
  // and a running task goes on.
  submodulesOpen = false;
  session().refresh();
}

// Besides the opening of the dialog, the add, remove, sync and update completions end up here, so
// the rows show what Git reports and are never patched by hand.
void SubmodulesPart::reloadSubmodules() {
  SessionPart& s = session();
  const std::string id = submoduleRepoID(s);
  if (id.empty()) return;
  s.submodulesBusy = true;
  auto submodules = s.services().Submodules();
  gitSubmodulesLoad.start(
      s, "git.submodules", TaskKind::Normal, id,
      [submodules, id](const base::Context& ctx) { return submodules->Submodules(ctx, id); },
      [this](base::Result<std::vector<model::Submodule>> got) {
        SessionPart& s = session();
        s.submodulesBusy = false;
        // A failed load leaves the previous rows in place and only reports the error.
        if (got) {
          gitSubmodules = std::move(*got);
        } else {
          s.reportError(got.error());
        }
        s.refresh();
      });
  // A load that lands after a switch says nothing: its error belongs to a
  // repository no longer shown.
}

void SubmodulesPart::addSubmodule() {
  SessionPart& s = session();
  const std::string id = submoduleRepoID(s);
  if (id.empty()) return;
  const std::string url = trimmed(gitSubmoduleURL);
  const std::string path = trimmed(gitSubmodulePath);
  const std::string branch = trimmed(gitSubmoduleBranch);
  // Checked after trimming and before the busy flag rises: a URL of two spaces becomes empty and
  // is refused with the flag untouched. The branch may stay empty and is passed on as such.
  if (url.empty() || path.empty()) {
    s.reportError(
        apperr::New(apperr::codes::Validation, "git.submodule.add", "missing url or path"));
    s.refresh();
    return;
  }
  s.submodulesBusy = true;
  auto submodules = s.services().Submodules();
  s.background(
      "git.submodule.add", TaskKind::Normal,
      [submodules, id, url, path, branch](const base::Context& ctx) {
        return submodules->AddSubmodule(ctx, id, url, path, branch);
      },
      [this, id](const base::Err& err) {
        SessionPart& s = session();
        // After a switch the busy flag, the form and the error line belong to the next repository,
        // so nothing here may touch them; resetSubmodules has already lowered the flag.
        if (!shownRepo(s, id)) return;
        // Lowered before the reload below, which raises it again for its own load. The other way
        // round, the dialog would look idle while the list is still loading.
        s.submodulesBusy = false;
        if (err) {
          s.reportError(err);  // the form keeps what was typed
        } else {
          s.clearError();
          gitSubmoduleURL.clear();
          gitSubmodulePath.clear();
          gitSubmoduleBranch.clear();
          s.ShowToast(L::WorkbenchSubmoduleAdded());
          reloadSubmodules();
          s.repoWritten(kSubmoduleWritten);
        }
        s.refresh();
      });
}

// Nothing is removed yet: this only puts up the question. The accepted confirmation carries the
// trimmed path to removeSubmodule through the action set in registerSubmodules.
void SubmodulesPart::requestRemoveSubmodule(const std::string& path) {
  const std::string p = trimmed(path);
  if (p.empty()) return;
  SessionPart& s = session();
  s.requestConfirm(submodules::ConfirmRemoveSubmodule{p});
  s.refresh();
}

void SubmodulesPart::removeSubmodule(const std::string& submodule) {
  SessionPart& s = session();
  const std::string path = trimmed(submodule);
  // Looked up again here because the repository may have changed or begun to open while the
  // question was up.
  const std::string id = submoduleRepoID(s);
  if (path.empty() || id.empty()) return;
  s.submodulesBusy = true;
  auto submodules = s.services().Submodules();
  s.background(
      "git.submodule.remove", TaskKind::Normal,
      [submodules, id, path](const base::Context& ctx) {
        return submodules->RemoveSubmodule(ctx, id, path);
      },
      [this, id](const base::Err& err) {
        SessionPart& s = session();
        if (!shownRepo(s, id)) return;
        s.submodulesBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchSubmoduleRemoved());
          reloadSubmodules();
          s.repoWritten(kSubmoduleWritten);
        }
        s.refresh();
      });
}

// Copies the URLs recorded in .gitmodules into the repository's configuration; no commit is
// checked out.
void SubmodulesPart::syncSubmodules() {
  SessionPart& s = session();
  const std::string id = submoduleRepoID(s);
  if (id.empty()) return;
  s.submodulesBusy = true;
  auto submodules = s.services().Submodules();
  s.background(
      "git.submodule.sync", TaskKind::Normal,
      [submodules, id](const base::Context& ctx) { return submodules->SyncSubmodules(ctx, id); },
      [this, id](const base::Err& err) {
        SessionPart& s = session();
        if (!shownRepo(s, id)) return;
        s.submodulesBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchSubmodulesSynced());
          reloadSubmodules();
          // Just the configuration is named as changed, unlike the other tasks' kSubmoduleWritten,
          // since syncing URLs leaves the index and the work tree as they were.
          s.repoWritten({.config = true});
        }
        s.refresh();
      });
}

namespace {

// The completion of an update or an update to the remote.
void finishSubmoduleUpdate(SubmodulesPart& part, const std::string& id, const base::Err& err,
                           std::string toast) {
  SessionPart& s = part.session();
  if (!shownRepo(s, id)) return;
  if (part.submodulesOpen) s.submodulesBusy = false;
  if (err) {
    s.reportError(err);
  } else {
    s.clearError();
    s.ShowToast(std::move(toast));
    // With the dialog closed no list is on show, and openSubmodules loads a new one anyway.
    if (part.submodulesOpen) part.reloadSubmodules();
    s.repoWritten(kSubmoduleWritten);
  }
  s.refresh();
}

}  // namespace

void SubmodulesPart::updateSubmodule(const std::string& path) {
  SessionPart& s = session();
  const std::string id = submoduleRepoID(s);
  // Updates are refused while the dialog's own work is running, so a second click does not start a
  // second task.
  if (id.empty() || s.submodulesBusy) return;
  // An update from the diff pane with the dialog closed leaves the flag down, as it marks the
  // dialog's work.
  if (submodulesOpen) s.submodulesBusy = true;
  auto submodules = s.services().Submodules();
  // A blank path trims to the empty string, which stands for every submodule: "dep" updates one, "
  // " updates them all.
  const std::string p = trimmed(path);
  s.background(
      "git.submodule.update", TaskKind::Normal,
      [submodules, id, p](const base::Context& ctx) {
        return submodules->UpdateSubmodules(ctx, id, p);
      },
      [this, id](const base::Err& err) {
        finishSubmoduleUpdate(*this, id, err, L::WorkbenchSubmodulesUpdated());
      });
}

// Moves to the newest commit of the remote's branch instead of the commit the repository records,
// which is what updateSubmodule checks out.
void SubmodulesPart::updateSubmoduleRemote(const std::string& path) {
  SessionPart& s = session();
  const std::string id = submoduleRepoID(s);
  if (id.empty() || s.submodulesBusy) return;
  if (submodulesOpen) s.submodulesBusy = true;
  auto submodules = s.services().Submodules();
  const std::string p = trimmed(path);
  // Read once before the task starts, so toggling the option while it runs does not change what it
  // does.
  const bool merge = gitSubmoduleRemoteMerge;
  s.background(
      "git.submodule.update-remote", TaskKind::Normal,
      [submodules, id, p, merge](const base::Context& ctx) {
        return submodules->UpdateSubmodulesRemote(ctx, id, p, merge);
      },
      [this, id](const base::Err& err) {
        finishSubmoduleUpdate(*this, id, err, L::WorkbenchSubmodulesRemoteDone());
      });
}

void SubmodulesPart::openSubmodule(const std::string& path) {
  SessionPart& s = session();
  const std::string p = trimmed(path);
  // Opening needs no submodules role, so submoduleRepoID is not used; a root and a path are
  // enough.
  if (!s.gitRepo || s.gitRepo->Root.empty() || p.empty()) return;
  // The submodule's path is relative to the root: root "/r" and path "libs/dep" ask for
  // "/r/libs/dep". The repos feature does the opening.
  s.requests.ask(repos::Open{base::JoinPath(s.gitRepo->Root, p)});
}

void SubmodulesPart::copySubmoduleUpdateCommand(const std::string& path) {
  if (trimmed(path).empty()) return;
  session().copyToClipboard(submoduleUpdateCommand(path));
}

void SubmodulesPart::revealSubmoduleParent() {
  SessionPart& s = session();
  // front() below needs a list with at least one row, and the host can be absent.
  if (gitSubmodules.empty() || !s.gitRepo || !s.host()) return;
  s.host()->Reveal(base::JoinPath(s.gitRepo->Root, gitSubmodules.front().Path));
}

void SubmodulesPart::resetSubmodules() {
  // Assigns just the SubmodulesState base, so new fields added there are reset without a change
  // here, while the load object and the session link stay intact.
  static_cast<SubmodulesState&>(*this) = SubmodulesState{};
  // The flag lives in the session, out of reach of the assignment above.
  session().submodulesBusy = false;
}

}  // namespace larkspire::views
