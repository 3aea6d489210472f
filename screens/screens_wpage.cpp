// The workspace page: the overview with count chips, an operation, stashes,
// a detached head and a repository that could not be read; the same an hour
// later with the stale note and a subject holding controls, a bidi override
// and invalid bytes; the empty page; the activity by day with ref chips, the
// cap and two unreadable repositories, and more of it than the page holds;
// code results with the cap and skipped notes; and the sync result dialog of
// a pull.

#include <QApplication>
#include <chrono>
#include <functional>

#include "base/time.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

using std::chrono::minutes;

// arrange fills the app's state directly, and a shot that gives no size gets the default window.
struct WorkspaceShot {
  const char* name;
  std::function<void(App&)> arrange;
  QSize window{1300, 860};
};

// Times count back from now, so an age such as four minutes reads the same on whatever day the
// pictures are made.
base::Time ago(minutes m) {
  return base::Time::Now().Add(-m);
}

// The name is what follows the last slash: "/home/ada/src/notes" gives "notes". Without a slash,
// rfind's npos plus one wraps to 0 and the whole path is the name. Every row gets a hash and a
// time, so a repository without commits has to clear them afterwards.
model::WorkspaceRepo row(const char* path, const char* branch, const char* subject,
                         const char* author, minutes m) {
  model::WorkspaceRepo r;
  r.Path = path;
  r.Name = r.Path.substr(r.Path.rfind('/') + 1);
  r.AvatarSeed = r.Name;
  r.Branch = branch;
  r.LastSubject = subject;
  r.LastAuthor = author;
  r.LastHash = "4f9c2e1d8a7b6c5d4e3f2a1b0c9d8e7f6a5b4c3d";
  r.LastAt = ago(m);
  return r;
}

// Appends to the recent list, so it should run once per app. The functions below that build on
// overview or activity therefore do not call it again.
void workspaceSet(App& a) {
  for (const char* p :
       {"/home/ada/src/larkspire", "/home/ada/src/api-gateway", "/home/ada/src/design-tokens",
        "/home/ada/src/notes", "/home/ada/src/legacy-web", "/home/ada/src/docs-site"}) {
    FrameworkFixture::recent(a).push_back({p, "", "", {}});
  }
}

// Gives each of the six repositories a different state, in the order workspaceSet lists them.
// Other scenes start from this one and change parts of it.
void overview(App& a) {
  workspaceSet(a);
  auto r1 = row("/home/ada/src/larkspire", "main", "Read the workspace overview from disk",
                "Ada Lovelace", minutes(4));
  r1.Staged = 2;
  r1.Dirty = 3;
  r1.Untracked = 1;
  r1.Ahead = 1;
  auto r2 = row("/home/ada/src/api-gateway", "feature/rate-limits",
                "Limit requests per token bucket", "Grace Hopper", minutes(55));
  r2.Operation = "rebase";
  r2.Dirty = 1;
  r2.Behind = 4;
  // A detached head has no branch name, so the branch is empty and the flag is set by hand. 60 *
  // 30 minutes puts the commit 30 hours back.
  auto r3 = row("/home/ada/src/design-tokens", "", "设计令牌：深色主题的对比度", "林小雨",
                minutes(60 * 30));
  r3.Detached = true;
  r3.StashCount = 2;
  auto r4 = row("/home/ada/src/notes", "main", "", "", minutes(0));
  // A repository with a branch but no commit yet: the time and hash that row() filled in are taken
  // out again, so the zero minutes passed above do not count.
  r4.LastAt = {};
  r4.LastHash.clear();
  // Built without row(), because a repository that could not be read has no branch or last commit
  // to show, only its path, name and error.
  model::WorkspaceRepo r5;
  r5.Path = "/home/ada/src/legacy-web";
  r5.Name = r5.AvatarSeed = "legacy-web";
  r5.Error = "git_timeout";
  auto r6 = row("/home/ada/src/docs-site", "gh-pages", "Publish the 0.9 release notes",
                "Ada Lovelace", minutes(60 * 24 * 6));
  r6.Untracked = 12;
  a.workspaceRows = {r1, r2, r3, r4, r5, r6};
  a.workspaceLoaded = true;
  a.workspaceAt = ago(minutes(1));
  // The key is computed from the app's current paths, so this has to follow workspaceSet for the
  // rows and the key to describe the same set.
  a.workspacePathsKey = workspacePathsKey(a.workspaceCatalogPaths());
  // The selection is optional and has to be created before the two entries are added through it.
  // Only the first and last repositories are chosen.
  a.bulkSyncSelected.emplace();
  (*a.bulkSyncSelected)["/home/ada/src/larkspire"] = true;
  (*a.bulkSyncSelected)["/home/ada/src/docs-site"] = true;
}

