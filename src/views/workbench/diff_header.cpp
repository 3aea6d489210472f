/*
 * Turns the state of the workbench part into plain view records and menu entries for the bars
 * around a diff. Much of it depends on the selected path's entry in the git status: a conflict
 * there disables staging, hides the find bar and cuts the info bar down to its conflict fields.
 * The view functions compute their result afresh on each call, while the menu entries hold
 * callbacks that act on the part when they run. Only the find bar changes the part while building
 * its view, since it brings the match position up to date first.
 */
#include "views/workbench/diff_header.h"

#include <fmt/format.h>

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/ai/requests.h"
#include "views/history/requests.h"
#include "views/rerere/requests.h"
#include "views/workbench/change_rows.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The pointer leads into gitStatus's change list, so use it at once and don't keep it across a
// status update. Null when there is no status, no selection, or no entry for the path.
const model::Change* selectedChange(const WorkbenchPart& part) {
  if (!part.session().gitStatus || part.session().gitSelectedPath().empty()) return nullptr;
  for (const model::Change& c : part.session().gitStatus->Changes) {
    if (c.Path == part.session().gitSelectedPath()) return &c;
  }
  return nullptr;
}

}  // namespace

// Empty unless both names are known and differ, so a caller can take an empty label as "not a
// rename".
std::string diffRenameLabel(const model::Diff& diff) {
  // File names are literal: "a " renamed to "a" is a rename.
  const std::string_view from = diff.OldPath;
  const std::string_view to = diff.Path.empty() ? diff.NewPath : diff.Path;
  if (from.empty() || to.empty() || from == to) return {};
  return L::WorkbenchDiffRenamed(from, to);
}

// Each id is cut to 8 characters and a missing side becomes a dash: no old id and a new
// "0123456789ab" give "—" and "01234567". Empty when both are missing.
std::string submoduleOIDLabel(const model::Diff& diff) {
  if (diff.OldOID.empty() && diff.NewOID.empty()) return {};
  auto part = [](const std::string& oid) {
    return oid.empty() ? std::string("—") : oid.substr(0, std::min<size_t>(oid.size(), 8));
  };
  return L::WorkbenchSubmoduleOID(part(diff.OldOID), part(diff.NewOID));
}

// A path the status doesn't list counts as not conflicted.
bool selectedChangeConflicted(const WorkbenchPart& part) {
  const model::Change* c = selectedChange(part);
  return c && c->Conflict;
}

diffStageButtonView diffStageButton(const WorkbenchPart& part) {
  diffStageButtonView v;
  v.label = part.gitDiffStaged ? L::WorkbenchUnstage() : L::WorkbenchStage();
  v.tooltip = v.label + " \u00b7 Space";
  v.enabled = !selectedChangeConflicted(part);
  return v;
}

diffFileBarView diffFileBar(const WorkbenchPart& part) {
  diffFileBarView v;
  v.path = part.session().gitSelectedPath();
  // The directory may be shortened for display, but v.path keeps the full path. The slash is added
  // only to a non-empty directory, so a file at the root shows its bare name.
  auto [dir, name] = changePathParts(part.session().gitSelectedPath());
  if (!dir.empty()) {
    const std::string shortened = shortenChangeDir(dir);
    v.dir = shortened.empty() ? std::string() : shortened + "/";
  }
  v.name = name;
  v.split = part.gitDiffSplit;
  v.wrap = part.session().gitDiffWrap;
  v.ignoreWS = part.gitDiffIgnoreWS;
  v.markdown = isMarkdownPath(part.session().gitSelectedPath());
  v.markdownRendered = v.markdown && part.gitMarkdownActive();
  // Limited to the unstaged side, like the stash entry of diffLineStageMenu.
  v.stashSelection =
      !part.gitDiffStaged && !part.gitDiffChosen.empty() && !selectedChangeConflicted(part);
  return v;
}

