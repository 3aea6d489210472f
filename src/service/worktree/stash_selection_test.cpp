// Stashing chosen files, hunks and lines, and bringing chosen parts of a
// stash or a commit back, over real repositories: git itself is asked what
// the stash holds and what the work tree and index hold afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "service/recovery/recovery_fixture.h"

// Requests name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using ::larkspire::testing::HasCode;
using ::larkspire::testing::IsOk;

// Ten numbered lines, with line n (1-based) replaced by text.
std::string lines(std::map<int, std::string> changed = {}, const std::string& eol = "\n",
                  bool finalNewline = true) {
  std::string out;
  for (int n = 1; n <= 10; ++n) {
    auto it = changed.find(n);
    if (it == changed.end() || !it->second.empty()) {
      out += it == changed.end() ? "line " + std::to_string(n) : it->second;
      if (n < 10 || finalNewline) out += eol;
    }
  }
  return out;
}

class StashSelectionTest : public RecoveryFixture {
 protected:
  // What git stored for path in the newest stash entry.
  std::string stashed(const std::string& path) const {
    return repo_.Git({"show", "stash@{0}:" + path});
  }
  std::string staged() const { return repo_.Git({"diff", "--cached", "--name-only"}); }
  size_t stashCount() const {
    const std::string list = repo_.Git({"stash", "list"});
    return static_cast<size_t>(std::count(list.begin(), list.end(), '\n'));
  }
};

// One partial stash: the files before and after the change, what is chosen,
// and what the stash and the work tree must hold afterwards.
struct stashCase {
  std::string name;
  std::map<std::string, std::string> base;     // committed
  std::map<std::string, std::string> changed;  // in the work tree
  std::vector<model::StashPathSelection> pick;
  std::map<std::string, std::string> inStash;  // every file of base
  std::map<std::string, std::string> left;     // every file of base
};

void PrintTo(const stashCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<stashCase> stashCases() {
  const std::string crlfBase = lines({}, "\r\n");
  return {
      {"one file of three",
       {{"a.txt", "a\n"}, {"b.txt", "b\n"}, {"c.txt", "c\n"}},
       {{"a.txt", "A\n"}, {"b.txt", "B\n"}, {"c.txt", "C\n"}},
       {{.Path = "b.txt", .Whole = true}},
       {{"a.txt", "a\n"}, {"b.txt", "B\n"}, {"c.txt", "c\n"}},
       {{"a.txt", "A\n"}, {"b.txt", "b\n"}, {"c.txt", "C\n"}}},
      {"one hunk of two",
       {{"f.txt", lines()}},
       {{"f.txt", lines({{1, "ONE"}, {10, "TEN"}})}},
       {{.Path = "f.txt", .Ops = {{.Hunk = 1}}}},
       {{"f.txt", lines({{10, "TEN"}})}},
       {{"f.txt", lines({{1, "ONE"}})}}},
      // Hunk lines: " 4", "+new a", " 5", "+new b", " 6"...
      {"a single added line",
       {{"f.txt", lines()}},
       {{"f.txt", lines({{5, "new a\nline 5"}, {6, "new b\nline 6"}})}},
       {{.Path = "f.txt", .Ops = {{.Hunk = 0, .Lines = {3}}}}},
       {{"f.txt", lines({{5, "new a\nline 5"}})}},
       {{"f.txt", lines({{6, "new b\nline 6"}})}}},
      // Hunk lines: " 2", " 3", " 4", "-line 5", "-line 6", " 7"...: the
      // other removal touches the chosen one, which git alone cannot stash.
      {"a single removed line",
       {{"f.txt", lines()}},
       {{"f.txt", lines({{5, ""}, {6, ""}})}},
       {{.Path = "f.txt", .Ops = {{.Hunk = 0, .Lines = {3}}}}},
       {{"f.txt", lines({{5, ""}})}},
       {{"f.txt", lines({{6, ""}})}}},
      // Hunk lines: " 1", "-line 2", "+TWO", " 3", "-line 4", "+FOUR"...
      {"a line of a CRLF file",
       {{"w.txt", crlfBase}},
       {{"w.txt", lines({{2, "TWO"}, {4, "FOUR"}}, "\r\n")}},
       {{.Path = "w.txt", .Ops = {{.Hunk = 0, .Lines = {1, 2}}}}},
       {{"w.txt", lines({{2, "TWO"}}, "\r\n")}},
       {{"w.txt", lines({{4, "FOUR"}}, "\r\n")}}},
      {"the last line of a file without a final newline",
       {{"n.txt", lines({}, "\n", false)}},
       {{"n.txt", lines({{1, "ONE"}, {10, "TEN"}}, "\n", false)}},
       {{.Path = "n.txt", .Ops = {{.Hunk = 1}}}},
       {{"n.txt", lines({{10, "TEN"}}, "\n", false)}},
       {{"n.txt", lines({{1, "ONE"}}, "\n", false)}}},
  };
}

class StashSelectionCases : public StashSelectionTest,
                            public ::testing::WithParamInterface<stashCase> {};

TEST_P(StashSelectionCases, StashesExactlyTheSelectionAndRestoresFromItsSnapshot) {
  const stashCase& c = GetParam();
  for (const auto& [path, text] : c.base) repo_.Write(path, text);
  repo_.Commit("base");
  for (const auto& [path, text] : c.changed) repo_.Write(path, text);
  open();
  const repoSnapshot before = capture();

  auto r = git_->StashSelection(ctx_, id_, {.Message = "  ", .Paths = c.pick});
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->Ref, "stash@{0}");
  EXPECT_EQ(r->Message, "Partial stash");
  EXPECT_EQ(stashCount(), 1u);
  EXPECT_EQ(staged(), "");
  for (const auto& [path, text] : c.inStash) EXPECT_EQ(stashed(path), text) << path;
  for (const auto& [path, text] : c.left) EXPECT_EQ(repo_.Read(path), text) << path;

  ASSERT_THAT(git_->Restore(ctx_, id_, r->Snapshot.ID), IsOk());
  expectSame(before, capture());
}

