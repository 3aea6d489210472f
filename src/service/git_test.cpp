#include "service/git.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

namespace larkspire::service {
namespace {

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
    auto r = open(c.opened);
    ASSERT_TRUE(r) << r.error().what();
    EXPECT_EQ(r->ID, c.id);
    EXPECT_EQ(r->Root, c.id);
    EXPECT_EQ(r->GitRoot, c.gitRoot);
    EXPECT_EQ(r->Name, std::filesystem::path(c.id).filename().string());
    EXPECT_EQ(r->Bare, c.bare);
    EXPECT_FALSE(r->GitVersion.empty());
    auto st = svc_.repos().state(c.id);
    ASSERT_TRUE(st);
    EXPECT_EQ((*st)->hasGit(), c.hasGit);
    EXPECT_EQ((*st)->runner.Dir, c.runnerDir);
    EXPECT_EQ((*st)->runner.WorkTree.empty(), !c.hasGit || c.bare);
    if (!c.hasGit) {
      EXPECT_EQ(r->GitDir, "");
      EXPECT_EQ(r->Branch, "");
      EXPECT_FALSE(r->Detached);
    }
  }
  auto sub = open(repo.Path("sub"));
  EXPECT_EQ(sub->Head, head);
  EXPECT_EQ(sub->Branch, "main");
  auto records = log_.handler->Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().Message, "repository opened");
  EXPECT_TRUE(testing::AttrOf<bool>(records.back(), "inherited"));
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

  auto opened = open(repo.Root());
  ASSERT_TRUE(opened) << opened.error().what();
  const std::string id = opened->ID;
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

TEST_F(ServiceGitTest, DetectBinaryFallsBackToTheOtherCandidates) {
  auto found = git_->DetectBinary(base::Context::Background(), scratch_.Join("no-git-here"));
  ASSERT_TRUE(found) << found.error().what();
  EXPECT_FALSE(found->Version.empty());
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

}  // namespace
}  // namespace larkspire::service
