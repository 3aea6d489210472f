#include "views/workbench/diff_body.h"

#include <fmt/format.h>

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

DiffBodyCase diffBodyCase(const App& app) {
  if (app.gitMarkdownActive()) return DiffBodyCase::Preview;
  if (app.gitDiffLoading) return DiffBodyCase::Loading;
  if (app.gitStatus) {
    for (const model::Change& c : app.gitStatus->Changes) {
      if (c.Path == app.gitSelectedPath && c.Conflict) return DiffBodyCase::Conflict;
    }
  }
  const model::Diff& d = app.gitDiff;
  if (d.Binary) return DiffBodyCase::Binary;
  if (d.Submodule && d.Hunks.empty()) return DiffBodyCase::Submodule;
  if (!d.Hunks.empty()) return DiffBodyCase::Rows;
  return DiffBodyCase::NoDiff;
}

std::string diffRowKey(const diffRow& row) {
  return row.header() ? fmt::format("{}", row.Index)
                      : fmt::format("{}:{}", row.Index, row.LineIndex);
}

std::string splitRowKey(const splitRow& row) {
  // A split row holds at most one old and one new line; their numbers name
  // it within its hunk (0 for an empty side).
  if (row.header()) return fmt::format("{}", row.Index);
  return fmt::format("{}:{}:{}", row.Index, row.Left.OldNo, row.Right.NewNo);
}

void diffKeyStage(App& app) {
  app.stageDiffSelection();
}

void diffKeyDiscard(App& app) {
  app.commands.run(Command::DiscardDiffSelection);
}

std::vector<MenuItem> diffLineStageMenu(const App& app, int hunk, int line) {
  namespace L = locales;
  if (hunk < 0 || line < 0) return {};
  const bool chosen = app.gitDiffChosen.size() >= 2;
  auto entry = [](std::string label, std::function<void(App&)> run) {
    return MenuItem{std::move(label), true, false, false, std::move(run)};
  };
  std::vector<MenuItem> menu;
  std::function<void(App&)> stage = [hunk, line](App& a) { a.stageLine(hunk, line); };
  if (chosen) stage = [](App& a) { a.stageDiffChosenRows(); };
  menu.push_back(entry(app.gitDiffStaged ? L::WorkbenchUnstageLine() : L::WorkbenchStageLine(),
                       std::move(stage)));
  if (!app.gitDiffStaged) {
    std::function<void(App&)> discard = [hunk, line](App& a) { a.discardLine(hunk, line); };
    if (chosen) discard = [](App& a) { a.discardDiffChosenRows(); };
    menu.push_back(entry(L::WorkbenchDiscardLine(), std::move(discard)));
    std::function<void(App&)> stash = [hunk, line](App& a) {
      a.requestStashSelection(a.gitSelectedPath, {model::DiffOp{hunk, {line}}});
    };
    if (chosen) stash = [](App& a) { a.commands.run(Command::StashSelectedHunks); };
    menu.push_back(entry(L::WorkbenchStashSelection(), std::move(stash)));
  }
  return menu;
}

namespace {

template <class Row, class LineText>
std::string rowsText(const std::vector<Row>& rows, const App& app, LineText text) {
  std::string out;
  auto add = [&](int i) {
    if (i < 0 || static_cast<size_t>(i) >= rows.size()) return;
    const Row& r = rows[static_cast<size_t>(i)];
    out += r.header() ? r.Hunk : text(r);
    out += '\n';
  };
  if (app.gitDiffChosen.size() >= 2) {
    for (int i : app.gitDiffChosen) add(i);
  } else {
    add(app.gitDiffSelected);
  }
  return out;
}

}  // namespace

std::string diffSelectionText(const App& app) {
  if (!app.gitDiffSplit) {
    return rowsText(app.gitDiffRows, app, [](const diffRow& r) { return r.Line.Text; });
  }
  const std::vector<splitRow> rows =
      buildSplitRows(app.gitCollapsedHunks.empty() ? nullptr : &app.gitCollapsedHunks, app.gitDiff);
  // A change row copies its new line when it has one, as the reader sees the result.
  return rowsText(rows, app,
                  [](const splitRow& r) { return r.Right.Kind != 0 ? r.Right.Text : r.Left.Text; });
}

}  // namespace larkspire::views
