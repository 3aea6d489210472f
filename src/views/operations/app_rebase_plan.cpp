// The plan of a paused interactive rebase and its edits, rewording a commit
// (queued for a plan entry and applied when the rebase stops there, or at
// once from the commit menu) and the start of an interactive rebase.
//
// Plan edits name entries by their position, so they run one at a time: the
// plan is locked from an edit's start until the status read that shows its
// result has landed; an edit made against the old plan would move the
// wrong entry.

#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool planShown(const App& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

bool planRepoOpen(const App& app) {
  return app.gitRepo && !app.gitRepo->Root.empty();
}

// What starting a rebase or rewording in one may write, also when it stops:
// the rewritten commits, the staging area and files, the rebase itself.
constexpr model::RepoChange kRebaseMoved{
    .refs = true, .index = true, .worktree = true, .operation = true};

}  // namespace

const std::vector<std::string>& OperationsPart::rebasePlan() const {
  static const std::vector<std::string> none;
  if (!app().gitStatus || app().gitStatus->Operation.Kind != "rebase") return none;
  return app().gitStatus->Operation.Todos;
}

bool OperationsPart::rebasePlanLocked() const {
  return rebasePlanEditing || rebasePlanWaitRead > app().gitStatusReadDone;
}

namespace {

// Asks for the status read that shows an edit's result; the plan stays
// locked until it lands.
void refreshAfterPlanEdit(App& app) {
  const uint64_t before = app.gitStatusReads;
  const bool running = app.gitStatusInflight.load() == 1;
  app.repoWritten({.operation = true});  // the plan is part of the rebase
  if (app.gitStatusReads > before) {
    app.rebasePlanWaitRead = app.gitStatusReads;
  } else if (running) {
    // Folded into the read after the running one.
    app.rebasePlanWaitRead = before + 1;
  }
}

// Starts one plan edit: the plan stays locked until the status read asked
// for at its end has landed. The done step does not compare repositories:
// an error goes to the banner, success refreshes the status.
void runPlanEdit(
    App& app, std::string task,
    std::function<base::Err(service::InteractiveRebaseAPI&, const base::Context&)> edit) {
  app.rebasePlanEditing = true;
  app.background(
      std::move(task), TaskKind::Normal,
      [rebase = app.services.InteractiveRebase(),
       edit = std::move(edit)](const base::Context& ctx) { return edit(*rebase, ctx); },
      [&app](const base::Err& err) {
        app.rebasePlanEditing = false;
        if (err) {
          app.reportError(err);
          app.refresh();
          return;
        }
        app.clearError();
        refreshAfterPlanEdit(app);
        app.refresh();
      });
}

}  // namespace

void OperationsPart::reorderRebaseTodo(int from, int to) {
  if (!planRepoOpen(app()) || !app().services.InteractiveRebase() || rebasePlanLocked()) return;
  if (to == from || to == from + 1) return;
  const std::string id = app().gitRepo->ID;
  runPlanEdit(app(), "git.rebase.todo.reorder",
              [id, from, to](service::InteractiveRebaseAPI& rebase, const base::Context& ctx) {
                return rebase.ReorderRebaseTodo(ctx, id, from, to);
              });
}

void OperationsPart::moveRebaseTodo(int index, int delta) {
  if (!planRepoOpen(app()) || !app().services.InteractiveRebase() || rebasePlanLocked()) return;
  const std::string id = app().gitRepo->ID;
  runPlanEdit(app(), "git.rebase.todo.move",
              [id, index, delta](service::InteractiveRebaseAPI& rebase, const base::Context& ctx) {
                return rebase.MoveRebaseTodo(ctx, id, index, delta);
              });
}

void OperationsPart::setRebaseTodo(int index, const std::string& rawCommand) {
  const std::string command = base::ToLower(base::TrimSpace(rawCommand));
  if (!planRepoOpen(app()) || !app().services.InteractiveRebase() || rebasePlanLocked()) return;
  if (index < 0 || command.empty()) return;
  const std::string id = app().gitRepo->ID;
  runPlanEdit(app(), "git.rebase.todo." + command,
              [id, index, command = std::string(base::TrimSpace(rawCommand))](
                  service::InteractiveRebaseAPI& rebase, const base::Context& ctx) {
                return rebase.SetRebaseTodo(ctx, id, index, command);
              });
}

