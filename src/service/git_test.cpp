#include "service/git.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "apperr/error.h"
#include "service/service_fixture.h"
#include "service/worktree/commit.h"
#include "testing/coded_error.h"
#include "testing/isolation.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

// Requests name only the fields that matter; GCC 12 would warn about every
// field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

class ServiceGitTest : public ::testing::Test {
 protected:
  ServiceGitTest()
      : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()),
        svc_(NewTestService(nullptr, nullptr, log_.logger)),
        git_(svc_.git) {}

  base::Result<model::Repo> open(const std::string& path) {
    return git_->Open(base::Context::Background(), path);
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::RecordingLogger log_;
  TestService svc_;
  std::shared_ptr<Git> git_;
};

TEST_F(ServiceGitTest, OpenRegistersTheRightIdForEachKindOfPath) {
  testing::TempRepo repo;
  std::string head = repo.CommitFile("sub/dir/file.txt", "x\n", "first");
  testing::TempRepo bare(/*bare=*/true);
  testing::TempDir plain;
  testing::TempDir links;
  std::string link = links.Join("link");
  ASSERT_EQ(::symlink(repo.Root().c_str(), link.c_str()), 0);

  struct Case {
    std::string name, opened, id, gitRoot, runnerDir;
    bool hasGit, bare;
  } cases[] = {
      {"file in a tree", repo.Path("sub/dir/file.txt"), repo.Root(), repo.Root(), repo.Root(), true,
       false},
      {"sub-folder", repo.Path("sub"), repo.Path("sub"), repo.Root(), repo.Root(), true, false},
      {"plain folder", plain.Path(), plain.Path(), plain.Path(), plain.Path(), false, false},
      {"bare", bare.Root(), bare.Root(), bare.Root(), bare.Root(), true, true},
      {"symlinked path", link, repo.Root(), repo.Root(), repo.Root(), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK_AND_ASSIGN(auto r, open(c.opened));
    EXPECT_EQ(r.ID, c.id);
    EXPECT_EQ(r.Root, c.id);
    EXPECT_EQ(r.GitRoot, c.gitRoot);
    EXPECT_EQ(r.Name, std::filesystem::path(c.id).filename().string());
    EXPECT_EQ(r.Bare, c.bare);
    EXPECT_FALSE(r.GitVersion.empty());
    auto st = svc_.repos().state(c.id);
    ASSERT_TRUE(st);
    EXPECT_EQ((*st)->hasGit(), c.hasGit);
    EXPECT_EQ((*st)->runner.Dir, c.runnerDir);
    EXPECT_EQ((*st)->runner.WorkTree.empty(), !c.hasGit || c.bare);
    if (!c.hasGit) {
      EXPECT_EQ(r.GitDir, "");
      EXPECT_EQ(r.Branch, "");
      EXPECT_FALSE(r.Detached);
    }
  }
  auto sub = open(repo.Path("sub"));
  EXPECT_EQ(sub->Head, head);
  EXPECT_EQ(sub->Branch, "main");
  // The watcher logs from its own thread, so the line is looked up, not
  // expected last.
  auto records = log_.handler->Records();
  auto opened = std::find_if(records.rbegin(), records.rend(), [](const logging::Record& r) {
    return r.Message == "repository opened";
  });
  ASSERT_NE(opened, records.rend());
  EXPECT_TRUE(testing::AttrOf<bool>(*opened, "inherited"));
}

TEST_F(ServiceGitTest, UnbornAndDetachedRepositories) {
  testing::TempRepo repo;
  auto unborn = open(repo.Root());
  ASSERT_TRUE(unborn);
  EXPECT_TRUE(unborn->Unborn);
  EXPECT_EQ(unborn->Head, "");
  EXPECT_FALSE(unborn->Detached);

  std::string first = repo.CommitFile("a", "1", "one");
  repo.CommitFile("a", "2", "two");
  repo.Git({"checkout", "-q", first});
  auto detached = open(repo.Root());
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->Branch, "");
  EXPECT_EQ(detached->Head, first);
  EXPECT_TRUE(detached->Detached);
}

