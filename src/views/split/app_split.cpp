/*
 * Carries a commit split from opening the composer to showing its outcome. requestSplitCommit
 * resets the state and loads the commit in the background, then fillSplitComposer turns its diffs
 * into rows. splitAssign is the source of truth for the ticks: it runs parallel to splitRows, and
 * splitChecks is rebuilt from it after a change. splitCanRun gates the plan that runSplitCommit
 * hands to a second background task. Both completions first check that the repository they started
 * with is still shown, since the user may have moved on meanwhile.
 */
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/operations/requests.h"
#include "views/session/session_part.h"
#include "views/split/split_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Compares without regard to case, but the lengths must match, so an abbreviated hash never equals
// its full form. The unsigned char parameters matter: std::tolower is undefined for negative char
// values.
bool sameHash(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool shows(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

// What a split writes, also when it fails and rolls back: the commits of the
// branch, the staging area and files, and a rebase stopped at the commit.
constexpr model::RepoChange kSplitWritten{
    .refs = true, .index = true, .worktree = true, .operation = true};

}  // namespace

void SplitPart::requestSplitCommit(std::string_view hashArg, std::string_view subject) {
  const std::string hash(base::TrimSpace(hashArg));
  const bool rebase = canSplitRebaseHead(session(), hash);
  // Returns before any state is touched, so a refused request leaves the composer as it was.
  if (!rebase && !canSplitHead(session(), hash)) return;
  splitOpen = true;
  splitBusy = false;
  splitLoading = true;
  splitEditStop = rebase;
  splitHash = hash;
  splitSubject = std::string(subject);
  splitBlocked.clear();
  splitError.clear();
  splitResult = {};
  // Two empty messages fix the number of new commits at two. The other methods take that number
  // from this vector's size.
  splitMessageDraft = {std::string(), std::string()};
  splitDetail = {};
  splitRows.clear();
  ++splitRowsRevision;
  splitAssign.clear();
  splitChecks.clear();

  const std::string id = session().gitRepo->ID;
  // Shared by both callbacks: the work fills it, and the completion reads it only when there was
  // no error.
  auto detail = std::make_shared<model::CommitDetail>();
  session().background(
      "git.commit.split.load", TaskKind::Normal,
      [history = session().services().History(), id, hash,
       detail](const base::Context& ctx) -> base::Err {
        auto got = history->CommitDetail(ctx, id, hash);
        if (!got) return got.error();
        *detail = std::move(*got);
        return nullptr;
      },
      [this, id, hash, detail](const base::Err& err) {
        if (!splitOpen) return;
        if (!shows(session(), id) || !sameHash(splitHash, hash)) {
          closeSplitCommit();
          return;
        }
        splitLoading = false;
        if (err) {
          splitError = errorText(err);
        } else {
          fillSplitComposer(*detail);
        }
        session().refresh();
      });
}

// Rows are built even when the split is blocked, so the changes are there beside the reason. A
// non-empty splitBlocked is what keeps splitCanRun false.
void SplitPart::fillSplitComposer(const model::CommitDetail& commit) {
  splitDetail = commit;
  const std::string_view subject = base::TrimSpace(commit.Subject);
  if (!subject.empty()) splitSubject = std::string(subject);

  splitBlocked.clear();
  // A commit with one parent is blocked when it has no diffs or when the repository has
  // uncommitted changes. A merge gets its own text at a rebase stop; a merge elsewhere, or a root
  // commit, counts as unsupported.
  if (commit.Parents.size() == 1) {
    if (commit.Diffs.empty()) {
      splitBlocked = L::WorkbenchSplitCommitNoRows();
    } else if (session().gitStatus && !session().gitStatus->Changes.empty()) {
      splitBlocked = L::ErrorsGitSplitDirty();
    }
  } else if (commit.Parents.size() >= 2 && splitEditStop) {
    splitBlocked = L::ErrorsGitSplitRebaseMerge();
  } else {
    splitBlocked = L::ErrorsGitSplitUnsupported();
  }

  splitRows = buildSplitRows(commit.Diffs);
  ++splitRowsRevision;
  splitAssign.assign(splitRows.size(), -1);

  if (splitEditStop && splitBlocked.empty()) {
    // Header rows don't count: one file with a single hunk makes two rows but only one tickable,
    // so it is blocked here.
    const auto tickable = std::count_if(splitRows.begin(), splitRows.end(), splitRowTickable);
    if (tickable < 2) splitBlocked = L::WorkbenchSplitRebaseSingleChange();
  }
  rebuildSplitChecks();
}

// The boxes lie row by row, one per new commit: with two commits, row 2 and commit 1 use index 2 *
// 2 + 1 = 5. As a row has one assignment, at most one of its boxes is set.
void SplitPart::rebuildSplitChecks() {
  const size_t commits = splitMessageDraft.size();
  splitChecks.clear();
  if (commits == 0 || splitRows.empty()) return;
  splitChecks.assign(splitRows.size() * commits, false);
  for (size_t r = 0; r < splitRows.size() && r < splitAssign.size(); ++r) {
    const int g = splitAssign[r];
    if (g >= 0 && static_cast<size_t>(g) < commits) splitChecks[r * commits + g] = true;
  }
}

void SplitPart::splitToggle(int row, int commit) {
  if (row < 0 || static_cast<size_t>(row) >= splitRows.size() ||
      static_cast<size_t>(row) >= splitAssign.size()) {
    return;
  }
  if (!splitRowTickable(splitRows[row])) return;
  if (commit < 0 || static_cast<size_t>(commit) >= splitMessageDraft.size()) return;
  // Ticking the set box again returns the row to the remainder, while ticking the other box moves
  // it: from 0, commit 1 gives 1, and commit 1 again gives -1.
  splitAssign[row] = splitAssign[row] == commit ? -1 : commit;
  rebuildSplitChecks();
  splitError.clear();
  session().refresh();
}

void SplitPart::setSplitMessage(int commit, std::string text) {
  if (commit < 0 || static_cast<size_t>(commit) >= splitMessageDraft.size()) return;
  splitMessageDraft[commit] = std::move(text);
  session().refresh();
}

// Each new commit needs a non-blank message and at least one row, and one tickable row must stay
// unassigned for the remainder. Assignments 0, 1, -1 pass; 0, 1, 1 leave no remainder, and 0, 0,
// -1 leave commit 1 empty.
bool SplitPart::splitCanRun() const {
  if (!splitOpen || splitLoading || splitBusy || !splitBlocked.empty() ||
      !session().services().Rewrites()) {
    return false;
  }
  const size_t commits = splitMessageDraft.size();
  if (splitRows.empty() || commits < 2 || splitAssign.size() != splitRows.size()) return false;
  std::vector<bool> used(commits, false);
  bool remainder = false;
  for (size_t r = 0; r < splitRows.size(); ++r) {
    if (!splitRowTickable(splitRows[r])) continue;
    const int g = splitAssign[r];
    if (g >= 0 && static_cast<size_t>(g) < commits) {
      used[g] = true;
    } else {
      remainder = true;
    }
  }
  for (size_t g = 0; g < commits; ++g) {
    if (base::TrimSpace(splitMessageDraft[g]).empty() || !used[g]) return false;
  }
  return remainder;
}

// Clears plan first, so a false return leaves it empty. Groups follow the order of the messages,
// which lets a row's assignment serve directly as the group index.
bool SplitPart::buildSplitCommitPlan(model::SplitPlan& plan) const {
  plan = {};
  if (!splitCanRun()) return false;
  for (const std::string& m : splitMessageDraft) {
    plan.Groups.push_back({std::string(base::TrimSpace(m)), {}});
  }
  // Holds positions rather than pointers, because a later push_back may move the selections. Hunks
  // 0 and 2 of a.txt ticked into commit 0 share one selection with indexes 0 and 2; hunk 1 in
  // commit 1 gets its own.
  std::map<selectionKey, size_t> hunkSelections;
  for (size_t r = 0; r < splitRows.size(); ++r) {
    const commitSplitRow& row = splitRows[r];
    const int g = splitAssign[r];
    if (g < 0 || static_cast<size_t>(g) >= plan.Groups.size() || !splitRowTickable(row)) continue;
    std::vector<model::SplitSelection>& sels = plan.Groups[g].Selections;
    if (row.Kind == 2) {
      sels.push_back({row.Path, true, {}});
      continue;
    }
    const selectionKey key{g, row.Path};
    auto it = hunkSelections.find(key);
    if (it == hunkSelections.end()) {
      it = hunkSelections.emplace(key, sels.size()).first;
      sels.push_back({row.Path, false, {}});
    }
    sels[it->second].HunkIndexes.push_back(row.Hunk);
  }
  return true;
}

int SplitPart::splitSelectedHunks() const {
  int n = 0;
  for (size_t r = 0; r < splitRows.size() && r < splitAssign.size(); ++r) {
    if (splitRows[r].Kind == 1 && splitAssign[r] >= 0) ++n;
  }
  return n;
}

int SplitPart::splitSelectedFiles() const {
  // Rows of one file are adjacent: a path counts once per run of rows.
  int n = 0;
  const std::string* last = nullptr;
  for (size_t r = 0; r < splitRows.size() && r < splitAssign.size(); ++r) {
    if (!splitRowTickable(splitRows[r]) || splitAssign[r] < 0) continue;
    if (last && *last == splitRows[r].Path) continue;
    last = &splitRows[r].Path;
    ++n;
  }
  return n;
}

// False when there are no tickable rows at all, so an empty composer doesn't report a missing
// remainder.
bool SplitPart::splitNoRemainder() const {
  bool any = false;
  for (size_t r = 0; r < splitRows.size() && r < splitAssign.size(); ++r) {
    if (!splitRowTickable(splitRows[r])) continue;
    any = true;
    if (splitAssign[r] < 0) return false;
  }
  return any;
}

void SplitPart::runSplitCommit() {
  model::SplitPlan plan;
  if (!buildSplitCommitPlan(plan) || !session().gitRepo) return;
  // Makes splitCanRun false, so a second run is refused until the completion clears it.
  splitBusy = true;
  splitError.clear();
  const std::string id = session().gitRepo->ID;
  // Kept whole rather than just its error, because a failure also reports the backup ref and the
  // number of commits rolled back.
  auto result = std::make_shared<model::SplitResult>();
  session().background(
      "git.commit.split", TaskKind::Normal,
      [rewrites = session().services().Rewrites(), id, plan = std::move(plan),
       result](const base::Context& ctx) -> base::Err {
        *result = rewrites->SplitHeadCommit(ctx, id, plan);
        return result->Err;
      },
      [this, id, result](const base::Err& err) {
        splitBusy = false;
        if (!shows(session(), id)) {
          splitOpen = false;
          session().refresh();
          return;
        }
        if (err) {
          std::string text = errorText(err);
          if (!result->BackupRef.empty()) {
            text += "\n" + L::WorkbenchSplitCommitBackup(result->BackupRef);
          }
          if (!result->Commits.empty()) {
            text +=
                "\n" + L::WorkbenchSplitCommitRolledBack(std::to_string(result->Commits.size()));
          }
          // Rows, ticks and messages stay as they are on failure, so the user can change them or
          // run again.
          splitError = std::move(text);
          session().reportError(err);
          session().repoWritten(kSplitWritten);
          session().refresh();
          return;
        }
        session().clearError();
        splitError.clear();
        splitRows.clear();
        ++splitRowsRevision;
        splitAssign.clear();
        splitChecks.clear();
        // At a rebase stop the dialog stays open on the result, from where the rebase can be
        // continued. Otherwise it closes and a toast gives the number of commits.
        if (splitEditStop) {
          splitResult = *result;
          splitSubject.clear();
        } else {
          splitOpen = false;
          session().ShowToast(L::WorkbenchSplitCommitDone(std::to_string(result->Commits.size())));
        }
        session().repoWritten(kSplitWritten);
        session().refresh();
      });
}

void SplitPart::closeSplitCommit() {
  const uint64_t revision = splitRowsRevision;
  // Assigning the base part resets every field at once. The revision is carried over and raised,
  // say from 7 to 8, since falling back to 0 could repeat a value already used for other rows.
  static_cast<SplitState&>(*this) = SplitState{};
  splitRowsRevision = revision + 1;
  session().refresh();
}

void SplitPart::continueSplitRebase() {
  closeSplitCommit();
  session().requests.ask(operations::Continue{});
}

}  // namespace larkspire::views
