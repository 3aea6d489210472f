// The chrome on its part alone, without Qt: the status and title
// indicators, the toolbar's state, the branch pill, the sync menu, the
// repository and branch popovers' rows, and the language it saves and
// switches to.

#include "views/chrome/chrome.h"

#include <gtest/gtest.h>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/chrome/chrome_fixture.h"
#include "views/framework/fake_services.h"
#include "views/framework/format.h"
#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// ID and Root hold the same path, and GitDir, Branch and Head are all filled, so repoLoaded() is
// true for the result and a case clears just the field it is about. A detached label shows the
// first eight digits of Head, 01234567.
model::Repo repoAt(std::string root) {
  model::Repo r;
  r.ID = r.Root = std::move(root);
  r.Name = "larkspire";
  r.GitDir = r.Root + "/.git";
  r.Branch = "main";
  r.Head = "0123456789abcdef0123456789abcdef01234567";
  return r;
}

// A separator comes through as an empty string, so an expected list needs "" wherever the menu has
// a divider.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.label);
  return out;
}

std::vector<std::string> titles(const std::vector<PopoverRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.title);
  return out;
}

// A settings service whose saves fail.
class FailingSettings : public FakeSettings {
 public:
  // Drops the edit and hands back the unchanged snapshot beside the error, so a caller sees the
  // old language together with the failure.
  config::Updated Update(const Edit&) override {
    return {Snapshot(), apperr::New("settings_invalid", "settings.save", "disk full")};
  }
};

using ChromeWindow = PartWindow<ChromePart, registerChrome>;
using ChromeTest = ChromeOn<ChromeWindow>;

// The text takes the first that applies: the error, a known operation, busy, then ready or no
// repository. The dot skips busy: after error and operation it depends on whether a repository is
// open, so a busy repository pairs Success with the busy text.
TEST_F(ChromeTest, StatusStateFollowsItsPriorities) {
  struct Case {
    const char* name;
    bool repo;
    const char* operation;
    int busy;
    const char* error;
    Dot dot;
    std::string text;
  } cases[] = {
      {"nothing open", false, "", 0, "", Dot::Faint, L::StatusNoRepo()},
      {"a repository", true, "", 0, "", Dot::Success, L::StatusReady()},
      {"busy keeps the dot", true, "", 1, "", Dot::Success, L::StatusBusy()},
      {"busy without a repository", false, "", 2, "", Dot::Faint, L::StatusBusy()},
      {"an operation beats busy", true, "rebase", 1, "", Dot::Warning,
       L::WorkbenchOperationRebase()},
      {"an unknown operation is none", true, "frobnicate", 0, "", Dot::Success, L::StatusReady()},
      {"the error beats everything", true, "merge", 1, "fetch failed", Dot::Danger, "fetch failed"},
      {"the error while busy", true, "", 1, "fetch failed", Dot::Danger, "fetch failed"},
  };
  // A fresh part for each row, since an error or a busy count would otherwise carry over into the
  // next one.
  for (const auto& c : cases) {
    auto a = ChromeWindow::make(&host);
    if (c.repo) a->gitRepo = repoAt("/r");
    // The status needs a value before Operation.Kind is written through it. Rows without a
    // repository get one too, so the missing repository alone accounts for their Faint dot.
    a->gitStatus = model::Worktree{};
    a->gitStatus->Operation.Kind = c.operation;
    FrameworkFixture::putBusy(*a, c.busy);
    a->ShowError(c.error);
    EXPECT_EQ(statusState(*a), (Indicator{c.dot, c.text})) << c.name;
  }
}

// The steps build on one part: no repository, then an upstream with nothing ahead or behind but no
// sync time, then a sync time. The time in the text comes from lastSyncAt; without it the text is
// the bare word.
TEST_F(ChromeTest, TitleIndicatorShowsTheLastFetch) {
  const base::Time now = base::Time::Now();
  EXPECT_EQ(titleIndicator(*app, now), (Indicator{Dot::Faint, L::StatusNoRepo()}));

  app->gitRepo = repoAt("/r");
  app->gitStatus = model::Worktree{};
  app->gitStatus->Upstream = "origin/main";
  EXPECT_EQ(titleIndicator(*app, now), (Indicator{Dot::Success, L::StatusSynced()}));

  app->lastSyncAt = now;
  // Busy changes the dot to Warning and leaves the text alone, the reverse of the status bar,
  // where busy changes the text and keeps the dot.
  FrameworkFixture::putBusy(*app, 1);
  EXPECT_EQ(titleIndicator(*app, now),
            (Indicator{Dot::Warning, L::StatusSynced() + " " + formatRelativeTime(now, now)}));
}

