// Bulk fetch and pull over real repositories with local bare remotes: the
// operation word and the paths, what a pull leaves alone and why, failures
// of remotes that hang or refuse, cancellation while three run, and the
// bound on Git processes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/runner.h"
#include "service/workspace/workspace.h"
#include "service/workspace/workspace_fixture.h"
#include "testing/matchers.h"
#include "testing/test_helpers.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using larkspire::testing::TempDir;
using larkspire::testing::TempRepo;
using Paths = std::vector<std::string>;

using larkspire::testing::bg;

void runOK(const std::string& dir, const Paths& args) {
  auto run = testing::RunGit(dir, args);
  ASSERT_EQ(run.ExitStatus, 0) << args[0] << ": " << run.Stderr;
}

std::string head(const std::string& dir) {
  return testing::RunGit(dir, {"rev-parse", "HEAD"}).Stdout;
}

// A bare remote with one commit on main, and a way to add commits to it.
class Remote {
 public:
  Remote() {
    InitRepo(bare_.Path(), true);
    FastCommits(bare_.Path(), {{"base", 1000}});
  }
  const std::string& URL() const { return bare_.Path(); }
  // A clone in dir/name with main tracking origin/main.
  std::string Clone(const TempDir& dir, const std::string& name) const {
    const std::string path = dir.Join(name);
    runOK("/", {"clone", "-q", URL(), path});
    return path;
  }
  // Adds n commits to the remote's main.
  void Advance(int n) {
    std::vector<FastCommit> cs;
    for (int i = 0; i < n; ++i) cs.push_back({"remote " + std::to_string(++made_), 2000 + made_});
    FastCommits(bare_.Path(), cs);
  }

 private:
  TempDir bare_;
  int made_ = 0;
};

void commitIn(const std::string& dir, const std::string& subject) {
  std::ofstream(dir + "/" + subject + ".txt") << subject;
  runOK(dir, {"add", "-A"});
  runOK(dir, {"commit", "-q", "-m", subject});
}

TEST(BulkSyncTest, PathsAndOperationWords) {
  Paths many;
  for (int i = 0; i < 105; ++i) many.push_back("/r/" + std::to_string(i));
  EXPECT_EQ(bulkSyncPaths(many).size(), 100u);
  EXPECT_EQ(bulkSyncPaths(many).back(), "/r/99");
  EXPECT_EQ(bulkSyncPaths({" /a/x", "/a/./x", "/a//x/", "/A/X/", ".", "", " ", "./"}),
            (Paths{"/a/x", "/A/X"}));

  auto ws = NewTestWorkspace();
  struct Case {
    const char* op;
    std::string want;  // empty: refused
  };
  const Case cases[] = {
      {" pull ", "pull"}, {"fetch", "fetch"}, {"Pull", ""}, {"sync", ""}, {"", ""},
  };
  for (const auto& c : cases) {
    auto out = ws->BulkSync(bg, {}, c.op);
    if (c.want.empty()) {
      EXPECT_THAT(out.Err, larkspire::testing::HasCode("validation")) << c.op;
      EXPECT_EQ(apperr::AsError(out.Err)->Msg, "unknown operation");
      EXPECT_EQ(apperr::AsError(out.Err)->Op, "git.bulk-sync");
      EXPECT_EQ(out.Report.Op, std::string(base::TrimSpace(c.op)));
    } else {
      EXPECT_FALSE(out.Err) << c.op;
      EXPECT_EQ(out.Report.Op, c.want);
    }
    EXPECT_EQ(out.Report.Total, 0);
    EXPECT_TRUE(out.Report.Results.empty());
  }
}

struct Want {
  std::string name;
  bool ok = false;
  bool skipped = false;
  std::string reason;
  std::string error;
  int64_t ahead = 0, behind = 0;
};

void expectResults(const model::BulkSyncReport& rep, const std::vector<Want>& wants) {
  ASSERT_EQ(rep.Results.size(), wants.size());
  for (size_t i = 0; i < wants.size(); ++i) {
    const auto& r = rep.Results[i];
    const auto& w = wants[i];
    SCOPED_TRACE(w.name);
    EXPECT_EQ(r.Name, w.name);
    EXPECT_EQ(r.OK, w.ok);
    EXPECT_EQ(r.Skipped, w.skipped);
    EXPECT_EQ(r.Reason, w.reason);
    EXPECT_EQ(r.Error, w.error);
    EXPECT_EQ(r.Ahead, w.ahead);
    EXPECT_EQ(r.Behind, w.behind);
  }
}

