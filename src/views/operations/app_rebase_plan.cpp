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
#include "views/operations/confirms.h"
#include "views/operations/events.h"
#include "views/operations/operations_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// True only while the repository an action started in is still the one shown. Done steps ask this
// before they touch the banner or the reword fields, which belong to what is on screen.
bool planShown(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

// A repository with an empty Root counts as not open. After a true answer gitRepo may be
// dereferenced, as the callers do to copy its ID.
bool planRepoOpen(const SessionPart& s) {
  return s.gitRepo && !s.gitRepo->Root.empty();
}

// What starting a rebase or rewording in one may write, also when it stops:
// the rewritten commits, the staging area and files, the rebase itself.
constexpr model::RepoChange kRebaseMoved{
    .refs = true, .index = true, .worktree = true, .operation = true};

}  // namespace

const std::vector<std::string>& OperationsPart::rebasePlan() const {
  static const std::vector<std::string> none;
  // Only a rebase has a plan here: for "am", which shares the rebase's hints, the list is empty.
  // The static list gives the returned reference something to point to.
  if (!session().gitStatus || session().gitStatus->Operation.Kind != "rebase") return none;
  return session().gitStatus->Operation.Todos;
}

bool OperationsPart::rebasePlanLocked() const {
  // Two locks cover an edit in turn: the flag while its task runs, then the number of the read to
  // wait for. Waiting for read 8 with 7 done is locked; when 8 is done it opens. A wait of 0 holds
  // nothing.
  return rebasePlanEditing || rebasePlanWaitRead > session().gitStatusReadDone;
}

namespace {

// Asks for the status read that shows an edit's result; the plan stays
// locked until it lands.
void refreshAfterPlanEdit(OperationsPart& part) {
  SessionPart& s = part.session();
  // Both values must be taken before repoWritten, which may start a read and so change them.
  const uint64_t before = s.gitStatusReads;
  const bool running = s.gitStatusInflight.load() == 1;
  s.repoWritten({.operation = true});  // the plan is part of the rebase
  // A higher count means the call started a read of its own, and that is the one to wait for: from
  // 7 to 8, the wait is for 8.
  if (s.gitStatusReads > before) {
    part.rebasePlanWaitRead = s.gitStatusReads;
  } else if (running) {
    // Folded into the read after the running one.
    part.rebasePlanWaitRead = before + 1;
  }
}

// Starts one plan edit: the plan stays locked until the status read asked
// for at its end has landed. The done step does not compare repositories:
// an error goes to the banner, success refreshes the status.
void runPlanEdit(
    OperationsPart& part, std::string task,
    std::function<base::Err(service::InteractiveRebaseAPI&, const base::Context&)> edit) {
  SessionPart& s = part.session();
  // Set before the task starts, so an edit asked for meanwhile finds the plan locked. Callers must
  // have checked rebasePlanLocked() and that the service exists; neither is tested here.
  part.rebasePlanEditing = true;
  s.background(
      std::move(task), TaskKind::Normal,
      [rebase = s.services().InteractiveRebase(),
       edit = std::move(edit)](const base::Context& ctx) { return edit(*rebase, ctx); },
      [&part, &s](const base::Err& err) {
        // Cleared on failure too, or one refused edit would keep the plan locked. The done step
        // holds the part and its session by reference, so both must outlive the task.
        part.rebasePlanEditing = false;
        if (err) {
          s.reportError(err);
          s.refresh();
          return;
        }
        s.clearError();
        // The wait for the read takes over from the flag within this same step. It is asked for
        // only on success, since the lock has no new plan to wait for after an error.
        refreshAfterPlanEdit(part);
        s.refresh();
      });
}

}  // namespace

void OperationsPart::reorderRebaseTodo(int from, int to) {
  if (!planRepoOpen(session()) || !session().services().InteractiveRebase() || rebasePlanLocked())
    return;
  // The target is a gap in the list as it was before the move, so two values leave the entry in
  // place: for entry 2, gap 2 is just before it and gap 3 just after it.
  if (to == from || to == from + 1) return;
  const std::string id = session().gitRepo->ID;
  runPlanEdit(*this, "git.rebase.todo.reorder",
              [id, from, to](service::InteractiveRebaseAPI& rebase, const base::Context& ctx) {
                return rebase.ReorderRebaseTodo(ctx, id, from, to);
              });
}

