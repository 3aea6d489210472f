#include "git/ref_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/strings.h"
#include "git/ref_files_memo.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

// A repository with two commits and a linked work tree, read from the main
// Git folder and from the linked one.
class RefFilesDigestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first_ = repo_.Commit("one");
    second_ = repo_.Commit("two");
    linked_ = outside_.Join("linked");
    repo_.Git({"worktree", "add", "-q", "--detach", linked_, "HEAD"});
    common_ = repo_.Path(".git");
    linkedDir_ = common_ + "/worktrees/linked";
  }

  uint64_t fromMain() const { return digest(common_, common_); }
  uint64_t fromLinked() const { return digest(linkedDir_, common_); }

  static uint64_t digest(const std::string& gitDir, const std::string& commonDir) {
    auto d = RefFilesDigest(gitDir, commonDir);
    EXPECT_TRUE(d.has_value());
    return d.value_or(0);
  }

  testing::TempDir outside_;
  testing::TempRepo repo_;
  std::string first_, second_, linked_, common_, linkedDir_;
};

// Every way refs move gives a digest not seen before, read from either Git
// folder (a linked work tree's own refs only from its own); reading again
// without a change gives the same one.
TEST_F(RefFilesDigestTest, EveryRefChangeChangesTheDigest) {
  struct change {
    std::string what;
    std::function<void()> make;
    bool seenFromMain = true;
  };
  const std::vector<change> changes = {
      {"a branch moves",
       [&] {
         repo_.Git({"update-ref", "refs/heads/main", first_});
       }},
      {"a branch is added",
       [&] {
         repo_.Git({"branch", "side", "HEAD"});
       }},
      {"the refs are packed",
       [&] {
         repo_.Git({"pack-refs", "--all"});
       }},
      {"a packed ref moves in packed-refs alone",
       [&] {
         repo_.Git({"update-ref", "refs/heads/side", second_});
         repo_.Git({"pack-refs", "--all"});
       }},
      {"a loose ref is added",
       [&] {
         repo_.Git({"update-ref", "refs/notes/x", first_});
       }},
      {"a tag is added",
       [&] {
         repo_.Git({"tag", "v1", first_});
       }},
      {"a packed ref is deleted",
       [&] {
         repo_.Git({"update-ref", "-d", "refs/heads/side"});
       }},
      {"HEAD names another branch",
       [&] {
         repo_.Git({"symbolic-ref", "HEAD", "refs/heads/other"});
       }},
      {"the linked work tree's HEAD moves",
       [&] {
         testing::RunGit(linked_, {"checkout", "-q", "--detach", first_});
       }},
      {"a ref of the linked work tree's own is added",
       [&] {
         testing::RunGit(linked_, {"update-ref", "refs/bisect/bad", first_});
       },
       false},
      // Below the refs: what a shallow clone holds, and the grafts.
      {"an empty grafts file appears", [&] { repo_.Write(".git/info/grafts", ""); }},
      {"a graft is written", [&] { repo_.Write(".git/info/grafts", second_ + "\n"); }},
      {"the clone becomes shallow", [&] { repo_.Write(".git/shallow", second_ + "\n"); }},
      {"the grafts file goes", [&] { std::filesystem::remove(common_ + "/info/grafts"); }},
      {"the shallow boundary moves deeper", [&] { repo_.Write(".git/shallow", first_ + "\n"); }},
  };
  std::set<uint64_t> seenMain = {fromMain()}, seenLinked = {fromLinked()};
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    if (c.seenFromMain) {
      EXPECT_TRUE(seenMain.insert(fromMain()).second);
    }
    EXPECT_TRUE(seenLinked.insert(fromLinked()).second);
    EXPECT_EQ(fromMain(), fromMain());
    EXPECT_EQ(fromLinked(), fromLinked());
  }
}