TEST_F(ServiceGitTest, OpenRefusesBadPathsWithCodes) {
  struct Case {
    std::string path, code, msg;
  } cases[] = {
      {"  ", "validation", "missing repository path"},
      {scratch_.Join("does/not/exist"), "not_found", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = open(c.path);
    ASSERT_FALSE(r);
    EXPECT_EQ(apperr::CodeOf(r.error()), c.code);
    auto e = apperr::AsError(r.error());
    EXPECT_EQ(e->Op, "git.open");
    EXPECT_EQ(e->Msg, c.msg);
  }
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  testing::TempRepo repo;
  auto cancelled = git_->Open(ctx, repo.Root());
  ASSERT_FALSE(cancelled);
  // The executable is detected first: a cancelled detection is no missing git.
  EXPECT_EQ(apperr::CodeOf(cancelled.error()), "cancelled");
}

// A configuration git cannot read is git's to report: never a plain folder
// where nothing runs and every fetch "succeeds".
TEST_F(ServiceGitTest, OpenFailsWithGitsMessageOnAMalformedConfiguration) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1", "one");
  repo.Git({"config", "core.abbrev", "banana"});
  auto r = open(repo.Root());
  EXPECT_THAT(r, testing::HasCode("git", "git.open", ""));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().what().find("bad numeric config value 'banana' for 'core.abbrev'"),
            std::string::npos)
      << r.error().what();
  EXPECT_FALSE(svc_.repos().state(repo.Root()));
}

// A command in the repository's core.fsmonitor never runs, however the
// repository is read or changed; Git's built-in monitor stays allowed.
TEST_F(ServiceGitTest, ARepositorysFsmonitorCommandNeverRuns) {
  const auto ctx = base::Context::Background();
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "one\n", "first");
  const std::string marker = scratch_.Join("fsmonitor-ran");
  auto ran = [&] { return ::access(marker.c_str(), F_OK) == 0; };
  auto errOf = [](const auto& r) -> base::Err { return r ? nullptr : r.error(); };
  repo.Git({"config", "user.name", "Tester"});
  repo.Git({"config", "user.email", "tester@example.com"});
  repo.Git({"config", "core.fsmonitor", "touch '" + marker + "'; false"});
  repo.Write("a.txt", "two\n");
  // The setting is live: git itself runs it.
  testing::RunGit(repo.Root(), {"status"});
  ASSERT_TRUE(ran());
  ASSERT_EQ(::unlink(marker.c_str()), 0);

  ASSERT_OK_AND_ASSIGN(auto opened, open(repo.Root()));
  const std::string id = opened.ID;
  const std::function<base::Err()> steps[] = {
      [&] { return errOf(git_->Status(ctx, id)); },
      [&] {
        model::DiffRequest req;
        req.RepoID = id;
        req.Path = "a.txt";
        req.Context = -1;
        return errOf(git_->Diff(ctx, req));
      },
      [&] {
        model::StageRequest req;
        req.RepoID = id;
        req.Path = "a.txt";
        req.Hunk = -1;
        return git_->Stage(ctx, req);
      },
      [&] {
        model::CommitRequest req;
        req.RepoID = id;
        req.Message = "two";
        return errOf(git_->Commit(ctx, req));
      },
      [&] {
        model::HistoryRequest req;
        req.RepoID = id;
        return errOf(git_->History(ctx, req));
      },
      [&] { return errOf(git_->CommitDetail(ctx, id, "HEAD")); },
      [&] { return errOf(git_->Branches(ctx, id)); },
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_THAT(steps[i](), testing::IsOk());
    EXPECT_FALSE(ran());
  }

  repo.Git({"config", "core.fsmonitor", "true"});
  ASSERT_TRUE(open(repo.Root()));
  auto st = svc_.repos().state(id);
  ASSERT_TRUE(st);
  EXPECT_TRUE((*st)->runner.BuiltinFsmonitor);
  EXPECT_THAT(git_->Status(ctx, id), testing::IsOk());
}

TEST_F(ServiceGitTest, ReopeningReplacesTheStateWhileTheOldOneStaysUsable) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1", "one");
  ASSERT_TRUE(open(repo.Root()));
  auto old = svc_.repos().state(repo.Root()).value();
  ASSERT_TRUE(open(repo.Root()));
  auto fresh = svc_.repos().state(repo.Root()).value();
  EXPECT_NE(old, fresh);
  // An operation that still holds the old state finishes on it.
  std::lock_guard lock(old->write);
  EXPECT_FALSE(old->runner.RunOK(base::Context::Background(), {"rev-parse", "HEAD"}));
  EXPECT_EQ(old->recentOutput(0).size(), 1u);
  EXPECT_TRUE(fresh->recentOutput(0).empty());
}

