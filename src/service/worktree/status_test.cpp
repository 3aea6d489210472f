/*
 * Checks the status read and the statistics pass against real repositories built in temporary
 * folders. Opening a path gives the id that both calls take. Status yields the paths, letters,
 * flags and counters, and its list is then handed to EnrichChangeStats, which returns a second
 * list with line counts, modification times and the binary and LFS marks filled in. Expectations
 * are mostly tables of rows looked up by path, so a failing row names its file.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

// A complete pointer of three lines. Written over a committed one-line file it makes a diff of 3
// additions and 1 deletion, the numbers expected further down.
const std::string kPointer =
    "version https://git-lfs.github.com/spec/v1\n"
    "oid sha256:4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
    "size 12345\n";

// Members are built in the order they are declared, so svc_ has to stay above git_, which is
// initialised from it.
class ServiceStatusTest : public ::testing::Test {
 protected:
  std::string open(const testing::TempRepo& repo) { return open(repo.Root()); }
  // A failed open is recorded without ending the test and gives an empty id, so the caller goes on
  // and its own assertions fail as well.
  std::string open(const std::string& path) {
    auto r = git_->Open(ctx_, path);
    EXPECT_THAT(r, IsOk());
    return r ? r->ID : std::string();
  }

  base::Context ctx_ = base::Context::Background();
  TestService svc_ = NewTestService(nullptr, nullptr, {});
  std::shared_ptr<Git> git_ = svc_.git;
};

// Keys the changes by path for the table checks. A repeated path would keep only its last change,
// and indexing the map with a missing path yields a default Change rather than an error, so the
// tests check the list or its size separately.
std::map<std::string, model::Change> byPath(const std::vector<model::Change>& changes) {
  std::map<std::string, model::Change> out;
  for (const auto& c : changes) out[c.Path] = c;
  return out;
}

TEST_F(ServiceStatusTest, PlainFolderAndBareRepositoryCarryOnlyWhatIsKnown) {
  testing::TempDir plain;
  auto wt = git_->Status(ctx_, open(plain.Path()));
  ASSERT_THAT(wt, IsOk());
  EXPECT_EQ(wt->RepoID, plain.Path());
  EXPECT_FALSE(wt->ScannedAt.IsZero());
  EXPECT_TRUE(wt->Branch.empty());
  EXPECT_TRUE(wt->Changes.empty());
  EXPECT_FALSE(wt->Bare);

  // A bare repository has no work tree to commit from, so its one commit is made in a second
  // repository and pushed in. That also gives the hash to compare Head with.
  testing::TempRepo bare(/*bare=*/true);
  testing::TempRepo work;
  const std::string head = work.CommitFile("a.txt", "a\n", "first");
  work.Git({"push", bare.Root(), "main"});
  wt = git_->Status(ctx_, open(bare));
  ASSERT_THAT(wt, IsOk());
  EXPECT_TRUE(wt->Bare);
  EXPECT_EQ(wt->Branch, "main");
  EXPECT_EQ(wt->Head, head);
  EXPECT_TRUE(wt->Changes.empty());
  EXPECT_FALSE(wt->ScannedAt.IsZero());
}

TEST_F(ServiceStatusTest, UnknownRepositoryIsRefusedAndTheListComesBackUnchanged) {
  auto wt = git_->Status(ctx_, "/no/such/repo");
  ASSERT_FALSE(wt);
  EXPECT_EQ(apperr::CodeOf(wt.error()), "git_not_repo");

  model::Change change;
  change.Path = "a.txt";
  change.Worktree = "M";
  change.Unstaged = true;
  const std::vector<model::Change> in{change};
  // The list and the error come back side by side, so a failure still leaves the caller with its
  // changes. The path shows that the entry survived, and the zero time that nothing was filled in.
  auto [out, err] = git_->EnrichChangeStats(ctx_, "/no/such/repo", in);
  EXPECT_EQ(apperr::CodeOf(err), "git_not_repo");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Path, "a.txt");
  EXPECT_TRUE(out[0].ModTime.IsZero());
}

