#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/diff.h"
#include "model/graph.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/coded_error.h"
#include "testing/log_capture.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

std::string trimmed(const std::string& s) {
  return std::string(base::TrimSpace(s));
}

// The hashes of a page, newest first.
std::vector<std::string> hashesOf(const model::HistoryPage& page) {
  std::vector<std::string> out;
  for (const auto& c : page.Commits) out.push_back(c.Hash);
  return out;
}

// A history request built field by field: designated initializers would
// have to name every field under the project's warnings.
struct Req {
  model::HistoryRequest r;
  Req& repo(std::string v) {
    r.RepoID = std::move(v);
    return *this;
  }
  Req& branch(std::string v) {
    r.Branch = std::move(v);
    return *this;
  }
  Req& path(std::string v) {
    r.Path = std::move(v);
    return *this;
  }
  Req& skip(int64_t v) {
    r.Skip = v;
    return *this;
  }
  Req& limit(int64_t v) {
    r.Limit = v;
    return *this;
  }
  Req& all() {
    r.All = true;
    return *this;
  }
  Req& grep(std::string v) {
    r.Grep = std::move(v);
    return *this;
  }
  operator model::HistoryRequest() const { return r; }
};

class ServiceHistoryTest : public ::testing::Test {
 protected:
  std::string open(const std::string& root) {
    auto opened = git_->Open(ctx_, root);
    EXPECT_TRUE(opened) << opened.error().what();
    return opened ? opened->ID : std::string();
  }

  // n empty commits on the current branch; their hashes newest first.
  std::vector<std::string> emptyCommits(int n, const std::string& prefix = "c") {
    std::vector<std::string> hashes;
    for (int i = 0; i < n; ++i) {
      repo_.Git({"commit", "-q", "--allow-empty", "-m", prefix + std::to_string(i)});
      hashes.insert(hashes.begin(), repo_.Head());
    }
    return hashes;
  }

  model::HistoryPage history(model::HistoryRequest req) {
    req.RepoID = id_;
    auto page = git_->History(ctx_, req);
    EXPECT_TRUE(page) << page.error().what();
    return page ? *page : model::HistoryPage{};
  }

  // A merge of a side branch: main has "a" then the merge; the side branch
  // has "b". Returns the merge's hash.
  std::string makeMerge() {
    repo_.CommitFile("base.txt", "base\n", "base");
    repo_.Git({"switch", "-q", "-c", "side"});
    repo_.CommitFile("side.txt", "side\n", "b");
    repo_.Git({"switch", "-q", "main"});
    repo_.CommitFile("main.txt", "main\n", "a");
    repo_.Git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
    return repo_.Head();
  }

  base::Context ctx_ = base::Context::Background();
  testing::RecordingLogger log_;
  TestService svc_ = NewTestService(nullptr, nullptr, log_.logger);
  std::shared_ptr<Git> git_ = svc_.git;
  testing::TempRepo repo_;
  std::string id_;
};

