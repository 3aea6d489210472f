// The comparison of two revisions: the mark, the ways into the dialog, its
// file list with the commit counts, and the diff of one file.

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/history_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// A revision's label when none is given: its first 7 characters.
std::string compareShortLabel(std::string_view label, std::string_view rev) {
  const std::string_view trimmed = base::TrimSpace(label);
  if (!trimmed.empty()) return std::string(trimmed);
  return std::string(rev.substr(0, 7));
}

}  // namespace

// Compares two revisions as text, ignoring case and outer blanks, and accepts an abbreviated hash
// for the full one. The shorter text must have at least 7 characters to count as a prefix:
// "abc1234" matches "abc1234f…", while "abc123" matches only itself. A blank revision equals
// nothing, not even another blank one. Names are not resolved, so "HEAD" and the hash it points at
// count as different.
bool sameGitRev(std::string_view a, std::string_view b) {
  const std::string x = base::ToLower(base::TrimSpace(a));
  const std::string y = base::ToLower(base::TrimSpace(b));
  if (x.empty() || y.empty()) return false;
  if (x == y) return true;
  const std::string& shorter = x.size() < y.size() ? x : y;
  const std::string& longer = x.size() < y.size() ? y : x;
  return shorter.size() >= 7 && longer.starts_with(shorter);
}

// Remembers the old side for a later openCompareWith. A blank rev returns early and leaves an
// earlier mark in place.
void HistoryPart::markCompareBase(const std::string& rev, const std::string& label) {
  const std::string_view trimmed = base::TrimSpace(rev);
  if (trimmed.empty()) return;
  gitCompareBase = std::string(trimmed);
  gitCompareBaseShort = compareShortLabel(label, trimmed);
  session().ShowToast(locales::WorkbenchCompareMarkedToast(gitCompareBaseShort));
  session().refresh();
}

// The mark becomes the old side and rev the new side. Without a mark, or when both name the same
// revision, a toast explains why and a comparison already open is left untouched.
void HistoryPart::openCompareWith(const std::string& rev, const std::string& label) {
  const std::string_view trimmed = base::TrimSpace(rev);
  if (trimmed.empty()) return;
  if (gitCompareBase.empty()) {
    session().ShowToast(locales::WorkbenchCompareNeedMark());
    return;
  }
  if (sameGitRev(gitCompareBase, trimmed)) {
    session().ShowToast(locales::WorkbenchCompareSame());
    return;
  }
  // The empty path names no wanted file, so the load selects the first one.
  openCompareRange(gitCompareBase, gitCompareBaseShort, std::string(trimmed), label, "");
}

void HistoryPart::compareSelectedCommits() {
  if (gitCommitSelection.size() != 2) return;
  // The chosen commits in list order.
  std::vector<int> chosen;
  // The selection holds hashes, not rows. One that is no longer listed is dropped here, and the
  // size check after the loop then gives up.
  for (const std::string& hash : gitCommitSelection) {
    if (const int row = historyRowOf(hash); row >= 0) chosen.push_back(row);
  }
  if (chosen.size() != 2) return;
  // Rows 7 and 3 become 3 and 7 whatever the order they were picked in. The lower one on screen,
  // row 7, is then marked as the old side and row 3 is compared against it.
  std::ranges::sort(chosen);
  const HistoryRow upper = gitHistory[chosen[0]];
  const HistoryRow lower = gitHistory[chosen[1]];
  markCompareBase(lower.hash(), lower.shortHash());
  openCompareWith(upper.hash(), upper.shortHash());
  // Only the selection is used up; the mark on the lower commit stays for further comparisons.
  gitCommitSelection.clear();
  session().refresh();
}

void HistoryPart::compareBranchWithCurrent(const std::string& branch) {
  const std::string_view trimmed = base::TrimSpace(branch);
  if (trimmed.empty() || session().RepoRoot().empty()) return;
  // Set directly instead of through markCompareBase, so no "marked" toast appears. This replaces
  // any earlier mark and remains after the comparison.
  gitCompareBase = "HEAD";
  gitCompareBaseShort = "HEAD";
  openCompareWith(std::string(trimmed), std::string(trimmed));
}