// A work tree with one change of every kind, in the middle of a merge.
class ServiceStatusMixedTest : public ServiceStatusTest {
 protected:
  void SetUp() override {
    // The binary attribute turns off text diffs for *.ptr, so git reports no line counts for
    // marked.ptr. It is committed with the base files, which keeps .gitattributes itself out of
    // the change list.
    repo_.Write(".gitattributes", "*.ptr binary\n");
    repo_.Write("both.txt", "a\n");
    repo_.Write("old.txt", "one\ntwo\nthree\n");
    repo_.Write("conflict.txt", "base\n");
    repo_.Write("model.bin", "weights\n");
    repo_.Write("marked.ptr", "x\n");
    repo_.Commit("base");
    repo_.Git({"checkout", "-q", "-b", "side"});
    repo_.CommitFile("conflict.txt", "side\n", "side");
    repo_.Git({"checkout", "-q", "main"});
    repo_.CommitFile("conflict.txt", "main\n", "main");
    // Both branches rewrote the same line of conflict.txt, so the merge has to stop with a nonzero
    // exit. The changes below are made while it is still open.
    EXPECT_NE(testing::RunGit(repo_.Root(), {"merge", "side"}).ExitStatus, 0);

    // Two different diffs for one file: the index adds one line to the commit (b), and the work
    // tree adds two more to the index (c and d).
    repo_.Write("both.txt", "a\nb\n");
    repo_.Git({"add", "both.txt"});
    repo_.Write("both.txt", "a\nb\nc\nd\n");
    repo_.Git({"mv", "old.txt", "new.txt"});
    // The explicit length keeps the leading zero byte, at which a plain C string would end. That
    // byte is what makes git treat the file as binary.
    repo_.Write("image.bin", std::string("\0\1\2\3", 4));
    repo_.Git({"add", "image.bin"});
    repo_.Write("model.bin", kPointer);
    repo_.Write("marked.ptr", kPointer);
    repo_.Write("Zeta.txt", "untracked\n");
  }

  testing::TempRepo repo_;
};

TEST_F(ServiceStatusMixedTest, StatusListsEveryChangeSortedAndCounted) {
  ASSERT_OK_AND_ASSIGN(auto wt, git_->Status(ctx_, open(repo_)));
  EXPECT_EQ(wt.RepoID, repo_.Root());
  EXPECT_EQ(wt.Branch, "main");
  EXPECT_EQ(wt.Head, repo_.Head());
  EXPECT_EQ(wt.Operation.Kind, "merge");
  EXPECT_EQ(wt.Operation.Conflicts, 1);

  std::vector<std::string> paths;
  for (const auto& c : wt.Changes) paths.push_back(c.Path);
  // The order is by byte value, so the capital Z (0x5a) comes before the lower-case names.
  EXPECT_EQ(paths, (std::vector<std::string>{"Zeta.txt", "both.txt", "conflict.txt", "image.bin",
                                             "marked.ptr", "model.bin", "new.txt"}));

  struct Want {
    std::string path, oldPath, index, worktree, letter;
    bool staged, unstaged, untracked, conflict;
  } wants[] = {
      {"Zeta.txt", "", "?", "?", "?", false, true, true, false},
      {"both.txt", "", "M", "M", "M", true, true, false, false},
      {"conflict.txt", "", "U", "U", "U", true, true, false, true},
      {"image.bin", "", "A", ".", "A", true, false, false, false},
      {"marked.ptr", "", ".", "M", "M", false, true, false, false},
      {"model.bin", "", ".", "M", "M", false, true, false, false},
      {"new.txt", "old.txt", "R", ".", "R", true, false, false, false},
  };
  auto changes = byPath(wt.Changes);
  for (const auto& w : wants) {
    SCOPED_TRACE(w.path);
    const model::Change& c = changes[w.path];
    EXPECT_EQ(c.OldPath, w.oldPath);
    EXPECT_EQ(c.Index, w.index);
    EXPECT_EQ(c.Worktree, w.worktree);
    EXPECT_EQ(c.StatusLetter, w.letter);
    EXPECT_EQ(c.Staged, w.staged);
    EXPECT_EQ(c.Unstaged, w.unstaged);
    EXPECT_EQ(c.Untracked, w.untracked);
    EXPECT_EQ(c.Conflict, w.conflict);
    // Filled only by the statistics pass.
    EXPECT_TRUE(c.ModTime.IsZero());
    EXPECT_EQ(c.Additions + c.Deletions, 0);
  }
  // The conflict counts only as a conflict.
  EXPECT_EQ(wt.Staged, 3);    // both, image, new
  // Five rows of the table are unstaged, the untracked Zeta.txt among them; without conflict.txt
  // four remain.
  EXPECT_EQ(wt.Unstaged, 4);  // Zeta, both, marked, model
  EXPECT_EQ(wt.Conflicts, 1);
}

