// Fetch, pull and the automatic fetch over the real Git service and local
// bare remotes (one named with a "/"), with loopback HTTP remotes that refuse
// credentials or never answer. Work runs on threads of the fake host, so a
// fetch that hangs is stopped through its context by Cancel sync.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A TCP listener on 127.0.0.1. answer401: every request gets 401 with a
// Basic challenge; otherwise connections are never accepted, so a client
// waits for an answer that never comes.
class LoopbackServer {
 public:
  explicit LoopbackServer(bool answer401) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (answer401) thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/repo.git"; }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string req;
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      const std::string resp =
          "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
          "Content-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!::write(c, resp.data(), resp.size());
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class SyncRepoTest : public ::testing::Test {
 protected:
  SyncRepoTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    app_ = newTestApp(&host_, config::Default(), services);
    svc_.git->SetOnRepoChange({});
    app_->syncNow = [this] { return now_; };
    app_->syncWait = [this](const base::Context&, milliseconds d) {
      std::lock_guard lock(mu_);
      waits_.push_back(d);
      return false;
    };
    settle();

    for (const auto* r : {&work_, &peer_}) {
      r->Git({"config", "user.name", "Tester"});
      r->Git({"config", "user.email", "tester@example.com"});
    }
    work_.CommitFile("a.txt", "a\n", "first");
    work_.Git({"remote", "add", "origin", origin_.Root()});
    work_.Git({"push", "-q", "-u", "origin", "main"});
    peer_.Git({"remote", "add", "origin", origin_.Root()});
    peer_.Git({"fetch", "-q", "origin"});
    peer_.Git({"reset", "-q", "--hard", "origin/main"});
  }
  ~SyncRepoTest() override { host_.Close(); }

  // Runs completions until no more come.
  void settle() {
    while (host_.Drain() > 0) {
    }
  }
  void open(const std::string& path) {
    app_->openRepo(path);
    settle();
    app_->repoOpenedAt = now_;
  }
  // The peer publishes a commit on branch of origin; returns it.
  std::string publish(const std::string& branch, const std::string& file) {
    std::string c = peer_.CommitFile(file, file + "\n", "peer " + file);
    peer_.Git({"push", "-q", "origin", "HEAD:refs/heads/" + branch});
    return c;
  }
  std::string ref(const testing::TempRepo& r, const std::string& name) {
    return std::string(
        base::TrimSpace(testing::RunGit(r.Root(), {"rev-parse", "--verify", "-q", name}).Stdout));
  }
  milliseconds lastWait() {
    std::lock_guard lock(mu_);
    return waits_.empty() ? milliseconds(0) : waits_.back();
  }
  size_t waitCount() {
    std::lock_guard lock(mu_);
    return waits_.size();
  }
  // One frame: a due automatic fetch starts, else a wake is planned and
  // slept through on the fake clock. Returns whether a fetch started; its
  // work is not waited for.
  bool frame() {
    const size_t before = waitCount();
    app_->maybeAutoFetch();
    if (app_->autoFetchInflight) return true;
    settle();
    if (waitCount() > before) now_ = now_.Add(lastWait());
    return false;
  }
  // The delays slept until the next automatic fetch starts (at most limit frames).
  std::vector<milliseconds> wakesUntilFetch(int limit = 40) {
    const size_t from = waitCount();
    for (int i = 0; i < limit && !frame(); ++i) {
    }
    std::lock_guard lock(mu_);
    return {waits_.begin() + static_cast<ptrdiff_t>(from), waits_.end()};
  }
  std::vector<std::string> tasksNamed(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& t : host_.tasks) {
      if (t == name) out.push_back(t);
    }
    return out;
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  FakeHost host_{FakeHost::Run::Threads};
  std::unique_ptr<App> app_;
  base::Time now_ = base::Time::FromUnix(1'800'000'000, 0);
  std::mutex mu_;
  std::vector<milliseconds> waits_;
  testing::TempRepo origin_{true};
  testing::TempRepo work_;
  testing::TempRepo peer_;
};

std::vector<milliseconds> repeat(int n, milliseconds d) {
  return std::vector<milliseconds>(static_cast<size_t>(n), d);
}

// Fetching every remote and one named with a "/": the remote-tracking refs
// move, the toast names the remote, and the interval restarts from then.
TEST_F(SyncRepoTest, FetchesEveryRemoteAndOneNamedWithASlash) {
  testing::TempRepo team(true);
  work_.Git({"remote", "add", "team/upstream", team.Root()});
  peer_.Git({"remote", "add", "team", team.Root()});
  open(work_.Root());
  const std::string onOrigin = publish("main", "b.txt");
  peer_.Git({"push", "-q", "team", "HEAD:refs/heads/topic"});

  app_->syncFetch();
  settle();
  EXPECT_EQ(app_->errorMsg, "");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchFetchDone());
  EXPECT_EQ(ref(work_, "refs/remotes/origin/main"), onOrigin);
  EXPECT_EQ(ref(work_, "refs/remotes/team/upstream/topic"), onOrigin);
  EXPECT_EQ(app_->lastFetchAt, now_);