// Opens the dialog at once in a loading state, then fills it in two steps: the file list with its
// counts, then the diff of one file. When a guard fails nothing has been changed yet, so a
// comparison already open survives.
void HistoryPart::openCompareRange(const std::string& base, const std::string& baseLabel,
                                   const std::string& other, const std::string& otherLabel,
                                   const std::string& path) {
  const std::string_view oldRev = base::TrimSpace(base);
  const std::string_view newRev = base::TrimSpace(other);
  if (oldRev.empty() || newRev.empty() || session().RepoRoot().empty() ||
      !session().services().Diff()) {
    return;
  }
  compareOld = std::string(oldRev);
  compareOldShort = compareShortLabel(baseLabel, oldRev);
  compareNew = std::string(newRev);
  compareNewShort = compareShortLabel(otherLabel, newRev);
  // Everything from the previous comparison goes before the load starts; otherwise its files would
  // show under the new labels until the answer came.
  compareFiles.clear();
  compareStats = {};
  compareDiff = {};
  compareDiffPath.clear();
  compareDiffRows.clear();
  ++compareDiffRowsRevision;
  compareSelected = -1;
  // A diff of the previous comparison must not land in this one.
  compareDiffLoad.cancel();
  compareDiffLoading = false;
  compareLoading = true;
  compareOpen = true;

  auto diff = session().services().Diff();
  const std::string repoID = session().gitRepo->ID;
  // The work lambda holds its own copies of the service, the repository ID and both revisions, so
  // it reads no fields of this part while it runs.
  compareLoad.start(
      session(), "git.compare", TaskKind::Normal, repoID,
      [diff, repoID, oldRev = compareOld,
       newRev = compareNew](const base::Context& ctx) -> base::Result<compareLoaded> {
        auto files = diff->CompareCommits(ctx, repoID, oldRev, newRev);
        if (!files) return std::unexpected(files.error());
        compareLoaded out{std::move(*files), {}};
        // The counts are extra: without them the comparison still shows.
        if (auto stats = diff->CompareStats(ctx, repoID, oldRev, newRev)) out.stats = *stats;
        return out;
      },
      [this, path](base::Result<compareLoaded> got) {
        compareLoading = false;
        if (!got) {
          // Without a file list there is nothing to show, so the dialog closes and the error is
          // reported instead.
          compareOpen = false;
          session().reportError(got.error());
          session().refresh();
          return;
        }
        session().clearError();
        compareFiles = std::move(got->files);
        compareStats = got->stats;
        // Two revisions with no differing files leave compareSelected at -1 and start no diff
        // load; the dialog stays open.
        if (compareFiles.empty()) {
          session().refresh();
          return;
        }
        auto it = std::find_if(compareFiles.begin(), compareFiles.end(),
                               [&](const model::CommitCompareFile& f) { return f.Path == path; });
        // With files a, b and c, path "b" selects index 1; a path that is not among them falls
        // back to 0, which exists because the list is not empty here.
        compareSelected = it == compareFiles.end() ? 0 : int(it - compareFiles.begin());
        loadCompareDiff(compareFiles[compareSelected].Path);
        session().refresh();
      });
  session().refresh();
}

// Reads compareOld and compareNew, so openCompareRange must have set them first. The earlier diff
// stays in place until the new one arrives.
void HistoryPart::loadCompareDiff(const std::string& path) {
  // The path is a literal file name: empty asks for nothing, else untrimmed.
  if (path.empty() || session().RepoRoot().empty() || !session().services().Diff()) return;
  model::DiffRequest req;
  req.RepoID = session().gitRepo->ID;
  req.Path = path;
  req.Context = -1;  // the diffContext setting
  req.OldRev = compareOld;
  req.NewRev = compareNew;
  compareDiffLoading = true;
  // Set before the answer arrives, so selectCompareFile can tell that this file is already on its
  // way and does not start it again.
  compareDiffPath = req.Path;

  auto diff = session().services().Diff();
  compareDiffLoad.start(
      session(), "git.compare.diff", TaskKind::Normal, req.RepoID,
      [diff, req](const base::Context& ctx) { return diff->Diff(ctx, req); },
      [this](base::Result<model::Diff> got) {
        compareDiffLoading = false;
        if (!got) {
          session().reportError(got.error());
          session().refresh();
          return;
        }
        session().clearError();
        compareDiff = std::move(*got);
        compareDiffRows = buildDiffRows(nullptr, compareDiff);
        // The revision moves with every change of the rows in this file; new code that changes the
        // rows has to bump it too.
        ++compareDiffRowsRevision;
        session().refresh();
      });
  session().refresh();
}

void HistoryPart::selectCompareFile(int index) {
  // The sign is tested first because a negative index cast to size_t would become a huge number.
  if (index < 0 || static_cast<size_t>(index) >= compareFiles.size()) return;
  if (index == compareSelected && compareDiffPath == compareFiles[index].Path) return;
  compareSelected = index;
  loadCompareDiff(compareFiles[index].Path);
}

// An open comparison is not affected: it works from its own copies in compareOld and compareNew.
void HistoryPart::clearCompareMark() {
  gitCompareBase.clear();
  gitCompareBaseShort.clear();
  session().refresh();
}

// Hides the dialog but keeps its contents and the mark; openCompareRange clears the contents on
// the next opening.
void HistoryPart::closeCompare() {
  compareOpen = false;
  compareLoad.cancel();
  compareDiffLoad.cancel();
  // The flags are lowered here because the completions that normally do it belong to loads just
  // cancelled.
  compareLoading = compareDiffLoading = false;
  session().refresh();
}

// Goes further than closeCompare: it also drops the blame state, the compared files and the mark.
// It does not refresh, so that is left to the caller.
void HistoryPart::closeBlameAndCompare() {
  blameOpen = false;
  blamePath.clear();
  blameRev.clear();
  blameIgnoreRevs = false;
  blameHasIgnoreRevs = false;
  blameLines.clear();
  blameLoad.cancel();
  blameLoading = false;
  compareOpen = false;
  compareFiles.clear();
  compareSelected = -1;
  compareDiff = {};
  compareDiffPath.clear();
  compareDiffRows.clear();
  ++compareDiffRowsRevision;
  compareLoad.cancel();
  compareDiffLoad.cancel();
  compareLoading = compareDiffLoading = false;
  gitCompareBase.clear();
  gitCompareBaseShort.clear();
}

}  // namespace larkspire::views
