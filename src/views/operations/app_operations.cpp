// The banner of an operation Git stopped halfway and its ways out: continue,
// skip the step, abort after a confirmation (the service saves the work
// tree first), and the bisect with its marks.

#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/operations/confirms.h"
#include "views/operations/operations_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Done steps run later, when the user may have gone to another repository, so they compare the id
// copied at the start with the one shown now. With no repository open the answer is false.
bool opsShown(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

// What going on with, skipping or ending an operation may write, also when
// it stops again: HEAD and the branch, the staging area, files, the
// operation itself. A bisect step checks out another commit.
constexpr model::RepoChange kOperationMoved{
    .refs = true, .index = true, .worktree = true, .operation = true};

// Both sides are trimmed and lower-cased, so " ABC123" equals "abc123". The whole text is
// compared: a shortened hash does not equal the full one.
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
  // The test must read the code before it is replaced. "git_locked" keeps its own code and text,
  // while "conflict" gets the general text and the code "git" together.
  if (!abortKeepsOwnText(b.Code)) {
    b.Msg = L::WorkbenchAbortFailed();
    b.Code = "git";
  }
  b.AbortCopyCmd = std::move(command);
  return b;
}

}  // namespace

const std::string& OperationsPart::operationKind() const {
  // The method returns a reference, so the case without a status needs a string that outlives the
  // call. Otherwise the reference points into the status and is good only as long as that status
  // is.
  static const std::string none;
  return session().gitStatus ? session().gitStatus->Operation.Kind : none;
}

std::string OperationsPart::operationTitle() const {
  std::string label = operationLabel(session());
  if (!session().gitStatus) return label;
  const model::Operation& op = session().gitStatus->Operation;
  // A Total of 0 means there are no steps to count, and the label stays bare. Step 3 of Total 7
  // adds " 3/7".
  if (op.Total > 0) label += " " + std::to_string(op.Step) + "/" + std::to_string(op.Total);
  return label;
}

std::string OperationsPart::operationHint() const {
  if (!session().gitStatus) return {};
  const model::Operation& op = session().gitStatus->Operation;
  const std::string& kind = op.Kind;
  if (kind.empty()) return {};
  // The order of the tests is the order of importance: conflicts hide the edit stop, the edit stop
  // hides the step's detail, and the plain continue hint is what remains.
  if (kind == "am" || kind == "rebase") {
    if (op.Conflicts > 0) return L::WorkbenchOperationHintConflicts();
    const std::string_view stopped = base::TrimSpace(op.Stopped);
    const std::string detail(base::TrimSpace(op.Detail));
    // The edit-stop hint holds only while HEAD is still the commit the rebase stopped at. Once
    // HEAD has moved off it, the code falls through to the step or continue hint.
    if (op.EditStop && !stopped.empty() && opsSameHash(stopped, session().gitStatus->Head)) {
      // Without a detail the commit is named by the first 12 characters of its hash; a shorter
      // text is taken whole.
      return L::WorkbenchOperationHintEditStop(detail.empty() ? std::string(stopped.substr(0, 12))
                                                              : detail);
    }
    if (!detail.empty()) return L::WorkbenchOperationHintRebaseStep(detail);
    return L::WorkbenchOperationHintContinue();
  }
  if (kind == "bisect") {
    // During a bisect run the marks are refused by bisectMark and bisectMarkRev, so the hint
    // changes with the same flag.
    return session().bisectRunRunning ? L::WorkbenchBisectRunBannerHint()
                                      : L::WorkbenchOperationHintBisect();
  }
  if (op.Conflicts > 0) return L::WorkbenchOperationHintConflicts();
  return L::WorkbenchOperationHintContinue();
}

bool OperationsPart::bareBannerShown() const {
  return session().gitRepo && session().gitRepo->Bare;
}

bool OperationsPart::operationBannerShown() const {
  return session().gitRepo && !operationKind().empty();
}

bool OperationsPart::canSkipOperation() const {
  return operationSkippable(operationKind());
}

void OperationsPart::continueOperation() {
  // Without a repository, its Root or the service, the call ends quietly: no task starts and no
  // error is shown.
  if (!session().gitRepo || session().gitRepo->Root.empty() || !session().services().Resets())
    return;
  // The id is copied before the task starts, so the work goes to the repository shown when it was
  // asked for, even if another is shown by then.
  const std::string id = session().gitRepo->ID;
  // The first function does the work and its error is handed to the second. The work captures the
  // service and the id by value and not this, so it touches no view state.
  session().background(
      "git.operation.continue", TaskKind::Normal,
      [resets = session().services().Resets(), id](const base::Context& ctx) {
        return resets->ContinueOperation(ctx, id);
      },
      [this](const base::Err& err) {
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
        }
        // This runs after a failure as well: a continue that stops at the next conflict may
        // already have made commits and changed files, and the status shown would be out of date.
        session().repoWritten(kOperationMoved);
        session().refresh();
      });
}

void OperationsPart::skipOperation() {
  if (!session().gitRepo || session().gitRepo->Root.empty() || !session().services().Resets())
    return;
  // Git skips no step of a merge: nothing is sent.
  if (!canSkipOperation()) return;
  const std::string id = session().gitRepo->ID;
  session().background(
      "git.operation.skip", TaskKind::Normal,
      [resets = session().services().Resets(), id](const base::Context& ctx) {
        return resets->SkipOperation(ctx, id);
      },
      [this, id](const base::Err& err) {
        // A skip that ends after a switch of repositories leaves the one now shown alone: no
        // banner, toast or refresh.
        if (!opsShown(session(), id)) return;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().ShowToast(L::WorkbenchOperationSkipped());
        }
        session().repoWritten(kOperationMoved);
        session().refresh();
      });
}

