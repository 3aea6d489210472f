/*
 * Runs real containers over a temporary settings file, database and log folder, with an in-memory
 * secret store in place of the desktop's. Most tests build a process container, derive one or two
 * windows from it, act through one and look at the result through another or through the process.
 * That shows both halves of the wiring: shared services carry a change across, while a repository
 * opened in one window is unknown to the next. The rest check how recent repositories turn into
 * extra scan folders.
 */
#include "appsvc/container.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "apperr/error.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::appsvc {
namespace {

class ContainerTest : public ::testing::Test {
 protected:
  // Builds a process container on the fixture's folder. With no notify given, the member stays
  // empty and NewContainer falls back to desktop notifications, so a test that shows one passes
  // its own function.
  std::shared_ptr<Container> process(NotifyFunc notify = {}) {
    auto cfg = config::Store::Open(dir_.Join("settings.json"));
    EXPECT_EQ(cfg.Err, nullptr);
    auto db = store::DB::Open(base::Context::Background(), dir_.Join("larkspire.db"));
    EXPECT_TRUE(db);
    auto logs = logging::Setup(dir_.Join("logs"), logging::Level::Info, 0, 0, false);
    EXPECT_TRUE(logs);
    // Kept so that a test can close the database underneath a running container.
    db_ = *db;
    platform::Paths paths;
    paths.UserData = dir_.Path();
    paths.Logs = dir_.Join("logs");
    DesktopServices desktop;
    // Set explicitly, since an empty member would make NewContainer use the desktop's Secret
    // Service.
    desktop.Secrets = platform::NewMemorySecrets();
    desktop.Notify = std::move(notify);
    return NewContainer(
        cfg.Store, db_, *logs, task::Runner::New({}), "1.0.0", [] { return std::string("en"); },
        [] { return std::string("GB"); }, paths, std::move(desktop));
  }

  // Declared before db_ and so destroyed after it: the folder outlasts the fixture's hold on the
  // database.
  larkspire::testing::TempDir dir_;
  std::shared_ptr<store::DB> db_;
};

TEST_F(ContainerTest, WindowsShareTheSharedServicesAndOwnTheirGit) {
  auto p = process();
  auto a = NewWindowContainer(p);
  auto b = NewWindowContainer(p);
  ASSERT_TRUE(a && b);
  // The comparisons are of pointers, so equality means the very same object and not merely equal
  // contents.
  for (const auto& w : {a, b}) {
    EXPECT_EQ(w->Settings, p->Settings);
    EXPECT_EQ(w->Notes, p->Notes);
    EXPECT_EQ(w->Editors, p->Editors);
    EXPECT_EQ(w->Diagnostics, p->Diagnostics);
    EXPECT_EQ(w->Updates, p->Updates);
    EXPECT_EQ(w->Shortcuts, p->Shortcuts);
    // Checked for null first, because two null pointers would pass the equality check below.
    ASSERT_NE(w->Projects, nullptr);
    EXPECT_EQ(w->Projects, p->Projects);
    EXPECT_EQ(w->Secrets, p->Secrets);
    ASSERT_NE(w->MCP, nullptr);
    EXPECT_EQ(w->MCP, p->MCP);
    EXPECT_EQ(w->mcpBinding, p->mcpBinding);
    EXPECT_EQ(w->Tasks, p->Tasks);
    EXPECT_EQ(w->cfg, p->cfg);
    EXPECT_EQ(w->db, p->db);
    EXPECT_EQ(w->appVersion, "1.0.0");
    ASSERT_NE(w->Git, nullptr);
    EXPECT_NE(w->Git, p->Git);
    ASSERT_NE(w->Files, nullptr);
    EXPECT_NE(w->Files, p->Files);
    ASSERT_NE(w->AI, nullptr);
    EXPECT_NE(w->AI, p->AI);
  }
  // Differing from the process's services doesn't prove that the windows differ from each other,
  // so that is checked separately.
  EXPECT_NE(a->Git, b->Git);
  EXPECT_NE(a->Files, b->Files);
  EXPECT_NE(a->AI, b->AI);

  // A setting changed through one window is what the other reads.
  ASSERT_EQ(a->Settings
                ->Update([](config::Settings& s) {
                  s.Theme = "dark";
                  return base::Err{};
                })
                .Err,
            nullptr);
  EXPECT_EQ(b->Settings->Snapshot().Theme, "dark");

  EXPECT_EQ(NewWindowContainer(nullptr), nullptr);
}

TEST_F(ContainerTest, TheAutomationToolsServeTheRoutedWindow) {
  auto p = process();
  // Until a window takes the focus, the process container's own services.
  EXPECT_EQ(p->mcpBinding->Snapshot().git, p->Git);
  EXPECT_EQ(p->mcpBinding->Snapshot().files, p->Files);

  auto a = NewWindowContainer(p);
  auto b = NewWindowContainer(p);
  larkspire::testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "first");
  ASSERT_OK_AND_ASSIGN(auto opened, a->Git->Open(base::Context::Background(), repo.Root()));
  // Built once over the process's binding. The windows' copies hold the same binding, so routing
  // through either of them redirects these tools.
  mcp::GitSource tools(p->mcpBinding);