// A kept digest is reused while nothing it reads moved, and read again after
// every way a ref file moves. Its clock runs an hour ahead for the stats to
// count as settled. A file rewritten in place within the tick of a write may
// leave every stat as it was, so stats taken while the clock stands at a
// file's own change time are never trusted: the digest is read again even
// though nothing seems to move.
TEST_F(RefFilesDigestTest, AKeptDigestIsReadAgainAfterEveryRefFileMove) {
  using clock = std::chrono::system_clock;
  std::chrono::hours ahead{0};
  std::optional<clock::time_point> pinned;
  RefFilesMemo memo([&] { return pinned ? *pinned : clock::now() + ahead; });
  // The change time of a file below the Git folder.
  auto changedAt = [&](const std::string& rel) {
    struct stat st {};
    EXPECT_EQ(::stat((common_ + "/" + rel).c_str(), &st), 0);
    return clock::time_point(std::chrono::duration_cast<clock::duration>(
        std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec)));
  };
  auto rewriteInPlace = [&](const std::string& rel, const std::string& text) {
    std::ofstream(common_ + "/" + rel, std::ios::binary | std::ios::trunc) << text;
  };
  repo_.Git({"branch", "side", first_});
  repo_.Git({"branch", "gone", first_});
  struct change {
    std::string what;
    std::function<void()> make;
    bool settled = true;
  };
  const std::vector<change> changes = {
      {"a loose ref is rewritten with the same size",
       [&] {
         repo_.Git({"update-ref", "refs/heads/side", second_});
       }},
      {"a loose ref is rewritten in place with the same size within the tick",
       [&] { rewriteInPlace("refs/heads/side", first_ + "\n"); }, false},
      {"the refs are packed",
       [&] {
         repo_.Git({"pack-refs", "--all"});
       }},
      {"packed-refs is rewritten",
       [&] {
         repo_.Git({"update-ref", "refs/heads/side", second_});
         repo_.Git({"pack-refs", "--all"});
       }},
      {"a packed ref is deleted",
       [&] {
         repo_.Git({"update-ref", "-d", "refs/heads/gone"});
       }},
      {"a loose ref is deleted",
       [&] {
         repo_.Git({"update-ref", "-d", "refs/notes/x"});
       }},
      {"a loose ref appears in an empty folder",
       [&] { repo_.Write(".git/refs/heads/empty/x", first_ + "\n"); }},
      {"HEAD moves",
       [&] {
         repo_.Git({"checkout", "-q", "--detach", first_});
       }},
      {"the linked work tree's HEAD moves",
       [&] {
         testing::RunGit(linked_, {"checkout", "-q", "--detach", first_});
       }},
      {"the clone becomes shallow", [&] { repo_.Write(".git/shallow", second_ + "\n"); }},
      {"the shallow boundary moves deeper", [&] { repo_.Write(".git/shallow", first_ + "\n"); }},
  };
  std::filesystem::create_directories(common_ + "/refs/heads/empty");
  repo_.Git({"update-ref", "refs/notes/x", first_});  // loose after the refs are packed
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    ahead = std::chrono::hours(c.settled ? 1 : 0);
    const uint64_t before = memo.Digest(common_, common_).value_or(0);
    uint64_t reads = memo.Reads();
    if (c.settled) {
      EXPECT_EQ(memo.Digest(common_, common_), before);
      EXPECT_EQ(memo.Reads(), reads) << "nothing moved: the kept digest serves";
    }
    c.make();
    reads = memo.Reads();
    if (!c.settled) pinned = changedAt("refs/heads/side");
    const std::optional<uint64_t> after = memo.Digest(common_, common_);
    EXPECT_EQ(memo.Reads(), reads + 1);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, RefFilesDigest(common_, common_));
    if (!c.settled) {
      EXPECT_EQ(memo.Digest(common_, common_), after);
      EXPECT_EQ(memo.Reads(), reads + 2) << "stats within the tick of a write are not trusted";
      pinned.reset();
    }
  }
}

// A check of the folders alone reuses a kept digest while nothing moved and
// sees every way git changes a ref: each writes a loose ref through a lock
// file renamed into place, or deletes one, and so moves the ref's folder.
// The Git folders are dated an hour back before each change, so the change
// gives every file it touches a new time however soon it follows, and the
// memo's clock runs an hour ahead, so every stat counts as settled. A ref
// file another program rewrites in place moves no folder: the folders miss
// it, a check of every file does not.
TEST_F(RefFilesDigestTest, AFolderCheckSeesEveryWayGitChangesARef) {
  RefFilesMemo memo([] { return std::chrono::system_clock::now() + std::chrono::hours(1); });
  testing::TempRepo remote;
  const std::string upstream = remote.Commit("upstream");
  repo_.Git({"remote", "add", "origin", remote.Root()});
  repo_.Git({"fetch", "-q", "origin"});
  repo_.Git({"branch", "side", first_});
  repo_.Git({"branch", "old", first_});
  repo_.Git({"tag", "gone", first_});
  struct change {
    std::string what;
    std::function<void()> make;
    std::string gitDir = {};  // the Git folder read from; the main one when empty
    bool seenByFolders = true;
  };
  const std::vector<change> changes = {
      {"update-ref moves a loose ref",
       [&] {
         repo_.Git({"update-ref", "refs/heads/side", second_});
       }},
      {"a commit moves the branch", [&] { repo_.Commit("three"); }},
      {"fetch moves a remote-tracking ref",
       [&] {
         remote.Commit("upstream again");
         repo_.Git({"fetch", "-q", "origin"});
       }},
      {"a new remote's refs arrive in a new folder",
       [&] {
         repo_.Git({"remote", "add", "second", remote.Root()});
         repo_.Git({"fetch", "-q", "second"});
       }},
      {"a branch is renamed",
       [&] {
         repo_.Git({"branch", "-m", "old", "renamed"});
       }},
      {"a branch is deleted",
       [&] {
         repo_.Git({"branch", "-D", "renamed"});
       }},
      {"a tag is added",
       [&] {
         repo_.Git({"tag", "v1", first_});
       }},
      {"a tag is deleted",
       [&] {
         repo_.Git({"tag", "-d", "gone"});
       }},
      {"a ref appears two folders deep",
       [&] {
         repo_.Git({"update-ref", "refs/notes/deep/x", first_});
       }},
      {"the refs are packed",
       [&] {
         repo_.Git({"pack-refs", "--all"});
       }},
      {"a packed ref moves",
       [&] {
         repo_.Git({"update-ref", "refs/heads/side", first_});
       }},
      {"a packed ref is deleted",
       [&] {
         repo_.Git({"update-ref", "-d", "refs/tags/v1"});
       }},
      {"HEAD names another branch",
       [&] {
         repo_.Git({"symbolic-ref", "HEAD", "refs/heads/side"});
       }},
      {"HEAD is detached",
       [&] {
         repo_.Git({"checkout", "-q", "--detach", first_});
       }},
      {"the linked work tree's HEAD moves",
       [&] {
         testing::RunGit(linked_, {"commit", "-q", "--allow-empty", "-m", "linked"});
       }},
      {"a ref of the linked work tree's own is added",
       [&] {
         testing::RunGit(linked_, {"update-ref", "refs/bisect/bad", first_});
       },
       linkedDir_},
      {"a loose ref is rewritten in place by another program",
       [&] {
         // Loose again since it moved after the packing, and of the same size.
         std::ofstream(common_ + "/refs/heads/side", std::ios::binary | std::ios::trunc)
             << second_ << "\n";
       },
       "", false},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    const std::string gitDir = c.gitDir.empty() ? common_ : c.gitDir;
    testing::Backdate(common_);
    const std::optional<uint64_t> before = memo.Digest(gitDir, common_);
    ASSERT_TRUE(before.has_value());
    uint64_t reads = memo.Reads();
    EXPECT_EQ(memo.Digest(gitDir, common_, RefStat::Folders), before);
    EXPECT_EQ(memo.Reads(), reads) << "nothing moved: the kept digest serves";
    c.make();
    const std::optional<uint64_t> now = RefFilesDigest(gitDir, common_);
    ASSERT_NE(now, before) << "the change should move a ref";
    if (c.seenByFolders) {
      EXPECT_EQ(memo.Digest(gitDir, common_, RefStat::Folders), now);
      EXPECT_EQ(memo.Reads(), reads + 1);
    } else {
      EXPECT_EQ(memo.Digest(gitDir, common_, RefStat::Folders), before);
      EXPECT_EQ(memo.Digest(gitDir, common_), now);
    }
  }
}