  const std::string next = publish("topic2", "c.txt");
  peer_.Git({"push", "-q", "team", "HEAD:refs/heads/topic2"});
  now_ = now_.Add(seconds(90));
  app_->syncFetchRemote("  team/upstream ");
  settle();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchFetchRemoteDone("team/upstream"));
  EXPECT_EQ(ref(work_, "refs/remotes/team/upstream/topic2"), next);
  EXPECT_EQ(ref(work_, "refs/remotes/origin/topic2"), "");  // origin was not fetched
  EXPECT_EQ(app_->lastFetchAt, now_);
}

// In a repository without any remote a fetch, of branches or of tags, says
// so instead of reporting a success, and records no fetch.
TEST_F(SyncRepoTest, FetchWithoutAnyRemoteSaysSo) {
  work_.Git({"remote", "remove", "origin"});
  open(work_.Root());
  for (const std::function<void()>& fetch : std::vector<std::function<void()>>{
           [this] { app_->syncFetch(); }, [this] { app_->fetchTags(""); }}) {
    app_->toastMsg.clear();
    fetch();
    settle();
    EXPECT_EQ(app_->errorMsg, L::ErrorsNoRemote());
    EXPECT_EQ(app_->toastMsg, "");
    EXPECT_TRUE(app_->lastFetchAt.IsZero());
    app_->clearError();
  }
}

// Pull of the upstream merges the published commit; without an upstream
// nothing runs and the banner says so; a failing pull shows its error.
TEST_F(SyncRepoTest, PullFromTheUpstreamAndTheNoUpstreamBlock) {
  open(work_.Root());
  const std::string published = publish("main", "b.txt");
  app_->syncPull();
  settle();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchPullDone());
  EXPECT_EQ(work_.Head(), published);

  work_.Git({"switch", "-q", "-c", "alone"});
  app_->refreshGit();
  settle();
  ASSERT_TRUE(app_->gitStatus);
  const size_t tasks = host_.tasks.size();
  app_->syncPull();
  EXPECT_EQ(host_.tasks.size(), tasks);  // no task, no Git
  EXPECT_EQ(app_->errorMsg, L::WorkbenchNoUpstream());
  EXPECT_EQ(app_->errorCode, "");
  EXPECT_TRUE(app_->noUpstreamBlock);
}

// The modal opens on the upstream's remote and branch, also when the remote
// itself holds a "/"; it pulls the typed branch of the chosen remote.
TEST_F(SyncRepoTest, PullFromModalOpensOnTheUpstreamAndPullsTheChosenBranch) {
  testing::TempRepo team(true);
  peer_.Git({"remote", "add", "team", team.Root()});
  peer_.Git({"push", "-q", "team", "HEAD:refs/heads/feature"});
  work_.Git({"remote", "add", "team/upstream", team.Root()});
  work_.Git({"fetch", "-q", "team/upstream"});
  work_.Git({"switch", "-q", "-c", "feature", "--track", "team/upstream/feature"});
  open(work_.Root());
  ASSERT_EQ(app_->gitRemotes.size(), 2u);

  app_->openPullFrom();
  EXPECT_TRUE(app_->pullFromOpen);
  EXPECT_EQ(app_->pullFromRemote, "team/upstream");
  EXPECT_EQ(app_->pullFromBranch, "feature");

  const std::string published = peer_.CommitFile("t.txt", "t\n", "team change");
  peer_.Git({"push", "-q", "team", "HEAD:refs/heads/feature"});
  app_->pullFromBranch = " feature ";
  app_->runPullFrom();
  EXPECT_TRUE(app_->pullFromBusy);
  settle();
  EXPECT_FALSE(app_->pullFromBusy);
  EXPECT_FALSE(app_->pullFromOpen);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchPullFromDone("team/upstream/feature"));
  EXPECT_EQ(work_.Head(), published);

  // Without an upstream: the first remote and the current branch.
  work_.Git({"switch", "-q", "-c", "solo"});
  app_->refreshGit();
  settle();
  app_->openPullFrom();
  EXPECT_EQ(app_->pullFromRemote, app_->gitRemotes.front().Name);
  EXPECT_EQ(app_->pullFromBranch, "solo");
}