TEST(BulkSyncTest, PullLeavesAloneWhatCannotFastForward) {
  Remote remote;
  TempDir dir;
  const std::string behind = remote.Clone(dir, "behind");
  const std::string dirty = remote.Clone(dir, "dirty");
  const std::string detached = remote.Clone(dir, "detached");
  const std::string diverged = remote.Clone(dir, "diverged");
  const std::string dashed = remote.Clone(dir, "dashed");
  const std::string local = dir.Join("local");
  const std::string bare = dir.Join("bare.git");
  InitRepo(dir.Join("unborn"));
  InitRepo(local);
  FastCommits(local, {{"only", 1000}});
  runOK("/", {"clone", "-q", "--bare", remote.URL(), bare});
  std::ofstream(dirty + "/new.txt") << "untracked";
  runOK(detached, {"checkout", "-q", "--detach"});
  commitIn(diverged, "mine1");
  commitIn(diverged, "mine2");
  // An upstream branch named like an option.
  runOK(dashed, {"update-ref", "refs/remotes/origin/-x", "HEAD"});
  runOK(dashed, {"config", "branch.main.merge", "refs/heads/-x"});
  const std::string dashedHead = head(dashed);
  std::filesystem::create_directories(dir.Join("plain"));
  std::ofstream(dir.Join("file.txt")) << "x";
  ASSERT_EQ(::mkfifo(dir.Join("fifo").c_str(), 0600), 0);
  remote.Advance(3);

  larkspire::testing::RecordingLogger log;
  auto ws = NewTestWorkspace(log.logger);
  const Paths paths = {behind,
                       dirty,
                       detached,
                       dir.Join("unborn"),
                       local,
                       bare,
                       diverged,
                       dashed,
                       dir.Join("gone"),
                       dir.Join("file.txt"),
                       dir.Join("plain"),
                       dir.Join("fifo")};
  auto out = ws->BulkSync(bg, paths, "pull");
  EXPECT_FALSE(out.Err);
  ASSERT_EQ(out.Report.Results.size(), paths.size());
  expectResults(out.Report, {
                                {.name = "behind", .ok = true},
                                {.name = "dirty", .skipped = true, .reason = "dirty"},
                                {.name = "detached", .skipped = true, .reason = "detached"},
                                {.name = "unborn", .skipped = true, .reason = "unborn"},
                                {.name = "local", .skipped = true, .reason = "no_upstream"},
                                {.name = "bare.git", .skipped = true, .reason = "bare"},
                                {.name = "diverged",
                                 .reason = "diverged",
                                 .error = "git_rejected",
                                 .ahead = 2,
                                 .behind = 3},
                                {.name = "dashed", .error = out.Report.Results[7].Error},
                                {.name = "gone", .skipped = true, .reason = "non_repo"},
                                {.name = "file.txt", .skipped = true, .reason = "non_repo"},
                                {.name = "plain", .skipped = true, .reason = "non_repo"},
                                {.name = "fifo", .skipped = true, .reason = "non_repo"},
                            });
  EXPECT_EQ(head(behind), testing::RunGit(remote.URL(), {"rev-parse", "main"}).Stdout);
  EXPECT_FALSE(out.Report.Results[6].Message.empty());
  // The option-like upstream never reached git: a failure, nothing pulled.
  EXPECT_FALSE(out.Report.Results[7].Error.empty());
  EXPECT_EQ(head(dashed), dashedHead);
  EXPECT_EQ(out.Report.OK, 1);
  EXPECT_EQ(out.Report.Skipped, 9);
  EXPECT_EQ(out.Report.Failed, 2);
  EXPECT_FALSE(out.Report.Cancelled);
  EXPECT_GT(out.Report.Duration.count(), 0);

  auto records = log.handler->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Message, "workspace.bulk-sync");
  EXPECT_EQ(larkspire::testing::AttrOf<std::string>(records[0], "op"), "pull");
  EXPECT_EQ(larkspire::testing::AttrOf<int64_t>(records[0], "repos"), 12);
  EXPECT_EQ(larkspire::testing::AttrOf<int64_t>(records[0], "ok"), 1);
  EXPECT_EQ(larkspire::testing::AttrOf<int64_t>(records[0], "skipped"), 9);
  EXPECT_EQ(larkspire::testing::AttrOf<int64_t>(records[0], "failed"), 2);
  EXPECT_FALSE(larkspire::testing::AttrOf<bool>(records[0], "cancelled"));
}