void stale(App& a) {
  overview(a);
  // Replaces the one-minute age that overview set with 62 minutes, just over an hour.
  a.workspaceAt = ago(minutes(62));
  // Holds terminal colour sequences, the UTF-8 bytes of U+202E, which turns the text after it
  // right to left, and 0xFF and 0xFE, which are not valid in UTF-8.
  a.workspaceRows[0].LastSubject =
      "Fix \x1b[31mred\x1b[0m \xe2\x80\xae"
      "gnp.exe \xff\xfe done";
  // The literal is split because a hex escape takes every hex digit that follows: joined to
  // "evil", \xae would swallow the "e" and no longer fit in one byte.
  a.workspaceRows[0].Branch =
      "topic/\xe2\x80\xae"
      "evil";
}

// Takes the folder name alone and puts the common parent in front. The short hash is the first
// seven digits of the full one, and all commits share both.
model::WorkspaceActivityCommit commit(const char* repo, const char* subject, const char* author,
                                      minutes m, std::vector<std::string> refs = {}) {
  model::WorkspaceActivityCommit c;
  c.RepoPath = std::string("/home/ada/src/") + repo;
  c.RepoName = c.AvatarSeed = repo;
  c.Hash = "9d0e1f2a3b4c5d6e7f8091a2b3c4d5e6f7a8b9c0";
  c.Short = "9d0e1f2";
  c.Subject = subject;
  c.Author = author;
  c.Time = ago(m);
  c.Refs = std::move(refs);
  return c;
}

// The commits run from newest to oldest. 60 * 26 and 60 * 27 minutes are 26 and 27 hours back, so
// those two fall on the same day unless midnight lies between them.
void activity(App& a) {
  workspaceSet(a);
  a.workspaceTab = 1;
  a.workspaceActivityLoaded = true;
  a.workspaceActivityAt = ago(minutes(2));
  a.workspaceActivityPathsKey = workspacePathsKey(a.workspaceCatalogPaths());
  a.workspaceActivity.Commits = {
      commit("larkspire", "Read the workspace overview from disk", "Ada Lovelace", minutes(5),
             {"HEAD", "main", "origin/main"}),
      commit("api-gateway", "Limit requests per token bucket", "Grace Hopper", minutes(40),
             {"feature/rate-limits"}),
      commit("design-tokens", "设计令牌：深色主题的对比度", "林小雨", minutes(60 * 26),
             {"tag: v2.1.0"}),
      commit("larkspire", "Group the activity by local day", "Ada Lovelace", minutes(60 * 27)),
      commit("docs-site", "Publish the 0.9 release notes", "Ada Lovelace", minutes(60 * 24 * 4)),
  };
  // Far more than the five commits listed, in keeping with Truncated: the list is only part of
  // what was found.
  a.workspaceActivity.Total = 412;
  a.workspaceActivity.Truncated = true;
  a.workspaceActivity.Repos = 6;
  a.workspaceActivity.Errors = {{"/home/ada/src/legacy-web", "legacy-web", "git_timeout"},
                                {"/home/ada/src/gone", "gone", "not_found"}};
}

// Long subjects, authors and refs in a narrow window: each row elides its
// subject and keeps its lines apart.
void activityNarrow(App& a) {
  // Only the commits are replaced; the total, the cap and the two errors from activity stay.
  activity(a);
  a.workspaceActivity.Commits = {
      commit("larkspire-desktop-client",
             "Read the workspace overview from disk without blocking the window while a "
             "repository on a slow network share answers",
             "Augusta Ada King, Countess of Lovelace", minutes(5),
             {"HEAD", "feature/workspace-overview-from-disk", "origin/feature/workspace-overview"}),
      commit("api-gateway", "Limit requests per token bucket", "Grace Hopper", minutes(40)),
      commit("design-tokens",
             "设计令牌：深色主题的对比度在所有表面上达到可读的标准，并记录例外情况", "林小雨",
             minutes(60 * 26), {"tag: v2.1.0-release-candidate-for-the-dark-theme"}),
  };
}