TEST_F(ServiceGitTest, CommandLogKeepsTheLastHundredMasked) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1", "one");
  ASSERT_TRUE(open(repo.Root()));
  auto st = svc_.repos().state(repo.Root()).value();
  auto bg = base::Context::Background();
  ASSERT_FALSE(st->runner.RunOK(bg, {"rev-parse", "--verify", "HEAD~0"}));
  for (int i = 0; i < 99; ++i) ASSERT_FALSE(st->runner.RunOK(bg, {"rev-parse", "HEAD"}));
  EXPECT_TRUE(st->runner.RunOK(bg, {"config", "--get", "https://user:token@host/r"}));

  auto all = git_->Output(bg, repo.Root(), 0).value();
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all.front().Args, (std::vector<std::string>{"rev-parse", "HEAD"}));
  EXPECT_EQ(all.back().Args, (std::vector<std::string>{"config", "--get", "https://***@host/r"}));
  EXPECT_EQ(all.back().ExitCode, 1);
  EXPECT_FALSE(all.back().At.IsZero());
  EXPECT_EQ(git_->Output(bg, repo.Root(), 3).value().size(), 3u);
  EXPECT_EQ(git_->Output(bg, repo.Root(), 500).value().size(), 100u);
}

// The error of any operation's result.
template <typename T>
base::Err errorOf(const base::Result<T>& r) {
  return r ? nullptr : r.error();
}
template <typename T>
requires requires(const T& t) {
  t.Err;
}
base::Err errorOf(const T& r) {
  return r.Err;
}