TEST_F(ServiceStatusMixedTest, StatisticsFillNumbersAndFileFacts) {
  const std::string id = open(repo_);
  ASSERT_OK_AND_ASSIGN(auto wt, git_->Status(ctx_, id));
  // A copy taken before the pass, so the size check does not depend on what the pass does to its
  // input.
  const std::vector<model::Change> before = wt.Changes;
  auto [out, err] = git_->EnrichChangeStats(ctx_, id, wt.Changes);
  ASSERT_FALSE(err) << err.what();
  ASSERT_EQ(out.size(), before.size());
  EXPECT_TRUE(wt.Changes[0].ModTime.IsZero()) << "the caller's list is never modified";

  struct Want {
    std::string path;
    int64_t additions, deletions;
    bool binary, lfs, modTime;
  } wants[] = {
      {"Zeta.txt", 0, 0, false, false, true},      // untracked: no numbers
      {"both.txt", 1, 0, false, false, true},      // staged numbers win over the work tree's 2
      {"conflict.txt", 0, 0, false, false, true},  // conflicted: no numbers
      {"image.bin", 0, 0, true, false, true},
      {"marked.ptr", 0, 0, true, false, true},  // a pointer git calls binary is not LFS
      {"model.bin", 3, 1, false, true, true},
      {"new.txt", 0, 0, false, false, true},  // a pure rename
  };
  auto changes = byPath(out);
  for (const auto& w : wants) {
    SCOPED_TRACE(w.path);
    const model::Change& c = changes[w.path];
    EXPECT_EQ(c.Additions, w.additions);
    EXPECT_EQ(c.Deletions, w.deletions);
    EXPECT_EQ(c.Binary, w.binary);
    EXPECT_EQ(c.LFS, w.lfs);
    EXPECT_EQ(!c.ModTime.IsZero(), w.modTime);
  }
}

