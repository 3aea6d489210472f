#include "service/projects.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include "base/file.h"
#include "projects/paths.h"
#include "store/db.h"
#include "testing/isolation.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Snapshots a subscriber received, waited for by condition.
struct Received {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<model::ProjectSnapshot> snaps;

  std::function<void(model::ProjectSnapshot)> Fn() {
    return [this](model::ProjectSnapshot s) {
      std::lock_guard lock(mu);
      snaps.push_back(std::move(s));
      cv.notify_all();
    };
  }
  model::ProjectSnapshot WaitFor(const std::function<bool(const model::ProjectSnapshot&)>& pred) {
    std::unique_lock lock(mu);
    model::ProjectSnapshot found;
    bool ok = cv.wait_for(lock, 20s, [&] {
      for (const auto& s : snaps) {
        if (pred(s)) {
          found = s;
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(ok) << "no such snapshot";
    return found;
  }
};

std::shared_ptr<store::DB> openDB(const TempDir& tmp) {
  auto db = store::DB::Open(testing::bg, tmp.Join("app.db"));
  EXPECT_TRUE(db);
  return *db;
}

TEST(Projects, ConvertsEveryFieldOfASnapshot) {
  EXPECT_EQ(toModel(nullptr).Version, 0u);

  auto snap = std::make_shared<projects::Snapshot>();
  projects::Repo r;
  r.Path = "/w/a";
  r.Name = "a";
  r.Remote = "https://h/a.git";
  r.Branch = "main";
  r.Mtime = base::Time::FromUnix(10, 5);
  snap->Repos = {r};
  snap->Roots = {"/w"};
  snap->Hidden = {"/w/a"};
  snap->Scanning = true;
  snap->Stale = true;
  snap->ScannedAt = base::Time::FromUnix(20, 0);
  snap->Err = "save-failed";
  snap->Version = 7;
  projects::RepoStat st;
  st.Upstream = true;
  st.Ahead = 2;
  st.Behind = 3;
  st.Dirty = 4;
  st.DetachedHead = true;
  st.Read = base::Time::FromUnix(30, 0);
  snap->Stats = {{"/w/a", st}};

  model::ProjectSnapshot m = toModel(snap);
  ASSERT_EQ(m.Repos.size(), 1u);
  EXPECT_EQ(m.Repos[0].Path, "/w/a");
  EXPECT_EQ(m.Repos[0].Name, "a");
  EXPECT_EQ(m.Repos[0].Remote, "https://h/a.git");
  EXPECT_EQ(m.Repos[0].Branch, "main");
  EXPECT_EQ(m.Repos[0].Mtime, r.Mtime);
  EXPECT_EQ(m.Roots, snap->Roots);
  EXPECT_EQ(m.Hidden, snap->Hidden);
  EXPECT_TRUE(m.Scanning && m.Stale);
  EXPECT_EQ(m.ScannedAt, snap->ScannedAt);
  EXPECT_EQ(m.Err, "save-failed");
  EXPECT_EQ(m.Version, 7u);
  ASSERT_EQ(m.Stats.size(), 1u);
  const model::ProjectStat& ms = m.Stats.at("/w/a");
  EXPECT_TRUE(ms.Upstream && ms.DetachedHead && !ms.NotRepo);
  EXPECT_EQ(ms.Ahead, 2);
  EXPECT_EQ(ms.Behind, 3);
  EXPECT_EQ(ms.Dirty, 4);
}

TEST(Projects, SnapshotBeforeRestoreIsEmptyAndRestoreReturnsTheSavedCatalogue) {
  TempDir tmp;
  auto db = openDB(tmp);
  projects::Index saved;
  projects::Repo r;
  r.Path = tmp.Join("a");
  r.Name = "a";
  saved.Repos = {r};
  saved.Roots = {tmp.Path()};
  ASSERT_FALSE(db->SaveIndex(testing::bg, saved));

  auto p = NewProjects(db, nullptr, {}, nullptr);
  model::ProjectSnapshot before = p->Snapshot();
  EXPECT_EQ(before.Version, 0u);
  EXPECT_TRUE(before.Repos.empty());

  model::ProjectSnapshot restored = p->Restore();
  EXPECT_TRUE(restored.Stale);
  EXPECT_EQ(restored.Version, 1u);
  ASSERT_EQ(restored.Repos.size(), 1u);
  EXPECT_EQ(restored.Repos[0].Path, tmp.Join("a"));
  EXPECT_EQ(p->Snapshot().Version, 1u);
  p->Close();
  p->Close();
}

TEST(Projects, AnAdapterWithoutAServiceDoesNothing) {
  Projects p(nullptr, {});
  p.AddRepo("/x");
  p.AddRoot("/x");
  p.Hide("/x");
  p.Unhide("/x");
  p.Scan();
  p.ScanIfStale(1s);
  EXPECT_EQ(p.Restore().Version, 0u);
  EXPECT_EQ(p.Snapshot().Version, 0u);
  p.Close();
  p.Close();
}

// The statistics use the settings' git executable, and "git" from the
// search path when the setting is empty.
TEST(Projects, StatusReadingsRunTheSettingsGitExecutable) {
  TempDir tmp;
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "one");
  repo.Write("a.txt", "changed\n");
  std::string marker = tmp.Join("ran");
  std::string wrapper = tmp.Join("git-wrapper");
  ASSERT_FALSE(base::WriteFileAtomic(
      wrapper, "#!/bin/sh\necho x >> '" + marker + "'\nexec '" + testing::GitPath() + "' \"$@\"\n",
      0700));

  struct Case {
    std::string binary;
    bool wrapperRuns;
  };
  for (const Case& c : {Case{"", false}, Case{wrapper, true}}) {
    SCOPED_TRACE(c.binary);
    (void)::unlink(marker.c_str());
    auto cfg =
        config::Store::Open(tmp.Join("settings-" + std::to_string(c.wrapperRuns) + ".json")).Store;
    ASSERT_FALSE(cfg->Update([&](config::Settings& s) {
                      s.Git.Binary = c.binary;
                      return base::Err();
                    })
                     .Err);
    TempDir data;  // a catalogue of its own: the repository is new to it
    auto p = NewProjects(openDB(data), cfg, {}, nullptr);
    Received got;
    p->Subscribe(got.Fn());
    p->Restore();
    p->AddRepo(repo.Root());
    std::string path = projects::normPath(repo.Root());
    model::ProjectSnapshot s =
        got.WaitFor([&](const model::ProjectSnapshot& x) { return x.Stats.contains(path); });
    EXPECT_EQ(s.Stats[path].Dirty, 1);
    EXPECT_EQ(s.Repos.at(0).Branch, "main");
    EXPECT_EQ(testing::PathExists(marker), c.wrapperRuns);
    p->Close();
  }
}

TEST(Projects, RequestsCleanTheirPathsAndReachTheCatalogue) {
  TempDir tmp;
  testing::TempRepo repo;
  auto p = NewProjects(openDB(tmp), nullptr, {}, nullptr);
  Received got;
  p->Subscribe(got.Fn());
  p->Restore();
  p->AddRoot(tmp.Path() + "/./");
  p->AddRepo(repo.Root() + "//");
  p->Hide(repo.Root());
  std::string path = projects::normPath(repo.Root());
  model::ProjectSnapshot s = got.WaitFor(
      [&](const model::ProjectSnapshot& x) { return !x.Hidden.empty() && !x.Scanning; });
  EXPECT_TRUE(std::find(s.Roots.begin(), s.Roots.end(), tmp.Path()) != s.Roots.end());
  ASSERT_EQ(s.Repos.size(), 1u);
  EXPECT_EQ(s.Repos[0].Path, path);
  EXPECT_EQ(s.Hidden, (std::vector<std::string>{path}));
  p->Unhide(repo.Root() + "/");
  got.WaitFor(
      [&](const model::ProjectSnapshot& x) { return x.Version > s.Version && x.Hidden.empty(); });
  EXPECT_EQ(p->FirstRepo(repo.Root() + "/"), path);
  p->Close();
}

}  // namespace
}  // namespace larkspire::service