// More commits than the page holds: the list scrolls and every row keeps
// its two lines.
void activityLong(App& a) {
  activity(a);
  const char* repos[] = {"larkspire", "api-gateway", "design-tokens", "docs-site"};
  // Adds 24 commits to the five already there, 29 in all. Ages go from 1800 minutes to 1800 + 23 *
  // 90 = 3870, or 30 to 64.5 hours, so the rows spread over several days. Every third one carries
  // "main".
  for (int i = 0; i < 24; ++i) {
    a.workspaceActivity.Commits.push_back(commit(repos[i % 4], "Tune the activity list's rows",
                                                 "Grace Hopper", minutes(60 * 30 + i * 90),
                                                 {i % 3 == 0 ? "main" : "feature/rows"}));
  }
}

void code(App& a) {
  workspaceSet(a);
  a.workspaceTab = 2;
  a.workspaceCodeQuery = "workspacePaths";
  a.workspaceCodePath = "src/";
  a.workspaceCodeSearched = true;
  auto match = [](const char* repo, const char* file, int64_t line, const char* preview) {
    model::WorkspaceCodeMatch m;
    m.RepoPath = std::string("/home/ada/src/") + repo;
    m.RepoName = m.AvatarSeed = repo;
    m.File = file;
    m.Line = line;
    m.Preview = preview;
    return m;
  };
  // Two matches share a file, and two previews keep their leading spaces or tab, so grouping and
  // indentation both show.
  a.workspaceCode.Matches = {
      match("larkspire", "src/service/workspace.cpp", 42,
            "std::vector<std::string> workspacePaths(const std::vector<std::string>& paths,"),
      match("larkspire", "src/service/workspace.cpp", 97,
            "  const auto paths = workspacePaths(in, limit);"),
      match("larkspire", "src/views/workspace/app_workspace.cpp", 18,
            "\t// The set that workspacePaths cleans"),
      match("api-gateway", "src/paths.go", 7, "func workspacePaths(in []string) []string {"),
  };
  a.workspaceCode.Truncated = true;
  a.workspaceCode.Repos = 6;
  a.workspaceCode.Errors = {{"/home/ada/src/legacy-web", "legacy-web", "git_timeout"}};
}

void syncResult(App& a) {
  overview(a);
  model::BulkSyncReport r;
  r.Op = "pull";
  // The counts are set by hand and have to agree with the results below: one done, one skipped and
  // two failed make four.
  r.Total = 4;
  r.OK = 1;
  r.Skipped = 1;
  r.Failed = 2;
  auto result = [](const char* name) {
    model::BulkSyncResult x;
    x.Path = std::string("/home/ada/src/") + name;
    x.Name = name;
    return x;
  };
  auto ok = result("larkspire");
  ok.OK = true;
  auto dirty = result("api-gateway");
  dirty.Skipped = true;
  dirty.Reason = "dirty";
  // A failed result sets neither OK nor Skipped; its error code and message tell it apart. The
  // name stays as it is when the path is replaced.
  auto diverged = result("design-tokens");
  // A path longer than the row: cut in its middle, its folder's name kept.
  diverged.Path = "/home/ada/src/clients/northwind-trading/web-platform/packages/design-tokens";
  diverged.Reason = "diverged";
  diverged.Error = "git_rejected";
  diverged.Ahead = 2;
  diverged.Behind = 3;
  diverged.Message = "fatal: Not possible to fast-forward, aborting.";
  auto auth = result("docs-site");
  auth.Error = "git_auth";
  auth.Message = "fatal: Authentication failed for 'https://***@git.example.com/docs.git/'";
  r.Results = {ok, dirty, diverged, auth};
  a.bulkSyncReport = r;
  a.bulkSyncOpen = true;
}

}  // namespace

// Returns the number of pictures that could not be saved; one failure does not stop the rest.
int renderWorkspacePage(const QString& folder, const char* theme, const char* language) {
  const WorkspaceShot shots[] = {
      {"workspace-overview", overview},
      {"workspace-overview-stale", stale},
      {"workspace-empty", [](App&) {}},
      {"workspace-activity", activity},
      {"workspace-code", code},
      {"workspace-sync-result", syncResult},
      {"workspace-activity-narrow", activityNarrow, {800, 640}},
      {"workspace-activity-long", activityLong, {1000, 640}},
  };
  int failures = 0;
  for (const WorkspaceShot& shot : shots) {
    FakeHost host;
    // Services{} carries no Git service, so what the page shows comes from the arranged state and
    // not from a disk.
    auto app = newRepoApp(host, theme, "", Services{});
    // Without motion, the picture cannot catch an animation halfway.
    FrameworkFixture::settings(*app).Motion = "off";
    app->Navigate("/workspace");
    // Runs after Navigate, so its values replace whatever opening the page has set.
    shot.arrange(*app);
    if (!saveSceneShot(*app, shot.window, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
