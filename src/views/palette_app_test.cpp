// The command palette in the whole window: which commands each state lists
// and why some are off, the hints of the running system's keys, a group's
// title and pinyin over the features' commands, and running (and refusing to
// run) their commands from the palette.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/framework/framework_fixture.h"
#include "views/palette/palette_fixture.h"
#include "views/test_fakes.h"
#include "views/workbench/changes_fixture.h"
#include "views/workbench/confirms.h"

namespace larkspire::views {
namespace {

namespace L = locales;

using PaletteTest = PaletteOn<WholeWindow>;

// Checks the command table as data first, then the palette as the app runs it. The table tests
// prepare a state, build the table and look commands up by label; the search tests lay out rows
// for a query or read the selected row from the app. Expected labels mostly come from the
// catalogue, so they follow the current language. The locale provider is shared by the whole
// process, so a test that sets it must put it back before it ends.
TEST_F(PaletteTest, WithoutARepositoryOnlyTheAlwaysRowsAndTheWindowsAreListed) {
  // The second repository's name is blank, so its row is expected to be titled by its path.
  app->keepRecent({{"/src/one", "one", "main", {}}, {"/src/two", "  ", "main", {}}});
  const auto cmds = table();
  EXPECT_EQ(labels(cmds),
            (std::vector<std::string>{
                L::WorkbenchOpenRepo(), L::WorkbenchClone(), L::MenuNewWindow(),
                L::MenuNewWindowWithRepo(), L::WorkbenchOpenRecentRepo("one"),
                L::WorkbenchOpenRecentRepo("/src/two"), L::NavWorkspace(), L::WorkbenchAIRail(),
                L::SettingsTitle(), L::WorkbenchGitConfig(), L::WorkbenchNewRepository(),
                L::SettingsLanguage(), L::SettingsTheme()}));
  // A recent repository's hint is its path, and choosing it opens it.
  EXPECT_EQ(cmds[4].hint, "/src/one");
  EXPECT_EQ(cmds[5].hint, "/src/two");
  // A host without windows lists neither window row.
  FakeHost plain;
  // The host is declared before the app that is given its address, so it is destroyed after it.
  auto single = newTestApp(&plain);
  for (const auto& c : single->paletteCommands()) {
    EXPECT_NE(c.label, L::MenuNewWindow());
    EXPECT_NE(c.label, L::MenuNewWindowWithRepo());
  }
}

TEST_F(PaletteTest, RecentRepositoriesStopAtEightAndTheOpenOneHasItsRootAsHint) {
  // Ten entries go straight into the recent list, two more than the table shows. Their paths begin
  // with "/r/" and the open repository's is "/work/repo", so counting hints by that beginning
  // leaves the open one out.
  for (int i = 0; i < 10; ++i) {
    const std::string p = "/r/" + std::to_string(i);
    FrameworkFixture::recent(*app).push_back({p, "n" + std::to_string(i), "", {}});
  }
  openRepo();
  const auto cmds = table();
  const auto n = std::ranges::count_if(
      cmds, [](const paletteCommand& c) { return c.hint.starts_with("/r/"); });
  EXPECT_EQ(n, 8);
  const paletteCommand* inNew = find(cmds, L::WorkbenchOpenInNewWindow());
  // A disabled command has an empty run, so both the pointer and the callable are checked before
  // the call below.
  ASSERT_TRUE(inNew && inNew->run);
  EXPECT_EQ(inNew->hint, "/work/repo");
  inNew->run();
  EXPECT_EQ(host.repoWindows, (std::vector<std::string>{"/work/repo"}));
}

TEST_F(PaletteTest, AnOpenRepositoryAddsItsRowsInOrderAndLFSLast) {
  openRepo();
  auto cmds = table();
  // Gives the label's place in the table, or the table's size when it is absent, so a missing
  // label on the left of EXPECT_LT fails. It captures cmds by reference and so follows the rebuilt
  // table further down.
  auto at = [&](const std::string& label) {
    const auto names = labels(cmds);
    return std::ranges::find(names, label) - names.begin();
  };
  EXPECT_LT(at(L::WorkbenchStageAll()), at(L::WorkbenchUpdateSubmodules()));
  EXPECT_LT(at(L::WorkbenchUpdateSubmodules()), at(L::WorkbenchCreateBranch()));
  EXPECT_LT(at(L::WorkbenchMaintenance()), at(L::WorkbenchStashCreate()));
  EXPECT_LT(at(L::WorkbenchAIExplain()), at(L::NavWorkspace()));
  EXPECT_EQ(find(cmds, L::WorkbenchPullLFS()), nullptr);
  app->lfsUsed = true;
  cmds = table();
  // The exact distance of 1 pins the row right behind the last AI command, not merely somewhere
  // after it.
  EXPECT_EQ(at(L::WorkbenchPullLFS()), at(L::WorkbenchAIExplain()) + 1);
  EXPECT_EQ(find(cmds, L::WorkbenchPullLFS())->group, paletteGroup::Git);
}

// The reason (empty: none) and whether a command runs, per state.
struct ReasonCase {
  std::string name;
  // Changes the worktree and the app before the repository is opened with them.
  std::function<void(model::Worktree&, App&)> state;
  bool bare = false;
  std::string label;
  // Empty does not imply that the command runs: continue, skip and abort without an operation are
  // off and give no reason, so runs is a separate field.
  std::string reason;
  bool runs = false;
};

// Each case pairs one state with one command. Neighbouring cases often differ in a single detail,
// so a failure points at the condition that decides it.
TEST_F(PaletteTest, DisabledCommandsCarryTheirReason) {
  auto none = [](model::Worktree&, App&) {};
  auto headed = [](model::Worktree& st, App&) { st.Head = "abc123"; };
  auto rebasing = [](model::Worktree& st, App&) {
    st.Head = "abc123";
    st.Operation.Kind = "rebase";
  };
  auto merging = [](model::Worktree& st, App&) {
    st.Head = "abc123";
    st.Operation.Kind = "merge";
  };
  // A repository without a first commit: there is no commit to undo, and discarding has a reason
  // of its own.
  auto unborn = [](model::Worktree& st, App&) { st.Unborn = true; };
  const std::vector<ReasonCase> cases = {
      {"bare discard", none, true, L::WorkbenchDiscardUnstaged(), L::ErrorsGitBare()},
      {"unborn discard", unborn, false, L::WorkbenchDiscardUnstaged(),
       L::WorkbenchDiscardUnstagedUnborn()},
      {"only conflicts to discard",
       [&](model::Worktree& st, App&) { st.Changes = {fileChange("a", false, true, false, true)}; },
       false, L::WorkbenchDiscardUnstaged(), L::WorkbenchDiscardUnstagedEmpty()},
      {"something to discard",
       [&](model::Worktree& st, App&) {
         // Only the last flag differs from the case before, and it turns the command on: a
         // conflicted file alone does not count as something to discard.
         st.Changes = {fileChange("a", false, true, false, false)};
       },
       false, L::WorkbenchDiscardUnstaged(), "", true},
      {"no selected file", none, false, L::WorkbenchDiscard(), L::WorkbenchSelectFile()},
      {"a selected file", [](model::Worktree&, App& a) { a.selectPath("a"); }, false,
       L::WorkbenchDiscard(), "", true},
      {"nothing staged", none, false, L::WorkbenchCommit(), L::WorkbenchNothingStaged()},
      {"stage all on", [](model::Worktree&, App& a) { a.gitStageAll = true; }, false,
       L::WorkbenchCommit(), "", true},
      {"amend on", [](model::Worktree&, App& a) { a.gitAmend = true; }, false, L::WorkbenchCommit(),
       "", true},
      {"bare undo", headed, true, L::WorkbenchUndoCommit(), L::ErrorsGitBare()},
      {"unborn undo", unborn, false, L::WorkbenchUndoCommit(), L::WorkbenchUndoCommitUnavailable()},
      {"blank head undo", [](model::Worktree& st, App&) { st.Head = "  "; }, false,
       L::WorkbenchUndoCommit(), L::WorkbenchUndoCommitUnavailable()},
      {"undo during an operation", rebasing, false, L::WorkbenchUndoCommit(),
       L::WorkbenchOperationBusy()},
      {"undo", headed, false, L::WorkbenchUndoCommit(), "", true},
      {"no upstream", none, false, L::WorkbenchPull(), L::WorkbenchNoUpstream()},
      {"blank upstream", [](model::Worktree& st, App&) { st.Upstream = "  "; }, false,
       L::WorkbenchPull(), L::WorkbenchNoUpstream()},
      {"upstream", [](model::Worktree& st, App&) { st.Upstream = "origin/main"; }, false,
       L::WorkbenchPull(), "", true},
      {"no remotes: pull from", none, false, L::WorkbenchPullFrom(), L::WorkbenchNoRemotes()},
      {"no remotes: push as", none, false, L::WorkbenchPushAs(), L::WorkbenchNoRemotes()},
      {"a remote",
       [](model::Worktree&, App& a) {
         // The remote gets only a name; having one in the list is enough to enable the command.
         a.gitRemotes.emplace_back();
         a.gitRemotes.back().Name = "o";
       },
       false, L::WorkbenchPushAs(), "", true},
      {"no forge", none, false, L::WorkbenchPullRequests(), L::WorkbenchPullRequestsUnavailable()},
      {"no operation: continue", headed, false, L::WorkbenchContinue(), ""},
      {"no operation: skip", headed, false, L::WorkbenchOperationSkip(), ""},
      {"no operation: abort", headed, false, L::WorkbenchAbort(), ""},
      {"rebase: continue", rebasing, false, L::WorkbenchContinue(), "", true},
      {"rebase: skip", rebasing, false, L::WorkbenchOperationSkip(), "", true},
      {"rebase: abort", rebasing, false, L::WorkbenchAbort(), "", true},
      {"merge: skip as the banner", merging, false, L::WorkbenchOperationSkip(), ""},
      {"merge: abort", merging, false, L::WorkbenchAbort(), "", true},
      {"bare: recorded resolutions", none, true, L::WorkbenchRerereOpen(), L::ErrorsGitBare()},
      {"bare: automated bisect", none, true, L::WorkbenchBisectRunAction(), L::ErrorsGitBare()},
      {"no untracked", none, false, L::WorkbenchCleanUntracked(), L::WorkbenchNoUntracked()},
      {"untracked",
       [&](model::Worktree& st, App&) { st.Changes = {fileChange("n", false, true, true, false)}; },
       false, L::WorkbenchCleanUntracked(), "", true},
      {"nothing to stash", none, false, L::WorkbenchStashCreate(), L::WorkbenchStashNothing()},
      {"untracked only, not included",
       [&](model::Worktree& st, App&) { st.Changes = {fileChange("n", false, true, true, false)}; },
       false, L::WorkbenchStashCreate(), L::WorkbenchStashNothing()},
      {"untracked included",
       [&](model::Worktree& st, App& a) {
         // The same untracked file as in the case before; the option alone makes it something to
         // stash.
         st.Changes = {fileChange("n", false, true, true, false)};
         a.gitStashIncludeUntracked = true;
       },
       false, L::WorkbenchStashCreate(), "", true},
      {"staged only, nothing staged",
       [&](model::Worktree& st, App& a) {
         // The file has changes but none of them staged, so with the staged-only option there is
         // nothing to stash.
         st.Changes = {fileChange("m", false, true, false, false)};
         a.gitStashStagedOnly = true;
       },
       false, L::WorkbenchStashCreate(), L::WorkbenchStashNothing()},
  };
  for (const ReasonCase& c : cases) {
    // A new app for every case, so options such as gitAmend or a selected path do not carry over
    // into the next.
    app = newTestApp(&host);
    model::Worktree st;
    c.state(st, *app);
    openRepo(st, c.bare);
    const auto cmds = table();
    const paletteCommand* got = find(cmds, c.label);
    // Stops the test when the label is missing, since the lines below read through the pointer.
    // The case's name tells which entry failed.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->reason, c.reason) << c.name;
    // Checked apart from the reason, since a command can be off with an empty one.
    EXPECT_EQ(static_cast<bool>(got->run), c.runs) << c.name;
  }
}

TEST_F(PaletteTest, HintsAreTheRunningSystemsKeys) {
  openRepo();
  const auto cmds = table();
  EXPECT_EQ(find(cmds, L::WorkbenchPush())->hint, "Ctrl+Shift+P");
  EXPECT_EQ(find(cmds, L::WorkbenchOpenRepo())->hint, "Ctrl+O");
  EXPECT_EQ(find(cmds, L::SettingsTitle())->hint, "Ctrl+,");
  EXPECT_EQ(find(cmds, L::WorkbenchCommit())->hint, "Ctrl+Enter");
  for (const auto& c : cmds) {
    // These are the Command, Shift and Return signs of macOS menus; with Ctrl hints expected
    // above, no command may show them.
    for (const char* glyph : {"\u2318", "\u21e7", "\u23ce"}) {
      EXPECT_EQ(c.hint.find(glyph), std::string::npos) << c.label;
    }
  }
}

TEST_F(PaletteTest, AGroupsTitleListsTheWholeGroup) {
  openRepo();
  const auto cmds = table();
  // The query is the group's title, so commands whose own labels lack the word must be listed as
  // well.
  const auto rows = layoutPaletteRows(cmds, {}, "Branch");
  std::vector<std::string> inGroup, underHeader;
  for (const auto& c : cmds) {
    if (c.group == paletteGroup::Branch) inGroup.push_back(c.label);
  }
  // True while the walk is below the Branch title. Each title sets it anew, so the next group's
  // title ends the collecting.
  bool under = false;
  for (const auto& r : rows) {
    if (r.isHeader()) {
      under = r.header == L::WorkbenchPaletteGroupBranch();
    } else if (under) {
      underHeader.push_back(r.cmd.label);
    }
  }
  EXPECT_EQ(underHeader, inGroup);
  // Without a lower bound, two empty lists would compare equal and the test would pass on nothing.
  EXPECT_GE(inGroup.size(), 12u);
}

TEST_F(PaletteTest, RunningTheSelectionClosesRecordsAndRuns) {
  openRepo();
  app->openPalette();
  // Running a disabled selection must change nothing: the palette stays open, the query stays and
  // no recent command is recorded.
  app->setPaletteQuery("undo");  // Undo, disabled: no head
  ASSERT_FALSE(app->paletteRows.empty());
  EXPECT_EQ(app->paletteRows[static_cast<size_t>(app->paletteSelected)].cmd.label,
            L::WorkbenchUndoCommit());
  app->runPaletteSelection();
  EXPECT_TRUE(app->paletteOpen);
  EXPECT_EQ(app->paletteQuery, "undo");
  EXPECT_TRUE(app->settings().General.PaletteRecent.empty());

  app->setPaletteQuery("history");  // Rewrites, then History
  app->movePaletteSelection(1);
  EXPECT_EQ(app->paletteRows[static_cast<size_t>(app->paletteSelected)].cmd.label,
            L::WorkbenchHistory());
  app->runPaletteSelection();
  EXPECT_FALSE(app->paletteOpen);
  EXPECT_EQ(app->paletteQuery, "");
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::History);
  EXPECT_EQ(app->settings().General.PaletteRecent,
            (std::vector<std::string>{L::WorkbenchHistory()}));

