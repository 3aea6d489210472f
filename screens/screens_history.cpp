// The History tab's screenshots over a real repository with many merges,
// opened through the real Git service: the graph with a chosen commit, the
// stale notice, the compare mark, a file's history, the empty states, a
// graph of more lanes than half the list holds, and a commit whose body is
// indented with tabs.

#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

bool historyOk(const QString& out) {
  return !out.isNull();
}

// Topic branches merged into main one after another, with work on main
// between them, two tags and a branch left open.
bool makeMergeHistory(const QString& root, const QString& work) {
  bool good = historyOk(git(root, {"init", "-q", "-b", "main", work})) &&
              historyOk(git(work, {"config", "user.name", "Ada Lovelace"})) &&
              historyOk(git(work, {"config", "user.email", "ada@example.com"})) &&
              commit(work, "README.md", "Start the workbench");
  const char* topics[] = {"parser", "graph", "search", "blame", "paging"};
  int n = 0;
  for (const char* topic : topics) {
    if (!good) break;
    const QString t = QString::fromUtf8(topic);
    good = historyOk(git(work, {"checkout", "-q", "-b", "topic/" + t})) &&
           commit(work, "src/" + t + ".cpp", "Add the " + t + " module") &&
           commit(work, "src/" + t + ".cpp", "Cover the " + t + " edge cases") &&
           historyOk(git(work, {"checkout", "-q", "main"})) &&
           commit(work, "CHANGES.md", "Note the " + t + " work in the changes") &&
           historyOk(git(work, {"merge", "-q", "--no-ff", "-m", "Merge topic/" + t, "topic/" + t}));
    if (good && ++n == 2) good = historyOk(git(work, {"tag", "v0.1"}));
  }
  return good && historyOk(git(work, {"checkout", "-q", "-b", "topic/rename"})) &&
         commit(work, "src/rename.cpp", "Follow files across renames") &&
         historyOk(git(work, {"checkout", "-q", "main"})) &&
         commit(work, "src/graph.cpp", "Keep lanes aligned <img src=x> across pages") &&
         historyOk(git(work, {"tag", "v0.2"}));
}

// Twenty-four branches off one commit, merged at once: the merge opens a
// lane for each, a graph wider than half the list.
bool makeWideHistory(const QString& root, const QString& work) {
  bool good = historyOk(git(root, {"init", "-q", "-b", "main", work})) &&
              historyOk(git(work, {"config", "user.name", "Ada Lovelace"})) &&
              historyOk(git(work, {"config", "user.email", "ada@example.com"})) &&
              commit(work, "README.md", "Start the workbench");
  QStringList merge{"merge", "-q", "--no-ff", "-m", "Merge the translation branches"};
  for (int i = 1; good && i <= 24; ++i) {
    const QString b = QStringLiteral("lang/%1").arg(i, 2, 10, QChar('0'));
    good = historyOk(git(work, {"checkout", "-q", "-b", b, "main"})) &&
           commit(work, "po/" + QString::number(i) + ".po", "Translate the texts, set " + b);
    merge << b;
  }
  return good && historyOk(git(work, {"checkout", "-q", "main"})) && historyOk(git(work, merge));
}

// A commit whose body is indented and laid out in columns with tabs, as
// many projects write their messages.
bool makeTabbedHistory(const QString& root, const QString& work) {
  return historyOk(git(root, {"init", "-q", "-b", "main", work})) &&
         historyOk(git(work, {"config", "user.name", "Ada Lovelace"})) &&
         historyOk(git(work, {"config", "user.email", "ada@example.com"})) &&
         commit(work, "README.md", "Start the workbench") &&
         commit(work, "src/table.cpp",
                "Align the settings table\n\n"
                "The table keeps its columns:\n\n"
                "\tname\tdefault\tnote\n"
                "\twidth\t260\tthe queue column\n"
                "\ttheme\tsystem\tlight or dark\n\n"
                "Each row is checked:\n"
                "\t- the key is known\n"
                "\t\t- and its value reads\n");
}

struct HistoryShot {
  const char* name;
  std::function<void(App&)> arrange;  // after the first page
  bool unborn = false;
  bool wide = false;
  bool tabbed = false;
};

}  // namespace

int renderHistory(const QString& folder, const char* theme, const char* language) {
  QTemporaryDir dir;
  const QString work = dir.path() + "/larkspire";
  const QString empty = dir.path() + "/fresh";
  const QString wide = dir.path() + "/wide";
  const QString tabbed = dir.path() + "/tabbed";
  if (!dir.isValid() || !makeMergeHistory(dir.path(), work) || !makeWideHistory(dir.path(), wide) ||
      !makeTabbedHistory(dir.path(), tabbed) ||
      !historyOk(git(dir.path(), {"init", "-q", "-b", "main", empty}))) {
    std::fprintf(stderr, "could not make the history repositories\n");
    return 1;
  }
  const HistoryShot shots[] = {
      {"history-graph", [](App& a) { a.chooseHistoryRow(3); }},
      {"history-all",
       [](App& a) {
         a.gitHistoryAll = true;
         a.reloadHistory();
       }},
      {"history-stale",
       [](App& a) {
         a.gitHistoryBranch = "gone";
         a.reloadHistory();
       }},
      {"history-compare",
       [](App& a) {
         a.gitCompareBase = a.gitHistory[4].hash();
         a.gitCompareBaseShort = a.gitHistory[4].shortHash();
       }},
      {"history-file",
       [](App& a) {
         a.gitHistoryPath = "CHANGES.md";
         a.reloadHistory();
       }},
      {"history-nomatch",
       [](App& a) {
         a.gitHistorySearch = "author:nobody";
         a.reloadHistory();
       }},
      {"history-empty", [](App&) {}, true},
      {"history-wide", [](App&) {}, false, true},
      {"history-tabbed-body", [](App& a) { a.chooseHistoryRow(0); }, false, false, true},
  };
  int failures = 0;
  for (const HistoryShot& shot : shots) {
    FakeHost host;
    auto app = newRepoApp(host, theme,
                          (shot.unborn   ? empty
                           : shot.wide   ? wide
                           : shot.tabbed ? tabbed
                                         : work)
                              .toStdString());
    app->showWorkbenchTab(WorkbenchTab::History);
    drain(host);
    if (!shot.unborn && app->gitHistory.size() < (shot.tabbed ? 2u : 5u)) {
      std::fprintf(stderr, "%s: the history did not load\n", shot.name);
      ++failures;
      continue;
    }
    shot.arrange(*app);
    drain(host);
    app->clearToast();  // a toast would cover the list
    if (!saveWindowShot(*app, host, {1300, 820}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
