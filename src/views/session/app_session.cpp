/*
 * Tracks changes to the shown repository and answers questions about its state. A finished write
 * goes to repoWritten, which starts a status read and publishes the change, while a change
 * reported by repository id passes through repoChanged to repoChangeSeen. Each beginWrite needs a
 * matching endWrite with the same kinds, because reports of a kind being written are held until
 * its last write ends. The free functions only read the session; they combine gitRepo with
 * gitStatus, either of which may be absent.
 */
#include <algorithm>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/project_paths.h"
#include "views/session/session_part.h"

namespace larkspire::views {

bool SessionPart::repoReady() const {
  return gitRepo && !gitOpening;
}

void SessionPart::repoWritten(const model::RepoChange& change) {
  if (!repoReady() || !change.Any()) return;
  // Noted before the reloads begin: each of them reads what was there then.
  model::NoteKinds(repoToldAt, change, model::RepoChangeClock::now());
  // The status read is requested before the event goes out, and listeners still get the whole
  // change, the status kind included.
  if (change.Status()) refreshGit();
  repoEvents.publishChanged(change);
}

void SessionPart::repoChangeSeen(const model::WatchedRepoChange& seen) {
  model::WatchedRepoChange now = seen;
  for (size_t i = 0; i < model::kRepoChangeKinds.size(); ++i) {
    bool model::RepoChange::*kind = model::kRepoChangeKinds[i];
    // Holding is per kind: if a report names two kinds and a write of one is running, that one
    // waits in seenDuringWrites with its latest time and only the other goes on now.
    if (writesRunning[i] == 0 || !(seen.change.*kind)) continue;
    seenDuringWrites.change.*kind = true;
    seenDuringWrites.newest[i] = std::max(seenDuringWrites.newest[i], seen.newest[i]);
    now.change.*kind = false;
  }
  repoWritten(model::UnshownChange(now, repoToldAt));
}

void SessionPart::beginWrite(const model::RepoChange& kinds) {
  if (!host()) return;  // nothing runs, so nothing ends
  for (size_t i = 0; i < model::kRepoChangeKinds.size(); ++i) {
    if (kinds.*model::kRepoChangeKinds[i]) ++writesRunning[i];
  }
}

void SessionPart::endWrite(const model::RepoChange& kinds) {
  model::WatchedRepoChange ended;
  for (size_t i = 0; i < model::kRepoChangeKinds.size(); ++i) {
    bool model::RepoChange::*kind = model::kRepoChangeKinds[i];
    // The decrement is part of the test, so with two overlapping writes the first end takes the
    // count from 2 to 1 and skips, and the second reaches 0 and releases what was held. The zero
    // check absorbs an end whose begin was not counted for lack of a host.
    if (!(kinds.*kind) || writesRunning[i] == 0 || --writesRunning[i] > 0) continue;
    if (!(seenDuringWrites.change.*kind)) continue;
    ended.change.*kind = true;
    ended.newest[i] = seenDuringWrites.newest[i];
    seenDuringWrites.change.*kind = false;
    seenDuringWrites.newest[i] = {};
  }
  // Runs after the loop, when the counts of these kinds are already zero, so repoChangeSeen lets
  // them through instead of holding them again.
  if (ended.change.Any()) repoChangeSeen(ended);
}

// True means the report was for the shown repository and was taken, even if all of it is held back
// for now.
bool SessionPart::repoChanged(std::string_view id, const model::WatchedRepoChange& seen) {
  if (!gitRepo || gitRepo->ID != id || gitOpening) return false;
  repoChangeSeen(seen);
  return true;
}

void SessionPart::repoWrittenAfter(const base::Err& err, const model::RepoChange& change) {
  // Validation errors count as nothing written; after another failure the repository may be partly
  // changed, so the reloads still run.
  if (err && apperr::Is(err, apperr::codes::Validation)) return;
  repoWritten(change);
}

bool repoOpen(const SessionPart& s) {
  return s.gitRepo && !s.gitRepo->Root.empty();
}

bool shownRepoIs(const SessionPart& s, std::string_view path) {
  if (!s.gitRepo) return false;
  const model::Repo& r = *s.gitRepo;
  // Empty fields are skipped, so a record without an ID or Root cannot match an empty path.
  return (!r.ID.empty() && projectPathsEqual(path, r.ID)) ||
         (!r.Root.empty() && projectPathsEqual(path, r.Root));
}

bool repoLoaded(const SessionPart& s) {
  if (!repoOpen(s)) return false;
  const model::Repo& r = *s.gitRepo;
  // One Git fact is enough, since an unborn repository may lack a head and a detached one a
  // branch.
  return !r.GitDir.empty() || !r.Branch.empty() || !r.Head.empty() || r.Bare || r.Detached;
}

bool plainFolderShown(const SessionPart& s) {
  return repoOpen(s) && !s.gitOpening && !repoLoaded(s);
}

bool shownRepoBare(const SessionPart& s) {
  return (s.gitRepo && s.gitRepo->Bare) || (s.gitStatus && s.gitStatus->Bare);
}

bool shownRepoUnborn(const SessionPart& s) {
  // Once a status exists its answer wins, even when it is false; the repository record only serves
  // until then.
  if (s.gitStatus) return s.gitStatus->Unborn;
  return s.gitRepo && s.gitRepo->Unborn;
}

bool operationInProgress(const SessionPart& s) {
  return s.gitStatus && !s.gitStatus->Operation.Kind.empty();
}

std::string preferredRemoteFetchURL(const SessionPart& s) {
  const auto& remotes = s.gitRemotes;
  // The remote of the current branch's upstream ("origin/main"): the longest
  // remote name that prefixes it before a "/", since a name may hold "/".
  const std::string_view upstream =
      s.gitStatus ? base::TrimSpace(s.gitStatus->Upstream) : std::string_view();
  const model::Remote* tracked = nullptr;
  for (const model::Remote& r : remotes) {
    // The size test demands at least one character after the slash and keeps the index in range.
    // With remotes "team" and "team/fork", the upstream "team/fork/main" matches both and the
    // longer name wins.
    if (!r.Name.empty() && upstream.size() > r.Name.size() + 1 && upstream.starts_with(r.Name) &&
        upstream[r.Name.size()] == '/' && (!tracked || r.Name.size() > tracked->Name.size())) {
      tracked = &r;
    }
  }
  if (tracked) return tracked->FetchURL;
  for (const model::Remote& r : remotes) {
    if (r.Name == "origin") return r.FetchURL;
  }
  return remotes.empty() ? std::string() : remotes.front().FetchURL;
}

void SessionPart::patchSession(std::string_view key,
                               const std::function<void(RepoRecord&)>& change) {
  repoMemory.patch(key, change);
}

std::string branchLabel(const SessionPart& s) {
  const model::Repo repo = s.gitRepo.value_or(model::Repo{});
  const bool detached = s.gitStatus && s.gitStatus->Detached;
  // A detached status overrides a branch name still in the record. With no repository at all the
  // head is empty too, so this branch is taken and the label can be empty.
  if (!detached && (!repo.Branch.empty() || repo.Head.empty())) {
    if (s.gitStatus && !s.gitStatus->Branch.empty()) return s.gitStatus->Branch;
    if (repo.Unborn) return "main · " + locales::WorkbenchUnborn();
    return repo.Branch;
  }
  return "HEAD " + repo.Head.substr(0, 8);
}

// An unlisted kind gives an empty label, although operationInProgress is true for it.
std::string operationLabel(const SessionPart& s) {
  const std::string kind = s.gitStatus ? s.gitStatus->Operation.Kind : std::string();
  if (kind == "am") return locales::WorkbenchOperationAm();
  if (kind == "merge") return locales::WorkbenchOperationMerge();
  if (kind == "bisect") return locales::WorkbenchOperationBisect();
  if (kind == "rebase") return locales::WorkbenchOperationRebase();
  if (kind == "revert") return locales::WorkbenchOperationRevert();
  if (kind == "cherry-pick") return locales::WorkbenchOperationCherryPick();
  return {};
}

namespace {

// Two commit hashes name the same commit, blanks and letter case aside.
bool sameCommitHash(std::string_view a, std::string_view b) {
  // Whole hashes are compared, so an abbreviated hash does not match its full form.
  return base::ToLower(base::TrimSpace(a)) == base::ToLower(base::TrimSpace(b));
}

// A split reads the commit and rewrites the branch: a work tree and both
// roles are needed.
bool splitRepoReady(const SessionPart& s) {
  // The status is part of the test because both callers dereference gitStatus right after it.
  return s.gitRepo && !s.gitRepo->Root.empty() && !s.gitRepo->Bare && s.services().History() &&
         s.services().Rewrites() && s.gitStatus;
}

}  // namespace

bool canSplitHead(const SessionPart& s, std::string_view hash) {
  if (base::TrimSpace(hash).empty() || !splitRepoReady(s)) return false;
  if (!s.gitStatus->Operation.Kind.empty()) return false;
  return sameCommitHash(s.gitStatus->Head, hash);
}

bool canSplitRebaseHead(const SessionPart& s, std::string_view hash) {
  if (base::TrimSpace(hash).empty() || !splitRepoReady(s)) return false;
  const model::Worktree& w = *s.gitStatus;
  const model::Operation& op = w.Operation;
  const std::string_view stopped = base::TrimSpace(op.Stopped);
  if (op.Kind != "rebase" || !op.EditStop || stopped.empty()) return false;
  if (op.Conflicts > 0 || w.Conflicts > 0) return false;
  if (s.rebaseRewordPending.contains(op.Stopped)) return false;
  // The hash asked for, the commit the rebase stopped at and the current head must all agree, so a
  // head that has moved on since the stop rules the split out.
  return sameCommitHash(hash, stopped) && sameCommitHash(stopped, w.Head);
}

}  // namespace larkspire::views