  // Reopened: the recent command comes first and is selected.
  app->openPalette();
  // Lays the table out directly, as the dialog's sync does, before the rows are read.
  app->layoutPalette();
  EXPECT_EQ(app->paletteRows[0].header, L::WorkbenchPaletteGroupRecent());
  // Selection indexes count titles too: row 0 is the group's title, so the first command is row 1.
  EXPECT_EQ(app->paletteSelected, 1);
  EXPECT_EQ(app->paletteRows[1].cmd.label, L::WorkbenchHistory());
}

// The command is on in both passes, because a file is selected; whether that file is in conflict
// is decided only when the command runs.
TEST_F(PaletteTest, DiscardChangesAsksForTheSelectedFileButNotAConflict) {
  for (const bool conflict : {false, true}) {
    app = newTestApp(&host);
    model::Worktree st;
    model::Change c;
    c.Path = "a.txt";
    c.Unstaged = true;
    c.Conflict = conflict;
    st.Changes = {c};
    openRepo(st);
    app->selectPath("a.txt");
    const auto cmds = table();
    const paletteCommand* discard = find(cmds, L::WorkbenchDiscard());
    ASSERT_TRUE(discard && discard->run);
    discard->run();
    EXPECT_EQ(app->confirmOpen(), !conflict) << conflict;
    const auto* asked = app->confirming<workbench::ConfirmDiscard>();
    // No open confirmation gives a null pointer, which is read as an empty path, the result
    // expected for the conflict.
    EXPECT_EQ(asked ? asked->path : "", conflict ? "" : "a.txt");
  }
}

// The Chinese catalogue's labels are found by pinyin initials.
std::string chineseNow() {
  // The language tag for Simplified Chinese.
  return "zh-Hans";
}

TEST_F(PaletteTest, PinyinFindsTheChineseTable) {
  locales::SetLocaleProvider(&chineseNow);
  openRepo();
  // The letters are the initials of "tí jiāo", the reading of the label looked for below.
  const auto rows = layoutPaletteRows(table(), {}, "tj");
  locales::SetLocaleProvider(nullptr);
  bool commit = false;
  // Compared with the literal text, since the provider is already reset and the catalogue would no
  // longer give the Chinese label. The rows keep the strings they were built with.
  for (const auto& r : rows) commit = commit || r.cmd.label == "提交";
  EXPECT_TRUE(commit);
}

// The selected row after typing the query: its label.
std::string selectedFor(App& app, const std::string& query) {
  app.openPalette();
  app.setPaletteQuery(query);
  // Without a match there is no row to index, so the answer is an empty string.
  if (app.paletteRows.empty()) return "";
  return app.paletteRows[static_cast<size_t>(app.paletteSelected)].cmd.label;
}

TEST_F(PaletteTest, ACommandsWholeNameOrItsBeginningIsSelectedOverEarlierRows) {
  openRepo();
  struct Case {
    std::string query, want;
  };
  // A whole name wins first, then a beginning, then the first listed row. "tags" equals "Tags" and
  // so beats the earlier "Fetch tags"; "  PUSH " shows that case and outer spaces do not count;
  // "modules" occurs only inside names, so the earliest match stays selected.
  for (const Case& c : std::vector<Case>{
           {"submodules", L::WorkbenchSubmodules()},     // over "Update submodules"
           {"  PUSH ", L::WorkbenchPush()},              // over "Push current branch as…"
           {"tags", L::WorkbenchTags()},                 // over "Fetch tags"
           {"remote", L::WorkbenchRemotes()},            // a beginning, over "Pull from remote…"
           {"modules", L::WorkbenchUpdateSubmodules()},  // no whole name: the first row
       }) {
    EXPECT_EQ(selectedFor(*app, c.query), c.want) << c.query;
  }
}

TEST_F(PaletteTest, TheChineseTableAlsoAnswersToTheEnglishNames) {
  locales::SetLocaleProvider(&chineseNow);
  openRepo();
  // The labels are fetched while the Chinese provider is set, since the same calls after the reset
  // would return another language's text.
  const std::string submodules = L::WorkbenchSubmodules();
  const std::string stageAll = L::WorkbenchStageAll();
  const std::string chosen = selectedFor(*app, "Submodules");
  const std::string staged = selectedFor(*app, "stage all");
  // This query aims at a group's English name, so the test asks only that some command is
  // selected.
  const std::string byGroup = selectedFor(*app, "preferences");
  locales::SetLocaleProvider(nullptr);
  // Makes sure the label really is translated; otherwise the next check would hold without any
  // matching across languages.
  EXPECT_NE(submodules, "Submodules");
  EXPECT_EQ(chosen, submodules);
  EXPECT_EQ(staged, stageAll);
  EXPECT_FALSE(byGroup.empty());
}

}  // namespace
}  // namespace larkspire::views
