#include "views/workbench/diff_body.h"

#include <fmt/format.h>

#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/workbench/requests.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

DiffBodyCase diffBodyCase(const WorkbenchPart& part) {
  if (part.gitMarkdownActive()) return DiffBodyCase::Preview;
  // A reload of the file and side on screen keeps them there until it lands,
  // and so does the read of the side a stage moved the whole file to.
  const bool reloadingShown =
      !part.gitDiff.Empty() && part.gitDiffShownPath == part.session().gitSelectedPath() &&
      (part.gitDiffShownStaged == part.gitDiffStaged || part.gitDiffFollowsMove);
  if (part.gitDiffLoading && !reloadingShown) return DiffBodyCase::Loading;
  if (part.gitSelectedConflicted()) return DiffBodyCase::Conflict;
  const model::Diff& d = part.gitDiff;
  if (d.Binary) return DiffBodyCase::Binary;
  if (d.Submodule && d.Hunks.empty()) return DiffBodyCase::Submodule;
  if (!d.Hunks.empty()) return DiffBodyCase::Rows;
  return DiffBodyCase::NoDiff;
}

std::string diffRowKey(const diffRowRef& row) {
  return row.header() ? fmt::format("{}", row.Index)
                      : fmt::format("{}:{}", row.Index, row.LineIndex);
}

std::string splitRowKey(const splitRow& row) {
  // A split row holds at most one old and one new line; their numbers name
  // it within its hunk (0 for an empty side).
  if (row.header()) return fmt::format("{}", row.Index);
  return fmt::format("{}:{}:{}", row.Index, row.Left.OldNo, row.Right.NewNo);
}

void diffKeyStage(WorkbenchPart& part) {
  part.stageDiffSelection();
}

void diffKeyDiscard(WorkbenchPart& part) {
  part.session().requests.ask(workbench::DiscardDiffSelection{});
}

std::vector<MenuItem> diffLineStageMenu(WorkbenchPart& part, int hunk, int line) {
  namespace L = locales;
  if (hunk < 0 || line < 0) return {};
  const bool chosen = part.gitDiffChosen.size() >= 2;
  // The items act on the part they capture.
  auto entry = [](std::string label, std::function<void()> run) {
    return MenuItem{std::move(label), true, false, false, std::move(run)};
  };
  std::vector<MenuItem> menu;
  std::function<void()> stage = [&part, hunk, line]() { part.stageLine(hunk, line); };
  if (chosen) stage = [&part]() { part.stageDiffChosenRows(); };
  menu.push_back(entry(part.gitDiffStaged ? L::WorkbenchUnstageLine() : L::WorkbenchStageLine(),
                       std::move(stage)));
  if (!part.gitDiffStaged) {
    std::function<void()> discard = [&part, hunk, line]() { part.discardLine(hunk, line); };
    if (chosen) discard = [&part]() { part.discardDiffChosenRows(); };
    menu.push_back(entry(L::WorkbenchDiscardLine(), std::move(discard)));
    std::function<void()> stash = [&part, hunk, line]() {
      part.requestStashSelection(part.session().gitSelectedPath(), {model::DiffOp{hunk, {line}}});
    };
    if (chosen) {
      stash = [&part]() { part.session().requests.ask(workbench::StashSelectedHunks{}); };
    }
    menu.push_back(entry(L::WorkbenchStashSelection(), std::move(stash)));
  }
  return menu;
}

namespace {

// text: a row's text, a header's as written.
template <class Rows, class RowText>
std::string rowsText(const Rows& rows, const WorkbenchPart& part, RowText text) {
  std::string out;
  auto add = [&](int i) {
    if (i < 0 || static_cast<size_t>(i) >= rows.size()) return;
    out += text(rows[static_cast<size_t>(i)]);
    out += '\n';
  };
  if (part.gitDiffChosen.size() >= 2) {
    for (int i : part.gitDiffChosen) add(i);
  } else {
    add(part.gitDiffSelected);
  }
  return out;
}

}  // namespace

std::string diffSelectionText(const WorkbenchPart& part) {
  if (!part.gitDiffSplit) {
    return rowsText(part.gitDiffRows(), part,
                    [&](const diffRowRef& r) { return diffRowText(part.gitDiff, r); });
  }
  const std::vector<splitRow> rows = buildSplitRows(
      part.gitCollapsedHunks.empty() ? nullptr : &part.gitCollapsedHunks, part.gitDiff);
  // A change row copies its new line when it has one, as the reader sees the result.
  return rowsText(rows, part, [](const splitRow& r) {
    return r.header() ? r.Hunk : r.Right.Kind != 0 ? r.Right.Text : r.Left.Text;
  });
}

}  // namespace larkspire::views