// What is typed as the branch is a branch name: refspecs that would create,
// move or rewind a local branch, blanks, control characters and option-like
// names never reach Git, and no ref moves.
TEST_F(SyncRepoTest, PullFromRefusesAnythingButABranchName) {
  work_.Git({"branch", "release"});
  peer_.Git({"push", "-q", "origin", "HEAD:refs/heads/x"});
  open(work_.Root());
  const std::string release = ref(work_, "refs/heads/release");
  const std::string head = work_.Head();
  app_->openPullFrom();
  auto pulls = [&] {
    auto records = svc_.git->Output(base::Context::Background(), app_->gitRepo->ID, 0);
    return std::ranges::count_if(*records, [](const model::CommandRecord& r) {
      return !r.Args.empty() && r.Args[0] == "pull";
    });
  };
  // The view refuses all but the option-like name, which the service
  // refuses; either refusal stays in the banner.
  struct Case {
    std::string branch;
    bool reachesService = false;
    std::string remote = "origin";
  } cases[] = {{"main:victim"},   {"+x:release"},  {"   "},     {"-x", true},
               {"ma in"},         {"main\x1b[2J"}, {"main\nx"}, {"--upload-pack=touch x"},
               {"x", false, "  "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    app_->clearError();
    const size_t tasks = host_.tasks.size();
    app_->pullFromRemote = c.remote;
    app_->pullFromBranch = c.branch;
    app_->runPullFrom();
    EXPECT_EQ(host_.tasks.size() > tasks, c.reachesService);
    settle();
    EXPECT_EQ(app_->errorCode, "validation");
    EXPECT_FALSE(app_->pullFromBusy);
    EXPECT_TRUE(app_->pullFromOpen);
  }
  EXPECT_EQ(pulls(), 0);
  EXPECT_EQ(ref(work_, "refs/heads/victim"), "");
  EXPECT_EQ(ref(work_, "refs/heads/release"), release);
  EXPECT_EQ(work_.Head(), head);
}

// A remote answering 401 is an authentication failure with its own code.
TEST_F(SyncRepoTest, ARemoteRefusingCredentialsIsAnAuthFailure) {
  LoopbackServer server(true);
  work_.Git({"remote", "add", "locked", server.url()});
  open(work_.Root());
  app_->syncFetchRemote("locked");
  settle();
  EXPECT_EQ(app_->errorCode, "git_auth");
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
}

// A remote that never answers is stopped by Cancel sync through the task's
// context: no error, the toast, the fetch time untouched.
TEST_F(SyncRepoTest, CancelSyncStopsAFetchThatNeverEnds) {
  LoopbackServer server(false);
  work_.Git({"remote", "set-url", "origin", server.url()});
  open(work_.Root());
  app_->syncFetch();
  ASSERT_TRUE(app_->syncCancel);
  app_->cancelSync();
  settle();
  EXPECT_EQ(app_->errorMsg, "");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSyncCanceled());
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
  EXPECT_FALSE(app_->syncCancel);
}

// The automatic fetch on a fake clock: wakes of 30 s until less remains,
// one wake of the rest, then the fetch of every remote; the next interval
// runs from that fetch.
TEST_F(SyncRepoTest, AutomaticFetchWakesEvery30SecondsThenFetches) {
  open(work_.Root());
  app_->gitAutoFetchMinutes = 5;  // the working copy an open refills
  app_->repoOpenedAt = now_.Add(seconds(-10));
  const std::string published = publish("main", "b.txt");
  std::vector<milliseconds> want = repeat(9, seconds(30));
  want.push_back(seconds(20));
  EXPECT_EQ(wakesUntilFetch(), want);
  EXPECT_TRUE(tasksNamed("git.fetch").size() == 1);
  settle();
  EXPECT_FALSE(app_->autoFetchInflight);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchFetchDone());
  EXPECT_EQ(app_->lastFetchAt, now_);
  EXPECT_EQ(ref(work_, "refs/remotes/origin/main"), published);
  EXPECT_EQ(wakesUntilFetch(), repeat(10, seconds(30)));
  settle();
}

// A failed automatic fetch shows its error and leaves the fetch time; the
// next attempt waits the whole interval, not a second.
TEST_F(SyncRepoTest, AFailedAutomaticFetchWaitsTheWholeInterval) {
  work_.Git({"remote", "set-url", "origin", scratch_.Join("gone.git")});
  open(work_.Root());
  app_->gitAutoFetchMinutes = 2;  // the working copy an open refills
  app_->repoOpenedAt = now_.Add(seconds(-120));
  ASSERT_TRUE(frame());
  settle();
  EXPECT_NE(app_->errorMsg, "");
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
  EXPECT_EQ(wakesUntilFetch(), repeat(4, seconds(30)));
  settle();
}