void OperationsPart::moveRebaseTodo(int index, int delta) {
  if (!planRepoOpen(session()) || !session().services().InteractiveRebase() || rebasePlanLocked())
    return;
  const std::string id = session().gitRepo->ID;
  // Unlike a reorder, this gives an offset from the entry's own position; the service gets both
  // numbers as they came.
  runPlanEdit(*this, "git.rebase.todo.move",
              [id, index, delta](service::InteractiveRebaseAPI& rebase, const base::Context& ctx) {
                return rebase.MoveRebaseTodo(ctx, id, index, delta);
              });
}

void OperationsPart::setRebaseTodo(int index, const std::string& rawCommand) {
  const std::string command = base::ToLower(base::TrimSpace(rawCommand));
  if (!planRepoOpen(session()) || !session().services().InteractiveRebase() || rebasePlanLocked())
    return;
  if (index < 0 || command.empty()) return;
  const std::string id = session().gitRepo->ID;
  runPlanEdit(*this, "git.rebase.todo." + command,
              [id, index, command = std::string(base::TrimSpace(rawCommand))](
                  service::InteractiveRebaseAPI& rebase, const base::Context& ctx) {
                return rebase.SetRebaseTodo(ctx, id, index, command);
              });
}

void OperationsPart::autosquashRebaseTodos() {
  if (!planRepoOpen(session()) || !session().services().InteractiveRebase() || rebasePlanLocked())
    return;
  if (operationKind() != "rebase") return;
  const std::string id = session().gitRepo->ID;
  // The number of moved entries has to reach the toast, and runPlanEdit passes back only an error.
  // So this edit sets the lock and runs its task itself, with the count in a shared object.
  auto moved = std::make_shared<int64_t>(0);
  rebasePlanEditing = true;
  session().background(
      "git.rebase.todo.autosquash", TaskKind::Normal,
      [rebase = session().services().InteractiveRebase(), id,
       moved](const base::Context& ctx) -> base::Err {
        auto got = rebase->AutosquashRebaseTodo(ctx, id);
        if (!got) return got.error();
        *moved = *got;
        return nullptr;
      },
      [this, id, moved](const base::Err& err) {
        // Cleared before the repositories are compared, so the lock ends even when another one is
        // shown by now.
        rebasePlanEditing = false;
        if (planShown(session(), id)) {
          if (err) {
            session().reportError(err);
          } else {
            session().clearError();
            // A count of 0 is a success as well: it gets its own text, and the status is still
            // read again.
            session().ShowToast(*moved > 0
                                    ? L::WorkbenchRebaseAutosquashDone(std::to_string(*moved))
                                    : L::WorkbenchRebaseAutosquashNone());
            refreshAfterPlanEdit(*this);
          }
        }
        session().refresh();
      });
}

// ---- rewording
// ------------------------------------------------------------------

void OperationsPart::openRebaseReword(int index, const std::string& line) {
  // The hash is the key under which the new message will wait, so a line that yields none cannot
  // be reworded and the dialog stays shut.
  const std::string hash = planLineHash(line);
  if (hash.empty()) return;
  rebaseRewordDirect = false;
  rebaseRewordHash = hash;
  rebaseRewordIndex = index;
  rebaseRewordText = planLineMessage(line);
  rebaseRewordOpen = true;
  session().refresh();
}

void OperationsPart::openCommitReword(const std::string& rawHash, const std::string& subject) {
  const std::string hash(base::TrimSpace(rawHash));
  // This way rewrites the commit at once and needs a repository with no operation under way.
  // During a rebase a message is queued through openRebaseReword instead.
  if (hash.empty() || !operationKind().empty()) return;
  rebaseRewordDirect = true;
  rebaseRewordHash = hash;
  // A direct reword goes by hash, and saveCommitReword does not read the index.
  rebaseRewordIndex = 0;
  rebaseRewordText = std::string(base::TrimSpace(subject));
  rebaseRewordOpen = true;
  rebaseRewordBusy = false;
  session().refresh();
}