TEST_F(ServiceHistoryTest, PagesByLimitAndTellsWhetherMoreFollow) {
  const auto all = emptyCommits(5);
  id_ = open(repo_.Root());
  struct Case {
    std::string name;
    int64_t skip, limit;
    std::vector<std::string> want;
    bool hasMore;
  } cases[] = {
      {"exactly limit remain", 2, 3, {all[2], all[3], all[4]}, false},
      {"limit plus one remain", 1, 3, {all[1], all[2], all[3]}, true},
      {"fewer than limit remain", 3, 3, {all[3], all[4]}, false},
      {"skip past the end", 9, 3, {}, false},
      {"no limit means fifty", 0, 0, all, false},
      {"negative skip starts at the top", -4, 1, {all[0]}, true},
      {"largest limit", 0, std::numeric_limits<int64_t>::max(), all, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = history(Req().skip(c.skip).limit(c.limit));
    EXPECT_EQ(hashesOf(page), c.want);
    EXPECT_EQ(page.HasMore, c.hasMore);
  }
}

TEST_F(ServiceHistoryTest, DefaultPageHoldsFiftyOfFiftyOne) {
  const auto all = emptyCommits(51);
  id_ = open(repo_.Root());
  auto page = history({});
  ASSERT_EQ(page.Commits.size(), 50u);
  EXPECT_TRUE(page.HasMore);
  EXPECT_EQ(page.Commits.front().Hash, all.front());
  EXPECT_EQ(page.Commits.back().Hash, all[49]);
}

TEST_F(ServiceHistoryTest, CopiesCommitFieldsAndLogsThePage) {
  const std::string root = repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"tag", "v1"});
  const std::string head = repo_.CommitFile("a.txt", "b\n", "second subject");
  id_ = open(repo_.Root());
  log_.handler->TakeLines();

  auto page = history(Req().limit(1));
  ASSERT_EQ(page.Commits.size(), 1u);
  const model::CommitInfo& c = page.Commits[0];
  EXPECT_EQ(c.Hash, head);
  EXPECT_EQ(c.Short, trimmed(repo_.Git({"rev-parse", "--short", "HEAD"})));
  EXPECT_EQ(c.Author, "Test Author");
  EXPECT_EQ(c.Email, "author@example.com");
  EXPECT_EQ(c.Subject, "second subject");
  EXPECT_EQ(c.Parents, std::vector<std::string>{root});
  EXPECT_EQ(c.Refs, (std::vector<std::string>{"HEAD", "main"}));
  EXPECT_EQ(c.Graph, "*");
  EXPECT_GT(c.Time.Unix(), 0);
  auto records = log_.handler->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Level, logging::Level::Debug);
  EXPECT_EQ(records[0].Message, "history page");
  EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "skip"), 0);
  EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "limit"), 1);
  EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "commits"), 1);
  EXPECT_TRUE(testing::AttrOf<bool>(records[0], "hasMore"));
}

TEST_F(ServiceHistoryTest, EmptyPageWithoutCommitsOrWithoutGit) {
  id_ = open(repo_.Root());
  auto unborn = history({});
  EXPECT_TRUE(unborn.Commits.empty());
  EXPECT_FALSE(unborn.HasMore);

  testing::TempDir plain;
  id_ = open(plain.Path());
  auto none = history({});
  EXPECT_TRUE(none.Commits.empty());
  EXPECT_FALSE(none.HasMore);
}

