#include "service/worktree/history_pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "base/strings.h"
#include "git/log_walk.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

// A history with two merged side branches, and the order the log lists it.
class HistoryPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 6; ++i) repo_.Commit("main " + std::to_string(i));
    for (const std::string side : {"one", "two"}) {
      repo_.Git({"switch", "-q", "-c", side, "HEAD~2"});
      for (int i = 0; i < 3; ++i) repo_.Commit(side + " " + std::to_string(i));
      repo_.Git({"switch", "-q", "main"});
      repo_.Commit("main after " + side);
      repo_.Git({"merge", "-q", "--no-ff", "-m", "merge " + side, side});
    }
    expected_ = base::Fields(repo_.Git({"log", "--topo-order", "--format=%H"}));
    ASSERT_EQ(expected_.size(), 16u);
  }

  HistoryRead page(HistoryView& view, int64_t skip, int64_t size) {
    const HistorySource src{runner_, ctx_, "", "", opts_};
    auto read = ReadHistoryPage(src, view, skip, size);
    EXPECT_THAT(read, IsOk());
    return read ? std::move(*read) : HistoryRead{};
  }

  std::vector<std::string> slice(size_t from, size_t count) const {
    from = std::min(from, expected_.size());
    count = std::min(count, expected_.size() - from);
    return {expected_.begin() + from, expected_.begin() + from + count};
  }

  static std::vector<std::string> hashes(const HistoryRead& read) {
    std::vector<std::string> out;
    for (const git::LogEntry& e : read.Commits) out.push_back(e.Hash);
    return out;
  }

  testing::TempRepo repo_;
  git::Runner runner_ = testing::RepoRunner(repo_);
  base::Context ctx_ = base::Context::Background();
  git::LogOptions opts_;
  std::vector<std::string> expected_;
};

// Pages read one after another, with the walk stopped now and then (as an
// idle stop does) and pages away from the walk's place in between, list
// exactly the log.
TEST_F(HistoryPagesTest, PagesListTheLogAcrossStopsAndJumps) {
  for (int64_t size : {1, 3, 5, 16, 40}) {
    SCOPED_TRACE(size);
    HistoryView view;
    std::vector<std::string> listed;
    for (int n = 0;; ++n) {
      const int64_t skip = static_cast<int64_t>(listed.size());
      HistoryRead read = page(view, skip, size);
      EXPECT_EQ(hashes(read), slice(listed.size(), size));
      for (auto& h : hashes(read)) listed.push_back(h);
      EXPECT_EQ(read.HasMore, listed.size() < expected_.size());
      if (!read.HasMore) break;
      if (n % 2 == 1) view.Walk.reset();
      if (n == 1) {
        EXPECT_EQ(hashes(page(view, 0, 2)), slice(0, 2));
        EXPECT_EQ(hashes(page(view, skip + 2 * size, 2)), slice(skip + 2 * size, 2));
      }
    }
    EXPECT_EQ(listed, expected_);
    EXPECT_TRUE(view.Complete);
    EXPECT_FALSE(view.Walk);
  }
}

// A walk started again that lists the commits in another order than the
// view's list (as after a commit-graph file was written) takes the new
// order from the first difference on and drops the lanes laid past it.
TEST_F(HistoryPagesTest, ARestartedWalkTakesTheNewOrderWhereTheListDiffers) {
  HistoryView view;
  ASSERT_EQ(hashes(page(view, 0, 8)), slice(0, 8));
  // The list as an earlier walk might have given it: 5 and 6 swapped.
  view.Seen.Truncate(5);
  ASSERT_TRUE(view.Seen.Add(expected_[6], {}));
  ASSERT_TRUE(view.Seen.Add(expected_[5], {}));
  ASSERT_TRUE(view.Seen.Add(expected_[7], {}));
  view.Next = 8;
  const std::vector<std::string> parents = {expected_[1]};
  view.Lanes.Next(expected_[0], parents);
  view.Walk.reset();

  EXPECT_EQ(hashes(page(view, 8, 4)), slice(8, 4));
  EXPECT_TRUE(view.Seen.HashIs(5, expected_[5]));
  EXPECT_TRUE(view.Seen.HashIs(6, expected_[6]));
  EXPECT_EQ(view.Seen.Size(), 12u);
  EXPECT_EQ(view.Next, 0);
  EXPECT_TRUE(view.Lanes.Lanes().empty());
}

// The list keeps every commit's parents as git gives them, the first parent
// that is the next commit listed included, through a cut at any commit and
// the commits added again after it.
TEST_F(HistoryPagesTest, TheListKeepsEveryParentThroughCuts) {
  std::vector<std::vector<std::string>> want;
  for (const std::string& hash : expected_) {
    std::vector<std::string> fields =
        base::Fields(repo_.Git({"rev-list", "--parents", "-n1", hash}));
    want.emplace_back(fields.begin() + 1, fields.end());
  }
  const auto expectParents = [&](const CommitList& list, size_t count) {
    ASSERT_EQ(list.Size(), count);
    std::vector<std::string> got;
    for (size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(list.HashIs(i, expected_[i]));
      list.Parents(i, got);
      EXPECT_EQ(got, want[i]);
    }
  };
  for (const size_t cut : {size_t{1}, size_t{5}, size_t{8}, size_t{15}}) {
    SCOPED_TRACE(cut);
    CommitList list;
    for (size_t i = 0; i < expected_.size(); ++i) ASSERT_TRUE(list.Add(expected_[i], want[i]));
    expectParents(list, expected_.size());
    list.Truncate(cut);
    expectParents(list, cut);
    for (size_t i = cut; i < expected_.size(); ++i) ASSERT_TRUE(list.Add(expected_[i], want[i]));
    expectParents(list, expected_.size());
  }
  CommitList list;
  EXPECT_FALSE(list.Add("not hex", {}));
  ASSERT_TRUE(list.Add(expected_[0], want[0]));
  EXPECT_FALSE(list.Add(expected_[1], {"abc"})) << "a parent of another width";
  expectParents(list, 1);
}

TEST_F(HistoryPagesTest, AWalkLeftUnreadIsStopped) {
  HistoryViews views(std::chrono::milliseconds(20));
  auto view = views.Get("view", 1);
  {
    std::lock_guard lock(view->Mu);
    ASSERT_EQ(hashes(page(*view, 0, 2)), slice(0, 2));
    ASSERT_TRUE(view->Walk);
    view->Used = std::chrono::steady_clock::now();
  }
  EXPECT_TRUE(testing::WaitUntil([&] {
    std::lock_guard lock(view->Mu);
    return !view->Walk;
  }));
}

}  // namespace
}  // namespace larkspire::service