// Git would write incoming files over ignored ones, or over an ignored folder
// with all below it; the workspace keeps no snapshots, so such a repository
// is skipped as dirty, naming the files.
TEST(BulkSyncTest, PullSkipsRepositoriesWhoseIgnoredFilesItWouldOverwrite) {
  Remote remote;
  TempDir dir;
  const std::string peer = remote.Clone(dir, "peer");
  const std::string envFile = remote.Clone(dir, "env");
  const std::string confFile = remote.Clone(dir, "conf");
  const std::string cacheDir = remote.Clone(dir, "cache");
  const std::string clean = remote.Clone(dir, "clean");
  std::ofstream(envFile + "/.git/info/exclude") << "local.env\n";
  std::ofstream(envFile + "/local.env") << "KEY=mine\n";
  std::ofstream(confFile + "/.git/info/exclude") << "conf\n";
  std::ofstream(confFile + "/conf") << "KEY=mine\n";
  std::ofstream(cacheDir + "/.git/info/exclude") << "cache/\n";
  std::filesystem::create_directories(cacheDir + "/cache/deep");
  std::ofstream(cacheDir + "/cache/deep/data.bin") << "mine\n";
  std::filesystem::create_directories(peer + "/conf");
  std::ofstream(peer + "/cache") << "upstream\n";
  std::ofstream(peer + "/local.env") << "KEY=upstream\n";
  std::ofstream(peer + "/conf/app.env") << "KEY=upstream\n";
  runOK(peer, {"add", "-A"});
  runOK(peer, {"-c", "user.name=P", "-c", "user.email=p@example.com", "commit", "-q", "-m", "env"});
  runOK(peer, {"push", "-q", "origin", "main"});
  const std::string before = head(envFile);

  auto out = NewTestWorkspace()->BulkSync(bg, {envFile, confFile, cacheDir, clean}, "pull");
  EXPECT_FALSE(out.Err);
  expectResults(out.Report, {
                                {.name = "env", .skipped = true, .reason = "dirty"},
                                {.name = "conf", .skipped = true, .reason = "dirty"},
                                {.name = "cache", .skipped = true, .reason = "dirty"},
                                {.name = "clean", .ok = true},
                            });
  EXPECT_EQ(out.Report.Results[0].Message, "pull would overwrite untracked files: local.env");
  EXPECT_EQ(out.Report.Results[1].Message, "pull would overwrite untracked files: conf");
  EXPECT_EQ(out.Report.Results[2].Message,
            "pull would overwrite untracked files: cache/deep/data.bin");
  for (const std::string& repo : {envFile, confFile, cacheDir}) {
    EXPECT_EQ(head(repo), before);
  }
  EXPECT_EQ(*base::ReadFile(envFile + "/local.env"), "KEY=mine\n");
  EXPECT_EQ(*base::ReadFile(confFile + "/conf"), "KEY=mine\n");
  EXPECT_EQ(*base::ReadFile(cacheDir + "/cache/deep/data.bin"), "mine\n");
  EXPECT_EQ(head(clean), head(peer));
}

// Whatever stands in an ignored folder that an incoming file replaces keeps
// the repository untouched, and the message names every entry in full: a
// repository of its own (by its folder), a folder that holds nothing, and
// names with a line break in them.
TEST(BulkSyncTest, PullNamesEveryEntryInTheWayOfItsSkip) {
  struct Case {
    std::string name;
    Paths files;    // ignored files below cache/
    Paths folders;  // folders below cache/: empty ones, and "nested" made a repository
    std::string message;
  } cases[] = {
      {"nested",
       {"cache/data.bin"},
       {"cache/nested"},
       "pull would overwrite untracked files: cache/data.bin, cache/nested"},
      {"empty", {}, {"cache/empty"}, "pull would overwrite untracked files: cache/empty"},
      {"lines",
       {"cache/a\nb.bin", "cache/z.bin"},
       {},
       "pull would overwrite untracked files: cache/a\nb.bin, cache/z.bin"},
  };
  Remote remote;
  TempDir dir;
  const std::string peer = remote.Clone(dir, "peer");
  Paths repos;
  for (const auto& c : cases) {
    const std::string repo = remote.Clone(dir, c.name);
    std::ofstream(repo + "/.git/info/exclude") << "cache/\n";
    for (const std::string& folder : c.folders) {
      std::filesystem::create_directories(repo + "/" + folder);
      if (folder.ends_with("/nested")) {
        runOK(repo + "/" + folder, {"init", "-q"});
        commitIn(repo + "/" + folder, "kept");
      }
    }
    for (const std::string& f : c.files) {
      std::filesystem::create_directories(repo + "/cache");
      std::ofstream(repo + "/" + f) << "mine " << f;
    }
    repos.push_back(repo);
  }
  const std::string before = head(repos[0]);
  std::ofstream(peer + "/cache") << "upstream\n";
  runOK(peer, {"add", "-A"});
  runOK(peer, {"-c", "user.name=P", "-c", "user.email=p@example.com", "commit", "-q", "-m", "c"});
  runOK(peer, {"push", "-q", "origin", "main"});

  auto out = NewTestWorkspace()->BulkSync(bg, repos, "pull");
  EXPECT_FALSE(out.Err);
  ASSERT_EQ(out.Report.Results.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const model::BulkSyncResult& r = out.Report.Results[i];
    EXPECT_TRUE(r.Skipped);
    EXPECT_EQ(r.Reason, "dirty");
    EXPECT_EQ(r.Message, c.message);
    EXPECT_EQ(head(repos[i]), before);
    for (const std::string& f : c.files) {
      EXPECT_EQ(base::ReadFile(repos[i] + "/" + f).value_or(""), "mine " + f);
    }
    for (const std::string& folder : c.folders) {
      EXPECT_TRUE(std::filesystem::is_directory(repos[i] + "/" + folder)) << folder;
    }
  }
  EXPECT_FALSE(head(repos[0] + "/cache/nested").empty());
}