  a->RouteMCP(a->Git, a->Files);
  EXPECT_TRUE(tools.Status(base::Context::Background(), opened.ID));
  b->RouteMCP(b->Git, b->Files);
  // The same ID that worked a moment ago now fails, because the tools ask b's Git, which never
  // opened the repository.
  auto status = tools.Status(base::Context::Background(), opened.ID);
  ASSERT_FALSE(status);
  EXPECT_EQ(apperr::CodeOf(status.error()), "git_not_repo");
  EXPECT_EQ(p->mcpBinding->Snapshot().files, b->Files);
}

TEST_F(ContainerTest, AWindowsFilesReadTheRepositoriesOfItsOwnGit) {
  auto p = process();
  auto a = NewWindowContainer(p);
  auto b = NewWindowContainer(p);
  larkspire::testing::TempRepo repo;
  repo.CommitFile("README.md", "# Hello\n", "base");
  const auto ctx = base::Context::Background();
  ASSERT_OK_AND_ASSIGN(auto opened, a->Git->Open(ctx, repo.Root()));
  ASSERT_OK_AND_ASSIGN(auto read, a->Files->RepoPreview(ctx, opened.ID, "README.md", 0));
  EXPECT_EQ(read.Lines, std::vector<std::string>{"# Hello"});
  // The ID is valid only in the window that opened it, even though both windows share one
  // database.
  EXPECT_THAT(b->Files->RepoPreview(ctx, opened.ID, "README.md", 0),
              larkspire::testing::HasCode("git_not_repo"));
}

// A window's AI service reads the shared settings and keeps profile secrets
// in the shared credential store, and stays closed once closed.
TEST_F(ContainerTest, AWindowsAIUsesTheSharedSettingsAndCredentialStore) {
  auto p = process();
  auto a = NewWindowContainer(p);
  auto b = NewWindowContainer(p);
  EXPECT_FALSE(a->AI->Configured());
  ASSERT_EQ(a->Settings
                ->Update([](config::Settings& s) {
                  s.AI.Enabled = true;
                  config::AgentProfile work;
                  work.ID = "work";
                  work.Command = "agent";
                  work.EnvKeys = {"TOKEN"};
                  s.AI.Profiles = {work};
                  return base::Err{};
                })
                .Err,
            nullptr);
  // Changed through a and read through b, which was built before the change: the AI service looks
  // at the current settings rather than a copy from its construction.
  EXPECT_TRUE(b->AI->Configured());
  ASSERT_THAT(a->AI->SetEnvSecret("work", "TOKEN", "t-1"), larkspire::testing::IsOk());
  // The stored key is made of a fixed prefix, the profile's ID and the variable's name, here
  // "work" and "TOKEN".
  EXPECT_EQ(p->Secrets->Get("larkspire.ai.work.TOKEN").value_or(""), "t-1");
  EXPECT_EQ(b->AI->SecretStatus("work", {"TOKEN"}), (std::map<std::string, bool>{{"TOKEN", true}}));
  a->AI->Close();
  // Closing acts on one window's service only; b's goes on working.
  EXPECT_TRUE(a->AI->stopped());
  EXPECT_FALSE(b->AI->stopped());
}