// Each numstat is read only when a change shows its numbers: a change on
// both sides shows the staged ones, so a tree whose unstaged changes are all
// staged in part too needs no work-tree numstat.
TEST_F(ServiceStatusTest, StatisticsReadOnlyTheSidesTheChangesShow) {
  // In the first case the index adds one line and the work tree two more. The expected 1 and 0 are
  // the staged numbers, so reading the wrong side would show 2.
  struct Case {
    std::string name;
    std::function<void(testing::TempRepo&)> change;
    int64_t additions, deletions;
    bool cached, worktree;  // the numstats that ran
  } cases[] = {
      {"staged in part",
       [](auto& r) {
         r.Write("a.txt", "a\nstaged\n");
         r.Git({"add", "a.txt"});
         r.Write("a.txt", "a\nstaged\nand\nmore\n");
       },
       1, 0, true, false},
      {"unstaged only", [](auto& r) { r.Write("a.txt", "b\n"); }, 1, 1, false, true},
      {"staged only",
       [](auto& r) {
         r.Write("a.txt", "");
         r.Git({"add", "a.txt"});
       },
       0, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.CommitFile("a.txt", "a\n", "base");
    c.change(repo);
    const std::string id = open(repo);
    ASSERT_OK_AND_ASSIGN(auto wt, git_->Status(ctx_, id));
    ASSERT_EQ(wt.Changes.size(), 1u);
    auto st = svc_.repos().state(id);
    ASSERT_TRUE(st);
    // Taken after Status, so the difference computed below covers only the commands of the
    // statistics pass.
    const uint64_t before = (*st)->commandsRun();
    auto [out, err] = git_->EnrichChangeStats(ctx_, id, wt.Changes);
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(out[0].Additions, c.additions);
    EXPECT_EQ(out[0].Deletions, c.deletions);
    bool cached = false, worktree = false;
    // Asks for just as many recent records as commands have run since the mark. A numstat with
    // --cached compares the index with the commit, one without it the work tree with the index.
    for (const auto& r : (*st)->recentOutput(static_cast<int64_t>((*st)->commandsRun() - before))) {
      if (std::find(r.Args.begin(), r.Args.end(), "--numstat") == r.Args.end()) continue;
      (std::find(r.Args.begin(), r.Args.end(), "--cached") != r.Args.end() ? cached : worktree) =
          true;
    }
    EXPECT_EQ(cached, c.cached);
    EXPECT_EQ(worktree, c.worktree);
  }
}

TEST_F(ServiceStatusTest, OnlyTheFirstChangesUpToTheCapHaveTheirFilesExamined) {
  constexpr size_t kCap = 3;
  // The cap is an option of the service, so this test needs its own instance and opens the
  // repository through it, not through the fixture's helper.
  auto capped = NewTestService(nullptr, nullptr, {}, {.ExaminedChanges = kCap});
  testing::TempRepo repo;
  constexpr int kFiles = 5;
  // Zero padding makes the sorted order match the numeric one, so index i in the result is file i.
  auto name = [](int i) { return fmt::format("f{:05}.txt", i); };
  for (int i = 0; i < kFiles; ++i) repo.Write(name(i), "x\n");
  repo.Commit("many");
  for (int i = 0; i < kFiles; ++i) repo.Write(name(i), kPointer);

  ASSERT_OK_AND_ASSIGN(auto opened, capped.git->Open(ctx_, repo.Root()));
  const std::string id = opened.ID;
  ASSERT_OK_AND_ASSIGN(auto wt, capped.git->Status(ctx_, id));
  ASSERT_EQ(wt.Changes.size(), static_cast<size_t>(kFiles));
  auto [out, err] = capped.git->EnrichChangeStats(ctx_, id, wt.Changes);
  ASSERT_FALSE(err) << err.what();
  ASSERT_EQ(out.size(), static_cast<size_t>(kFiles));
  for (size_t i = 0; i < out.size(); ++i) {
    // With a cap of 3, f00000 to f00002 are examined, while f00003 and f00004 keep a zero time and
    // no LFS mark.
    const bool examined = i < kCap;
    ASSERT_EQ(out[i].Path, name(static_cast<int>(i)));
    ASSERT_EQ(!out[i].ModTime.IsZero(), examined) << out[i].Path;
    ASSERT_EQ(out[i].LFS, examined) << out[i].Path;
    // Line counts come from numstat and not from opening the files, so the cap does not limit
    // them: files past it still show 3 and 1.
    ASSERT_EQ(out[i].Additions, 3) << out[i].Path;
    ASSERT_EQ(out[i].Deletions, 1) << out[i].Path;
  }
}

// The statistics pass walks the changes folder by folder: a pointer is found
// wherever it lies, whichever folder came before, and a link is never read.
TEST_F(ServiceStatusTest, PointersAreFoundInEveryFolderAndNeverThroughALink) {
  testing::TempRepo repo;
  struct Want {
    std::string path;
    bool lfs;
  } wants[] = {
      {"a/b/c/p.ptr", true}, {"a/b/c/plain.txt", false}, {"a/b/p.ptr", true},   {"a/p.ptr", true},
      {"a/q.ptr", true},     {"big/p.ptr", false},       {"link/p.ptr", false}, {"p.ptr", true},
      {"z/p.ptr", true},
  };
  for (const auto& w : wants) repo.Write(w.path, "x\n");
  repo.Commit("files");
  for (const auto& w : wants) {
    if (w.path == "a/b/c/plain.txt") {
      repo.Write(w.path, "plain\n");
    } else if (w.path == "big/p.ptr") {
      // The text begins as a valid pointer, so only its size, more than 2000 bytes, can rule it
      // out.
      repo.Write(w.path, kPointer + std::string(2000, ' '));  // too large to be one
    } else if (w.path != "link/p.ptr") {
      repo.Write(w.path, kPointer);
    }
  }
  const std::string link = repo.Root() + "/link/p.ptr";
  // The regular file has to go first, since creating a link fails where the name exists. The
  // target resolves from link/ to the top-level p.ptr, a real pointer, so following the link would
  // wrongly mark it as LFS.
  std::filesystem::remove(link);
  std::filesystem::create_symlink("../p.ptr", link);

  const std::string id = open(repo);
  ASSERT_OK_AND_ASSIGN(auto wt, git_->Status(ctx_, id));
  ASSERT_EQ(wt.Changes.size(), std::size(wants));
  auto [out, err] = git_->EnrichChangeStats(ctx_, id, wt.Changes);
  ASSERT_FALSE(err) << err.what();
  auto changes = byPath(out);
  for (const auto& w : wants) {
    SCOPED_TRACE(w.path);
    EXPECT_EQ(changes[w.path].LFS, w.lfs);
    // The file that is too large and the link still get a modification time; only the LFS mark is
    // withheld from them.
    EXPECT_FALSE(changes[w.path].ModTime.IsZero());
  }
}

}  // namespace
}  // namespace larkspire::service