void OperationsPart::autosquashRebaseTodos() {
  if (!planRepoOpen(app()) || !app().services.InteractiveRebase() || rebasePlanLocked()) return;
  if (operationKind() != "rebase") return;
  const std::string id = app().gitRepo->ID;
  auto moved = std::make_shared<int64_t>(0);
  rebasePlanEditing = true;
  app().background(
      "git.rebase.todo.autosquash", TaskKind::Normal,
      [rebase = app().services.InteractiveRebase(), id,
       moved](const base::Context& ctx) -> base::Err {
        auto got = rebase->AutosquashRebaseTodo(ctx, id);
        if (!got) return got.error();
        *moved = *got;
        return nullptr;
      },
      [this, id, moved](const base::Err& err) {
        rebasePlanEditing = false;
        if (planShown(app(), id)) {
          if (err) {
            app().reportError(err);
          } else {
            app().clearError();
            app().toastMsg = *moved > 0 ? L::WorkbenchRebaseAutosquashDone(std::to_string(*moved))
                                        : L::WorkbenchRebaseAutosquashNone();
            refreshAfterPlanEdit(app());
          }
        }
        app().refresh();
      });
}

// ---- rewording ------------------------------------------------------------------

void OperationsPart::openRebaseReword(int index, const std::string& line) {
  const std::string hash = planLineHash(line);
  if (hash.empty()) return;
  rebaseRewordDirect = false;
  rebaseRewordHash = hash;
  rebaseRewordIndex = index;
  rebaseRewordText = planLineMessage(line);
  rebaseRewordOpen = true;
  app().refresh();
}

void OperationsPart::openCommitReword(const std::string& rawHash, const std::string& subject) {
  const std::string hash(base::TrimSpace(rawHash));
  if (hash.empty() || !operationKind().empty()) return;
  rebaseRewordDirect = true;
  rebaseRewordHash = hash;
  rebaseRewordIndex = 0;
  rebaseRewordText = std::string(base::TrimSpace(subject));
  rebaseRewordOpen = true;
  rebaseRewordBusy = false;
  app().refresh();
}

void OperationsPart::closeRewordModal() {
  rebaseRewordOpen = false;
  rebaseRewordBusy = false;
  rebaseRewordDirect = false;
  rebaseRewordHash.clear();
  rebaseRewordText.clear();
  app().refresh();
}

void OperationsPart::saveRebaseReword() {
  if (rebaseRewordDirect) {
    saveCommitReword();
    return;
  }
  const std::string text(base::TrimSpace(rebaseRewordText));
  if (rebaseRewordBusy || rebaseRewordHash.empty() || !app().services.InteractiveRebase() ||
      text.empty() || !planRepoOpen(app())) {
    return;
  }
  const std::string id = app().gitRepo->ID;
  const std::string hash = rebaseRewordHash;
  const int index = rebaseRewordIndex;
  // It edits the plan by position too: one edit at a time.
  if (rebasePlanLocked()) return;
  rebaseRewordBusy = true;
  rebasePlanEditing = true;
  app().background(
      "git.rebase.todo.edit", TaskKind::Normal,
      [rebase = app().services.InteractiveRebase(), id, index](const base::Context& ctx) {
        return rebase->SetRebaseTodo(ctx, id, index, "edit");
      },
      [this, id, hash, text](const base::Err& err) {
        if (!planShown(app(), id)) return;
        rebaseRewordBusy = false;
        rebasePlanEditing = false;
        if (err) {
          app().reportError(err);
          app().refresh();
          return;
        }
        app().clearError();
        rebaseRewordPending[hash] = text;
        rebaseRewordOpen = false;
        rebaseRewordHash.clear();
        rebaseRewordText.clear();
        app().toastMsg = L::WorkbenchRewordQueued();
        refreshAfterPlanEdit(app());
        app().refresh();
      });
}