TEST_F(ServiceGitTest, EveryOperationRefusesARepositoryThatIsNotOpen) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  ASSERT_TRUE(open(repo.Root()));  // another repository is open; this id is not
  const std::string id = repo.Root() + "/elsewhere";
  const base::Context ctx = base::Context::Background();
  const std::string head = repo.Git({"rev-parse", "HEAD"}).substr(0, 40);
  Git& g = *git_;
  model::PushTarget target;
  target.Kind = "branch";
  target.Remote = "origin";
  target.Branch = "main";
  model::DiffRequest diff;
  diff.RepoID = id;
  diff.Path = "a.txt";
  model::StageRequest stage;
  stage.RepoID = id;
  stage.Path = "a.txt";
  stage.Hunk = -1;
  model::CommitRequest commit;
  commit.RepoID = id;
  commit.Message = "m";
  model::SyncRequest sync;
  sync.RepoID = id;
  model::BranchRequest branch;
  branch.RepoID = id;
  branch.Name = "topic";
  model::HistoryRequest history;
  history.RepoID = id;
  model::StashRequest stash;
  stash.RepoID = id;
  model::PushPlan plan;
  plan.RepoID = id;
  plan.Target = target;

  struct Case {
    const char* name;
    std::function<base::Err()> call;
  } cases[] = {
      {"Output", [&] { return errorOf(g.Output(ctx, id, 0)); }},
      {"Status", [&] { return errorOf(g.Status(ctx, id)); }},
      {"EnrichChangeStats", [&] { return errorOf(g.EnrichChangeStats(ctx, id, {})); }},
      {"Diff", [&] { return errorOf(g.Diff(ctx, diff)); }},
      {"RefDiff", [&] { return errorOf(g.RefDiff(ctx, id, head, head)); }},
      {"CompareCommits", [&] { return errorOf(g.CompareCommits(ctx, id, head, head)); }},
      {"CompareStats", [&] { return errorOf(g.CompareStats(ctx, id, head, head)); }},
      {"ImageDiff", [&] { return errorOf(g.ImageDiff(ctx, diff)); }},
      {"Stage", [&] { return g.Stage(ctx, stage); }},
      {"StagePlan",
       [&] {
         return g.StagePlan(ctx, {id, "a.txt", {{0, {}}}, false, ""});
       }},
      {"BatchStage", [&] { return errorOf(g.BatchStage(ctx, id, {"a.txt"}, false)); }},
      {"Commit", [&] { return errorOf(g.Commit(ctx, commit)); }},
      {"RecentMessages", [&] { return errorOf(g.RecentMessages(ctx, id, 5)); }},
      {"CommitTemplate", [&] { return errorOf(g.CommitTemplate(ctx, id)); }},
      {"PreparePush", [&] { return errorOf(g.PreparePush(ctx, id, target)); }},
      {"PushPreflight", [&] { return errorOf(g.PushPreflight(ctx, id, "origin", "main")); }},
      {"ConfirmPush", [&] { return errorOf(g.ConfirmPush(ctx, plan, {})); }},
      {"Fetch", [&] { return g.Fetch(ctx, sync); }},
      {"FetchTags", [&] { return g.FetchTags(ctx, id, "origin"); }},
      {"PruneRemote", [&] { return g.PruneRemote(ctx, id, "origin"); }},
      {"Pull", [&] { return g.Pull(ctx, sync); }},
      {"Push", [&] { return g.Push(ctx, sync); }},
      {"PushBranch", [&] { return g.PushBranch(ctx, id, "origin", "main", {}); }},
      {"DeleteRemoteBranch", [&] { return g.DeleteRemoteBranch(ctx, id, "origin", "main"); }},
      {"Branches", [&] { return errorOf(g.Branches(ctx, id)); }},
      {"BranchCount", [&] { return errorOf(g.BranchCount(ctx, id, "main")); }},
      {"Branch", [&] { return g.Branch(ctx, branch); }},
      {"Merge", [&] { return g.Merge(ctx, id, "main"); }},
      {"MergeInto", [&] { return g.MergeInto(ctx, id, "main", {}); }},
      {"PreviewMerge", [&] { return errorOf(g.PreviewMerge(ctx, id, "main")); }},
      {"Rebase", [&] { return g.Rebase(ctx, id, "main"); }},
      {"CherryPick", [&] { return g.CherryPick(ctx, id, head); }},
      {"CherryPickMany", [&] { return g.CherryPickMany(ctx, id, {head}); }},
      {"Revert", [&] { return g.Revert(ctx, id, head); }},
      {"RevertMany", [&] { return g.RevertMany(ctx, id, {head}); }},
      {"RevertMerge", [&] { return g.RevertMerge(ctx, id, head, 1); }},
      {"History", [&] { return errorOf(g.History(ctx, history)); }},
      {"CommitDetail", [&] { return errorOf(g.CommitDetail(ctx, id, head)); }},
      {"CommitDetailWhitespace",
       [&] { return errorOf(g.CommitDetailWhitespace(ctx, id, head, true)); }},
      {"Reflog", [&] { return errorOf(g.Reflog(ctx, id, 10)); }},
      {"CheckoutDetached", [&] { return g.CheckoutDetached(ctx, id, head); }},
      {"UndoCommit", [&] { return g.UndoCommit(ctx, id); }},
      {"Stashes", [&] { return errorOf(g.Stashes(ctx, id)); }},
      {"StashFiles", [&] { return errorOf(g.StashFiles(ctx, id, "stash@{0}")); }},
      {"StashFileCount", [&] { return errorOf(g.StashFileCount(ctx, id, "stash@{0}")); }},
      {"StashBranch", [&] { return g.StashBranch(ctx, id, "stash@{0}", "topic"); }},
      {"Stash", [&] { return g.Stash(ctx, stash); }},
      {"ResetSoft", [&] { return g.ResetSoft(ctx, id, head); }},
      {"ResetMixed", [&] { return errorOf(g.ResetMixed(ctx, id, head)); }},
      {"ResetHard", [&] { return errorOf(g.ResetHard(ctx, id, head)); }},
      {"ContinueOperation", [&] { return g.ContinueOperation(ctx, id); }},
      {"SkipOperation", [&] { return g.SkipOperation(ctx, id); }},
      {"AbortOperation", [&] { return errorOf(g.AbortOperation(ctx, id)); }},
      {"StartBisect", [&] { return g.StartBisect(ctx, id, head); }},
      {"BisectMark", [&] { return g.BisectMark(ctx, id, "good"); }},
      {"BisectMarkRev", [&] { return g.BisectMarkRev(ctx, id, head, "good"); }},
      {"Locks", [&] { return errorOf(g.Locks(ctx, id)); }},
      {"ClearLocks", [&] { return errorOf(g.ClearLocks(ctx, id)); }},
      {"BatchDiscard", [&] { return errorOf(g.BatchDiscard(ctx, id, {"a.txt"})); }},
      {"Discard", [&] { return errorOf(g.Discard(ctx, id, "a.txt")); }},
      {"DiscardHunk", [&] { return errorOf(g.DiscardHunk(ctx, id, "a.txt", 0, "")); }},
      {"DiscardLines", [&] { return errorOf(g.DiscardLines(ctx, id, "a.txt", 0, {1}, "")); }},
      {"DiscardPlan",
       [&] {
         return errorOf(g.DiscardPlan(ctx, id, "a.txt", {{0, {}}}, ""));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectCodedError(c.call(), apperr::codes::GitNotRepo, "git.repo",
                              "repository is not open");
  }
}

TEST_F(ServiceGitTest, CloseForgetsEveryRepository) {
  testing::TempRepo repo;
  ASSERT_TRUE(open(repo.Root()));
  git_->Activate(repo.Root());
  git_->Close();
  auto gone = git_->Output(base::Context::Background(), repo.Root(), 0);
  ASSERT_FALSE(gone);
  EXPECT_EQ(apperr::CodeOf(gone.error()), "git_not_repo");
  auto e = apperr::AsError(gone.error());
  EXPECT_EQ(e->Op, "git.repo");
  EXPECT_EQ(e->Msg, "repository is not open");
  // Ids compare byte for byte: no trimming, no trailing separator.
  ASSERT_TRUE(open(repo.Root()));
  EXPECT_TRUE(svc_.repos().state(repo.Root()));
  EXPECT_FALSE(svc_.repos().state(repo.Root() + "/"));
  EXPECT_FALSE(svc_.repos().state(" " + repo.Root()));
}

// A typed path is tested alone; only a blank one asks for a search.
TEST_F(ServiceGitTest, DetectBinaryTestsATypedPathAlone) {
  const std::string none = scratch_.Join("no-git-here");
  auto missing = git_->DetectBinary(base::Context::Background(), " " + none + " ");
  EXPECT_THAT(missing, testing::HasCode("git_missing", "git.detect", ""));
  EXPECT_THAT(missing.error().what(), ::testing::HasSubstr("no working git at " + none));
  ASSERT_OK_AND_ASSIGN(auto found, git_->DetectBinary(base::Context::Background(), "  "));
  EXPECT_FALSE(found.Version.empty());
  ASSERT_OK_AND_ASSIGN(auto typed, git_->DetectBinary(base::Context::Background(), found.Path));
  EXPECT_EQ(typed.Path, found.Path);
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  auto cancelled = git_->DetectBinary(ctx, "");
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(apperr::CodeOf(cancelled.error()), "cancelled");
  EXPECT_EQ(apperr::AsError(cancelled.error())->Op, "git.detect");
}

TEST(ServiceCountRecordsTest, CountsNonBlankRecords) {
  EXPECT_EQ(countRecords(std::string("a\0\0b\0", 5)), 2);
  EXPECT_EQ(countRecords(""), 0);
  EXPECT_EQ(countRecords(std::string(" \0x", 3)), 1);
}

// The error an operation reports, whatever the shape of its result.
base::Err errOf(base::Err err) {
  return err;
}
template <typename T>
base::Err errOf(const base::Result<T>& r) {
  return r ? base::Err() : r.error();
}
template <typename T>
requires requires(const T& t) {
  t.Err;
}
base::Err errOf(const T& r) {
  return r.Err;
}

TEST_F(ServiceGitTest, AContextCancelledBeforeTheCallIsReportedBeforeAnyCheck) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "first");
  ASSERT_OK_AND_ASSIGN(auto opened, open(repo.Root()));
  const std::string open = opened.ID;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  GitAPI& api = *git_;
  const std::string bad = "--output=x";
  const model::PushPlan plan;

  struct Case {
    std::string op;
    std::function<base::Err(const std::string& id)> call;
  } cases[] = {
      {"git.open", [&](auto&) { return errOf(api.Open(ctx, "")); }},
      {"git.detect", [&](auto&) { return errOf(api.DetectBinary(ctx, "/no/such/git")); }},
      {"git.output", [&](auto& id) { return errOf(api.Output(ctx, id, -1)); }},
      {"git.status", [&](auto& id) { return errOf(api.Status(ctx, id)); }},
      {"git.status.stats",
       [&](auto& id) { return errOf(api.EnrichChangeStats(ctx, id, {model::Change{}})); }},
      {"git.status.stats", [&](auto& id) { return api.PrimeStagedCounts(ctx, id, {"a.txt"}); }},
      {"git.diff", [&](auto& id) { return errOf(api.Diff(ctx, {.RepoID = id, .OldRev = bad})); }},
      {"git.diff-refs", [&](auto& id) { return errOf(api.RefDiff(ctx, id, bad, "")); }},
      {"git.compare", [&](auto& id) { return errOf(api.CompareCommits(ctx, id, "", bad)); }},
      {"git.compare.stats", [&](auto& id) { return errOf(api.CompareStats(ctx, id, bad, bad)); }},
      {"git.image-diff", [&](auto& id) { return errOf(api.ImageDiff(ctx, {.RepoID = id})); }},
      {"git.stage", [&](auto& id) { return errOf(api.Stage(ctx, {.RepoID = id, .Hunk = -7})); }},
      {"git.stage.plan", [&](auto& id) { return errOf(api.StagePlan(ctx, {.RepoID = id})); }},
      {"git.batch.stage", [&](auto& id) { return errOf(api.BatchStage(ctx, id, {""}, false)); }},
      {"git.commit", [&](auto& id) { return errOf(api.Commit(ctx, {.RepoID = id})); }},
      {"git.recent-messages", [&](auto& id) { return errOf(api.RecentMessages(ctx, id, -1)); }},
      {"git.commit-template", [&](auto& id) { return errOf(api.CommitTemplate(ctx, id)); }},
      {"git.push.preflight",
       [&](auto& id) { return errOf(api.PreparePush(ctx, id, {.Kind = "nonsense"})); }},
      {"git.push.preflight", [&](auto& id) { return errOf(api.PushPreflight(ctx, id, bad, "")); }},
      {"git.push.gate", [&](auto&) { return errOf(api.ConfirmPush(ctx, plan, {})); }},
      {"git.fetch", [&](auto& id) { return errOf(api.Fetch(ctx, {.RepoID = id, .Remote = bad})); }},
      {"git.fetch-tags", [&](auto& id) { return errOf(api.FetchTags(ctx, id, bad)); }},
      {"git.remote.prune", [&](auto& id) { return errOf(api.PruneRemote(ctx, id, "")); }},
      {"git.pull", [&](auto& id) { return errOf(api.Pull(ctx, {.RepoID = id, .Branch = bad})); }},
      {"git.push", [&](auto& id) { return errOf(api.Push(ctx, {.RepoID = id, .Remote = bad})); }},
      {"git.push.branch", [&](auto& id) { return errOf(api.PushBranch(ctx, id, "", bad, {})); }},
      {"git.push.delete-branch",
       [&](auto& id) { return errOf(api.DeleteRemoteBranch(ctx, id, "", "")); }},
      {"git.branches", [&](auto& id) { return errOf(api.Branches(ctx, id)); }},
      {"git.branch-count", [&](auto& id) { return errOf(api.BranchCount(ctx, id, "")); }},
      {"git.branch", [&](auto& id) { return errOf(api.Branch(ctx, {.RepoID = id, .Name = " "})); }},
      {"git.merge", [&](auto& id) { return errOf(api.Merge(ctx, id, "")); }},
      {"git.merge", [&](auto& id) { return errOf(api.MergeInto(ctx, id, bad, {})); }},
      {"git.merge.preview", [&](auto& id) { return errOf(api.PreviewMerge(ctx, id, "")); }},
      {"git.rebase", [&](auto& id) { return errOf(api.Rebase(ctx, id, "")); }},
      {"git.cherry-pick", [&](auto& id) { return errOf(api.CherryPick(ctx, id, "")); }},
      {"git.cherry-pick", [&](auto& id) { return errOf(api.CherryPickMany(ctx, id, {})); }},
      {"git.revert", [&](auto& id) { return errOf(api.Revert(ctx, id, bad)); }},
      {"git.revert", [&](auto& id) { return errOf(api.RevertMany(ctx, id, {""})); }},
      {"git.revert", [&](auto& id) { return errOf(api.RevertMerge(ctx, id, "", 0)); }},
      {"git.history",
       [&](auto& id) { return errOf(api.History(ctx, {.RepoID = id, .Branch = bad})); }},
      {"git.commit-detail", [&](auto& id) { return errOf(api.CommitDetail(ctx, id, "")); }},
      {"git.commit-detail",
       [&](auto& id) { return errOf(api.CommitDetailWhitespace(ctx, id, bad, true)); }},
      {"git.reflog", [&](auto& id) { return errOf(api.Reflog(ctx, id, -5)); }},
      {"git.checkout.detach", [&](auto& id) { return errOf(api.CheckoutDetached(ctx, id, "")); }},
      {"git.undo-commit", [&](auto& id) { return errOf(api.UndoCommit(ctx, id)); }},
      {"git.stash.list", [&](auto& id) { return errOf(api.Stashes(ctx, id)); }},
      {"git.stash.files", [&](auto& id) { return errOf(api.StashFiles(ctx, id, bad)); }},
      {"git.stash.files", [&](auto& id) { return errOf(api.StashFileCount(ctx, id, "")); }},
      {"git.stash.branch", [&](auto& id) { return errOf(api.StashBranch(ctx, id, bad, "")); }},
      {"git.stash", [&](auto& id) { return errOf(api.Stash(ctx, {.RepoID = id, .Ref = bad})); }},
      {"git.reset.soft", [&](auto& id) { return errOf(api.ResetSoft(ctx, id, "")); }},
      {"git.reset.mixed", [&](auto& id) { return errOf(api.ResetMixed(ctx, id, bad)); }},
      {"git.reset.hard", [&](auto& id) { return errOf(api.ResetHard(ctx, id, "")); }},
      {"git.operation.continue", [&](auto& id) { return errOf(api.ContinueOperation(ctx, id)); }},
      {"git.operation.skip", [&](auto& id) { return errOf(api.SkipOperation(ctx, id)); }},
      {"git.operation.abort", [&](auto& id) { return errOf(api.AbortOperation(ctx, id)); }},
      {"git.bisect.start", [&](auto& id) { return errOf(api.StartBisect(ctx, id, "")); }},
      {"git.bisect.mark", [&](auto& id) { return errOf(api.BisectMark(ctx, id, bad)); }},
      {"git.bisect.good", [&](auto& id) { return errOf(api.BisectMarkRev(ctx, id, "", "good")); }},
      {"git.locks", [&](auto& id) { return errOf(api.Locks(ctx, id)); }},
      {"git.locks.clear", [&](auto& id) { return errOf(api.ClearLocks(ctx, id)); }},
      {"git.batch.discard", [&](auto& id) { return errOf(api.BatchDiscard(ctx, id, {})); }},
      {"git.discard", [&](auto& id) { return errOf(api.Discard(ctx, id, "")); }},
      {"git.discard.hunk", [&](auto& id) { return errOf(api.DiscardHunk(ctx, id, "", -1, "")); }},
      {"git.discard.lines",
       [&](auto& id) { return errOf(api.DiscardLines(ctx, id, "a.txt", 0, {}, "")); }},
      {"git.discard.plan", [&](auto& id) { return errOf(api.DiscardPlan(ctx, id, "", {}, "")); }},
      {"git.recent", [&](auto&) { return errOf(api.Recent(ctx)); }},
      {"git.recent.forget", [&](auto&) { return errOf(api.ForgetRecent(ctx, "")); }},
      {"git.recent.clear", [&](auto&) { return errOf(api.ClearRecent(ctx)); }},
      {"git.restore", [&](auto& id) { return errOf(api.Restore(ctx, id, "../x")); }},
  };
  const size_t ran = (*git_->Output(base::Context::Background(), open, 0)).size();
  for (const std::string& id : {std::string(), std::string("/not/open"), open}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.op + " with the id " + ::testing::PrintToString(id));
      EXPECT_THAT(c.call(id), testing::HasCode(apperr::codes::Cancelled, c.op, ""));
    }
  }
  EXPECT_EQ((*git_->Output(base::Context::Background(), open, 0)).size(), ran) << "git ran";
  EXPECT_EQ(repo.Git({"status", "--porcelain"}), "");
}

}  // namespace
}  // namespace larkspire::service
