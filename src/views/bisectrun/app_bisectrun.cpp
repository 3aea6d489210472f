// The automated bisect dialog: form, confirmation, running and result.

#include <memory>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/bisectrun/bisectrun_part.h"
#include "views/bisectrun/events.h"
#include "views/operations/confirms.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// False while no repository is open, so a completion that compares the ID it started with drops
// its answer once another repository, or none, is shown.
bool shows(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// A hash shorter than seven characters comes back whole and an empty one stays empty, because
// substr clamps the length.
std::string short7(std::string_view hash) {
  return std::string(base::TrimSpace(hash).substr(0, 7));
}

}  // namespace

bool bisectCommandValid(std::string_view command) {
  const std::string_view c = base::TrimSpace(command);
  return !c.empty() && c.size() <= kBisectCommandBytes && c.find('\0') == std::string_view::npos;
}

bool BisectRunPart::bisectInProgress() const {
  const SessionPart& s = session();
  return s.gitStatus && s.gitStatus->Operation.Kind == "bisect";
}

bool BisectRunPart::bisectRunCanAbort() const {
  return bisectInProgress() || !trimmed(bisectRunResult.Good).empty();
}

// A status that has not been loaded counts as not blocked, so the form does not wait for one.
bool BisectRunPart::bisectRunBlocked() const {
  const SessionPart& s = session();
  return s.gitStatus && !s.gitStatus->Operation.Kind.empty();
}

// The order decides when several flags are set: a finished run wins over everything.
// startBisectRun therefore clears bisectRunFinished, and a run refused early clears it again to
// fall through to the form.
BisectPanel BisectRunPart::bisectRunPanel() const {
  if (bisectRunFinished) return BisectPanel::Result;
  if (session().bisectRunRunning) return BisectPanel::Running;
  if (bisectRunConfirm) return BisectPanel::Confirm;
  return BisectPanel::Form;
}

void BisectRunPart::openBisectRun() {
  SessionPart& s = session();
  // A run in progress is cancelled from the operation banner; the dialog
  // opens again, on a fresh form, once it has ended.
  if (!s.services().Bisect() || !s.gitRepo || s.gitRepo->ID.empty() || s.gitRepo->Root.empty() ||
      s.bisectRunRunning) {
    return;
  }
  if (s.gitRepo->Bare) {
    s.reportError(
        apperr::New(apperr::codes::GitBare, "git.bisect.run", "bisect run needs a working tree"));
    return;
  }
  bisectRunOpen = true;
  bisectRunConfirm = false;
  bisectRunFinished = false;
  bisectRunGood.clear();
  bisectRunBad = "HEAD";
  bisectRunCommand.clear();
  bisectRunOutput.clear();
  // The revision moves on clearing too, so a reader comparing revisions notices that the old
  // output is gone.
  ++bisectRunOutputRevision;
  bisectRunResult = {};
  bisectRunError.clear();
  bisectRunRecent.clear();
  loadBisectRunRecent();
  s.refresh();
}

void BisectRunPart::closeBisectRun() {
  bisectRunOpen = false;
  session().refresh();
}

void BisectRunPart::loadBisectRunRecent() {
  SessionPart& s = session();
  auto history = s.services().History();
  if (!history || !s.gitRepo) return;
  const std::string id = s.gitRepo->ID;
  bisectRunRecentBusy = true;
  // Shared by the work, which fills it, and the completion, which reads it; both closures keep it
  // alive.
  auto page = std::make_shared<model::HistoryPage>();
  s.background(
      "git.bisect.recent", TaskKind::Quiet,
      [history, id, page](const base::Context& ctx) -> base::Err {
        model::HistoryRequest req;
        req.RepoID = id;
        req.Limit = 6;
        auto got = history->History(ctx, req);
        if (!got) return got.error();
        *page = std::move(*got);
        return nullptr;
      },
      [this, id, page](const base::Err& err) {
        bisectRunRecentBusy = false;
        if (!shows(session(), id)) return;
        // A failed read is not reported: the form just offers no recent commits, and revisions can
        // still be typed.
        bisectRunRecent = err ? std::vector<model::CommitInfo>{} : page->Commits;
        if (bisectRunRecent.size() > 6) bisectRunRecent.resize(6);
        session().refresh();
      });
}

