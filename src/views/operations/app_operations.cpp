// The banner of an operation Git stopped halfway and its ways out: continue,
// skip the step, abort after a confirmation (the service saves the work
// tree first), and the bisect with its marks.

#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool opsShown(const App& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

// What going on with, skipping or ending an operation may write, also when
// it stops again: HEAD and the branch, the staging area, files, the
// operation itself. A bisect step checks out another commit.
constexpr model::RepoChange kOperationMoved{
    .refs = true, .index = true, .worktree = true, .operation = true};

bool opsSameHash(std::string_view a, std::string_view b) {
  return base::ToLower(base::TrimSpace(a)) == base::ToLower(base::TrimSpace(b));
}

// Failures whose banner keeps the error's own text after a failed abort.
bool abortKeepsOwnText(std::string_view code) {
  return code == "git_auth" || code == "git_locked" || code == "git_missing" ||
         code == "git_snapshot";
}

// The banner of a failed abort: the error's own text for the codes that say
// what to fix, else the abort-failed text with the code "git"; the command to
// run by hand either way.
BannerState abortFailedBanner(const base::Err& err, std::string command) {
  BannerState b;
  b.Code = apperr::CodeOf(err);
  b.Msg = errorText(err);
  if (!abortKeepsOwnText(b.Code)) {
    b.Msg = L::WorkbenchAbortFailed();
    b.Code = "git";
  }
  b.AbortCopyCmd = std::move(command);
  return b;
}

}  // namespace

const std::string& OperationsPart::operationKind() const {
  static const std::string none;
  return app().gitStatus ? app().gitStatus->Operation.Kind : none;
}

std::string OperationsPart::operationTitle() const {
  std::string label = app().operationLabel();
  if (!app().gitStatus) return label;
  const model::Operation& op = app().gitStatus->Operation;
  if (op.Total > 0) label += " " + std::to_string(op.Step) + "/" + std::to_string(op.Total);
  return label;
}

std::string OperationsPart::operationHint() const {
  if (!app().gitStatus) return {};
  const model::Operation& op = app().gitStatus->Operation;
  const std::string& kind = op.Kind;
  if (kind.empty()) return {};
  if (kind == "am" || kind == "rebase") {
    if (op.Conflicts > 0) return L::WorkbenchOperationHintConflicts();
    const std::string_view stopped = base::TrimSpace(op.Stopped);
    const std::string detail(base::TrimSpace(op.Detail));
    if (op.EditStop && !stopped.empty() && opsSameHash(stopped, app().gitStatus->Head)) {
      return L::WorkbenchOperationHintEditStop(detail.empty() ? std::string(stopped.substr(0, 12))
                                                              : detail);
    }
    if (!detail.empty()) return L::WorkbenchOperationHintRebaseStep(detail);
    return L::WorkbenchOperationHintContinue();
  }
  if (kind == "bisect") {
    return app().bisectRunRunning ? L::WorkbenchBisectRunBannerHint()
                                  : L::WorkbenchOperationHintBisect();
  }
  if (op.Conflicts > 0) return L::WorkbenchOperationHintConflicts();
  return L::WorkbenchOperationHintContinue();
}

bool OperationsPart::bareBannerShown() const {
  return app().gitRepo && app().gitRepo->Bare;
}

bool OperationsPart::operationBannerShown() const {
  return app().gitRepo && !operationKind().empty();
}

bool OperationsPart::canSkipOperation() const {
  return operationSkippable(operationKind());
}

void OperationsPart::continueOperation() {
  if (!app().gitRepo || app().gitRepo->Root.empty() || !app().services.Resets()) return;
  const std::string id = app().gitRepo->ID;
  app().background(
      "git.operation.continue", TaskKind::Normal,
      [resets = app().services.Resets(), id](const base::Context& ctx) {
        return resets->ContinueOperation(ctx, id);
      },
      [this](const base::Err& err) {
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
        }
        app().repoWritten(kOperationMoved);
        app().refresh();
      });
}

void OperationsPart::skipOperation() {
  if (!app().gitRepo || app().gitRepo->Root.empty() || !app().services.Resets()) return;
  // Git skips no step of a merge: nothing is sent.
  if (!canSkipOperation()) return;
  const std::string id = app().gitRepo->ID;
  app().background(
      "git.operation.skip", TaskKind::Normal,
      [resets = app().services.Resets(), id](const base::Context& ctx) {
        return resets->SkipOperation(ctx, id);
      },
      [this, id](const base::Err& err) {
        if (!opsShown(app(), id)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchOperationSkipped();
        }
        app().repoWritten(kOperationMoved);
        app().refresh();
      });
}