// A lock file of a write in progress is no ref yet; a repository whose refs
// are kept in the reftable format has none of these files to read.
TEST_F(RefFilesDigestTest, LocksAreLeftOutAndReftableIsNotRead) {
  const uint64_t before = fromMain();
  repo_.Write(".git/refs/heads/main.lock", repo_.Head() + "\n");
  EXPECT_EQ(fromMain(), before);

  std::filesystem::create_directory(common_ + "/reftable");
  EXPECT_FALSE(RefFilesDigest(common_, common_).has_value());
  EXPECT_FALSE(RefFilesDigest("", "").has_value());
}

// The HEAD digest follows the commit HEAD names, through a commit, a switch,
// a detach, packing and a reset, in the main work tree and a linked one, and
// stays when only another branch moves.
TEST_F(RefFilesDigestTest, TheHeadDigestFollowsTheCommitHeadNames) {
  auto head = [&](const std::string& gitDir) {
    auto d = HeadFilesDigest(gitDir, common_);
    EXPECT_TRUE(d.has_value());
    return d.value_or(0);
  };
  const struct {
    const char* name;
    std::function<void()> act;
    bool moves;
  } steps[] = {
      {"another branch made",
       [&] {
         repo_.Git({"branch", "other"});
       },
       false},
      {"another branch moved",
       [&] {
         repo_.Git({"branch", "-f", "other", first_});
       },
       false},
      {"a commit", [&] { repo_.Commit("three"); }, true},
      {"the refs packed",
       [&] {
         repo_.Git({"pack-refs", "--all"});
       },
       true},
      {"a commit over packed refs", [&] { repo_.Commit("four"); }, true},
      {"a switch",
       [&] {
         repo_.Git({"switch", "-q", "other"});
       },
       true},
      {"a detach",
       [&] {
         repo_.Git({"switch", "-q", "--detach", second_});
       },
       true},
      {"a reset of the detached HEAD",
       [&] {
         repo_.Git({"reset", "-q", "--soft", first_});
       },
       true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const uint64_t main = head(common_);
    const uint64_t linked = head(linkedDir_);
    step.act();
    EXPECT_EQ(head(common_) != main, step.moves);
    EXPECT_EQ(head(linkedDir_), linked) << "the linked work tree's HEAD stayed";
  }
  repo_.Git({"symbolic-ref", "HEAD", "refs/heads/main"});
  repo_.Git({"symbolic-ref", "refs/heads/alias", "refs/heads/other"});
  repo_.Git({"symbolic-ref", "HEAD", "refs/heads/alias"});
  EXPECT_FALSE(HeadFilesDigest(common_, common_).has_value()) << "a symbolic branch";
  std::filesystem::create_directory(common_ + "/reftable");
  EXPECT_FALSE(HeadFilesDigest(common_, common_).has_value());
}

}  // namespace
}  // namespace larkspire::git