// "Synced" only while nothing is to push or pull, with the time of the last
// fetch, pull or push (a push three minutes after the fetch is the time).
TEST_F(ChromeTest, TitleSaysSyncedOnlyWhenItIs) {
  const base::Time now = base::Time::Now();
  // Set apart from syncedAt so that the first row shows which of the two times the title uses.
  const base::Time fetched = now.Add(-std::chrono::minutes(3));
  // One count above zero is enough for "unsynced". The row without an upstream has zero counts and
  // a sync time as well, yet does not read as synced, since there is nothing to be in step with.
  struct Case {
    const char* name;
    bool status;           // the branch's state is read
    std::string upstream;  // empty: none
    int64_t ahead, behind;
    base::Time syncedAt;
    Indicator want;
  } cases[] = {
      {"in step, pushed just now",
       true,
       "origin/main",
       0,
       0,
       now,
       {Dot::Success, L::StatusSynced() + " " + formatRelativeTime(now, now)}},
      {"ahead", true, "origin/main", 1, 0, now, {Dot::Warning, L::StatusUnsynced()}},
      {"behind", true, "origin/main", 0, 2, now, {Dot::Warning, L::StatusUnsynced()}},
      {"ahead and behind", true, "origin/main", 1, 1, now, {Dot::Warning, L::StatusUnsynced()}},
      {"no upstream (or no remote)",
       true,
       "",
       0,
       0,
       now,
       {Dot::Faint, L::WorkbenchNoUpstreamShort()}},
      {"state not read yet", false, "", 0, 0, now, {Dot::Faint, L::StatusReady()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one part, so every field the title depends on is written again here.
    app->gitRepo = repoAt("/r");
    app->gitStatus = model::Worktree{};
    app->gitStatus->Upstream = c.upstream;
    app->gitStatus->Ahead = c.ahead;
    app->gitStatus->Behind = c.behind;
    app->lastFetchAt = fetched;
    app->lastSyncAt = c.syncedAt;
    // Comes last because the lines above write through gitStatus. Without a status the title falls
    // back to ready with a Faint dot, although a sync time is set.
    if (!c.status) app->gitStatus.reset();
    EXPECT_EQ(titleIndicator(*app, now), c.want);
  }
}

// A root is required but not enough: one more fact about the repository must be known. The last
// row has a git folder without a root and still counts as not loaded.
TEST_F(ChromeTest, RepositoryIsUsableWithAnyGitFact) {
  struct Case {
    const char* name;
    void (*set)(model::Repo&);
    bool want;
  } cases[] = {
      {"root only", [](model::Repo&) {}, false},
      {"git folder", [](model::Repo& r) { r.GitDir = "/r/.git"; }, true},
      {"branch", [](model::Repo& r) { r.Branch = "main"; }, true},
      {"head", [](model::Repo& r) { r.Head = "abc"; }, true},
      {"bare", [](model::Repo& r) { r.Bare = true; }, true},
      {"detached", [](model::Repo& r) { r.Detached = true; }, true},
      {"no root", [](model::Repo& r) { r.Root.clear(), r.GitDir = "/r/.git"; }, false},
  };
  for (const auto& c : cases) {
    model::Repo r;
    r.Root = "/r";
    c.set(r);
    app->gitRepo = r;
    EXPECT_EQ(repoLoaded(*app), c.want) << c.name;
    // The toolbar shows the branch button and the sync part on the same condition as repoLoaded().
    // The route stays where the part starts, which is one that shows them.
    ToolbarState t = toolbarState(*app);
    EXPECT_EQ(t.branchButton, c.want) << c.name;
    EXPECT_EQ(t.syncChrome, c.want) << c.name;
  }
}

// Detached comes from the status flag, or from an empty Branch while Head is set, unless the
// repository is bare. The compact row sets Shallow and Detached on purpose, so their false results
// come from the layout and not from missing facts.
TEST_F(ChromeTest, ToolbarBadgesAndCompactLayout) {
  struct Case {
    const char* name;
    void (*set)(SessionPart&);
    bool aheadBehind, shallow, detached, listButton, aiLabel;
  } cases[] = {
      {"on a branch", [](SessionPart&) {}, true, false, false, false, true},
      {"status detached", [](SessionPart& s) { s.gitStatus->Detached = true; }, true, false, true,
       false, true},
      {"no branch but a HEAD", [](SessionPart& s) { s.gitRepo->Branch.clear(); }, true, false, true,
       false, true},
      {"bare with a HEAD and no branch",
       [](SessionPart& s) {
         s.gitRepo->Branch.clear();
         s.gitRepo->Bare = true;
       },
       true, false, false, false, true},
      {"shallow", [](SessionPart& s) { s.gitRepo->Shallow = true; }, true, true, false, false,
       true},
      {"first status awaited", [](SessionPart& s) { s.gitStatusWait = true; }, false, false, false,
       false, true},
      {"compact drops the badges",
       [](SessionPart& s) {
         s.setCompactLayout(true);
         s.gitRepo->Shallow = true;
         s.gitStatus->Detached = true;
       },
       false, false, false, true, false},
  };
  for (const auto& c : cases) {
    // A new part for each row, because the compact layout and gitStatusWait would otherwise stay
    // set for the rows after them.
    auto a = ChromeWindow::make(&host);
    a->gitRepo = repoAt("/r");
    a->gitStatus = model::Worktree{};
    a->gitStatus->Ahead = 2;
    a->gitStatus->Behind = 3;
    // Runs after the repository and the status are in place, since the cases write through both.
    c.set(*a);
    ToolbarState t = toolbarState(*a);
    EXPECT_EQ(t.aheadBehind, c.aheadBehind) << c.name;
    EXPECT_EQ(t.shallow, c.shallow) << c.name;
    EXPECT_EQ(t.detached, c.detached) << c.name;
    EXPECT_EQ(t.listButton, c.listButton) << c.name;
    EXPECT_EQ(t.aiLabel, c.aiLabel) << c.name;
    EXPECT_TRUE(t.branchButton) << c.name;
    // The counts are compared where the badge is shown. Ahead is 2 and Behind 3, two different
    // numbers, so swapped fields would fail.
    if (t.aheadBehind) {
      EXPECT_EQ(t.ahead, 2) << c.name;
      EXPECT_EQ(t.behind, 3) << c.name;
    }
  }
}

// The repository stays loaded throughout, so the route alone decides. "/workspace" begins like
// "/workbench" and must still be told apart from it.
TEST_F(ChromeTest, ToolbarRepositoryPartOnlyOnWorkbenchAndHome) {
  app->gitRepo = repoAt("/r");
  for (auto [route, want] : {std::pair{"/workbench", true}, std::pair{"/home", true},
                             std::pair{"/logs", false}, std::pair{"/workspace", false}}) {
    app->Navigate(route);
    ToolbarState t = toolbarState(*app);
    EXPECT_EQ(t.repoChrome, want) << route;
    EXPECT_EQ(t.syncChrome, want) << route;
    EXPECT_EQ(t.branchButton, want) << route;
  }
}

// Other work and a repository being opened each disable the button; a synchronisation of its own
// enables it again, because a click then has something to cancel.
TEST_F(ChromeTest, SyncButtonRunningBusyAndOpening) {
  app->gitRepo = repoAt("/r");
  ToolbarState t = toolbarState(*app);
  EXPECT_TRUE(t.syncEnabled);
  EXPECT_FALSE(t.spinner);

  FrameworkFixture::putBusy(*app, 1);
  t = toolbarState(*app);
  EXPECT_FALSE(t.syncEnabled);
  EXPECT_TRUE(t.spinner);

  // Busy goes back to zero so that gitOpening is the one thing left to disable the button.
  FrameworkFixture::putBusy(*app, 0);
  app->gitOpening = true;
  EXPECT_FALSE(toolbarState(*app).syncEnabled);

  // A running synchronisation can always be cancelled; its spinner is the
  // button's own.
  FrameworkFixture::putBusy(*app, 1);
  // gitOpening is still true from the step above and the busy count is 1, so the enabled button
  // below shows that a running synchronisation outranks both.
  FrameworkFixture::putSync(
      *app, [] {}, "");
  t = toolbarState(*app);
  EXPECT_TRUE(t.syncRunning);
  EXPECT_TRUE(t.syncEnabled);
  EXPECT_FALSE(t.spinner);
}

// Without a repository the placeholder stands in for the name and is muted. The accessible text
// puts the action before the name, so it tells what the button does as well as what it shows.
TEST_F(ChromeTest, RepositoryButtonNamesTheRepository) {
  ToolbarState t = toolbarState(*app);
  EXPECT_EQ(t.repoName, L::WorkbenchNoRepo());
  EXPECT_TRUE(t.repoNameMuted);
  EXPECT_EQ(t.repoAccessible, L::WorkbenchOpenRepo() + ": " + L::WorkbenchNoRepo());
  app->gitRepo = repoAt("/r");
  t = toolbarState(*app);
  EXPECT_EQ(t.repoName, "larkspire");
  EXPECT_FALSE(t.repoNameMuted);
}

// The status outranks the repository: its branch "feature" replaces "main", and its Detached flag
// gives "HEAD 01234567" although the repository still names a branch. In the unborn row Branch is
// cleared, so the "main" there does not come from that field.
TEST_F(ChromeTest, BranchPillLabel) {
  struct Case {
    const char* name;
    void (*set)(SessionPart&);
    std::string want;
  } cases[] = {
      {"status branch", [](SessionPart& s) { s.gitStatus->Branch = "feature"; }, "feature"},
      {"repository branch", [](SessionPart&) {}, "main"},
      {"unborn",
       [](SessionPart& s) {
         s.gitRepo->Branch.clear();
         s.gitRepo->Head.clear();
         s.gitRepo->Unborn = true;
       },
       "main · " + L::WorkbenchUnborn()},
      {"status detached", [](SessionPart& s) { s.gitStatus->Detached = true; }, "HEAD 01234567"},
      {"no branch but a HEAD", [](SessionPart& s) { s.gitRepo->Branch.clear(); }, "HEAD 01234567"},
  };
  for (const auto& c : cases) {
    auto a = ChromeWindow::make(&host);
    a->gitRepo = repoAt("/r");
    a->gitStatus = model::Worktree{};
    c.set(*a);
    EXPECT_EQ(branchLabel(*a), c.want) << c.name;
  }
}

// With one remote there is a single fetch entry, seven items in all with the separators. With two
// there is "fetch all" and then one entry for each remote in the order of gitRemotes, nine items
// in all.
TEST_F(ChromeTest, SyncMenuByRemoteCount) {
  app->gitRemotes = {{"origin", "u", "u"}};
  // The pull and push entries do not depend on the number of remotes, so both expectations end
  // with this list. Its first "" is the separator after the fetch entries.
  const std::vector<std::string> tail = {"", L::WorkbenchPull(),   L::WorkbenchPullFrom(),
                                         "", L::WorkbenchPushAs(), L::WorkbenchPush()};
  std::vector<std::string> want = {L::WorkbenchFetch()};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(labels(syncMenu(*app)), want);

  app->gitRemotes.push_back({"backup", "v", "v"});
  want = {L::WorkbenchFetchAll(), L::WorkbenchFetchRemote("origin"),
          L::WorkbenchFetchRemote("backup")};
  want.insert(want.end(), tail.begin(), tail.end());
  std::vector<MenuItem> menu = syncMenu(*app);
  EXPECT_EQ(labels(menu), want);
  // Separators are left out of the enabled check. No repository is set in this test, so the
  // entries are enabled without one.
  for (const auto& item : menu) {
    EXPECT_FALSE(item.checkable);
    if (!item.label.empty()) {
      EXPECT_TRUE(item.enabled) << item.label;
    }
  }
}

// Seven of the nine branches are local. The popover keeps the first five in list order, so f and g
// are left out, while the "view all" count covers all nine, remote ones included.
TEST_F(ChromeTest, BranchPopoverListsTheFirstLocalBranches) {
  app->gitRepo = repoAt("/r");
  app->gitBranches = {branch("a", false),       branch("origin/a", true), branch("b", false),
                      branch("c", false, true), branch("origin/b", true), branch("d", false),
                      branch("e", false),       branch("f", false),       branch("g", false)};
  // Counts and subject are set on "a" alone: 1 ahead and 12 behind become the trailing "↑1 ↓12",
  // and the last commit's subject becomes the subtitle.
  app->gitBranches[0].Ahead = 1;
  app->gitBranches[0].Behind = 12;
  app->gitBranches[0].LastSubject = "Fix the parser";
  BranchPopoverModel m = branchPopover(*app);
  EXPECT_EQ(titles(m.branches), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(m.branches[0].trailing, "↑1 ↓12");
  EXPECT_EQ(m.branches[0].subtitle, "Fix the parser");
  // The checked row is "c", the one branch made with the third argument of branch() set to true.
  for (const auto& r : m.branches) EXPECT_EQ(r.checked, r.title == "c") << r.title;
  EXPECT_FALSE(m.noLocal);
  EXPECT_EQ(m.viewAll.trailing, "×9");
  EXPECT_FALSE(m.viewAll.checked);

  // With remote branches alone the list is empty and noLocal is set, yet "view all" still counts
  // both.
  app->gitBranches = {branch("origin/main", true), branch("origin/dev", true)};
  m = branchPopover(*app);
  EXPECT_TRUE(m.branches.empty());
  EXPECT_TRUE(m.noLocal);
  EXPECT_EQ(m.viewAll.trailing, "×2");
}

// Spaces, tabs and line breaks do not make a name. Blanks around a real name do no harm, so "
// topic " enables the button.
TEST_F(ChromeTest, CreateNeedsANameThatIsNotBlankAndARepository) {
  app->gitRepo = repoAt("/r");
  for (auto [name, given] : {std::pair{"", false}, std::pair{"   ", false},
                             std::pair{"\t \n", false}, std::pair{" topic ", true}}) {
    app->gitNewBranch = name;
    BranchPopoverModel m = branchPopover(*app);
    EXPECT_EQ(m.nameGiven, given) << '"' << name << '"';
    EXPECT_EQ(m.createEnabled, given) << '"' << name << '"';
  }
  // The name is still " topic " from the last row, so the missing repository is what disables the
  // button.
  app->gitRepo.reset();
  EXPECT_FALSE(branchPopover(*app).createEnabled);
}

// Recent repositories keep the order they were given in, and the open one is checked by its root
// path.
TEST_F(ChromeTest, RecentRepositoriesOnlyWithoutProjects) {
  app->gitRepo = repoAt("/src/b");
  app->keepRecent({{"/src/a", "a", "main", {}}, {"/src/b", "b", "dev", {}}});
  RepoPopoverModel m = repoPopover(*app);
  EXPECT_EQ(m.root, "/src/b");
  ASSERT_TRUE(m.recentShown);
  EXPECT_EQ(titles(m.recent), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.recent[1].subtitle, "/src/b");
  // The branch shown is the one stored with the recent entry, "dev", and not the "main" that the
  // open repository is on.
  EXPECT_EQ(m.recent[1].trailing, "dev");
  EXPECT_FALSE(m.recent[0].checked);
  EXPECT_TRUE(m.recent[1].checked);
  EXPECT_EQ(titles(m.actions),
            (std::vector<std::string>{L::WorkbenchOpenRepo(), L::WorkbenchClone(),
                                      L::WorkbenchCloseRepo()}));

  service::Services withProjects;
  withProjects.Projects = std::make_shared<FakeProjects>();
  auto projected = ChromeWindow::make(&host, config::Default(), withProjects);
  // Handing over the same list makes the empty result below the work of the Projects service and
  // not of a part without recent repositories. The three actions stay, even with no repository
  // open here.
  projected->keepRecent(app->gitRecent());
  m = repoPopover(*projected);
  EXPECT_FALSE(m.recentShown);
  EXPECT_TRUE(m.recent.empty());
  EXPECT_EQ(m.actions.size(), 3u);
}

// A change must reach three places: the part's own settings, the settings service and the host
// that switches the catalogue. An empty tag takes the same path and is stored as it is.
TEST_F(ChromeTest, SetLanguageSavesThenSwitches) {
  app->setLanguage("zh-Hans");
  EXPECT_EQ(app->settings().Language, "zh-Hans");
  EXPECT_EQ(app->services().Settings->Snapshot().Language, "zh-Hans");
  EXPECT_EQ(host.setLocales, (std::vector<std::string>{"zh-Hans"}));

  app->setLanguage("");  // follow the system
  EXPECT_EQ(app->services().Settings->Snapshot().Language, "");
  EXPECT_EQ(host.setLocales.back(), "");
  EXPECT_TRUE(app->errorMsg().empty());
}

// The save comes first. When it fails the host is not asked to switch and the part keeps its old
// language, so what is shown and what is stored stay the same. The failure appears in the error
// banner and as a toast.
TEST_F(ChromeTest, FailedSaveKeepsTheLanguage) {
  service::Services s;
  auto failing = std::make_shared<FailingSettings>();
  s.Settings = failing;
  auto a = ChromeWindow::make(&host);
  FrameworkFixture::services(*a) = s;  // the record over the failing settings
  a->setLanguage("zh-Hans");
  EXPECT_TRUE(host.setLocales.empty());
  EXPECT_EQ(a->settings().Language, "");
  EXPECT_FALSE(a->errorMsg().empty());
  EXPECT_EQ(a->toastMsg(), L::ToastSettingsFailed());
}

// The save has succeeded by the time the switch fails, and it is not rolled back: the new tag
// stays in the settings and the error is shown.
TEST_F(ChromeTest, LocaleErrorGoesToTheBanner) {
  host.setLocaleErr = apperr::New("internal", "locale", "no such catalogue");
  app->setLanguage("zh-Hans");
  EXPECT_EQ(app->settings().Language, "zh-Hans");
  EXPECT_FALSE(app->errorMsg().empty());
}

// The cycle goes from en to zh-Hans and back to en. A locale outside it, such as fr, lands on en.
TEST_F(ChromeTest, ToggleLocaleWraps) {
  for (auto [from, to] :
       {std::pair{"en", "zh-Hans"}, std::pair{"zh-Hans", "en"}, std::pair{"fr", "en"}}) {
    host.locale = from;
    app->toggleLocale();
    EXPECT_EQ(host.locale, to) << from;
    // A toggle is stored like a choice from the menu, not just applied to the host.
    EXPECT_EQ(app->settings().Language, to) << from;
  }
}

TEST_F(ChromeTest, LanguageOptionsCheckTheStoredLanguage) {
  // Written straight into the part's settings, without a save or a switch, so the one entry in
  // setLocales further down comes from run().
  FrameworkFixture::settings(*app).Language = "zh-Hans";
  std::vector<MenuItem> options = languageOptions(*app);
  ASSERT_EQ(labels(options),
            (std::vector<std::string>{L::SettingsLanguageSystem(), "en", "zh-Hans"}));
  EXPECT_FALSE(options[0].checked);
  EXPECT_FALSE(options[1].checked);
  EXPECT_TRUE(options[2].checked);
  options[0].run();
  EXPECT_EQ(host.setLocales, (std::vector<std::string>{""}));
  // The list is built again because the checks in `options` were worked out before run() changed
  // the language.
  EXPECT_TRUE(languageOptions(*app)[0].checked);
}

// A part without a repository yields no notices at all, which equals a default StatusNotices.
TEST_F(ChromeTest, StatusNotices) {
  const base::Time now = base::Time::Now();
  StatusNotices n = statusNotices(*app, now);
  EXPECT_EQ(n, StatusNotices{});

  app->gitRepo = repoAt("/r");
  app->gitRepo->GitVersion = "2.39.2";
  // LFS in use but not installed gives the "missing" notice and holds back the count of 3 pending
  // files, which appears once LFS is installed.
  app->lfsUsed = true;
  app->lfsInstalled = false;
  app->lfsPending = 3;
  app->pendingBatch.ID = "17";
  app->pendingBatch.Paths = {"a", "b", "c", "d"};
  // "done" and "failed" both count as dealt with, which makes 2. The pending "c" and the "d"
  // without a status do not, and the total of 4 comes from Paths.
  app->pendingBatch.Status = {{"a", "done"}, {"b", "failed"}, {"c", "pending"}};
  n = statusNotices(*app, now);
  EXPECT_EQ(n.lfsMissing, L::StatusLFSMissing());
  EXPECT_EQ(n.lfsPending, "");
  EXPECT_EQ(n.batch, L::StatusBatchInterrupted("2", "4"));
  EXPECT_EQ(n.fetched, L::StatusFetched());
  EXPECT_EQ(n.gitVersion, "git 2.39.2");

  app->lfsInstalled = true;
  n = statusNotices(*app, now);
  EXPECT_EQ(n.lfsMissing, "");
  EXPECT_EQ(n.lfsPending, L::StatusLFSPending("3"));
}

}  // namespace
}  // namespace larkspire::views
