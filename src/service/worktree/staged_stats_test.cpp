// The staged numbers of the change list, kept by the blobs they were counted
// from: after every kind of index and HEAD change they are git's own, and a
// pass reads only the paths whose blobs are new.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "git/status.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

class StagedStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.CommitFile("a.txt", "1\n2\n3\n4\n5\n6\n7\n8\n", "a");
    repo_.CommitFile("b.txt", "b\nbb\nbbb\nbbbb\nbbbbb\n", "b");
    auto r = git_->Open(ctx_, repo_.Root());
    ASSERT_THAT(r, IsOk());
    id_ = r->ID;
    auto st = svc_.repos().state(id_);
    ASSERT_TRUE(st);
    state_ = *st;
  }

  // The status and its statistics pass, and the cached diffs the pass ran.
  std::vector<model::Change> pass(std::vector<std::vector<std::string>>* cachedRuns = nullptr) {
    auto wt = git_->Status(ctx_, id_);
    EXPECT_THAT(wt, IsOk());
    if (!wt) return {};
    const uint64_t before = state_->commandsRun();
    auto [out, err] = git_->EnrichChangeStats(ctx_, id_, wt->Changes);
    EXPECT_FALSE(err) << err.what();
    const uint64_t ran = state_->commandsRun() - before;
    if (cachedRuns && ran > 0) {
      for (const auto& r : state_->recentOutput(static_cast<int64_t>(ran))) {
        if (std::find(r.Args.begin(), r.Args.end(), "--cached") != r.Args.end())
          cachedRuns->push_back(r.Args);
      }
    }
    return out;
  }

  // Git's own staged numbers, read afresh.
  git::StatTable truth() {
    return git::ParseNumStat(repo_.Git({"diff", "--numstat", "-z", "--find-renames", "--cached"}));
  }

  // Every staged change shows git's numbers.
  void expectExact(const std::vector<model::Change>& changes) {
    const git::StatTable want = truth();
    for (const model::Change& c : changes) {
      if (!c.Staged) continue;
      SCOPED_TRACE(c.Path);
      auto it = want.find(c.Path);
      ASSERT_NE(it, want.end());
      EXPECT_EQ(c.Additions, it->second.Additions);
      EXPECT_EQ(c.Deletions, it->second.Deletions);
      EXPECT_EQ(c.Binary, it->second.Binary);
    }
  }

  base::Context ctx_ = base::Context::Background();
  TestService svc_ = NewTestService(nullptr, nullptr, {});
  std::shared_ptr<Git> git_ = svc_.git;
  testing::TempRepo repo_;
  std::string id_;
  std::shared_ptr<repoState> state_;
};

// One repository taken through a run of index and HEAD changes, a pass after
// each: the numbers kept from an earlier pass must never outlive their blobs.
TEST_F(StagedStatsTest, NumbersStayGitsOwnThroughEveryChangeOfIndexAndHead) {
  struct Step {
    const char* name;
    std::function<void(testing::TempRepo&)> change;
  } steps[] = {
      {"stage a line",
       [](auto& r) {
         r.Write("a.txt", "1\n2\nX\n3\n4\n5\n6\n7\n8\n");
         r.Git({"add", "a.txt"});
         r.Write("b.txt", "b\nbb\nB\nbbb\nbbbb\nbbbbb\nmore\n");
         r.Git({"add", "b.txt"});
       }},
      {"stage another line of the same file",
       [](auto& r) {
         r.Write("a.txt", "1\n2\nX\n3\n4\nY\n5\n6\n7\n8\n");
         r.Git({"add", "a.txt"});
       }},
      {"unstage it",
       [](auto& r) {
         r.Git({"reset", "-q", "--", "a.txt"});
       }},
      {"stage it back in part",
       [](auto& r) {
         r.Git({"add", "a.txt"});
         r.Write("a.txt", "1\n2\n3\n");
       }},
      {"commit",
       [](auto& r) {
         r.Git({"commit", "-q", "-m", "c"});
       }},
      {"stage against the new HEAD",
       [](auto& r) {
         r.Write("b.txt", "b\n");
         r.Git({"add", "b.txt"});
       }},
      {"amend that HEAD",
       [](auto& r) {
         r.Git({"commit", "-q", "--amend", "--no-edit"});
       }},
      {"the same blob again after the amend",
       [](auto& r) {
         r.Write("b.txt", "b\nbb\nbbb\n");
         r.Git({"add", "b.txt"});
       }},
      {"HEAD moves under the same index blob",
       [](auto& r) {
         r.Write("b.txt", "q\n");
         r.Git({"add", "b.txt"});
         r.Git({"commit", "-q", "-m", "q"});
         r.Write("b.txt", "b\nbb\nbbb\n");
         r.Git({"add", "b.txt"});
       }},
      {"a name like a record of the read",
       [](auto& r) {
         r.Write(":100644 100644 x\ty.txt", "x\n");
         r.Git({"add", "--", ":(literal):100644 100644 x\ty.txt"});
       }},
      {"rename with an edit",
       [](auto& r) {
         r.Git({"mv", "a.txt", "c.txt"});
         r.Write("c.txt", "1\n2\n3\nc\n");
         r.Git({"add", "c.txt"});
       }},
      {"binary",
       [](auto& r) {
         r.Write("d.bin", std::string("\0\1\2", 3));
         r.Git({"add", "d.bin"});
       }},
      {"attributes make a text file binary",
       [](auto& r) { r.Write(".gitattributes", "b.txt -diff\n"); }},
      {"attributes back as they were",
       [](auto& r) { std::remove(r.Path(".gitattributes").c_str()); }},
      {"config makes a text file binary",
       [](auto& r) { r.Write(".git/info/attributes", "c.txt -diff\n"); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change(repo_);
    expectExact(pass());
    expectExact(pass());  // the second from what the first kept
  }
}

// After a stage of one file the pass reads that file alone, and a read
// started right after the stage leaves the pass nothing to read.
TEST_F(StagedStatsTest, APassReadsOnlyTheBlobsItHasNotCounted) {
  repo_.Write("a.txt", "1\n2\nX\n3\n4\n5\n6\n7\n8\n");
  repo_.Write("b.txt", "b\nbb\n");
  repo_.Git({"add", "a.txt", "b.txt"});
  std::vector<std::vector<std::string>> runs;
  pass(&runs);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].back(), "b.txt");  // both new: read by name

  repo_.Write("a.txt", "1\n2\nX\n3\n4\nY\n5\n6\n7\n8\n");
  repo_.Git({"add", "a.txt"});
  runs.clear();
  expectExact(pass(&runs));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].back(), "a.txt");
  EXPECT_EQ(runs[0][runs[0].size() - 2], "--");

  repo_.Write("a.txt", "1\n2\n3\n4\nY\n5\n6\n7\n8\n");
  repo_.Git({"add", "a.txt"});
  EXPECT_FALSE(git_->PrimeStagedCounts(ctx_, id_, {"a.txt"}));
  runs.clear();
  expectExact(pass(&runs));
  EXPECT_TRUE(runs.empty());
}

}  // namespace
}  // namespace larkspire::service
