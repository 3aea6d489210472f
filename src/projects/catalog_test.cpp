#include "projects/catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "base/file.h"
#include "base/path.h"
#include "projects/paths.h"
#include "store/db.h"
#include "testing/log_capture.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "testing/wait.h"

namespace larkspire::projects {
namespace {

using namespace std::chrono_literals;
using testing::RunGit;
using testing::TempDir;
using SnapPtr = std::shared_ptr<const projects::Snapshot>;

// Makes a repository at dir with one commit, on branch "main".
void makeRepo(const std::string& dir) {
  ASSERT_FALSE(base::MkdirAll(dir, 0700));
  ASSERT_EQ(RunGit(dir, {"init", "-q", "-b", "main"}).ExitStatus, 0);
  ASSERT_EQ(RunGit(dir, {"commit", "-q", "--allow-empty", "-m", "one"}).ExitStatus, 0);
}

Repo entry(std::string path, std::string name, std::string remote = {}) {
  Repo r;
  r.Path = std::move(path);
  r.Name = std::move(name);
  r.Remote = std::move(remote);
  return r;
}

void mkdir(const std::string& dir) {
  ASSERT_FALSE(base::MkdirAll(dir, 0700));
}

// A store that counts saves and can be told to fail them, over the real
// database on a temporary file.
class CountingStore final : public IndexStore {
 public:
  explicit CountingStore(std::shared_ptr<store::DB> db) : db_(std::move(db)) {}
  base::Result<Index> LoadIndex(const base::Context& ctx) override { return db_->LoadIndex(ctx); }
  base::Err SaveIndex(const base::Context& ctx, const Index& index) override {
    ++saves;
    if (failSaves) return base::New("disk full");
    return db_->SaveIndex(ctx, index);
  }
  std::atomic<int> saves{0};
  std::atomic<bool> failSaves{false};