TEST(BulkSyncTest, FetchRunsWhateverTheStateAndReportsRemoteFailures) {
  Remote remote;
  TempDir dir;
  const std::string behind = remote.Clone(dir, "behind");
  const std::string dirty = remote.Clone(dir, "dirty");
  const std::string bare = dir.Join("bare.git");
  runOK("/", {"clone", "-q", "--bare", remote.URL(), bare});
  std::ofstream(dirty + "/new.txt") << "untracked";
  const std::string ahead = remote.Clone(dir, "ahead");
  commitIn(ahead, "local");
  remote.Advance(2);

  LoopbackServer silent;
  const std::string hanging = remote.Clone(dir, "hanging");
  runOK(hanging, {"remote", "set-url", "origin",
                  "git://127.0.0.1:" + std::to_string(silent.Port()) + "/r.git"});
  LoopbackServer refusing(kUnauthorized);
  const std::string auth = remote.Clone(dir, "auth");
  runOK(auth, {"remote", "set-url", "origin",
               "http://ann:s3cret@127.0.0.1:" + std::to_string(refusing.Port()) + "/r.git"});

  std::filesystem::create_directories(dir.Join("plain"));
  // A repository of its own, with a commit but no remote: nothing to fetch.
  const std::string alone = dir.Join("alone");
  runOK("/", {"init", "-q", "-b", "main", alone});
  runOK(alone, {"commit", "-q", "--allow-empty", "-m", "first"});

  auto ws = NewTestWorkspace();
  auto out = ws->BulkSync(
      bg, {behind, dirty, ahead, bare, dir.Join("gone"), dir.Join("plain"), alone}, "fetch");
  EXPECT_FALSE(out.Err);
  expectResults(out.Report, {
                                {.name = "behind", .ok = true, .behind = 2},
                                {.name = "dirty", .ok = true, .behind = 2},
                                {.name = "ahead", .ok = true, .ahead = 1, .behind = 2},
                                {.name = "bare.git", .ok = true},
                                {.name = "gone", .skipped = true, .reason = "non_repo"},
                                {.name = "plain", .skipped = true, .reason = "non_repo"},
                                {.name = "alone", .skipped = true, .reason = "no_remote"},
                            });
  EXPECT_EQ(out.Report.OK, 4);
  EXPECT_EQ(out.Report.Skipped, 3);

  // One that refuses the credentials is an authentication failure, its
  // message without them.
  out = ws->BulkSync(bg, {auth}, "fetch");
  EXPECT_FALSE(out.Err);
  expectResults(out.Report, {{.name = "auth", .error = "git_auth"}});
  ASSERT_EQ(out.Report.Results.size(), 1u);
  EXPECT_FALSE(out.Report.Results[0].Message.empty());
  EXPECT_EQ(out.Report.Results[0].Message.find("s3cret"), std::string::npos)
      << out.Report.Results[0].Message;
  EXPECT_EQ(out.Report.Failed, 1);

  // A remote that never answers ends at the repository's limit, short here;
  // the one above keeps the usual limit, however slow the machine.
  ws->Limits.Fetch = std::chrono::seconds(3);
  out = ws->BulkSync(bg, {hanging}, "fetch");
  EXPECT_FALSE(out.Err);
  expectResults(out.Report, {{.name = "hanging", .error = "git_timeout"}});
  ASSERT_EQ(out.Report.Results.size(), 1u);
  EXPECT_EQ(out.Report.Results[0].Message, "");
  EXPECT_EQ(out.Report.Failed, 1);
}