void OperationsPart::requestAbortOperation() {
  if (!app().gitRepo || app().gitRepo->Root.empty() || operationKind().empty()) return;
  if (app().bisectRunRunning) return;
  app().requestConfirm("abort-operation");
  app().refresh();
}

void OperationsPart::abortOperation() {
  if (!app().gitRepo || app().gitRepo->Root.empty() || !app().services.Resets()) return;
  const std::string id = app().gitRepo->ID;
  const std::string startKind = operationKind();
  auto snap = std::make_shared<model::Snapshot>();
  app().background(
      "git.operation.abort", TaskKind::Normal,
      [resets = app().services.Resets(), id, snap](const base::Context& ctx) -> base::Err {
        auto got = resets->AbortOperation(ctx, id);
        if (!got) return got.error();
        *snap = std::move(*got);
        return nullptr;
      },
      [this, id, startKind, snap](const base::Err& err) {
        if (!opsShown(app(), id)) {
          // The command and the undo target belong to the repository the
          // abort ran in: its own banner keeps a failure for its return.
          if (err) {
            BannerState b = abortFailedBanner(err, abortCommandFor(startKind));
            app().patchSession(id, [&](repoSessionMemory& m) { m.Banner = b; });
          }
          return;
        }
        if (err) {
          app().showErrorBanner(abortFailedBanner(err, abortCommandFor(operationKind())));
          app().refresh();
          return;
        }
        app().abortCopyCmd.clear();
        if (!snap->ID.empty() && app().setUndoTarget(id, {*snap})) {
          app().toastMsg = L::WorkbenchAbortSaved();
        } else {
          app().toastMsg = L::WorkbenchAborted();
        }
        app().repoWritten(kOperationMoved);
        app().refresh();
      });
}

void OperationsPart::requestStartBisect(const std::string& rawRev) {
  const std::string rev(base::TrimSpace(rawRev));
  if (rev.empty() || !operationKind().empty()) return;
  app().confirmResetHash = rev;
  app().requestConfirm("start-bisect");
  app().refresh();
}

void OperationsPart::runStartBisect(const std::string& rawRev) {
  const std::string rev(base::TrimSpace(rawRev));
  if (!app().gitRepo || app().gitRepo->Root.empty() || rev.empty() || !app().services.Bisect()) {
    return;
  }
  const std::string id = app().gitRepo->ID;
  app().background(
      "git.bisect.start", TaskKind::Normal,
      [bisect = app().services.Bisect(), id, rev](const base::Context& ctx) {
        return bisect->StartBisect(ctx, id, rev);
      },
      [this, id](const base::Err& err) {
        if (!opsShown(app(), id)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchBisectStarted();
        }
        app().repoWrittenAfter(err, kOperationMoved);
        app().refresh();
      });
}

void OperationsPart::bisectMark(const std::string& mark) {
  if (!app().gitRepo || app().gitRepo->Root.empty() || app().bisectRunRunning ||
      !app().services.Bisect()) {
    return;
  }
  const std::string id = app().gitRepo->ID;
  app().background(
      "git.bisect." + mark, TaskKind::Normal,
      [bisect = app().services.Bisect(), id, mark](const base::Context& ctx) {
        return bisect->BisectMark(ctx, id, mark);
      },
      [this, mark](const base::Err& err) {
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchBisectMarked(mark);
        }
        app().repoWrittenAfter(err, kOperationMoved);
        app().refresh();
      });
}

void OperationsPart::bisectMarkRev(const std::string& rawRev, const std::string& mark) {
  const std::string rev(base::TrimSpace(rawRev));
  if (!app().gitRepo || app().gitRepo->Root.empty() || rev.empty() || operationKind() != "bisect" ||
      app().bisectRunRunning || !app().services.Bisect()) {
    return;
  }
  const std::string id = app().gitRepo->ID;
  app().background(
      "git.bisect." + mark, TaskKind::Normal,
      [bisect = app().services.Bisect(), id, rev, mark](const base::Context& ctx) {
        return bisect->BisectMarkRev(ctx, id, rev, mark);
      },
      [this, id, mark](const base::Err& err) {
        if (!opsShown(app(), id)) return;
        if (err) {
          app().reportError(err);
        } else {
          app().clearError();
          app().toastMsg = L::WorkbenchBisectMarked(mark);
        }
        app().repoWrittenAfter(err, kOperationMoved);
        app().refresh();
      });
}

}  // namespace larkspire::views