diffInfoBarView diffInfoBar(const WorkbenchPart& part) {
  diffInfoBarView v;
  const model::Change* change = selectedChange(part);
  // A conflicted file returns early with only the conflict fields set; the counts, rename and
  // submodule fields keep their defaults.
  if (change && change->Conflict) {
    v.conflict = true;
    const auto conflicts = std::count_if(part.session().gitStatus->Changes.begin(),
                                         part.session().gitStatus->Changes.end(),
                                         [](const model::Change& c) { return c.Conflict; });
    // The count includes the selected file, so two means there is another conflict to step to.
    v.conflictSteps = conflicts >= 2;
    v.conflictBoth = !part.conflictBinary(change->Path);
    return v;
  }
  if (change) v.status = change->StatusLetter;
  // A diff cut at the line limit counts the whole file, not its first lines.
  int64_t added = part.gitDiff.TotalAdded, removed = part.gitDiff.TotalRemoved;
  // Each frame draws the bar: the hunks' own counts, not a walk of every line.
  if (!part.gitDiff.Truncated) {
    // Starts again from zero, as the totals were loaded above. Hunks of +2 −1 and +1 −3 show as
    // "+3" and "−4".
    added = removed = 0;
    for (const model::Hunk& h : part.gitDiff.Hunks) {
      added += static_cast<int64_t>(h.Lines.Added());
      removed += static_cast<int64_t>(h.Lines.Removed());
    }
  }
  v.added = fmt::format("+{}", added);
  v.removed = fmt::format("\u2212{}", removed);
  v.hunks = L::WorkbenchHunks(static_cast<int64_t>(part.gitDiff.Hunks.size()));
  v.crlf = part.gitDiff.CRLF;
  v.rename = diffRenameLabel(part.gitDiff);
  v.submodule = part.gitDiff.Submodule;
  if (v.submodule) v.submoduleOIDs = submoduleOIDLabel(part.gitDiff);
  v.staged = part.gitDiffStaged;
  return v;
}

bool canCopyDiff(const WorkbenchPart& part) {
  return !part.gitDiff.Binary && !part.gitDiff.Empty();
}

// The path is copied when the menu is built, so copy path, history and blame keep to that file
// even if the selection moves. The part is captured by reference and must outlive the entries.
std::vector<MenuItem> diffMoreActions(WorkbenchPart& part) {
  const std::string path = part.session().gitSelectedPath();
  // Read once, when the menu is built. Explaining also needs a selected path; drafting a commit
  // does not.
  const bool ai = !part.session().aiBusy;
  return {
      actionItem(L::WorkbenchCopyPath(), true, [&part, path]() { part.copyGitPath(path); }),
      actionItem(L::WorkbenchAIHistory(), true,
                 [&part, path]() { part.session().requests.ask(history::FileHistory{path}); }),
      actionItem(L::WorkbenchBlame(), true,
                 [&part, path]() { part.session().requests.ask(history::Blame{path}); }),
      actionItem(L::WorkbenchCopyDiff(), canCopyDiff(part), [&part]() { part.copySelectedDiff(); }),
      actionItem(L::WorkbenchAIExplain(), ai && !path.empty(),
                 [&part]() { part.session().requests.ask(ai::Explain{}); }),
      actionItem(L::WorkbenchAIDraft(), ai,
                 [&part]() { part.session().requests.ask(ai::DraftCommit{}); }),
  };
}

std::vector<MenuItem> conflictMoreActions(WorkbenchPart& part) {
  const std::string path = part.session().gitSelectedPath();
  return {
      actionItem(L::WorkbenchOpenExternal(), true,
                 [&part, path]() { part.openGitPathExternal(path); }),
      actionItem(L::WorkbenchRerereOpen(), true,
                 [&part]() { part.session().requests.ask(rerere::Open{}); }),
  };
}

// The second field needs an open repository as well as the failure.
diffFailStripView diffFailStrip(const WorkbenchPart& part) {
  return {part.gitDiffFailed, part.gitDiffFailed && repoOpen(part.session())};
}

diffFindBarView diffFindBar(WorkbenchPart& part) {
  diffFindBarView v;
  // Hiding the bar leaves gitDiffFindOpen as it is, so it shows again once a searchable diff is
  // selected and find is still open.
  v.shown = part.gitDiffFindOpen && !selectedChangeConflicted(part) && !part.gitDiff.Binary &&
            !part.gitDiff.Empty();
  if (!v.shown) return v;
  // Must run before the position is read, because it clamps it to the current matches. With the
  // third of three matches current, collapsing its hunk moves the index from 2 to 1, and the bar
  // reads "2 / 2".
  part.syncDiffFind();
  const size_t n = part.diffFindMatches().size();
  v.stepEnabled = n > 0;
  v.count =
      n == 0 ? L::WorkbenchDiffFindNoResults() : fmt::format("{} / {}", part.gitDiffFindAt + 1, n);
  return v;
}

}  // namespace larkspire::views