// A window's forge service finds the remotes of its own window's
// repositories, keeps tokens in the shared credential store and reads the
// provider overrides of the settings at every call.
TEST_F(ContainerTest, AWindowsForgeUsesItsGitTheCredentialStoreAndTheSettings) {
  auto p = process();
  auto a = NewWindowContainer(p);
  auto b = NewWindowContainer(p);
  ASSERT_TRUE(a->Forge && b->Forge);
  EXPECT_NE(a->Forge, b->Forge);
  larkspire::testing::TempRepo repo;
  repo.CommitFile("README.md", "# Hello\n", "base");
  repo.Git({"remote", "add", "origin", "https://git.example.org/team/app.git"});
  const auto ctx = base::Context::Background();
  ASSERT_OK_AND_ASSIGN(auto opened, a->Git->Open(ctx, repo.Root()));

  // The spaces and capitals are deliberate: the token is stored under the trimmed, lower-case
  // host, which is also how it matches the host of the remote.
  ASSERT_THAT(b->Forge->SetToken(" Git.Example.org ", "t-1"), larkspire::testing::IsOk());
  EXPECT_EQ(p->Secrets->Get("forge.git.example.org").value_or(""), "t-1");
  ASSERT_OK_AND_ASSIGN(auto before, a->Forge->Hosts(ctx, opened.ID));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].Host, "git.example.org");
  // The token was set through b, yet a reports the host as configured, since both look in the
  // shared store.
  EXPECT_TRUE(before[0].Configured);
  // No provider is known for this host until the settings name one below.
  EXPECT_FALSE(before[0].Supported());

  ASSERT_EQ(a->Settings
                ->Update([](config::Settings& s) {
                  s.Git.ForgeProviders = {{"git.example.org", "gitea"}};
                  return base::Err{};
                })
                .Err,
            nullptr);
  // The same Forge object gives a new answer without being rebuilt, as its callback takes a fresh
  // settings snapshot.
  ASSERT_OK_AND_ASSIGN(auto after, a->Forge->Hosts(ctx, opened.ID));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Override, "gitea");
  EXPECT_EQ(after[0].Provider, "gitea");
  EXPECT_THAT(b->Forge->Hosts(ctx, opened.ID), larkspire::testing::HasCode("git_not_repo"));
}

TEST_F(ContainerTest, WiresTheDesktopServicesAndTheSummary) {
  // Captured by reference in the callback, so it is declared before the containers that hold the
  // callback and outlives them.
  std::string shown;
  auto p = process([&](std::string_view title, std::string_view body, std::function<void()>) {
    shown = std::string(title) + ": " + std::string(body);
    return base::Err{};
  });
  auto w = NewWindowContainer(p);
  // Show returns an error that is null on success, hence EXPECT_FALSE. The process's notify
  // function is reached through a window's copy.
  EXPECT_FALSE(w->Notifications.Show("Fetched", "origin"));
  EXPECT_EQ(shown, "Fetched: origin");

  ASSERT_FALSE(w->Secrets->Set("token", "s3cret"));
  EXPECT_EQ(p->Secrets->Get("token").value_or(""), "s3cret");

  ASSERT_OK_AND_ASSIGN(auto info, w->Diagnostics->Info(base::Context::Background()));
  EXPECT_EQ(info.AppVersion, "1.0.0");
  EXPECT_EQ(info.Locale, "en");
  EXPECT_EQ(info.Region, "GB");
}