void OperationsPart::requestAbortOperation() {
  if (!session().gitRepo || session().gitRepo->Root.empty() || operationKind().empty()) return;
  // A bisect run under way blocks the question itself, so no confirmation is raised that would end
  // the bisect beneath it.
  if (session().bisectRunRunning) return;
  session().requestConfirm(operations::ConfirmAbortOperation{});
  session().refresh();
}

void OperationsPart::abortOperation() {
  if (!session().gitRepo || session().gitRepo->Root.empty() || !session().services().Resets())
    return;
  const std::string id = session().gitRepo->ID;
  // Copied by value for a failure that arrives after a switch: operationKind() would then speak of
  // the other repository, and the command to run by hand would be for the wrong operation.
  const std::string startKind = operationKind();
  // Carries the snapshot from the work to the done step, which share this one object. It is filled
  // only on success, so the done step reads it after its error test.
  auto snap = std::make_shared<model::Snapshot>();
  session().background(
      "git.operation.abort", TaskKind::Normal,
      [resets = session().services().Resets(), id, snap](const base::Context& ctx) -> base::Err {
        auto got = resets->AbortOperation(ctx, id);
        if (!got) return got.error();
        *snap = std::move(*got);
        return nullptr;
      },
      [this, id, startKind, snap](const base::Err& err) {
        if (!opsShown(session(), id)) {
          // The command and the undo target belong to the repository the
          // abort ran in: its own banner keeps a failure for its return.
          if (err) {
            BannerState b = abortFailedBanner(err, abortCommandFor(startKind));
            session().patchSession(id, [&](RepoRecord& m) { m.Banner = b; });
          }
          return;
        }
        if (err) {
          // The repository is still the one the abort ran in, so the kind comes from its current
          // status and not from startKind.
          session().showErrorBanner(abortFailedBanner(err, abortCommandFor(operationKind())));
          session().refresh();
          return;
        }
        // An earlier failed abort may have left a command to copy in the banner; after a
        // successful one it no longer applies.
        session().dropAbortCopyOffer();
        // The toast speaks of saved work only if the snapshot has an ID and setUndoTarget accepted
        // it. With an empty ID no undo target is set and the plain text is shown.
        if (!snap->ID.empty() && session().setUndoTarget(id, {*snap})) {
          session().ShowToast(L::WorkbenchAbortSaved());
        } else {
          session().ShowToast(L::WorkbenchAborted());
        }
        session().repoWritten(kOperationMoved);
        session().refresh();
      });
}

void OperationsPart::requestStartBisect(const std::string& rawRev) {
  const std::string rev(base::TrimSpace(rawRev));
  if (rev.empty() || !operationKind().empty()) return;
  session().requestConfirm(operations::ConfirmStartBisect{rev});
  session().refresh();
}

void OperationsPart::runStartBisect(const std::string& rawRev) {
  // Trimmed here again, so this method does not depend on requestStartBisect having run first; a
  // blank revision starts nothing.
  const std::string rev(base::TrimSpace(rawRev));
  if (!session().gitRepo || session().gitRepo->Root.empty() || rev.empty() ||
      !session().services().Bisect()) {
    return;
  }
  const std::string id = session().gitRepo->ID;
  session().background(
      "git.bisect.start", TaskKind::Normal,
      [bisect = session().services().Bisect(), id, rev](const base::Context& ctx) {
        return bisect->StartBisect(ctx, id, rev);
      },
      [this, id](const base::Err& err) {
        if (!opsShown(session(), id)) return;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().ShowToast(L::WorkbenchBisectStarted());
        }
        // The error goes along with the change here, while continue and skip report the change
        // without it.
        session().repoWrittenAfter(err, kOperationMoved);
        session().refresh();
      });
}

void OperationsPart::bisectMark(const std::string& mark) {
  if (!session().gitRepo || session().gitRepo->Root.empty() || session().bisectRunRunning ||
      !session().services().Bisect()) {
    return;
  }
  const std::string id = session().gitRepo->ID;
  // The mark becomes part of the task's name, so "good" runs as "git.bisect.good"; the service
  // gets the same text unchanged.
  session().background(
      "git.bisect." + mark, TaskKind::Normal,
      [bisect = session().services().Bisect(), id, mark](const base::Context& ctx) {
        return bisect->BisectMark(ctx, id, mark);
      },
      [this, mark](const base::Err& err) {
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().ShowToast(L::WorkbenchBisectMarked(mark));
        }
        session().repoWrittenAfter(err, kOperationMoved);
        session().refresh();
      });
}

void OperationsPart::bisectMarkRev(const std::string& rawRev, const std::string& mark) {
  const std::string rev(base::TrimSpace(rawRev));
  // A named revision can be marked only in a bisect: during a rebase, or with no operation at all,
  // the call is turned away, as it is while a bisect run is going.
  if (!session().gitRepo || session().gitRepo->Root.empty() || rev.empty() ||
      operationKind() != "bisect" || session().bisectRunRunning || !session().services().Bisect()) {
    return;
  }
  const std::string id = session().gitRepo->ID;
  session().background(
      "git.bisect." + mark, TaskKind::Normal,
      [bisect = session().services().Bisect(), id, rev, mark](const base::Context& ctx) {
        return bisect->BisectMarkRev(ctx, id, rev, mark);
      },
      [this, id, mark](const base::Err& err) {
        if (!opsShown(session(), id)) return;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          session().ShowToast(L::WorkbenchBisectMarked(mark));
        }
        session().repoWrittenAfter(err, kOperationMoved);
        session().refresh();
      });
}

}  // namespace larkspire::views
