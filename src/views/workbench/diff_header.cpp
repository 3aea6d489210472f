#include "views/workbench/diff_header.h"

#include <fmt/format.h>

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/workbench/change_rows.h"

namespace larkspire::views {
namespace {

namespace L = locales;

const model::Change* selectedChange(const App& app) {
  if (!app.gitStatus || app.gitSelectedPath.empty()) return nullptr;
  for (const model::Change& c : app.gitStatus->Changes) {
    if (c.Path == app.gitSelectedPath) return &c;
  }
  return nullptr;
}

}  // namespace

std::string diffRenameLabel(const model::Diff& diff) {
  // File names are literal: "a " renamed to "a" is a rename.
  const std::string_view from = diff.OldPath;
  const std::string_view to = diff.Path.empty() ? diff.NewPath : diff.Path;
  if (from.empty() || to.empty() || from == to) return {};
  return L::WorkbenchDiffRenamed(from, to);
}

std::string submoduleOIDLabel(const model::Diff& diff) {
  if (diff.OldOID.empty() && diff.NewOID.empty()) return {};
  auto part = [](const std::string& oid) {
    return oid.empty() ? std::string("—") : oid.substr(0, std::min<size_t>(oid.size(), 8));
  };
  return L::WorkbenchSubmoduleOID(part(diff.OldOID), part(diff.NewOID));
}

bool selectedChangeConflicted(const App& app) {
  const model::Change* c = selectedChange(app);
  return c && c->Conflict;
}

diffStageButtonView diffStageButton(const App& app) {
  diffStageButtonView v;
  v.label = app.gitDiffStaged ? L::WorkbenchUnstage() : L::WorkbenchStage();
  v.tooltip = v.label + " \u00b7 Space";
  v.enabled = !selectedChangeConflicted(app);
  return v;
}

diffFileBarView diffFileBar(const App& app) {
  diffFileBarView v;
  v.path = app.gitSelectedPath;
  auto [dir, name] = changePathParts(app.gitSelectedPath);
  if (!dir.empty()) {
    const std::string shortened = shortenChangeDir(dir);
    v.dir = shortened.empty() ? std::string() : shortened + "/";
  }
  v.name = name;
  v.split = app.gitDiffSplit;
  v.wrap = app.gitDiffWrap;
  v.ignoreWS = app.gitDiffIgnoreWS;
  v.markdown = isMarkdownPath(app.gitSelectedPath);
  v.markdownRendered = v.markdown && app.gitMarkdownActive();
  v.stashSelection =
      !app.gitDiffStaged && !app.gitDiffChosen.empty() && !selectedChangeConflicted(app);
  return v;
}

diffInfoBarView diffInfoBar(const App& app) {
  diffInfoBarView v;
  const model::Change* change = selectedChange(app);
  if (change && change->Conflict) {
    v.conflict = true;
    const auto conflicts =
        std::count_if(app.gitStatus->Changes.begin(), app.gitStatus->Changes.end(),
                      [](const model::Change& c) { return c.Conflict; });
    v.conflictSteps = conflicts >= 2;
    return v;
  }
  if (change) v.status = change->StatusLetter;
  int64_t added = 0, removed = 0;
  for (const model::Hunk& h : app.gitDiff.Hunks) {
    for (const model::DiffLine& line : h.Lines) {
      added += line.Kind == '+';
      removed += line.Kind == '-';
    }
  }
  v.added = fmt::format("+{}", added);
  v.removed = fmt::format("\u2212{}", removed);
  v.hunks = L::WorkbenchHunks(static_cast<int64_t>(app.gitDiff.Hunks.size()));
  v.crlf = app.gitDiff.CRLF;
  v.rename = diffRenameLabel(app.gitDiff);
  v.submodule = app.gitDiff.Submodule;
  if (v.submodule) v.submoduleOIDs = submoduleOIDLabel(app.gitDiff);
  v.staged = app.gitDiffStaged;
  return v;
}

bool canCopyDiff(const App& app) {
  return !app.gitDiff.Binary && !app.gitDiff.Empty();
}

std::vector<MenuItem> diffMoreActions(const App& app) {
  const std::string path = app.gitSelectedPath;
  const bool ai = !app.aiBusy;
  return {
      actionItem(L::WorkbenchCopyPath(), true, [path](App& a) { a.copyGitPath(path); }),
      actionItem(L::WorkbenchAIHistory(), true,
                 [path](App& a) { a.commands.run(Command::FileHistory, {.target = path}); }),
      actionItem(L::WorkbenchBlame(), true,
                 [path](App& a) { a.commands.run(Command::Blame, {.target = path}); }),
      actionItem(L::WorkbenchCopyDiff(), canCopyDiff(app), [](App& a) { a.copySelectedDiff(); }),
      actionItem(L::WorkbenchAIExplain(), ai && !path.empty(),
                 [](App& a) { a.commands.run(Command::AIExplain); }),
      actionItem(L::WorkbenchAIDraft(), ai, [](App& a) { a.commands.run(Command::AIDraftCommit); }),
  };
}

std::vector<MenuItem> conflictMoreActions(const App& app) {
  const std::string path = app.gitSelectedPath;
  return {
      actionItem(L::WorkbenchOpenExternal(), true, [path](App& a) { a.openGitPathExternal(path); }),
      actionItem(L::WorkbenchRerereOpen(), true, [](App& a) { a.commands.run(Command::Rerere); }),
  };
}

diffFailStripView diffFailStrip(const App& app) {
  return {app.gitDiffFailed, app.gitDiffFailed && repoOpen(app)};
}

diffFindBarView diffFindBar(App& app) {
  diffFindBarView v;
  v.shown = app.gitDiffFindOpen && !selectedChangeConflicted(app) && !app.gitDiff.Binary &&
            !app.gitDiff.Empty();
  if (!v.shown) return v;
  app.syncDiffFind();
  const size_t n = app.diffFindMatches().size();
  v.stepEnabled = n > 0;
  v.count =
      n == 0 ? L::WorkbenchDiffFindNoResults() : fmt::format("{} / {}", app.gitDiffFindAt + 1, n);
  return v;
}

}  // namespace larkspire::views