void BisectRunPart::useBisectRunRecent(const std::string& hash) {
  if (session().bisectRunRunning) return;
  bisectRunGood = hash;
  session().refresh();
}

bool BisectRunPart::bisectRunCanReview() const {
  return !trimmed(bisectRunGood).empty() && !trimmed(bisectRunBad).empty() &&
         bisectCommandValid(bisectRunCommand) && !bisectRunBlocked() && !session().bisectRunRunning;
}

// Moves the form to the confirmation or explains why not. A missing revision is reported before an
// unusable command, so with both wrong only the first shows. Revisions are checked only for being
// non-empty here; whether they resolve is left to the run.
void BisectRunPart::requestBisectRun() {
  if (session().bisectRunRunning || bisectRunConfirm) return;
  if (trimmed(bisectRunGood).empty() || trimmed(bisectRunBad).empty()) {
    bisectRunError = errorText(apperr::New(apperr::codes::GitBisectRev, "git.bisect.run", ""));
  } else if (bisectCommandValid(bisectRunCommand)) {
    bisectRunError.clear();
    bisectRunConfirm = true;
  } else {
    bisectRunError = errorText(apperr::New(apperr::codes::GitBisectCommand, "git.bisect.run", ""));
  }
  session().refresh();
}

void BisectRunPart::backBisectRun() {
  if (session().bisectRunRunning) return;
  bisectRunConfirm = false;
  session().refresh();
}

// Runs only from the confirmation. It sets the session's running flag, hands the work to the
// stream, and the completion turns the outcome into the result panel, a toast or an error text.
void BisectRunPart::startBisectRun() {
  SessionPart& s = session();
  if (!bisectRunConfirm || s.bisectRunRunning || !s.services().Bisect() || !s.gitRepo ||
      s.gitRepo->ID.empty()) {
    return;
  }
  const std::string good = trimmed(bisectRunGood);
  const std::string bad = trimmed(bisectRunBad);
  const std::string command = trimmed(bisectRunCommand);
  // The fields are checked again because they can be changed after the confirmation opened; a
  // failure goes back to the form without starting anything.
  if (good.empty() || bad.empty() || !bisectCommandValid(command)) {
    bisectRunConfirm = false;
    s.refresh();
    return;
  }
  bisectRunConfirm = false;
  s.bisectRunRunning = true;
  bisectRunFinished = false;
  bisectRunError.clear();
  bisectRunOutput.clear();
  ++bisectRunOutputRevision;
  bisectRunResult = {};
  // The trimmed values are written back so the range labels show exactly what was run.
  bisectRunGood = good;
  bisectRunBad = bad;
  bisectRunCommand = command;

  const std::string id = s.gitRepo->ID;
  auto result = std::make_shared<model::BisectRunResult>();
  bisectRunStream.start(
      s, "git.bisect.run", TaskKind::Normal, id,
      [bisect = s.services().Bisect(), id, good, bad, command, result](
          const base::Context& ctx, const Stream<std::string>::Emit& emit) -> base::Err {
        *result = bisect->BisectRun(ctx, id, good, bad, command,
                                    [&emit](const model::BisectEvent& e) { emit(e.Line); });
        return result->Err;
      },
      [this](std::string line) {
        appendBisectRunOutput(std::move(line));
        session().refresh();
      },
      [this, result](const base::Err& err) {
        SessionPart& s = session();
        s.bisectRunRunning = false;
        bisectRunFinished = true;
        bisectRunResult = *result;
        if (!err) {
          // Only a found commit earns a toast; other endings without an error show in the result
          // panel alone.
          if (result->Status == model::bisect_run_status::Found) {
            s.ShowToast(L::WorkbenchBisectRunFoundToast(short7(result->FirstBad)));
          }
        } else if (apperr::Is(err, apperr::codes::Cancelled)) {
          // Replaces the "cancelling" text left by cancelBisectRun. The run still counts as
          // finished, so the result panel shows it.
          bisectRunError = L::WorkbenchBisectRunCancelled();
        } else {
          bisectRunError = errorText(err);
          // Refused before the bisect started: back to the form.
          if (result->Good.empty()) bisectRunFinished = false;
        }
        // Reported after failures as well, since a bisect that stopped halfway has already moved
        // the checkout and left its state behind.
        s.repoWrittenAfter(err, {.refs = true, .worktree = true, .operation = true});
        s.refresh();
      });
  // With no stream running, no later completion would clear the flag; left set, it would hold the
  // dialog on the running panel and make openBisectRun return at once.
  if (!bisectRunStream.running()) s.bisectRunRunning = false;
  s.refresh();
}