// An automatic fetch stopped by Cancel sync is no failure to the user, and
// the next attempt waits the whole interval.
TEST_F(SyncRepoTest, ACancelledAutomaticFetchWaitsTheWholeInterval) {
  LoopbackServer server(false);
  work_.Git({"remote", "set-url", "origin", server.url()});
  open(work_.Root());
  app_->gitAutoFetchMinutes = 1;  // the working copy an open refills
  app_->repoOpenedAt = now_.Add(seconds(-60));
  ASSERT_TRUE(frame());
  app_->cancelSync();
  settle();
  EXPECT_EQ(app_->errorMsg, "");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchSyncCanceled());
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
  EXPECT_EQ(wakesUntilFetch(), repeat(2, seconds(30)));
  app_->cancelSync();
  settle();
}

// Without a remote no fetch and no wake; once a remote is listed the next
// frame plans one.
TEST_F(SyncRepoTest, ARepositoryWithoutRemotesPlansNoWake) {
  testing::TempRepo lonely;
  lonely.CommitFile("a.txt", "a\n", "first");
  open(lonely.Root());
  app_->gitAutoFetchMinutes = 5;  // the working copy an open refills
  now_ = now_.Add(std::chrono::minutes(10));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame());
  EXPECT_EQ(waitCount(), 0u);
  EXPECT_TRUE(tasksNamed("git.fetch").empty());

  lonely.Git({"remote", "add", "origin", origin_.Root()});
  app_->reloadRemotes();
  settle();
  EXPECT_TRUE(frame());  // the interval passed long ago
  settle();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchFetchDone());
}

// A fetch that ends after another repository became current sets nothing
// of that one: neither its fetch time nor its toast.
TEST_F(SyncRepoTest, AFetchLandingAfterASwitchLeavesTheShownRepository) {
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  open(other.Root());
  open(work_.Root());
  const std::string workID = app_->gitRepo->ID;
  publish("main", "b.txt");
  app_->toastMsg.clear();
  app_->syncFetch();
  app_->openRepo(other.Root());  // served from memory: shown at once
  ASSERT_NE(app_->gitRepo->ID, workID);
  settle();
  EXPECT_TRUE(app_->lastFetchAt.IsZero());
  EXPECT_NE(app_->toastMsg, L::WorkbenchFetchDone());
  EXPECT_FALSE(app_->autoFetchInflight);
}

// A pull that fails after another repository became current leaves that
// one's banner.
TEST_F(SyncRepoTest, APullFailingAfterASwitchLeavesTheShownBanner) {
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "other");
  open(other.Root());
  open(work_.Root());
  const std::string workID = app_->gitRepo->ID;
  work_.Git({"remote", "set-url", "origin", scratch_.Join("gone.git")});
  app_->syncPull();
  app_->openRepo(other.Root());  // served from memory: shown at once
  ASSERT_NE(app_->gitRepo->ID, workID);
  settle();
  EXPECT_EQ(app_->errorMsg, "");
  EXPECT_FALSE(app_->noUpstreamBlock);
}

// Tags and pruning: the tag arrives, the stale remote-tracking branch goes.
TEST_F(SyncRepoTest, FetchTagsAndPruneARemote) {
  peer_.Git({"push", "-q", "origin", "HEAD:refs/heads/old"});
  work_.Git({"fetch", "-q", "origin"});
  peer_.Git({"push", "-q", "origin", "--delete", "old"});
  peer_.Git({"tag", "v1"});
  peer_.Git({"push", "-q", "origin", "v1"});
  open(work_.Root());
  app_->openTags();
  settle();
  ASSERT_TRUE(app_->gitTags.empty());
  app_->fetchTags("");
  settle();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchFetchTagsDone());
  EXPECT_NE(ref(work_, "refs/tags/v1"), "");
  // The open tag list shows the fetched tag.
  ASSERT_EQ(app_->gitTags.size(), 1u);
  EXPECT_EQ(app_->gitTags[0].Name, "v1");
  app_->pruneRemoteNamed(" origin ");
  settle();
  EXPECT_EQ(app_->toastMsg, L::WorkbenchRemotePruned("origin"));
  EXPECT_EQ(ref(work_, "refs/remotes/origin/old"), "");
}

}  // namespace
}  // namespace larkspire::views