TEST(ScanRootsTest, ParentsOfTheRecentRepositories) {
  struct Case {
    const char* name;
    std::vector<std::string> recent;
    std::vector<std::string> want;
  };
  std::vector<std::string> many;
  std::vector<std::string> first20;
  // 25 paths with 25 different parents, "/r0" to "/r24"; only "/r0" to "/r19" are expected, so the
  // cut keeps the head of the list.
  for (int i = 0; i < 25; i++) {
    many.push_back("/r" + std::to_string(i) + "/repo");
    if (i < 20) first20.push_back("/r" + std::to_string(i));
  }
  // In the first case "/w/a" comes from two repositories and is listed once, "/w" follows from
  // "/w/b", and "/z" adds nothing because its parent is the root. The result keeps the order in
  // which parents first appear.
  const Case cases[] = {
      {"shared parents once, the root never", {"/w/a/x", "/w/a/y", "/w/b", "/z"}, {"/w/a", "/w"}},
      {"no folder part", {"repo", "", "/w/a/x"}, {"/w/a"}},
      {"at most twenty", many, first20},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<model::RecentRepo> recent;
    for (const auto& path : c.recent) {
      model::RecentRepo repo;
      repo.Path = path;
      recent.push_back(repo);
    }
    EXPECT_EQ(scanRootsFrom(recent), c.want);
  }
}

// The catalogue scans the parents of the recent repositories besides its
// own roots, and never saves them as roots.
TEST_F(ContainerTest, TheCatalogueScansTheFoldersOfTheRecentRepositories) {
  auto p = process();
  larkspire::testing::TempDir parent;
  std::string repo = parent.Join("recent-one");
  ASSERT_FALSE(base::MkdirAll(repo, 0700));
  ASSERT_EQ(larkspire::testing::RunGit(repo, {"init", "-q"}).ExitStatus, 0);
  // Opening the repository is what puts it on the recent list, from which the catalogue's callback
  // derives the parent folder.
  ASSERT_TRUE(p->Git->Open(base::Context::Background(), repo));
  std::mutex mu;
  std::condition_variable cv;
  std::optional<model::ProjectSnapshot> scanned;
  p->Projects->Subscribe([&](model::ProjectSnapshot s) {
    std::lock_guard lock(mu);
    // Snapshots from before or during a scan are passed over: one counts only when scanning has
    // ended and it carries a scan time.
    if (!s.Scanning && !s.ScannedAt.IsZero()) scanned = std::move(s);
    cv.notify_all();
  });
  p->Projects->Restore();
  p->Projects->Scan();
  // Locked only after Restore and Scan, because the subscriber takes mu too and a std::mutex can't
  // be locked twice by one thread.
  std::unique_lock lock(mu);
  // The predicate is tested before waiting, so a scan that has already finished isn't missed.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return scanned.has_value(); }));
  ASSERT_EQ(scanned->Repos.size(), 1u);
  EXPECT_EQ(scanned->Repos[0].Name, "recent-one");
  EXPECT_TRUE(std::find(scanned->Roots.begin(), scanned->Roots.end(), parent.Path()) ==
              scanned->Roots.end());
  // Released before Close so that a subscriber call still under way can take mu and finish.
  lock.unlock();
  // Closed here because p was declared before mu, cv and scanned and outlives them, while the
  // subscriber refers to all three.
  p->Projects->Close();
}

TEST_F(ContainerTest, AFailedRecentReadGivesNoExtraRoots) {
  auto p = process();
  // The container shares this database object, so its Git can no longer read the recent list.
  ASSERT_FALSE(db_->Close());
  EXPECT_TRUE(ExtraScanRoots(*p->Git).empty());
}

}  // namespace
}  // namespace larkspire::appsvc