TEST_F(ServiceHistoryTest, ListsOneBranchOrEveryRef) {
  const std::string base = repo_.CommitFile("a.txt", "a\n", "base");
  repo_.Git({"switch", "-q", "-c", "other"});
  const std::string other = repo_.CommitFile("o.txt", "o\n", "on other");
  repo_.Git({"switch", "-q", "main"});
  const std::string mainTip = repo_.CommitFile("m.txt", "m\n", "on main");
  id_ = open(repo_.Root());

  struct Case {
    std::string name;
    model::HistoryRequest req;
    std::vector<std::string> want;
  } cases[] = {
      {"HEAD", {}, {mainTip, base}},
      {"named branch", Req().branch("other"), {other, base}},
      {"every ref", Req().all(), {mainTip, other, base}},
      {"every ref ignores the branch", Req().branch("other").all(), {mainTip, other, base}},
      {"grep filter", Req().all().grep("ON OTHER"), {other}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = history(c.req);
    auto got = hashesOf(page);
    if (c.req.All) {
      // Commits of the same second may come in either order.
      std::sort(got.begin(), got.end());
      auto want = c.want;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want);
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST_F(ServiceHistoryTest, PathHistoryFollowsRenames) {
  const std::string added = repo_.CommitFile("old.txt", "one\ntwo\nthree\nfour\n", "add");
  repo_.CommitFile("unrelated.txt", "x\n", "unrelated");
  repo_.Git({"mv", "old.txt", "new.txt"});
  const std::string renamed = repo_.Commit("rename");
  const std::string edited = repo_.CommitFile("new.txt", "one\ntwo\nthree\nfour\nfive\n", "edit");
  id_ = open(repo_.Root());

  auto page = history(Req().path("new.txt"));
  EXPECT_EQ(hashesOf(page), (std::vector<std::string>{edited, renamed, added}));
  EXPECT_FALSE(page.HasMore);

  auto first = history(Req().path("new.txt").limit(2));
  EXPECT_EQ(hashesOf(first), (std::vector<std::string>{edited, renamed}));
  EXPECT_TRUE(first.HasMore);
}

TEST_F(ServiceHistoryTest, GraphOfEachPageIsComputedFromThatPage) {
  const std::string merge = makeMerge();
  id_ = open(repo_.Root());

  auto whole = history({});
  ASSERT_EQ(whole.Commits.size(), 4u);
  EXPECT_EQ(whole.Commits[0].Hash, merge);
  EXPECT_EQ(whole.Commits[0].Graph, "* |");  // the side branch's lane opens

  // Split right after the merge: the side lane is still open on page one;
  // page two starts with no lanes at all.
  auto first = history(Req().limit(1));
  auto second = history(Req().skip(1).limit(3));
  ASSERT_EQ(first.Commits.size(), 1u);
  ASSERT_EQ(second.Commits.size(), 3u);
  EXPECT_EQ(first.Commits[0].Graph, "* |");
  auto expected = second.Commits;
  for (auto& c : expected) c.Graph.clear();
  model::AnnotateCommitGraph(expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(second.Commits[i].Graph.empty());
    EXPECT_EQ(second.Commits[i].Graph, expected[i].Graph);
  }
  EXPECT_EQ(second.Commits[0].Graph, "*");
}

TEST_F(ServiceHistoryTest, RefusesOptionLikeRevisions) {
  repo_.CommitFile("a.txt", "a\n", "first");
  id_ = open(repo_.Root());
  struct Case {
    std::string name, op, msg;
    base::Err err;
  } cases[] = {
      {"history branch", "git.history", "invalid revision",
       git_->History(ctx_, Req().repo(id_).branch("--output=/tmp/x")).error()},
      {"commit detail", "git.commit-detail", "invalid revision",
       git_->CommitDetail(ctx_, id_, "--all").error()},
      {"whitespace detail", "git.commit-detail", "invalid revision",
       git_->CommitDetailWhitespace(ctx_, id_, "-w", true).error()},
      {"detached checkout", "git.checkout.detach", "invalid revision",
       git_->CheckoutDetached(ctx_, id_, "--orphan=x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectCodedError(c.err, "validation", c.op, c.msg);
  }
  EXPECT_EQ(trimmed(repo_.Git({"symbolic-ref", "HEAD"})), "refs/heads/main");
}

TEST_F(ServiceHistoryTest, CommitDetailOfNormalRootAndMergeCommits) {
  const std::string merge = makeMerge();
  const std::string root = trimmed(repo_.Git({"rev-list", "--max-parents=0", "HEAD"}));
  repo_.Write("notes.txt", "keep\nold line\n");
  repo_.Write("bin.dat", std::string("\0\1\2", 3));
  repo_.Git({"add", "."});
  repo_.Git({"commit", "-q", "-m", "add notes", "-m", "  the body\n\n"});
  repo_.Write("notes.txt", "keep\nnew line\nmore\n");
  repo_.Write("bin.dat", std::string("\0\3", 2));
  repo_.Git({"rm", "-q", "side.txt"});
  repo_.Git({"mv", "main.txt", "moved.txt"});
  repo_.Git({"add", "."});
  repo_.Git({"commit", "-q", "-m", "change things"});
  const std::string normal = repo_.Head();
  id_ = open(repo_.Root());

  auto d = git_->CommitDetail(ctx_, id_, "HEAD");
  ASSERT_TRUE(d) << d.error().what();
  EXPECT_EQ(d->Hash, normal);
  EXPECT_EQ(d->Subject, "change things");
  EXPECT_EQ(d->Body, "");
  EXPECT_EQ(d->Signature, "N");
  EXPECT_TRUE(d->Graph.empty());
  ASSERT_EQ(d->Files.size(), 4u);
  ASSERT_EQ(d->Diffs.size(), 4u);
  struct Want {
    std::string path, status;
    int64_t add, del;
    bool binary;
  } want[] = {
      {"bin.dat", "M", 0, 0, true},
      {"moved.txt", "R", 0, 0, false},
      {"notes.txt", "M", 2, 1, false},
      {"side.txt", "D", 0, 1, false},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].path);
    const model::CommitFile& f = d->Files[i];
    EXPECT_EQ(f.Path, want[i].path);
    EXPECT_EQ(f.Status, want[i].status);
    EXPECT_EQ(f.Additions, want[i].add);
    EXPECT_EQ(f.Deletions, want[i].del);
    EXPECT_EQ(f.Binary, want[i].binary);
    EXPECT_EQ(d->Diffs[i].Path, want[i].path);
    EXPECT_FALSE(d->Diffs[i].Truncated);
  }

  auto withBody = git_->CommitDetail(ctx_, id_, "HEAD~1");
  ASSERT_TRUE(withBody) << withBody.error().what();
  EXPECT_EQ(withBody->Body, "the body");

  auto r = git_->CommitDetail(ctx_, id_, root);
  ASSERT_TRUE(r) << r.error().what();
  EXPECT_TRUE(r->Parents.empty());
  ASSERT_EQ(r->Files.size(), 1u);
  EXPECT_EQ(r->Files[0].Path, "base.txt");
  EXPECT_EQ(r->Files[0].Status, "A");
  EXPECT_EQ(r->Files[0].Additions, 1);
  ASSERT_EQ(r->Diffs.size(), 1u);
  EXPECT_TRUE(r->Diffs[0].NewFile);

  auto m = git_->CommitDetail(ctx_, id_, merge);
  ASSERT_TRUE(m) << m.error().what();
  EXPECT_EQ(m->Subject, "merge side");
  EXPECT_EQ(m->Parents.size(), 2u);

  auto missing = git_->CommitDetail(ctx_, id_, "no-such-rev");
  ASSERT_FALSE(missing);
  EXPECT_EQ(apperr::CodeOf(missing.error()), "git");
  EXPECT_EQ(apperr::AsError(missing.error())->Op, "git.commit-detail");
}

TEST_F(ServiceHistoryTest, WhitespaceVariantLeavesWhitespaceChangesOut) {
  repo_.CommitFile("f.txt", "alpha\nbeta\ngamma\n", "base");
  repo_.CommitFile("f.txt", "alpha  \n\tbeta\ngamma changed\n", "edit");
  id_ = open(repo_.Root());

  auto plain = git_->CommitDetail(ctx_, id_, "HEAD");
  auto same = git_->CommitDetailWhitespace(ctx_, id_, "HEAD", false);
  auto ignoring = git_->CommitDetailWhitespace(ctx_, id_, "HEAD", true);
  ASSERT_TRUE(plain && same && ignoring);
  ASSERT_EQ(plain->Files.size(), 1u);
  EXPECT_EQ(plain->Files[0].Additions, 3);
  EXPECT_EQ(plain->Files[0].Deletions, 3);
  EXPECT_EQ(same->Files[0].Additions, 3);
  EXPECT_EQ(same->Diffs[0].Hunks.size(), plain->Diffs[0].Hunks.size());
  ASSERT_EQ(ignoring->Files.size(), 1u);
  EXPECT_EQ(ignoring->Files[0].Additions, 1);
  EXPECT_EQ(ignoring->Files[0].Deletions, 1);
  for (const auto& h : ignoring->Diffs[0].Hunks) {
    for (const auto& line : h.Lines) {
      if (line.Kind != ' ') {
        EXPECT_TRUE(line.Text.starts_with("gamma")) << line.Text;
      }
    }
  }
}

TEST_F(ServiceHistoryTest, HugeFileDiffIsCutButCountsStayWhole) {
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "line " + std::to_string(i) + "\n";
  repo_.CommitFile("big.txt", big, "big");
  id_ = open(repo_.Root());

  auto d = git_->CommitDetail(ctx_, id_, "HEAD");
  ASSERT_TRUE(d) << d.error().what();
  ASSERT_EQ(d->Diffs.size(), 1u);
  EXPECT_TRUE(d->Diffs[0].Truncated);
  size_t lines = 0;
  for (const auto& h : d->Diffs[0].Hunks) lines += h.Lines.size();
  EXPECT_EQ(lines, static_cast<size_t>(git::kDiffLineLimit));
  EXPECT_EQ(d->Files[0].Additions, 6000);
}

TEST_F(ServiceHistoryTest, ReflogNewestFirstWithinItsBounds) {
  emptyCommits(3);
  repo_.Git({"switch", "-q", "--detach", "HEAD~1"});
  id_ = open(repo_.Root());

  auto entries = git_->Reflog(ctx_, id_, 0);
  ASSERT_TRUE(entries) << entries.error().what();
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].Selector, "HEAD@{0}");
  EXPECT_EQ((*entries)[0].Hash, repo_.Head());
  EXPECT_NE((*entries)[0].Message.find("checkout"), std::string::npos);
  EXPECT_EQ((*entries)[3].Selector, "HEAD@{3}");
  EXPECT_GT((*entries)[0].Time.Unix(), 0);

  auto two = git_->Reflog(ctx_, id_, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
}

TEST_F(ServiceHistoryTest, CheckoutDetached) {
  const auto hashes = emptyCommits(2);
  id_ = open(repo_.Root());
  log_.handler->TakeLines();

  ASSERT_FALSE(git_->CheckoutDetached(ctx_, id_, " HEAD~1 "));
  EXPECT_EQ(repo_.Head(), hashes[1]);
  EXPECT_NE(testing::RunGit(repo_.Root(), {"symbolic-ref", "-q", "HEAD"}).ExitStatus, 0);
  EXPECT_EQ(log_.handler->TakeLines(),
            std::vector<std::string>{"INFO detached checkout hash= HEAD~1 "});

  auto blank = git_->CheckoutDetached(ctx_, id_, "   ");
  testing::ExpectCodedError(blank, "git", "git.checkout.detach", "");
  EXPECT_NE(blank.what().find("empty checkout target"), std::string::npos);

  auto unknown = git_->CheckoutDetached(ctx_, id_, "no-such-rev");
  testing::ExpectCodedError(unknown, "git", "git.checkout.detach", "");
  EXPECT_EQ(repo_.Head(), hashes[1]);
}

TEST_F(ServiceHistoryTest, CheckoutDetachedRefusesToOverwriteLocalChanges) {
  repo_.CommitFile("f.txt", "one\n", "one");
  repo_.CommitFile("f.txt", "two\n", "two");
  repo_.Write("f.txt", "local\n");
  id_ = open(repo_.Root());

  testing::ExpectCodedError(git_->CheckoutDetached(ctx_, id_, "HEAD~1"), "git_dirty",
                            "git.checkout.detach", "");
  EXPECT_EQ(repo_.Read("f.txt"), "local\n");
}

TEST_F(ServiceHistoryTest, UndoOfTheOnlyCommitLeavesAnUnbornBranch) {
  repo_.CommitFile("a.txt", "a\n", "only");
  id_ = open(repo_.Root());
  log_.handler->TakeLines();

  ASSERT_FALSE(git_->UndoCommit(ctx_, id_));
  EXPECT_NE(testing::RunGit(repo_.Root(), {"rev-parse", "--verify", "-q", "HEAD"}).ExitStatus, 0);
  EXPECT_EQ(trimmed(repo_.Git({"symbolic-ref", "HEAD"})), "refs/heads/main");
  EXPECT_EQ(trimmed(repo_.Git({"diff", "--cached", "--name-only"})), "a.txt");
  EXPECT_EQ(log_.handler->TakeLines(), std::vector<std::string>{"INFO last commit undone"});
  EXPECT_TRUE(history({}).Commits.empty());
}

TEST_F(ServiceHistoryTest, UndoOfALaterCommitKeepsItsChangesStaged) {
  const std::string first = repo_.CommitFile("a.txt", "a\n", "first");
  repo_.CommitFile("a.txt", "b\n", "second");
  id_ = open(repo_.Root());

  ASSERT_FALSE(git_->UndoCommit(ctx_, id_));
  EXPECT_EQ(repo_.Head(), first);
  EXPECT_EQ(trimmed(repo_.Git({"diff", "--cached", "--name-only"})), "a.txt");
  EXPECT_EQ(repo_.Read("a.txt"), "b\n");
}

TEST_F(ServiceHistoryTest, UndoOnADetachedRootCommitFails) {
  repo_.CommitFile("a.txt", "a\n", "only");
  repo_.Git({"switch", "-q", "--detach"});
  const std::string head = repo_.Head();
  id_ = open(repo_.Root());

  testing::ExpectCodedError(git_->UndoCommit(ctx_, id_), "git", "git.undo-commit", "");
  EXPECT_EQ(repo_.Head(), head);
}

}  // namespace
}  // namespace larkspire::service