// Drops the text being typed but not the messages already queued in rebaseRewordPending. The index
// may stay as it is: with the hash empty, both save methods return before using it.
void OperationsPart::closeRewordModal() {
  rebaseRewordOpen = false;
  rebaseRewordBusy = false;
  rebaseRewordDirect = false;
  rebaseRewordHash.clear();
  rebaseRewordText.clear();
  session().refresh();
}

void OperationsPart::saveRebaseReword() {
  // The dialog has one save for both uses; this flag, set when it was opened, picks the path.
  if (rebaseRewordDirect) {
    saveCommitReword();
    return;
  }
  const std::string text(base::TrimSpace(rebaseRewordText));
  if (rebaseRewordBusy || rebaseRewordHash.empty() || !session().services().InteractiveRebase() ||
      text.empty() || !planRepoOpen(session())) {
    return;
  }
  const std::string id = session().gitRepo->ID;
  // The dialog's fields can change while the task runs, so the done step works with copies of what
  // was saved.
  const std::string hash = rebaseRewordHash;
  const int index = rebaseRewordIndex;
  // It edits the plan by position too: one edit at a time.
  if (rebasePlanLocked()) return;
  rebaseRewordBusy = true;
  rebasePlanEditing = true;
  session().background(
      "git.rebase.todo.edit", TaskKind::Normal,
      [rebase = session().services().InteractiveRebase(), id, index](const base::Context& ctx) {
        // Only the command "edit" goes into the plan, so that the rebase stops at this commit. The
        // message stays here until applyRebaseReword writes it at that stop.
        return rebase->SetRebaseTodo(ctx, id, index, "edit");
      },
      [this, id, hash, text](const base::Err& err) {
        if (!planShown(session(), id)) return;
        rebaseRewordBusy = false;
        rebasePlanEditing = false;
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        // Queued only once the plan has taken the "edit"; otherwise the message would wait for a
        // stop that was not planned. A second message for the same hash replaces the first.
        session().rebaseRewordPending[hash] = text;
        rebaseRewordOpen = false;
        rebaseRewordHash.clear();
        rebaseRewordText.clear();
        session().ShowToast(L::WorkbenchRewordQueued());
        refreshAfterPlanEdit(*this);
        session().refresh();
      });
}

void OperationsPart::saveCommitReword() {
  const std::string text(base::TrimSpace(rebaseRewordText));
  if (rebaseRewordBusy || rebaseRewordHash.empty() || !session().services().Rewrites() ||
      text.empty() || !planRepoOpen(session())) {
    return;
  }
  const std::string id = session().gitRepo->ID;
  const std::string hash = rebaseRewordHash;
  rebaseRewordBusy = true;
  session().background(
      "git.commit.reword", TaskKind::Normal,
      [rewrites = session().services().Rewrites(), id, hash,
       text](const base::Context& ctx) -> base::Err {
        auto got = rewrites->RewordCommit(ctx, id, hash, text);
        // The value of a successful reword is not needed, and an empty Err stands for success.
        return got ? base::Err() : got.error();
      },
      [this, id, hash, text](const base::Err& err) {
        if (!planShown(session(), id)) return;
        rebaseRewordBusy = false;
        if (err) {
          session().reportError(err);
          // Comes before the code is looked at, because a failure of any kind may have left
          // commits, files or a stopped rebase behind.
          session().repoWritten(kRebaseMoved);
          const std::string code = apperr::CodeOf(err);
          // Only these two codes queue the message and close the dialog. After other errors it
          // stays open with its text and is no longer busy, so the user can save again.
          if (code == "conflict" || code == "git_conflict") {
            // The rebase stopped short of the commit: the message waits
            // for the stop at it.
            session().rebaseRewordPending[hash] = text;
            closeRewordModal();
            return;
          }
          session().refresh();
          return;
        }
        session().clearError();
        // A message left waiting for this hash by an earlier conflict is now out of date and must
        // not be applied at a later stop.
        session().rebaseRewordPending.erase(hash);
        rebaseRewordOpen = false;
        rebaseRewordDirect = false;
        rebaseRewordHash.clear();
        rebaseRewordText.clear();
        session().ShowToast(L::WorkbenchRewordCommitDone());
        session().repoWritten(kRebaseMoved);
        session().refresh();
      });
}