INSTANTIATE_TEST_SUITE_P(Cases, StashSelectionCases, ::testing::ValuesIn(stashCases()),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : info.param.name) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

TEST_F(StashSelectionTest, SameFileTwiceMergesItsPicks) {
  repo_.Write("f.txt", lines());
  repo_.Commit("base");
  repo_.Write("f.txt", lines({{1, "ONE"}, {10, "TEN"}}));
  open();
  auto r = git_->StashSelection(ctx_, id_,
                                {.Paths = {{.Path = "f.txt", .Ops = {{.Hunk = 0}}},
                                           {.Path = "f.txt", .Ops = {{.Hunk = 1}}}}});
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->Files, 1);
  EXPECT_EQ(r->Hunks, 2);
  EXPECT_EQ(stashed("f.txt"), lines({{1, "ONE"}, {10, "TEN"}}));
  EXPECT_EQ(repo_.Read("f.txt"), lines());
}

// A failure after the snapshot, while staging or stashing, puts work tree,
// index and stash list back byte for byte: git cannot record the entry
// while its ref is locked, and the line selection goes through the fallback
// too before giving up.
TEST_F(StashSelectionTest, FailureMidwayRollsBackToTheByte) {
  repo_.Write("f.txt", lines());
  repo_.Write("g.txt", "g\n");
  repo_.Commit("base");
  const std::vector<std::vector<model::StashPathSelection>> picks = {
      {{.Path = "f.txt", .Whole = true}, {.Path = "g.txt", .Whole = true}},
      {{.Path = "f.txt", .Ops = {{.Hunk = 0, .Lines = {3}}}}, {.Path = "g.txt", .Whole = true}},
  };
  repo_.Write("f.txt", lines({{5, ""}, {6, ""}}));
  repo_.Write("g.txt", "G\n");
  repo_.Write(".git/refs/stash.lock", "");
  open();
  for (const auto& pick : picks) {
    const repoSnapshot before = capture();
    auto r = git_->StashSelection(ctx_, id_, {.Message = "x", .Paths = pick});
    EXPECT_THAT(r, HasCode("git_stash_failed", "git.stash.selection.push"));
    expectSame(before, capture());
    EXPECT_EQ(stashCount(), 0u);
  }
  // The snapshots stay in the store.
  auto snaps = git_->Snapshots(id_);
  ASSERT_THAT(snaps, IsOk());
  EXPECT_EQ(snaps->size(), 2u);
}