TEST(BulkSyncTest, CancelWhileThreeRunSettlesEveryRepository) {
  LoopbackServer silent;
  Remote remote;
  TempDir dir;
  Paths paths;
  for (int i = 0; i < 10; ++i) {
    paths.push_back(remote.Clone(dir, "r" + std::to_string(i)));
    runOK(paths.back(), {"remote", "set-url", "origin",
                         "git://127.0.0.1:" + std::to_string(silent.Port()) + "/r.git"});
  }
  auto ws = NewTestWorkspace();
  auto [ctx, cancel] = base::WithCancel(bg);
  model::BulkSyncOutcome out;
  std::thread run([&, c = ctx] { out = ws->BulkSync(c, paths, "fetch"); });
  silent.WaitForConnections(3);
  cancel();
  run.join();
  // The three fetches were killed: each connection is closed.
  EXPECT_EQ(silent.WaitForClientsGone(), 3);

  EXPECT_THAT(out.Err, larkspire::testing::HasCode("cancelled"));
  const auto& rep = out.Report;
  EXPECT_TRUE(rep.Cancelled);
  EXPECT_EQ(rep.OK, 0);
  EXPECT_EQ(rep.Skipped, 10);
  EXPECT_EQ(rep.Failed, 0);
  int running = 0;
  for (const auto& r : rep.Results) {
    EXPECT_TRUE(r.Skipped);
    EXPECT_EQ(r.Reason, "cancelled");
    EXPECT_EQ(r.Message, "");
    running += r.Error == "cancelled" ? 1 : 0;
    if (!r.Error.empty()) {
      EXPECT_EQ(r.Error, "cancelled");
    }
  }
  EXPECT_EQ(running, 3);

  // A run cancelled before it starts settles every repository at once.
  auto early = ws->BulkSync(ctx, paths, "pull");
  EXPECT_THAT(early.Err, larkspire::testing::HasCode("cancelled"));
  EXPECT_EQ(early.Report.Skipped, 10);
  EXPECT_EQ(early.Report.Duration.count(), 0);
}

TEST(BulkSyncTest, NeverMoreThanThreeRepositoriesAtOnce) {
  Remote remote;
  TempDir dir;
  Paths paths;
  for (int i = 0; i < 12; ++i) paths.push_back(remote.Clone(dir, "r" + std::to_string(i)));
  remote.Advance(1);

  auto ws = NewTestWorkspace();
  std::atomic<int> now{0}, most{0};
  ws->OnBulkRepo = [&](bool start) {
    if (!start) {
      --now;
      return;
    }
    int n = ++now;
    for (int m = most.load(); n > m && !most.compare_exchange_weak(m, n);) {
    }
  };
  struct Case {
    size_t repos;
    int bound;
  };
  for (const Case c : {Case{12, 3}, Case{2, 2}, Case{1, 1}}) {
    most = 0;
    auto out = ws->BulkSync(bg, Paths(paths.begin(), paths.begin() + c.repos), "fetch");
    EXPECT_EQ(out.Report.OK, static_cast<int64_t>(c.repos));
    EXPECT_LE(most.load(), c.bound) << c.repos;
    EXPECT_GE(most.load(), 1);
  }
}

TEST(BulkSyncTest, DetailIsTheFirstLineMaskedAndCut) {
  auto cmd = [](std::string out, std::string err) {
    return base::Err(std::make_shared<const git::CommandError>(Paths{"fetch"}, 1, std::move(out),
                                                               std::move(err), nullptr));
  };
  const std::string a199(199, 'a');
  struct Case {
    const char* name;
    base::Err err;
    std::string want;
  };
  const Case cases[] = {
      {"none", nullptr, ""},
      {"first line of standard error", cmd("out", "  fatal: one \nsecond\n"), "fatal: one"},
      {"standard output when error is blank", cmd(" out line\nmore", " \n"), "out line"},
      {"other failures by their text", base::New("boom\nmore"), "boom"},
      {"300 bytes", cmd("", std::string(300, 'z')), std::string(200, 'z') + "…"},
      {"cut at a character", cmd("", a199 + "ééé"), a199 + "…"},
      {"cut then trimmed", cmd("", a199 + " " + std::string(50, 'b')), a199 + "…"},
      {"exactly 200", cmd("", std::string(200, 'y')), std::string(200, 'y')},
      {"credentials masked", cmd("", "fatal: unable to access 'https://ann:tok3n@host/r/': 403"),
       "fatal: unable to access 'https://***@host/r/': 403"},
  };
  for (const auto& c : cases) EXPECT_EQ(bulkSyncDetail(c.err), c.want) << c.name;
}

}  // namespace
}  // namespace larkspire::service
