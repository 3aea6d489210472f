/*
 * Shows and changes Git's rerere state for the open repository, through the ConflictMemory
 * service. Each operation takes the repository's id, sets rerereBusy and hands the service call to
 * the session's background; its completion clears rerereBusy and drops the result if another
 * repository is shown by then. The changing operations never edit the status themselves: they go
 * back through loadRerere, which reads status and diff anew. The id check and the busy flag are
 * the shared state that keeps these steps in order.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/rerere/confirms.h"
#include "views/rerere/rerere_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Completions ask this before touching the view, since the repository may have been switched or
// closed while the task ran.
bool rerereShown(const SessionPart& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

// The conflict-memory role and the open repository's id a task needs; empty
// when either is missing.
std::string rerereRepoID(const SessionPart& app) {
  if (!app.services().ConflictMemory() || !app.gitRepo) return {};
  return app.gitRepo->ID;
}

}  // namespace

// Height for count rows, at least one row and at most 160: with row 24, 0 rows give 24, 3 give 72
// and 10 give 160 instead of 240. row must not exceed 160, or std::clamp is undefined.
int rerereListHeight(int count, int row) {
  return std::clamp(row * count, row, 160);
}

void RererePart::openRerere() {
  SessionPart& s = session();
  if (!s.services().ConflictMemory() || !s.gitRepo || s.gitRepo->Root.empty()) return;
  if (s.gitRepo->Bare) {
    s.reportError(apperr::New(apperr::codes::GitBare, "git.rerere", "rerere needs a working tree"));
    s.refresh();
    return;
  }
  // The old status and diff are emptied first, so the view does not show stale data while the load
  // runs.
  rerereOpen = true;
  rerereStatus = {};
  rerereDiff.clear();
  loadRerere();
}

void RererePart::closeRerere() {
  rerereOpen = false;
  session().refresh();
}

// Runs then only after a successful load for the repository still shown, once the new status is in
// place and before the refresh.
void RererePart::loadRerere(std::function<void()> then) {
  SessionPart& s = session();
  const std::string repoID = rerereRepoID(s);
  if (repoID.empty()) return;
  rerereBusy = true;
  auto memory = s.services().ConflictMemory();
  struct loaded {
    model::RerereStatus status;
    std::string diff;
  };
  // Shared by both callbacks: the task fills it, the completion moves it into the members.
  auto out = std::make_shared<loaded>();
  s.background(
      "git.rerere.status", TaskKind::Normal,
      [memory, repoID, out](const base::Context& ctx) -> base::Err {
        base::Result<model::RerereStatus> st = memory->RerereStatus(ctx, repoID);
        if (!st) return st.error();
        base::Result<std::string> diff = memory->RerereDiff(ctx, repoID);
        if (!diff) return diff.error();
        // Stored only once both reads succeeded, so a failed diff leaves the shown status and diff
        // as they were.
        out->status = std::move(*st);
        out->diff = std::move(*diff);
        return nullptr;
      },
      [this, repoID, out, then = std::move(then)](const base::Err& err) {
        rerereBusy = false;
        SessionPart& s = session();
        if (!rerereShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
        } else {
          rerereStatus = std::move(out->status);
          rerereDiff = std::move(out->diff);
          if (then) then();
        }
        s.refresh();
      });
}

void RererePart::setRerereEnabled(bool value) {
  SessionPart& s = session();
  const std::string repoID = rerereRepoID(s);
  if (repoID.empty() || rerereBusy) return;
  rerereBusy = true;
  auto memory = s.services().ConflictMemory();
  // The service call sets both switches at once, so the current auto-update value is passed along
  // to keep it.
  const bool autoUpdate = rerereStatus.AutoUpdate;
  s.background(
      "git.rerere.enable", TaskKind::Normal,
      [memory, repoID, value, autoUpdate](const base::Context& ctx) {
        return memory->SetRerereEnabled(ctx, repoID, value, autoUpdate);
      },
      [this, repoID](const base::Err& err) {
        rerereBusy = false;
        SessionPart& s = session();
        if (!rerereShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
        }
        // Reloads after a failure too, so the switch shows the stored value again; a successful
        // load does not clear the error reported above.
        loadRerere();
        s.refresh();
      });
}

void RererePart::setRerereAutoUpdate(bool value) {
  SessionPart& s = session();
  const std::string repoID = rerereRepoID(s);
  if (repoID.empty() || rerereBusy || !rerereStatus.Enabled) return;
  rerereBusy = true;
  auto memory = s.services().ConflictMemory();
  s.background(
      "git.rerere.autoupdate", TaskKind::Normal,
      [memory, repoID, value](const base::Context& ctx) {
        // Passes true for enabled, which the guard above has already required.
        return memory->SetRerereEnabled(ctx, repoID, true, value);
      },
      [this, repoID](const base::Err& err) {
        rerereBusy = false;
        SessionPart& s = session();
        if (!rerereShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
        }
        loadRerere();
        s.refresh();
      });
}

bool RererePart::rerereCanApply() const {
  return !rerereBusy && rerereStatus.Enabled && rerereStatus.HasConflict &&
         !rerereStatus.Remaining.empty();
}

void RererePart::applyRerere() {
  SessionPart& s = session();
  const std::string repoID = rerereRepoID(s);
  if (repoID.empty() || rerereBusy || !rerereStatus.Enabled || !rerereStatus.HasConflict) return;
  // Counted before the run, to tell afterwards whether anything was resolved.
  const size_t before = rerereStatus.Remaining.size();
  rerereBusy = true;
  auto memory = s.services().ConflictMemory();
  s.background(
      "git.rerere.apply", TaskKind::Normal,
      [memory, repoID](const base::Context& ctx) { return memory->ApplyRerere(ctx, repoID); },
      [this, repoID, before](const base::Err& err) {
        rerereBusy = false;
        SessionPart& s = session();
        if (!rerereShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
          s.refresh();
          return;
        }
        s.clearError();
        // The toast waits for the fresh status: 3 paths before and 1 now says applied, 3 and still
        // 3 says none.
        loadRerere([this, before] {
          session().ShowToast(rerereStatus.Remaining.size() < before
                                  ? L::WorkbenchRerereApplied()
                                  : L::WorkbenchRerereAppliedNone());
        });
        s.refresh();
      });
}

// Only asks for confirmation; a path of nothing but whitespace is ignored.
void RererePart::requestForgetRerere(const std::string& path) {
  const std::string trimmed(base::TrimSpace(path));
  if (trimmed.empty()) return;
  SessionPart& s = session();
  s.requestConfirm(rerere::ConfirmRerereForget{trimmed});
  s.refresh();
}

void RererePart::forgetRerere(const std::string& path) {
  SessionPart& s = session();
  const std::string repoID = rerereRepoID(s);
  if (repoID.empty() || rerereBusy) return;
  rerereBusy = true;
  auto memory = s.services().ConflictMemory();
  // Tells a successful call that forgot nothing from one that did, which the error alone cannot.
  auto forgotten = std::make_shared<bool>(false);
  s.background(
      "git.rerere.forget", TaskKind::Normal,
      [memory, repoID, path, forgotten](const base::Context& ctx) -> base::Err {
        base::Result<bool> got = memory->ForgetRererePath(ctx, repoID, path);
        if (!got) return got.error();
        *forgotten = *got;
        return nullptr;
      },
      [this, repoID, path, forgotten](const base::Err& err) {
        rerereBusy = false;
        SessionPart& s = session();
        if (!rerereShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
          s.refresh();
          return;
        }
        s.clearError();
        s.ShowToast(*forgotten ? L::WorkbenchRerereForgetDone()
                               : L::WorkbenchRerereForgetNone(path));
        loadRerere();
        s.refresh();
      });
}

// Unlike closeRerere, also drops the loaded data and does not refresh.
void RererePart::resetRerere() {
  rerereOpen = false;
  rerereBusy = false;
  rerereStatus = {};
  rerereDiff.clear();
}

}  // namespace larkspire::views