TEST_F(StashSelectionTest, RefusesBeforeChangingAnything) {
  repo_.Write("f.txt", lines());
  repo_.Write("s.txt", "s\n");
  repo_.Commit("base");
  repo_.Write("f.txt", lines({{1, "ONE"}}));
  repo_.Write("new.txt", "new\n");
  open();
  struct refusal {
    std::string name;
    std::vector<model::StashPathSelection> pick;
    std::string code, op, msg;
  };
  const std::vector<refusal> refusals = {
      {"nothing", {}, "validation", "git.stash.selection", "no paths selected"},
      {"whole and hunks",
       {{.Path = "f.txt", .Whole = true, .Ops = {{.Hunk = 0}}}},
       "validation",
       "git.stash.selection",
       "invalid selection"},
      {"untracked",
       {{.Path = "new.txt", .Whole = true}},
       "validation",
       "git.stash.selection",
       "untracked paths need a pathspec stash"},
      {"unchanged",
       {{.Path = "s.txt", .Whole = true}},
       "validation",
       "git.stash.selection",
       "path has no unstaged changes"},
      // Hunk lines: "-line 1", "+ONE", then context.
      {"context only",
       {{.Path = "f.txt", .Ops = {{.Hunk = 0, .Lines = {2, 3}}}}},
       "validation",
       "git.stash.selection",
       "selection contains no changed lines"},
      {"stale view",
       {{.Path = "f.txt", .Whole = true, .Expected = "not-the-fingerprint"}},
       "git_stale",
       "git.stash.selection.stale",
       "the diff changed since it was shown"},
  };
  const repoSnapshot before = capture();
  for (const refusal& c : refusals) {
    EXPECT_THAT(git_->StashSelection(ctx_, id_, {.Paths = c.pick}), HasCode(c.code, c.op, c.msg))
        << c.name;
  }
  repo_.Git({"add", "s.txt"});
  repo_.Write("s.txt", "S\n");
  repo_.Git({"add", "s.txt"});
  EXPECT_THAT(git_->StashSelection(ctx_, id_, {.Paths = {{.Path = "f.txt", .Whole = true}}}),
              HasCode("git_stash_index", "git.stash.selection.index"));
  repo_.Git({"reset", "-q", "--", "s.txt"});
  repo_.Write("s.txt", "s\n");
  expectSame(before, capture());
  EXPECT_EQ(stashCount(), 0u);
  auto snaps = git_->Snapshots(id_);
  ASSERT_THAT(snaps, IsOk());
  EXPECT_TRUE(snaps->empty());
}

// ---- restoring from a stash and from a commit ---------------------------------------

class StashRestoreTest : public StashSelectionTest {
 protected:
  // A stash of f.txt with two hunks and of u.txt untracked; the work tree
  // back at the base.
  void SetUp() override {
    StashSelectionTest::SetUp();
    repo_.Write("f.txt", lines());
    repo_.Write("keep.txt", "keep\n");
    repo_.Commit("base");
    repo_.Write("f.txt", lines({{1, "ONE"}, {9, "NINE"}, {10, "TEN"}}));
    repo_.Write("u.txt", "untracked\n");
    repo_.Git({"stash", "push", "-q", "-u", "-m", "work"});
    open();
  }
};

TEST_F(StashRestoreTest, RestoresAHunkAndALineAndSkipsWhatIsPresent) {
  auto diff = git_->StashDiff(ctx_, id_, "stash@{0}", "f.txt");
  ASSERT_THAT(diff, IsOk());
  ASSERT_EQ(diff->Hunks.size(), 2u);
  EXPECT_FALSE(diff->Fingerprint.empty());
  const repoSnapshot before = capture();
  // Hunk 1: " 6", " 7", " 8", "-line 9", "-line 10", "+NINE", "+TEN".
  auto r =
      git_->RestoreStashSelection(ctx_, id_, " stash@{0} ",
                                  {.Paths = {{.Path = "f.txt",
                                              .Ops = {{.Hunk = 0}, {.Hunk = 1, .Lines = {4, 6}}},
                                              .Expected = diff->Fingerprint}}});
  ASSERT_THAT(r.Err, IsOk());
  EXPECT_EQ(r.Ref, "stash@{0}");
  EXPECT_EQ(r.Paths, std::vector<std::string>{"f.txt"});
  EXPECT_EQ(r.Additions, 2);
  EXPECT_EQ(r.Deletions, 2);
  EXPECT_EQ(repo_.Read("f.txt"), lines({{1, "ONE"}, {10, "TEN"}}));
  EXPECT_EQ(staged(), "");

  // Asked again, the hunk is there already: skipped, nothing changes.
  const repoSnapshot after = capture();
  auto again = git_->RestoreStashSelection(ctx_, id_, "stash@{0}",
                                           {.Paths = {{.Path = "f.txt", .Ops = {{.Hunk = 0}}}}});
  ASSERT_THAT(again.Err, IsOk());
  EXPECT_EQ(again.Skipped, std::vector<std::string>{"f.txt"});
  EXPECT_TRUE(again.Paths.empty());
  expectSame(after, capture());

  ASSERT_THAT(git_->Restore(ctx_, id_, r.Snapshot.ID), IsOk());
  expectSame(before, capture());
}