 private:
  std::shared_ptr<store::DB> db_;
};

// Counts the final batches of read runs, raised from the actor's hook; a
// test waits for the count instead of polling.
class Finals {
 public:
  std::function<void(bool)> Hook() {
    return [this](bool final) {
      if (!final) return;
      std::lock_guard lock(mu_);
      ++n_;
      cv_.notify_all();
    };
  }
  // True once n final batches were applied; false after 20 s.
  [[nodiscard]] bool Wait(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 20s, [&] { return n_ >= n; });
  }
  int Count() {
    std::lock_guard lock(mu_);
    return n_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

// A catalogue over a temporary home folder and database, a fake clock and
// a record of every publication.
struct Catalog {
  TempDir tmp;
  std::string home = tmp.Join("home");
  std::shared_ptr<store::DB> db;
  std::shared_ptr<CountingStore> store;
  std::atomic<int64_t> clockSec{1'700'000'000};
  testing::RecordingLogger log;
  Hooks hooks;
  std::shared_ptr<Service> svc;

  std::mutex mu;
  std::condition_variable published;
  std::vector<SnapPtr> snaps;

  Catalog() {
    mkdir(home);
    auto opened = store::DB::Open(testing::bg, tmp.Join("app.db"));
    EXPECT_TRUE(opened);
    db = *opened;
    store = std::make_shared<CountingStore>(db);
  }
  ~Catalog() {
    if (svc) svc->Close();
  }

  base::Time now() const { return base::Time::FromUnix(clockSec.load(), 0); }

  void Start(std::function<std::vector<std::string>()> extra = nullptr) {
    svc = Service::New(Deps{.Store = store,
                            .ExtraRoots = std::move(extra),
                            .Home = home,
                            .GitBinary = nullptr,
                            .Logger = log.logger,
                            .Now = [this] { return now(); },
                            .Test = hooks});
    svc->Subscribe([this](const SnapPtr& s) {
      std::lock_guard lock(mu);
      snaps.push_back(s);
      published.notify_all();
    });
  }

  // Waits for a publication that satisfies pred (at most 20 s) and returns it.
  SnapPtr WaitFor(const std::function<bool(const projects::Snapshot&)>& pred) {
    std::unique_lock lock(mu);
    SnapPtr found;
    published.wait_for(lock, 20s, [&] {
      for (const auto& s : snaps) {
        if (pred(*s)) {
          found = s;
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(found) << "no such snapshot was published";
    return found ? found : std::make_shared<const projects::Snapshot>();
  }

  // Waits for the end of the scan that follows publication version after.
  SnapPtr WaitScanned(uint64_t after) {
    return WaitFor([after](const projects::Snapshot& s) {
      return s.Version > after && !s.Scanning && !s.ScannedAt.IsZero() && !s.Stale;
    });
  }

  std::vector<std::string> paths(const projects::Snapshot& s) const {
    std::vector<std::string> out;
    for (const Repo& r : s.Repos) out.push_back(r.Path);
    return out;
  }
};

TEST(Catalog, SnapshotBeforeRestoreIsEmpty) {
  Catalog c;
  c.Start();
  SnapPtr s = c.svc->Snapshot();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Version, 0u);
  EXPECT_TRUE(s->Repos.empty() && s->Roots.empty());
}

TEST(Catalog, RestoreWithNothingSavedTakesTheDefaultRootsAndScansWhenAsked) {
  Catalog c;
  mkdir(c.home + "/src");
  mkdir(c.home + "/dev");
  ASSERT_FALSE(base::WriteFileAtomic(c.home + "/code", "a file, not a folder"));
  makeRepo(c.home + "/dev/one");
  c.Start();
  c.svc->Restore();
  SnapPtr s = c.svc->Snapshot();
  EXPECT_EQ(s->Version, 1u);
  EXPECT_EQ(s->Roots, (std::vector<std::string>{c.home + "/dev", c.home + "/src"}));
  EXPECT_FALSE(s->Stale);
  EXPECT_TRUE(s->ScannedAt.IsZero());
  EXPECT_TRUE(s->Repos.empty());
  EXPECT_EQ(testing::CountOf(c.log.handler->TakeLines(), "INFO projects.cache"), 0);

  c.svc->ScanIfStale(std::chrono::hours(1));
  SnapPtr done = c.WaitScanned(1);
  EXPECT_EQ(c.paths(*done), (std::vector<std::string>{normPath(c.home + "/dev/one")}));
  EXPECT_EQ(done->Repos[0].Branch, "main");
  EXPECT_EQ(done->ScannedAt, c.now());
}

TEST(Catalog, RestoredIndexIsStaleAndTheFirstScanIfStaleScansWhateverItsAge) {
  Catalog c;
  mkdir(c.home + "/dev");
  makeRepo(c.home + "/dev/one");
  Index saved;
  saved.Repos = {entry(normPath(c.home + "/dev/one"), "one")};
  saved.Roots = {c.home + "/dev"};
  saved.ScannedAt = c.now();  // scanned just now
  ASSERT_FALSE(c.db->SaveIndex(testing::bg, saved));
  c.Start();
  c.svc->Restore();
  SnapPtr s = c.svc->Snapshot();
  EXPECT_TRUE(s->Stale);
  EXPECT_EQ(s->Roots, saved.Roots);
  EXPECT_EQ(c.log.handler->TakeLines(),
            (std::vector<std::string>{"INFO projects.cache outcome=restored n=1 hidden=0"}));

  c.svc->ScanIfStale(std::chrono::hours(24));
  SnapPtr done = c.WaitScanned(s->Version);
  EXPECT_EQ(done->Repos[0].Branch, "main");
  // The stale catalogue's scan forces a sweep, though the list did not
  // change in path.
  SnapPtr swept = c.WaitFor([](const projects::Snapshot& x) { return !x.Stats.empty(); });
  EXPECT_EQ(swept->Stats.begin()->first, normPath(c.home + "/dev/one"));

  // Fresh now: ScanIfStale does nothing until the catalogue is old enough.
  c.svc->Barrier();
  uint64_t v = c.svc->Snapshot()->Version;
  c.svc->ScanIfStale(std::chrono::hours(24));
  c.svc->Barrier();
  EXPECT_EQ(c.svc->Snapshot()->Version, v);
  c.clockSec += 24 * 3600;
  c.svc->ScanIfStale(std::chrono::hours(24));
  c.WaitScanned(v);
}

TEST(Catalog, ThreeScansDuringAScanLeadToExactlyOneMore) {
  Catalog c;
  mkdir(c.home + "/dev");
  std::atomic<int> started{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  testing::Signal firstRunning;
  c.hooks.scanStarted = [&](const base::Context&) {
    if (++started == 1) {
      firstRunning.Raise();
      released.wait();
    }
  };
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  ASSERT_TRUE(firstRunning.Wait());
  c.svc->Scan();
  c.svc->Scan();
  c.svc->Scan();
  c.svc->ScanIfStale(0ns);  // does nothing while a scan runs
  c.svc->Barrier();
  SnapPtr during = c.svc->Snapshot();
  EXPECT_TRUE(during->Scanning);
  release.set_value();
  // The first scan's end is published before the queued one starts: wait
  // for the second scan's start and then for its end.
  SnapPtr second = c.WaitFor(
      [&](const projects::Snapshot& s) { return s.Version > during->Version && s.Scanning; });
  c.WaitFor(
      [&](const projects::Snapshot& s) { return s.Version > second->Version && !s.Scanning; });
  c.svc->Barrier();
  EXPECT_EQ(started.load(), 2);
  EXPECT_FALSE(c.svc->Snapshot()->Scanning);
}

TEST(Catalog, UnchangedScanPublishesANewScanTimeButSavesNothing) {
  Catalog c;
  mkdir(c.home + "/dev");
  makeRepo(c.home + "/dev/one");
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  SnapPtr first = c.WaitScanned(1);
  EXPECT_EQ(c.store->saves.load(), 1);
  base::Time firstScan = first->ScannedAt;

  c.clockSec += 60;
  c.svc->Scan();
  SnapPtr second = c.WaitFor([&](const projects::Snapshot& s) {
    return s.Version > first->Version && !s.Scanning && s.ScannedAt > firstScan;
  });
  EXPECT_EQ(second->Repos, first->Repos);
  EXPECT_EQ(c.store->saves.load(), 1);
  auto saved = c.db->LoadIndex(testing::bg);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->ScannedAt, firstScan);  // the time of the last change
  auto lines = c.log.handler->TakeLines();
  auto count = [&](std::string_view prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with(prefix); });
  };
  EXPECT_EQ(count("INFO projects.scan outcome=succeeded n=1 pinned=0 ms="), 1);
  EXPECT_EQ(count("INFO projects.scan outcome=unchanged n=1 pinned=0 ms="), 1);
}

TEST(Catalog, AFailedSaveAfterAScanIsReportedInTheSnapshot) {
  Catalog c;
  mkdir(c.home + "/dev");
  makeRepo(c.home + "/dev/one");
  c.store->failSaves = true;
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  SnapPtr s = c.WaitScanned(1);
  EXPECT_EQ(s->Err, "save-failed");
  EXPECT_EQ(s->Repos.size(), 1u);  // kept in memory and published
  auto lines = c.log.handler->TakeLines();
  EXPECT_EQ(testing::CountOf(lines, "WARN projects.scan outcome=save-failed err=disk full"), 1);

  // The next changing scan that saves clears it.
  c.store->failSaves = false;
  makeRepo(c.home + "/dev/two");
  c.svc->Scan();
  SnapPtr next = c.WaitFor([&](const projects::Snapshot& x) { return x.Repos.size() == 2; });
  EXPECT_EQ(next->Err, "");
}

TEST(Catalog, AddRootOfAKnownRootAddsNothingButScans) {
  Catalog c;
  mkdir(c.home + "/dev");
  // "~" is the user's home folder.
  std::string name = "roots-" + base::BaseName(c.tmp.Path());
  std::string root = std::string(std::getenv("HOME")) + "/" + name;
  mkdir(root);
  ASSERT_EQ(::symlink(root.c_str(), c.tmp.Join("link-to-root").c_str()), 0);
  std::atomic<int> scans{0};
  c.hooks.scanStarted = [&](const base::Context&) { ++scans; };
  c.Start();
  c.svc->Restore();
  uint64_t v = c.svc->Snapshot()->Version;
  c.svc->AddRoot(root);
  c.WaitScanned(v);
  EXPECT_EQ(c.store->saves.load(), 1);
  const std::vector<std::string> roots{c.home + "/dev", root};
  for (const std::string& spelling :
       {"~/" + name, c.tmp.Join("link-to-root"), root + "/", root + "/../" + name, name}) {
    SCOPED_TRACE(spelling);
    int before = scans;
    v = c.svc->Snapshot()->Version;
    c.svc->AddRoot(spelling);
    c.WaitScanned(v);
    c.svc->Barrier();
    EXPECT_EQ(scans.load(), before + 1);
    EXPECT_EQ(c.svc->Snapshot()->Roots, roots);
  }
  EXPECT_EQ(c.store->saves.load(), 1);

  // Letter case tells folders apart: another root, saved and walked.
  std::string other = std::string(std::getenv("HOME")) + "/Roots-" + base::BaseName(c.tmp.Path());
  makeRepo(other + "/one");
  v = c.svc->Snapshot()->Version;
  c.svc->AddRoot(other);
  SnapPtr s = c.WaitFor([&](const projects::Snapshot& x) {
    return x.Version > v && !x.Scanning && x.Repos.size() == 1;
  });
  EXPECT_EQ(s->Roots, (std::vector<std::string>{c.home + "/dev", root, other}));
  EXPECT_EQ(c.db->LoadIndex(testing::bg)->Roots, s->Roots);
  EXPECT_EQ(
      testing::CountOf(c.log.handler->TakeLines(), "INFO projects.add what=root outcome=succeeded"),
      2);
}

TEST(Catalog, ExtraRootsAreScannedButNeverSaved) {
  Catalog c;
  mkdir(c.home + "/dev");
  std::string extra = c.tmp.Join("elsewhere");
  makeRepo(extra + "/one");
  c.Start([&] { return std::vector<std::string>{extra, "", c.home + "/dev"}; });
  c.svc->Restore();
  c.svc->Scan();
  SnapPtr s = c.WaitScanned(1);
  EXPECT_EQ(c.paths(*s), (std::vector<std::string>{normPath(extra + "/one")}));
  EXPECT_EQ(s->Roots, (std::vector<std::string>{c.home + "/dev"}));
  EXPECT_EQ(c.db->LoadIndex(testing::bg)->Roots, s->Roots);
}

TEST(Catalog, AUsualFolderMadeAfterStartIsScanned) {
  Catalog c;
  mkdir(c.home + "/dev");
  c.Start();
  c.svc->Restore();
  ASSERT_EQ(c.svc->Snapshot()->Roots, (std::vector<std::string>{c.home + "/dev"}));
  makeRepo(c.home + "/projects/late");
  c.svc->Scan();
  SnapPtr s = c.WaitScanned(1);
  EXPECT_EQ(c.paths(*s), (std::vector<std::string>{normPath(c.home + "/projects/late")}));
}

TEST(Catalog, AddRepoInsideARepositoryTakesTheEnclosingBranchAndOrigin) {
  Catalog c;
  std::string repo = c.tmp.Join("work/repo");
  makeRepo(repo);
  ASSERT_EQ(RunGit(repo, {"checkout", "-q", "-b", "feature"}).ExitStatus, 0);
  ASSERT_EQ(
      RunGit(repo, {"remote", "add", "origin", "https://user:secret@example.com/r.git"}).ExitStatus,
      0);
  mkdir(repo + "/sub/deeper");
  std::string plain = c.tmp.Join("plain");
  mkdir(plain);
  c.Start();
  c.svc->Restore();

  c.svc->AddRepo(repo + "/sub/deeper/");
  c.svc->AddRepo(plain);
  c.svc->Barrier();
  SnapPtr s = c.svc->Snapshot();
  ASSERT_EQ(s->Repos.size(), 2u);
  const Repo& sub = s->Repos[0];
  EXPECT_EQ(sub.Path, normPath(repo + "/sub/deeper"));
  EXPECT_EQ(sub.Name, "deeper");
  EXPECT_EQ(sub.Branch, "feature");
  EXPECT_EQ(sub.Remote, "https://example.com/r.git");  // never with its password
  EXPECT_EQ(c.db->LoadIndex(testing::bg)->Repos.at(0).Remote, "https://example.com/r.git");
  // A folder that is no repository is listed too, without branch or origin.
  EXPECT_EQ(s->Repos[1].Name, "plain");
  EXPECT_EQ(s->Repos[1].Branch, "");
  EXPECT_EQ(c.store->saves.load(), 2);

  EXPECT_EQ(
      testing::CountOf(c.log.handler->TakeLines(), "INFO projects.add what=repo outcome=succeeded"),
      2);
  // Already listed under another spelling: nothing is added.
  c.svc->AddRepo(repo + "/sub/../sub/deeper");
  c.svc->Barrier();
  EXPECT_EQ(c.svc->Snapshot()->Repos.size(), 2u);
  // The added repository gets its reading without waiting for a sweep.
  SnapPtr read = c.WaitFor([&](const projects::Snapshot& x) {
    return x.Stats.contains(normPath(repo + "/sub/deeper"));
  });
  EXPECT_FALSE(read->Stats.at(normPath(repo + "/sub/deeper")).DetachedHead);
  EXPECT_FALSE(c.svc->Snapshot()->Stats.contains(normPath(plain)));
}

TEST(Catalog, FoldersWhoseNamesDifferInCaseAreTwoEntries) {
  Catalog c;
  makeRepo(c.tmp.Join("src/App"));
  makeRepo(c.tmp.Join("src/app"));
  c.Start();
  c.svc->Restore();
  c.svc->AddRepo(c.tmp.Join("src/App"));
  c.svc->AddRepo(c.tmp.Join("src/app"));
  c.svc->Hide(c.tmp.Join("src/app"));
  c.svc->Barrier();
  SnapPtr s = c.svc->Snapshot();
  EXPECT_EQ(c.paths(*s), (std::vector<std::string>{normPath(c.tmp.Join("src/App")),
                                                   normPath(c.tmp.Join("src/app"))}));
  EXPECT_EQ(s->Hidden, (std::vector<std::string>{normPath(c.tmp.Join("src/app"))}));
  c.svc->Unhide(c.tmp.Join("src/App"));  // another folder: nothing changes
  c.svc->Barrier();
  // The entries and the hidden list, not the version: a repository's
  // statistics may land meanwhile and move it.
  SnapPtr after = c.svc->Snapshot();
  EXPECT_EQ(c.paths(*after), c.paths(*s));
  EXPECT_EQ(after->Hidden, s->Hidden);
}

TEST(Catalog, HideStoresTheEntrysPathAndUnhideTakesAnyForm) {
  Catalog c;
  std::string repo = c.tmp.Join("work/repo");
  makeRepo(repo);
  std::string link = c.tmp.Join("link");
  ASSERT_EQ(::symlink(repo.c_str(), link.c_str()), 0);
  c.Start();
  c.svc->Restore();
  c.svc->AddRepo(repo);
  c.svc->Hide(link);
  c.svc->Hide(repo + "/");  // already hidden
  c.svc->Barrier();
  SnapPtr s = c.svc->Snapshot();
  EXPECT_EQ(s->Hidden, (std::vector<std::string>{normPath(repo)}));
  EXPECT_EQ(c.db->LoadIndex(testing::bg)->Hidden, s->Hidden);

  for (const std::string& form : {link + "/", repo}) {
    SCOPED_TRACE(form);
    c.svc->Hide(repo);
    c.svc->Unhide(form);
    c.svc->Barrier();
    EXPECT_TRUE(c.svc->Snapshot()->Hidden.empty());
  }
  auto lines = c.log.handler->TakeLines();
  EXPECT_EQ(testing::CountOf(lines, "INFO projects.hide outcome=succeeded"), 2);
  EXPECT_EQ(testing::CountOf(lines, "INFO projects.unhide outcome=succeeded"), 2);
}

// Requests come from the main thread: however many wait while the actor is
// busy, none blocks its caller, none is lost and they run in order.
TEST(Catalog, RequestsNeverWaitForABusyCatalogueAndKeepTheirOrder) {
  Catalog c;
  mkdir(c.home + "/dev");
  testing::Signal actorHeld;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  c.hooks.beforeScanDone = [&] {
    actorHeld.Raise();
    released.wait();
  };
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  ASSERT_TRUE(actorHeld.Wait());

  constexpr int kRequests = 100;  // more than a queue of 64 holds
  std::vector<std::string> want;
  for (int i = 0; i < kRequests; ++i) want.push_back(c.tmp.Join("hidden-" + std::to_string(i)));
  testing::Signal allQueued;
  std::thread caller([&] {
    for (const std::string& p : want) c.svc->Hide(p);
    allQueued.Raise();
  });
  bool returned = allQueued.Wait();
  release.set_value();
  caller.join();
  ASSERT_TRUE(returned) << "a request waited for the busy catalogue";
  c.svc->Barrier();
  EXPECT_EQ(c.svc->Snapshot()->Hidden, want);
}

TEST(Catalog, RequestsAfterCloseAreDroppedWithoutWaiting) {
  Catalog c;
  mkdir(c.home + "/dev");
  c.Start();
  c.svc->Restore();
  c.svc->Close();
  c.svc->Close();
  c.svc->Restore();
  c.svc->Scan();
  c.svc->ScanIfStale(0ns);
  c.svc->AddRoot(c.tmp.Path());
  c.svc->AddRepo(c.tmp.Path());
  c.svc->Hide(c.tmp.Path());
  c.svc->Unhide(c.tmp.Path());
  c.svc->RefreshStats();
  c.svc->Barrier();
  EXPECT_EQ(c.svc->Snapshot()->Version, 1u);
  EXPECT_EQ(c.store->saves.load(), 0);
}

TEST(Catalog, CloseCancelsARunningScanAndItsCompletionIsDropped) {
  Catalog c;
  mkdir(c.home + "/dev");
  testing::Signal running;
  // The scan waits until Close has ended its context: Close has marked the
  // catalogue closed before that.
  c.hooks.scanStarted = [&](const base::Context& scan) {
    running.Raise();
    EXPECT_TRUE(scan.WaitFor(10s));
  };
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  ASSERT_TRUE(running.Wait());
  c.svc->Close();
  EXPECT_TRUE(c.svc->Snapshot()->Scanning);  // its completion never ran
}

TEST(Catalog, RestoreKeepsOnlyTheValidPartOfASavedIndex) {
  Catalog c;
  std::string a = c.tmp.Join("a"), b = c.tmp.Join("b");
  mkdir(a);
  mkdir(b);
  ASSERT_EQ(::symlink(a.c_str(), c.tmp.Join("link-a").c_str()), 0);
  Index saved;
  saved.Repos = {entry("relative/x", "x"), entry(a, "a", "https://u:pw@host/a.git"),
                 entry(a + "/", "again"),  entry(c.tmp.Join("link-a"), "through a link"),
                 entry("", "empty"),       entry(b, "b")};
  for (int i = 0; i < 5100; ++i) {
    saved.Repos.push_back(entry("/nowhere/r" + std::to_string(i), "r"));
  }
  saved.Roots = {"~/dev", a, a + "/.", "", b};
  saved.Hidden = {b, "b", b + "//", a};
  ASSERT_FALSE(c.db->SaveIndex(testing::bg, saved));
  c.Start();
  c.svc->Restore();
  SnapPtr s = c.svc->Snapshot();
  ASSERT_EQ(s->Repos.size(), kMaxRestored);
  EXPECT_EQ(s->Repos[0].Name, "a");
  EXPECT_EQ(s->Repos[0].Remote, "https://host/a.git");
  EXPECT_EQ(s->Repos[1].Name, "b");
  EXPECT_EQ(s->Repos.back().Path, "/nowhere/r4997");
  EXPECT_EQ(s->Roots, (std::vector<std::string>{a, b}));
  EXPECT_EQ(s->Hidden, (std::vector<std::string>{a, b}));  // stored sorted
}

TEST(Catalog, ALoadFailureStartsEmptyWithTheDefaultRoots) {
  Catalog c;
  mkdir(c.home + "/work");
  ASSERT_FALSE(c.db->Close());
  c.Start();
  c.svc->Restore();
  SnapPtr s = c.svc->Snapshot();
  EXPECT_FALSE(s->Stale);
  EXPECT_EQ(s->Roots, (std::vector<std::string>{c.home + "/work"}));
  auto lines = c.log.handler->TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("WARN projects.cache outcome=load-failed err=")) << lines[0];
}

TEST(Catalog, TheSavedCatalogueComesBackInTheNextRun) {
  Catalog c;
  mkdir(c.home + "/dev");
  makeRepo(c.home + "/dev/one");
  makeRepo(c.home + "/dev/two");
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  SnapPtr scanned = c.WaitScanned(1);
  c.svc->Hide(c.home + "/dev/two");
  c.svc->Barrier();
  c.svc->Close();

  Catalog again;
  again.db = c.db;
  again.store = std::make_shared<CountingStore>(c.db);
  again.home = c.home;
  again.Start();
  again.svc->Restore();
  SnapPtr s = again.svc->Snapshot();
  EXPECT_EQ(s->Repos, scanned->Repos);
  EXPECT_EQ(s->Hidden, (std::vector<std::string>{normPath(c.home + "/dev/two")}));
  EXPECT_EQ(s->ScannedAt, scanned->ScannedAt);
  EXPECT_TRUE(s->Stale);
}

// ---- status sweeps ----------------------------------------------------------

TEST(CatalogStats, RefreshWithinTheIntervalDoesNothing) {
  Catalog c;
  mkdir(c.home + "/dev");
  makeRepo(c.home + "/dev/one");
  std::atomic<int> reads{0};
  c.hooks.statBegin = [&](const std::string&) { ++reads; };
  Finals finals;
  c.hooks.batchApplied = finals.Hook();
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  c.WaitFor([](const projects::Snapshot& s) { return !s.Stats.empty(); });
  ASSERT_TRUE(finals.Wait(1));
  EXPECT_EQ(reads.load(), 1);

  c.clockSec += 119;
  c.svc->RefreshStats();
  c.svc->Barrier();
  EXPECT_EQ(reads.load(), 1);

  c.clockSec += 1;
  c.svc->RefreshStats();
  ASSERT_TRUE(finals.Wait(2));
  EXPECT_EQ(reads.load(), 2);
  auto lines = c.log.handler->TakeLines();
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& l) {
                      return l.starts_with(
                          "INFO projects.stats outcome=succeeded n=1 read=1 dirty=0 behind=0");
                    }),
      2);
}

TEST(CatalogStats, AForcedSweepDuringOneRunsRightAfterIt) {
  Catalog c;
  mkdir(c.home + "/dev");
  makeRepo(c.home + "/dev/one");
  std::atomic<int> reads{0};
  testing::Signal firstRead;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  c.hooks.statBegin = [&](const std::string&) {
    if (++reads == 1) {
      firstRead.Raise();
      released.wait();
    }
  };
  Finals finals;
  c.hooks.batchApplied = finals.Hook();
  c.Start();
  c.svc->Restore();
  c.svc->Scan();  // the list changes: a forced sweep follows
  ASSERT_TRUE(firstRead.Wait());
  c.clockSec += 3600;
  c.svc->RefreshStats();  // unforced, during the sweep: dropped
  c.svc->Scan();          // unchanged but forced: its sweep waits for the running one
  c.WaitFor([](const projects::Snapshot& s) { return !s.Scanning && s.Version >= 5; });
  c.svc->Barrier();
  EXPECT_EQ(reads.load(), 1);
  release.set_value();
  ASSERT_TRUE(finals.Wait(2));
  c.svc->Barrier();
  EXPECT_EQ(reads.load(), 2);
  EXPECT_EQ(finals.Count(), 2);
}

TEST(CatalogStats, ANewerReadingWinsWhateverTheOrderItArrivesIn) {
  Catalog c;
  mkdir(c.home + "/dev");
  makeRepo(c.home + "/dev/one");
  // The first reading is the newer one (read at t=200, dirty 7), the second
  // the older one (t=100, dirty 1) arriving later.
  std::atomic<int> reads{0};
  c.hooks.readStat = [&](const base::Context&, std::string_view,
                         std::string_view) -> base::Result<RepoStat> {
    RepoStat r;
    bool first = ++reads == 1;
    r.Read = base::Time::FromUnix(first ? 200 : 100, 0);
    r.Dirty = first ? 7 : 1;
    return r;
  };
  Finals finals;
  c.hooks.batchApplied = finals.Hook();
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  ASSERT_TRUE(finals.Wait(1));
  c.svc->Scan();
  ASSERT_TRUE(finals.Wait(2));
  c.svc->Barrier();
  EXPECT_EQ(reads.load(), 2);
  const RepoStat& kept = c.svc->Snapshot()->Stats.at(normPath(c.home + "/dev/one"));
  EXPECT_EQ(kept.Dirty, 7);
  EXPECT_EQ(kept.Read, base::Time::FromUnix(200, 0));
}

TEST(CatalogStats, AtMostEightReadingsRunAtOnce) {
  Catalog c;
  mkdir(c.home + "/dev");
  for (int i = 0; i < 12; ++i) makeRepo(c.home + "/dev/r" + std::to_string(i));
  std::atomic<int> inFlight{0}, peak{0}, reads{0};
  testing::Signal eight;
  c.hooks.statBegin = [&](const std::string&) {
    int now = ++inFlight;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    if (now == kStatsWorkers) eight.Raise();
    // Hold the first readings until eight run together (bounded wait).
    if (++reads <= kStatsWorkers) (void)eight.Wait(5s);
  };
  c.hooks.statEnd = [&](const std::string&) { --inFlight; };
  Finals finals;
  c.hooks.batchApplied = finals.Hook();
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  ASSERT_TRUE(finals.Wait(1));
  EXPECT_EQ(peak.load(), kStatsWorkers);
  c.svc->Barrier();
  SnapPtr s = c.svc->Snapshot();
  EXPECT_EQ(s->Stats.size(), 12u);
  for (const auto& [path, stat] : s->Stats) {
    EXPECT_FALSE(stat.Read.IsZero()) << path;
    EXPECT_EQ(stat.Dirty, 0) << path;
  }
}

TEST(CatalogStats, ADeletedRepositoryKeepsItsLastReading) {
  Catalog c;
  mkdir(c.home + "/dev");
  makeRepo(c.home + "/dev/one");
  ASSERT_FALSE(base::WriteFileAtomic(c.home + "/dev/one/new.txt", "x"));
  Finals finals;
  c.hooks.batchApplied = finals.Hook();
  c.Start();
  c.svc->Restore();
  c.svc->Scan();
  ASSERT_TRUE(finals.Wait(1));
  c.svc->Barrier();
  std::string path = normPath(c.home + "/dev/one");
  RepoStat before = c.svc->Snapshot()->Stats.at(path);
  EXPECT_EQ(before.Dirty, 1);

  ASSERT_EQ(std::system(("rm -rf '" + c.home + "/dev/one'").c_str()), 0);
  uint64_t v = c.svc->Snapshot()->Version;
  c.svc->Scan();  // the entry goes: a forced sweep over nothing
  c.WaitFor([&](const projects::Snapshot& x) { return x.Version > v && !x.Scanning; });
  c.svc->Barrier();
  SnapPtr s = c.svc->Snapshot();
  EXPECT_TRUE(s->Repos.empty());
  EXPECT_EQ(s->Stats.at(path), before);
}

}  // namespace
}  // namespace larkspire::projects