void OperationsPart::saveCommitReword() {
  const std::string text(base::TrimSpace(rebaseRewordText));
  if (rebaseRewordBusy || rebaseRewordHash.empty() || !app().services.Rewrites() || text.empty() ||
      !planRepoOpen(app())) {
    return;
  }
  const std::string id = app().gitRepo->ID;
  const std::string hash = rebaseRewordHash;
  rebaseRewordBusy = true;
  app().background(
      "git.commit.reword", TaskKind::Normal,
      [rewrites = app().services.Rewrites(), id, hash,
       text](const base::Context& ctx) -> base::Err {
        auto got = rewrites->RewordCommit(ctx, id, hash, text);
        return got ? base::Err() : got.error();
      },
      [this, id, hash, text](const base::Err& err) {
        if (!planShown(app(), id)) return;
        rebaseRewordBusy = false;
        if (err) {
          app().reportError(err);
          app().repoWritten(kRebaseMoved);
          const std::string code = apperr::CodeOf(err);
          if (code == "conflict" || code == "git_conflict") {
            // The rebase stopped short of the commit: the message waits
            // for the stop at it.
            rebaseRewordPending[hash] = text;
            closeRewordModal();
            return;
          }
          app().refresh();
          return;
        }
        app().clearError();
        rebaseRewordPending.erase(hash);
        rebaseRewordOpen = false;
        rebaseRewordDirect = false;
        rebaseRewordHash.clear();
        rebaseRewordText.clear();
        app().toastMsg = L::WorkbenchRewordCommitDone();
        app().repoWritten(kRebaseMoved);
        app().refresh();
      });
}

bool OperationsPart::rewordQueuedFor(const std::string& stopped) const {
  return !stopped.empty() && rebaseRewordPending.contains(stopped);
}

void OperationsPart::applyRebaseReword(const std::string& stopped) {
  auto it = rebaseRewordPending.find(stopped);
  if (it == rebaseRewordPending.end() || !planRepoOpen(app()) ||
      !app().services.InteractiveRebase()) {
    return;
  }
  const std::string text(base::TrimSpace(it->second));
  if (text.empty()) return;
  const std::string id = app().gitRepo->ID;
  app().background(
      "git.rebase.reword", TaskKind::Normal,
      [rebase = app().services.InteractiveRebase(), id,
       text](const base::Context& ctx) -> base::Err {
        auto got = rebase->RewordRebaseHead(ctx, id, text);
        return got ? base::Err() : got.error();
      },
      [this, id, stopped](const base::Err& err) {
        if (!planShown(app(), id)) return;
        if (err) {
          app().reportError(err);
          app().repoWrittenAfter(err, kRebaseMoved);
          app().refresh();
          return;
        }
        rebaseRewordPending.erase(stopped);
        app().clearError();
        app().toastMsg = L::WorkbenchRewordApplied();
        app().repoWritten(kRebaseMoved);
        app().refresh();
      });
}

// ---- the interactive rebase's start ----------------------------------------------

void OperationsPart::requestInteractiveRebase(const std::vector<std::string>& parents) {
  if (!planRepoOpen(app()) || !operationKind().empty()) return;
  if (!parents.empty()) {
    app().rebaseStartBase = parents.front();
    app().rebaseStartRoot = false;
  } else {
    app().rebaseStartBase.clear();
    app().rebaseStartRoot = true;
  }
  app().requestConfirm("interactive-rebase");
  app().refresh();
}

void OperationsPart::runInteractiveRebase() {
  if (!planRepoOpen(app()) || !app().services.InteractiveRebase()) return;
  const bool root = app().rebaseStartRoot;
  const std::string base(base::TrimSpace(app().rebaseStartBase));
  if (!root && base.empty()) return;
  const std::string id = app().gitRepo->ID;
  app().background(
      "git.rebase.start", TaskKind::Normal,
      [rebase = app().services.InteractiveRebase(), id, base, root](const base::Context& ctx) {
        return rebase->StartInteractiveRebase(ctx, id, base, root);
      },
      [this, id](const base::Err& err) {
        if (!planShown(app(), id)) return;
        if (err) {
          app().reportError(err);
          app().repoWrittenAfter(err, kRebaseMoved);
          app().refresh();
          return;
        }
        app().clearError();
        app().toastMsg = L::WorkbenchInteractiveRebaseStarted();
        app().gitCommitSelection.clear();
        app().repoWritten(kRebaseMoved);
        app().refresh();
      });
}

void OperationsPart::resetOperations() {
  rebaseRewordOpen = false;
  rebaseRewordBusy = false;
  rebaseRewordDirect = false;
  rebaseRewordHash.clear();
  rebaseRewordIndex = 0;
  rebaseRewordText.clear();
  rebaseRewordPending.clear();
  rebasePlanEditing = false;
  rebasePlanWaitRead = 0;
}

}  // namespace larkspire::views