TEST_F(StashRestoreTest, AConflictStopsEveryFileAndAStaleViewIsRefused) {
  repo_.Write("f.txt", lines({{1, "mine"}}));
  const repoSnapshot before = capture();
  auto r = git_->RestoreStashSelection(
      ctx_, id_, "stash@{0}",
      {.Paths = {{.Path = "u.txt", .Whole = true}, {.Path = "f.txt", .Ops = {{.Hunk = 0}}}}});
  EXPECT_THAT(
      r.Err, HasCode("git_conflict", "git.stash.restore-selection", "patch does not apply: f.txt"));
  EXPECT_EQ(r.Conflicts, std::vector<std::string>{"f.txt"});
  expectSame(before, capture());

  auto stale = git_->RestoreStashSelection(
      ctx_, id_, "stash@{0}", {.Paths = {{.Path = "f.txt", .Whole = true, .Expected = "old"}}});
  EXPECT_THAT(stale.Err, HasCode("git_stale", "git.stash.restore-selection",
                                 "the stash changed since it was shown: f.txt"));
  auto hunkOfUntracked = git_->RestoreStashSelection(
      ctx_, id_, "stash@{0}", {.Paths = {{.Path = "u.txt", .Ops = {{.Hunk = 0}}}}});
  EXPECT_THAT(hunkOfUntracked.Err,
              HasCode("validation", "git.stash.restore-selection",
                      "untracked stash entries can only be restored whole: u.txt"));
  expectSame(before, capture());
}

// A FIFO where a restored file goes holds nothing a snapshot can keep: the
// restore is refused naming it before any file changes.
TEST_F(StashRestoreTest, AFIFOWhereAFileGoesRefusesTheRestoreNamingIt) {
  repo_.Write("f.txt", "edited\n");
  ASSERT_EQ(::mkfifo(repo_.Path("u.txt").c_str(), 0600), 0);
  auto r = git_->RestoreStashSelection(
      ctx_, id_, "stash@{0}",
      {.Paths = {{.Path = "f.txt", .Whole = true}, {.Path = "u.txt", .Whole = true}}});
  EXPECT_THAT(r.Err, HasCode("git_snapshot", "git.stash.restore-selection",
                             "files the restore would overwrite could not be saved: u.txt; "
                             "nothing was restored"));
  EXPECT_EQ(repo_.Read("f.txt"), "edited\n");
  struct stat sb {};
  EXPECT_EQ(::lstat(repo_.Path("u.txt").c_str(), &sb), 0);
  EXPECT_TRUE(S_ISFIFO(sb.st_mode));
  auto snaps = git_->Snapshots(id_);
  ASSERT_THAT(snaps, IsOk());
  EXPECT_TRUE(snaps->empty());
}

TEST_F(StashRestoreTest, WholeFilesComeFromTheStashAndItsUntrackedPart) {
  repo_.Write("f.txt", "edited\n");
  const repoSnapshot before = capture();
  auto snaps = git_->RestoreStashPaths(ctx_, id_, "stash@{0}", {"f.txt", "u.txt", "f.txt"});
  ASSERT_THAT(snaps, IsOk());
  // u.txt did not exist: one snapshot fewer than paths.
  ASSERT_EQ(snaps->size(), 1u);
  EXPECT_EQ((*snaps)[0].Action, "restore-stash-files");
  EXPECT_EQ(repo_.Read("f.txt"), lines({{1, "ONE"}, {9, "NINE"}, {10, "TEN"}}));
  EXPECT_EQ(repo_.Read("u.txt"), "untracked\n");
  EXPECT_EQ(staged(), "");
  ASSERT_THAT(git_->Restore(ctx_, id_, (*snaps)[0].ID), IsOk());
  ASSERT_EQ(::unlink(repo_.Path("u.txt").c_str()), 0);
  expectSame(before, capture());
}

TEST_F(StashRestoreTest, AFileFromAnOldCommitAndItsUndo) {
  repo_.Write("f.txt", "second\n");
  repo_.Commit("second");
  repo_.Write("f.txt", "work in progress\n");
  const repoSnapshot before = capture();
  auto snap = git_->RestoreRevisionPath(ctx_, id_, "HEAD~1", "f.txt");
  ASSERT_THAT(snap, IsOk());
  EXPECT_EQ(snap->Kind, "file");
  EXPECT_EQ(snap->Action, "restore-commit-file");
  EXPECT_EQ(repo_.Read("f.txt"), lines());
  // A file the commit lacks fails with git's error; the snapshot stays.
  EXPECT_THAT(git_->RestoreRevisionPath(ctx_, id_, "HEAD~1", "keep.txt.missing"),
              HasCode("git", "git.commit.restore-path"));
  ASSERT_THAT(git_->Restore(ctx_, id_, snap->ID), IsOk());
  expectSame(before, capture());
}

