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

bool rerereShown(const SessionPart& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

// The conflict-memory role and the open repository's id a task needs; empty
// when either is missing.
std::string rerereRepoID(const SessionPart& app) {
  if (!app.services.ConflictMemory() || !app.gitRepo) return {};
  return app.gitRepo->ID;
}

}  // namespace

int rerereListHeight(int count, int row) {
  return std::clamp(row * count, row, 160);
}

void RererePart::openRerere() {
  SessionPart& a = session();
  if (!a.services.ConflictMemory() || !a.gitRepo || a.gitRepo->Root.empty()) return;
  if (a.gitRepo->Bare) {
    a.reportError(apperr::New(apperr::codes::GitBare, "git.rerere", "rerere needs a working tree"));
    a.refresh();
    return;
  }
  rerereOpen = true;
  rerereStatus = {};
  rerereDiff.clear();
  loadRerere();
}

void RererePart::closeRerere() {
  rerereOpen = false;
  session().refresh();
}

void RererePart::loadRerere(std::function<void()> then) {
  SessionPart& a = session();
  const std::string repoID = rerereRepoID(a);
  if (repoID.empty()) return;
  rerereBusy = true;
  auto memory = a.services.ConflictMemory();
  struct loaded {
    model::RerereStatus status;
    std::string diff;
  };
  auto out = std::make_shared<loaded>();
  a.background(
      "git.rerere.status", TaskKind::Normal,
      [memory, repoID, out](const base::Context& ctx) -> base::Err {
        base::Result<model::RerereStatus> st = memory->RerereStatus(ctx, repoID);
        if (!st) return st.error();
        base::Result<std::string> diff = memory->RerereDiff(ctx, repoID);
        if (!diff) return diff.error();
        out->status = std::move(*st);
        out->diff = std::move(*diff);
        return nullptr;
      },
      [this, repoID, out, then = std::move(then)](const base::Err& err) {
        rerereBusy = false;
        SessionPart& a = session();
        if (!rerereShown(a, repoID)) return;
        if (err) {
          a.reportError(err);
        } else {
          rerereStatus = std::move(out->status);
          rerereDiff = std::move(out->diff);
          if (then) then();
        }
        a.refresh();
      });
}

void RererePart::setRerereEnabled(bool value) {
  SessionPart& a = session();
  const std::string repoID = rerereRepoID(a);
  if (repoID.empty() || rerereBusy) return;
  rerereBusy = true;
  auto memory = a.services.ConflictMemory();
  const bool autoUpdate = rerereStatus.AutoUpdate;
  a.background(
      "git.rerere.enable", TaskKind::Normal,
      [memory, repoID, value, autoUpdate](const base::Context& ctx) {
        return memory->SetRerereEnabled(ctx, repoID, value, autoUpdate);
      },
      [this, repoID](const base::Err& err) {
        rerereBusy = false;
        SessionPart& a = session();
        if (!rerereShown(a, repoID)) return;
        if (err) {
          a.reportError(err);
        } else {
          a.clearError();
        }
        loadRerere();
        a.refresh();
      });
}

void RererePart::setRerereAutoUpdate(bool value) {
  SessionPart& a = session();
  const std::string repoID = rerereRepoID(a);
  if (repoID.empty() || rerereBusy || !rerereStatus.Enabled) return;
  rerereBusy = true;
  auto memory = a.services.ConflictMemory();
  a.background(
      "git.rerere.autoupdate", TaskKind::Normal,
      [memory, repoID, value](const base::Context& ctx) {
        return memory->SetRerereEnabled(ctx, repoID, true, value);
      },
      [this, repoID](const base::Err& err) {
        rerereBusy = false;
        SessionPart& a = session();
        if (!rerereShown(a, repoID)) return;
        if (err) {
          a.reportError(err);
        } else {
          a.clearError();
        }
        loadRerere();
        a.refresh();
      });
}

bool RererePart::rerereCanApply() const {
  return !rerereBusy && rerereStatus.Enabled && rerereStatus.HasConflict &&
         !rerereStatus.Remaining.empty();
}

void RererePart::applyRerere() {
  SessionPart& a = session();
  const std::string repoID = rerereRepoID(a);
  if (repoID.empty() || rerereBusy || !rerereStatus.Enabled || !rerereStatus.HasConflict) return;
  const size_t before = rerereStatus.Remaining.size();
  rerereBusy = true;
  auto memory = a.services.ConflictMemory();
  a.background(
      "git.rerere.apply", TaskKind::Normal,
      [memory, repoID](const base::Context& ctx) { return memory->ApplyRerere(ctx, repoID); },
      [this, repoID, before](const base::Err& err) {
        rerereBusy = false;
        SessionPart& a = session();
        if (!rerereShown(a, repoID)) return;
        if (err) {
          a.reportError(err);
          a.refresh();
          return;
        }
        a.clearError();
        loadRerere([this, before] {
          session().ShowToast(rerereStatus.Remaining.size() < before
                                  ? L::WorkbenchRerereApplied()
                                  : L::WorkbenchRerereAppliedNone());
        });
        a.refresh();
      });
}

void RererePart::requestForgetRerere(const std::string& path) {
  const std::string trimmed(base::TrimSpace(path));
  if (trimmed.empty()) return;
  SessionPart& a = session();
  confirmRererePath = trimmed;
  a.requestConfirm(rerere::ConfirmRerereForget{});
  a.refresh();
}

void RererePart::forgetRerere(const std::string& path) {
  SessionPart& a = session();
  const std::string repoID = rerereRepoID(a);
  if (repoID.empty() || rerereBusy) return;
  rerereBusy = true;
  auto memory = a.services.ConflictMemory();
  auto forgotten = std::make_shared<bool>(false);
  a.background(
      "git.rerere.forget", TaskKind::Normal,
      [memory, repoID, path, forgotten](const base::Context& ctx) -> base::Err {
        base::Result<bool> got = memory->ForgetRererePath(ctx, repoID, path);
        if (!got) return got.error();
        *forgotten = *got;
        return nullptr;
      },
      [this, repoID, path, forgotten](const base::Err& err) {
        rerereBusy = false;
        SessionPart& a = session();
        if (!rerereShown(a, repoID)) return;
        if (err) {
          a.reportError(err);
          a.refresh();
          return;
        }
        a.clearError();
        a.ShowToast(*forgotten ? L::WorkbenchRerereForgetDone()
                               : L::WorkbenchRerereForgetNone(path));
        loadRerere();
        a.refresh();
      });
}

void RererePart::resetRerere() {
  rerereOpen = false;
  rerereBusy = false;
  rerereStatus = {};
  rerereDiff.clear();
}

}  // namespace larkspire::views