void BisectRunPart::appendBisectRunOutput(std::string line) {
  bisectRunOutput.append(std::move(line));
  ++bisectRunOutputRevision;
}

// Only asks the run to stop: the running flag stays set until the completion arrives and replaces
// this text with the outcome.
void BisectRunPart::cancelBisectRun() {
  if (!bisectRunStream.running()) return;
  bisectRunError = L::WorkbenchBisectRunCancelling();
  bisectRunStream.interrupt();
  session().refresh();
}

void BisectRunPart::openBisectRunCommit() {
  const std::string hash = trimmed(bisectRunResult.FirstBad);
  if (hash.empty()) return;
  // Closed before the event goes out, so its handlers already find the dialog gone.
  bisectRunOpen = false;
  session().events.publish(bisectrun::FirstBadOpened{hash});
  session().refresh();
}

// Aborts nothing itself; the operation's own confirmation takes over from the closed dialog.
void BisectRunPart::requestAbortBisectRun() {
  SessionPart& s = session();
  bisectRunOpen = false;
  s.requestConfirm(operations::ConfirmAbortOperation{});
  s.refresh();
}

std::string BisectRunPart::bisectRunRangeLabel() const {
  return trimmed(bisectRunGood) + ".." + trimmed(bisectRunBad);
}

// Each side prefers the hash the run resolved and falls back to the typed text. With Good resolved
// to "abcdef1234", Bad unresolved and "HEAD" typed, the label is "abcdef1..HEAD".
std::string BisectRunPart::bisectRunShortRange() const {
  auto side = [](const std::string& resolved, const std::string& field) {
    return base::TrimSpace(resolved).empty() ? trimmed(field) : short7(resolved);
  };
  return side(bisectRunResult.Good, bisectRunGood) + ".." + side(bisectRunResult.Bad, bisectRunBad);
}

void BisectRunPart::resetBisectRun() {
  // A run still going works in the repository left behind: it is stopped
  // there, and git leaves that bisect in progress for the user to abort once
  // back. Its lines and its completion belong to no run any more, so nothing
  // of it reaches the next repository's dialog or banner.
  SessionPart& s = session();
  if (s.bisectRunRunning) {
    bisectRunStream.cancel();
    // Cleared by hand because the cancelled run's completion, which normally does it, no longer
    // reaches this part.
    s.bisectRunRunning = false;
  }
  bisectRunOpen = false;
  bisectRunConfirm = false;
  bisectRunFinished = false;
  bisectRunRecent.clear();
  bisectRunRecentBusy = false;
  bisectRunOutput.clear();
  // Counts on instead of returning to 0, so a revision seen earlier cannot match different output.
  ++bisectRunOutputRevision;
  bisectRunResult = {};
  bisectRunError.clear();
}

}  // namespace larkspire::views