bool OperationsPart::rewordQueuedFor(const std::string& stopped) const {
  // The hash is looked up exactly as given, without trimming or changing case, so it must be
  // spelled as it was when queued.
  return !stopped.empty() && session().rebaseRewordPending.contains(stopped);
}

void OperationsPart::applyRebaseReword(const std::string& stopped) {
  auto it = session().rebaseRewordPending.find(stopped);
  if (it == session().rebaseRewordPending.end() || !planRepoOpen(session()) ||
      !session().services().InteractiveRebase()) {
    return;
  }
  // Copied out of the map, because the entry may be gone before the task runs.
  const std::string text(base::TrimSpace(it->second));
  if (text.empty()) return;
  const std::string id = session().gitRepo->ID;
  session().background(
      "git.rebase.reword", TaskKind::Normal,
      [rebase = session().services().InteractiveRebase(), id,
       text](const base::Context& ctx) -> base::Err {
        // The call names no commit, only the repository and the text, so the rebase must be
        // stopped at the commit in question when this runs.
        auto got = rebase->RewordRebaseHead(ctx, id, text);
        return got ? base::Err() : got.error();
      },
      [this, id, stopped](const base::Err& err) {
        if (!planShown(session(), id)) return;
        // After a failure the message stays queued, so a later call for the same stop can try
        // again; only success erases it.
        if (err) {
          session().reportError(err);
          session().repoWrittenAfter(err, kRebaseMoved);
          session().refresh();
          return;
        }
        session().rebaseRewordPending.erase(stopped);
        session().clearError();
        session().ShowToast(L::WorkbenchRewordApplied());
        session().repoWritten(kRebaseMoved);
        session().refresh();
      });
}

// ---- the interactive rebase's start
// ----------------------------------------------

void OperationsPart::requestInteractiveRebase(const std::vector<std::string>& parents) {
  if (!planRepoOpen(session()) || !operationKind().empty()) return;
  // Only the first parent counts: for a merge of A and B the base is A. A commit without parents
  // has nothing below it, so the rebase starts at the root and the base stays empty.
  if (!parents.empty()) {
    session().requestConfirm(operations::ConfirmInteractiveRebase{.base = parents.front()});
  } else {
    session().requestConfirm(operations::ConfirmInteractiveRebase{.root = true});
  }
  session().refresh();
}

void OperationsPart::runInteractiveRebase(const std::string& from, bool root) {
  if (!planRepoOpen(session()) || !session().services().InteractiveRebase()) return;
  const std::string base(base::TrimSpace(from));
  // A blank base is fine when starting from the root; otherwise there is no place to start and
  // nothing runs.
  if (!root && base.empty()) return;
  const std::string id = session().gitRepo->ID;
  session().background(
      "git.rebase.start", TaskKind::Normal,
      [rebase = session().services().InteractiveRebase(), id, base, root](
          const base::Context& ctx) { return rebase->StartInteractiveRebase(ctx, id, base, root); },
      [this, id](const base::Err& err) {
        if (!planShown(session(), id)) return;
        // A failed start may still have moved something, so the change is reported with its error,
        // but CommitsRewritten is published only on success.
        if (err) {
          session().reportError(err);
          session().repoWrittenAfter(err, kRebaseMoved);
          session().refresh();
          return;
        }
        session().clearError();
        session().ShowToast(L::WorkbenchInteractiveRebaseStarted());
        // the selected commits were rewritten
        session().events.publish(operations::CommitsRewritten{});
        session().repoWritten(kRebaseMoved);
        session().refresh();
      });
}

// Goes further than closeRewordModal: the queued messages and both plan locks go too. With the
// flag off and the wait at 0, rebasePlanLocked() is false at once, whatever reads are still
// running.
void OperationsPart::resetOperations() {
  rebaseRewordOpen = false;
  rebaseRewordBusy = false;
  rebaseRewordDirect = false;
  rebaseRewordHash.clear();
  rebaseRewordIndex = 0;
  rebaseRewordText.clear();
  session().rebaseRewordPending.clear();
  rebasePlanEditing = false;
  rebasePlanWaitRead = 0;
}

}  // namespace larkspire::views