// Refs and revisions that git would read as options are refused before any
// command runs; paths leaving the work tree or passing a link are refused
// before the lock.
TEST_F(StashRestoreTest, RefusesOptionsAndPathsOutOfTheTree) {
  const repoSnapshot before = capture();
  for (const char* ref : {"-p", " --output=x", ""}) {
    EXPECT_THAT(git_->StashDiff(ctx_, id_, ref, "f.txt"),
                HasCode("validation", "git.stash.diff", "invalid stash"));
    EXPECT_THAT(
        git_->RestoreStashSelection(ctx_, id_, ref, {.Paths = {{.Path = "f.txt", .Whole = true}}})
            .Err,
        HasCode("validation", "git.stash.restore-selection", "invalid stash"));
    EXPECT_THAT(git_->RestoreStashPaths(ctx_, id_, ref, {"f.txt"}),
                HasCode("validation", "git.stash.restore-paths", "invalid stash"));
    EXPECT_THAT(git_->RestoreStashPath(ctx_, id_, ref, "f.txt"),
                HasCode("validation", "git.stash.restore-path", "invalid revision or path"));
    EXPECT_THAT(git_->RestoreRevisionPath(ctx_, id_, ref, "f.txt"),
                HasCode("validation", "git.commit.restore-path", "invalid revision or path"));
  }
  for (const char* path : {"../x", ".git/config", "/etc/passwd/../../x/.."}) {
    EXPECT_THAT(git_->RestoreRevisionPath(ctx_, id_, "HEAD", path),
                HasCode("validation", "git.path"));
  }
  expectSame(before, capture());
}

// A folder link planted on the way is refused, the link stays and nothing is
// written where it points. A link at the target is saved as a link, replaced
// (never written through) and comes back from its snapshot.
TEST_F(StashRestoreTest, NeverWritesThroughAPlantedLink) {
  repo_.Write("d/f.txt", "tracked\n");
  repo_.Write("g.txt", "tracked g\n");
  repo_.Commit("more");
  testing::TempDir outside;
  const std::string victim = outside.Join("f.txt");
  const std::string victimG = outside.Join("g.txt");
  ASSERT_THAT(base::WriteFileAtomic(victim, "outside\n", 0644), IsOk());
  ASSERT_THAT(base::WriteFileAtomic(victimG, "outside g\n", 0644), IsOk());
  ASSERT_EQ(::unlink(repo_.Path("d/f.txt").c_str()), 0);
  ASSERT_EQ(::rmdir(repo_.Path("d").c_str()), 0);
  ASSERT_EQ(::symlink(outside.Path().c_str(), repo_.Path("d").c_str()), 0);
  ASSERT_EQ(::unlink(repo_.Path("g.txt").c_str()), 0);
  ASSERT_EQ(::symlink(victimG.c_str(), repo_.Path("g.txt").c_str()), 0);
  const repoSnapshot before = capture();

  EXPECT_THAT(git_->RestoreRevisionPath(ctx_, id_, "HEAD", "d/f.txt"),
              HasCode("validation", "git.path"));
  EXPECT_THAT(git_->RestoreStashPaths(ctx_, id_, "stash@{0}", {"f.txt", "d/f.txt"}),
              HasCode("validation", "git.path"));
  expectSame(before, capture());

  auto snap = git_->RestoreRevisionPath(ctx_, id_, "HEAD", "g.txt");
  ASSERT_THAT(snap, IsOk());
  struct stat sb;
  ASSERT_EQ(::lstat(repo_.Path("g.txt").c_str(), &sb), 0);
  EXPECT_TRUE(S_ISREG(sb.st_mode));
  EXPECT_EQ(repo_.Read("g.txt"), "tracked g\n");
  EXPECT_EQ(base::ReadFile(victim).value_or(""), "outside\n");
  EXPECT_EQ(base::ReadFile(victimG).value_or(""), "outside g\n");
  ASSERT_THAT(git_->Restore(ctx_, id_, snap->ID), IsOk());
  expectSame(before, capture());
}

}  // namespace
}  // namespace larkspire::service
