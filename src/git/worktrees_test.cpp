/*
 * Runs the worktree commands against real git repositories in temporary folders, and checks the
 * porcelain parser on its own. The GitWorktreesTest fixture makes two commits and a runner whose
 * Record hook appends the arguments of each command to commands_. Its tests act through the
 * command functions and then read the outcome back with list() or at(), which run git again and so
 * add to commands_ themselves. A check on commands_ therefore has to come before the next listing,
 * or after a clear. The parser test hands text straight to ParseWorktrees, including each prefix
 * of real output.
 */
#include "git/worktrees.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

// Expected records name only the fields that matter; GCC 12 would warn about
// every field a designated initializer leaves out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::git {

// Readable failure output (internal linkage: one per test file).
static void PrintTo(const WorktreeInfo& w, std::ostream* os) {
  *os << "{" << base::Quote(w.Path) << " head=" << w.Head << " branch=" << base::Quote(w.Branch)
      << " bare=" << w.Bare << " detached=" << w.Detached << " locked=" << w.Locked
      << " reason=" << base::Quote(w.LockReason) << " current=" << w.Current << " stale=" << w.Stale
      << "}";
}

namespace {

using testing::PathExists;

using ::larkspire::testing::IsOk;

// A repository with two commits on main and a folder beside it for linked
// worktrees. Every command the runner runs is kept, without its prefix.
class GitWorktreesTest : public ::testing::Test {
 protected:
  // Leaves main at second_ with first_ as its parent, so a Head value tells whether a worktree was
  // made from HEAD or from an explicitly given older commit.
  void SetUp() override {
    first_ = repo_.CommitFile("f", "one\n", "one");
    second_ = repo_.CommitFile("f", "two\n", "two");
    runner_ = testing::RepoRunner(repo_);
    // The hook captures this, so a copy of runner_ also records into this fixture's commands_,
    // while a Runner built from scratch records nothing here.
    runner_.Record = [this](const CommandRecord& rec) { commands_.push_back(rec.Args); };
  }

  std::string sibling(std::string_view name) const { return outside_.Join(name); }

  // ASSERT macros need a function returning void, so a failed listing is reported with EXPECT and
  // answered with an empty vector; callers that index the result must check its size first.
  std::vector<WorktreeInfo> list(const Runner& runner) const {
    auto got = Worktrees(runner, ctx_);
    EXPECT_THAT(got, IsOk());
    return got ? *got : std::vector<WorktreeInfo>{};
  }
  std::vector<WorktreeInfo> list() const { return list(runner_); }

  // The listed worktree at path; a failure when there is none.
  WorktreeInfo at(const std::string& path) const {
    for (const WorktreeInfo& w : list()) {
      if (w.Path == path) return w;
    }
    // The default record returned after this failure keeps a fatal exit out of the helper; the
    // checks that follow in the caller still run, on empty fields.
    ADD_FAILURE() << "no worktree at " << base::Quote(path);
    return {};
  }

  // A fatal failure here returns from this helper only. A caller that must not go on after it has
  // to wrap the call in ASSERT_NO_FATAL_FAILURE.
  void mustAdd(const std::string& path, std::string_view branch, bool newBranch,
               std::string_view commit) {
    base::Err err = AddWorktree(runner_, ctx_, path, branch, newBranch, commit);
    ASSERT_FALSE(err) << err.what();
  }

  const base::Context ctx_ = base::Context::Background();
  testing::TempRepo repo_;
  // Linked worktrees go in a folder of their own, so they do not show up as untracked files inside
  // the main one.
  testing::TempDir outside_;
  Runner runner_;
  std::string first_, second_;
  std::vector<std::vector<std::string>> commands_;
};

TEST_F(GitWorktreesTest, ListsMainLinkedAndDetachedInGitOrder) {
  const std::string linked = sibling("linked tree");
  // A newline in the folder name can be listed unambiguously only because entries are separated by
  // NULs; splitting on line ends would cut this path in two.
  const std::string detached = sibling("odd\nname");
  mustAdd(linked, "feature", true, "");
  mustAdd(detached, "", false, first_);

  std::vector<WorktreeInfo> got = list();
  std::vector<WorktreeInfo> want = {
      {.Path = repo_.Root(), .Head = second_, .Branch = "main", .Current = true},
      {.Path = linked, .Head = second_, .Branch = "feature"},
      {.Path = detached, .Head = first_, .Detached = true},
  };
  // Git lists linked worktrees by their administrative names.
  std::sort(got.begin() + 1, got.end(), [](auto& a, auto& b) { return a.Path < b.Path; });
  // Sorting starts at the second element in both vectors, so the comparison still proves that the
  // main worktree comes first and that only the order of the linked ones is left open.
  std::sort(want.begin() + 1, want.end(), [](auto& a, auto& b) { return a.Path < b.Path; });
  EXPECT_EQ(got, want);
}

// The runner here starts in the linked worktree, so Current has to move to that entry and be false
// for the main one. It would fail if Current simply marked the first entry.
TEST_F(GitWorktreesTest, CurrentIsTheFolderTheRunnerWorksIn) {
  const std::string linked = sibling("linked");
  mustAdd(linked, "", false, "");

  Runner inside;
  inside.Path = runner_.Path;
  inside.Dir = linked + "/./";  // compared in cleaned form
  for (const WorktreeInfo& w : list(inside)) {
    SCOPED_TRACE(w.Path);
    EXPECT_EQ(w.Current, w.Path == linked);
  }
}

TEST_F(GitWorktreesTest, LocksStaleFoldersAndPrune) {
  const std::string reasoned = sibling("with reason");
  const std::string plain = sibling("plain");
  const std::string gone = sibling("gone");
  // An empty branch, no new branch and a blank commit detach each worktree at HEAD, which lets
  // three of them share one commit without competing for a branch.
  for (const auto& path : {reasoned, plain, gone}) mustAdd(path, "", false, "");

  ASSERT_FALSE(LockWorktree(runner_, ctx_, reasoned, "  on a removable disk \n"));
  // A reason of blanks counts as none, so the arguments checked next hold no --reason. That check
  // must precede at(), because at() runs a list command that would become commands_.back().
  ASSERT_FALSE(LockWorktree(runner_, ctx_, plain, "   "));
  EXPECT_EQ(commands_.back(),
            (std::vector<std::string>{"worktree", "lock", "--end-of-options", plain}));
  std::error_code ec;
  // Deleting the folder behind git's back leaves its record in the repository, which is the state
  // that Stale reports and pruning clears.
  std::filesystem::remove_all(gone, ec);
  ASSERT_FALSE(ec);

  WorktreeInfo r = at(reasoned), p = at(plain), g = at(gone);
  EXPECT_TRUE(r.Locked);
  EXPECT_EQ(r.LockReason, "on a removable disk");
  EXPECT_TRUE(p.Locked);
  EXPECT_EQ(p.LockReason, "");
  EXPECT_FALSE(g.Locked);
  EXPECT_TRUE(g.Stale);
  EXPECT_FALSE(r.Stale || p.Stale);

  ASSERT_FALSE(UnlockWorktree(runner_, ctx_, plain));
  EXPECT_FALSE(at(plain).Locked);

  // Four worktrees existed: the main one and three linked. Only the one without a folder goes, so
  // three remain, among them plain, which is unlocked by now but still has its folder.
  ASSERT_FALSE(PruneWorktrees(runner_, ctx_));
  std::vector<WorktreeInfo> after = list();
  EXPECT_EQ(after.size(), 3u);
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](auto& w) { return w.Path == gone; }));
}

TEST_F(GitWorktreesTest, AddChoosesItsCommandFromTheArguments) {
  // The branch points at first_ while its case passes second_ as the commit, so a Head of first_
  // shows that the commit was ignored.
  repo_.Git({"branch", "existing", first_});
  struct Case {
    std::string name;
    std::string branch;
    bool newBranch;
    std::string commit;
    WorktreeInfo want;  // Path is filled in
  };
  // The cases run in one repository, and git refuses to check out a branch in two worktrees, so
  // each case that names a branch needs its own. Blanks around a branch name are dropped (" topic2
  // " becomes "topic2"), and a commit of blanks means HEAD.
  const std::vector<Case> cases = {
      {"new branch at a commit", "topic", true, first_, {.Head = first_, .Branch = "topic"}},
      {"new branch at HEAD", " topic2 ", true, "", {.Head = second_, .Branch = "topic2"}},
      {"existing branch ignores the commit",
       "existing",
       false,
       second_,
       {.Head = first_, .Branch = "existing"}},
      {"detached at a commit", "", false, first_, {.Head = first_, .Detached = true}},
      {"detached at HEAD", "", false, "  ", {.Head = second_, .Detached = true}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // A blank at the end belongs to the folder's name.
    const std::string path = sibling("case " + std::to_string(i) + " ");
    // Without this wrapper a failed add would return from mustAdd only, and the loop would go on
    // to look for a worktree that was not created.
    ASSERT_NO_FATAL_FAILURE(mustAdd(path, c.branch, c.newBranch, c.commit));
    WorktreeInfo want = c.want;
    want.Path = path;
    // Comparing the whole record also proves that a fresh worktree is not locked, stale or
    // current.
    EXPECT_EQ(at(path), want);
  }
}

TEST_F(GitWorktreesTest, MoveAndRemove) {
  const std::string from = sibling("before move");
  const std::string to = sibling(" after move ");  // blanks and all
  mustAdd(from, "", false, "");

  ASSERT_FALSE(MoveWorktree(runner_, ctx_, from, to));
  EXPECT_FALSE(PathExists(from));
  EXPECT_EQ(at(to).Head, second_);

  // A worktree with changes needs force.
  repo_.Git({"-C", to, "rm", "-q", "f"});
  // The deletion of f is staged in the worktree, so git itself refuses the removal. The error must
  // be a CommandError, which sets a failed command apart from the argument checks.
  base::Err err = RemoveWorktree(runner_, ctx_, to, false);
  ASSERT_TRUE(err);
  EXPECT_TRUE(base::As<CommandError>(err)) << err.what();
  EXPECT_TRUE(PathExists(to));

  ASSERT_FALSE(RemoveWorktree(runner_, ctx_, to, true));
  EXPECT_FALSE(PathExists(to));
  EXPECT_EQ(list().size(), 1u);
}

// Each call breaks one rule, except the add with both an empty path and a blank branch, which
// fixes the order: the path is checked first.
TEST_F(GitWorktreesTest, ArgumentChecksRunNothing) {
  struct Case {
    std::string name;
    std::function<base::Err()> call;
    std::string want;
  };
  const Runner& r = runner_;
  const base::Context& c = ctx_;
  const std::string dir = sibling("wt");
  const std::vector<Case> cases = {
      {"add empty path", [&] { return AddWorktree(r, c, "", "b", true, ""); },
       "worktree path is required"},
      {"add empty path before blank branch", [&] { return AddWorktree(r, c, "", " ", true, ""); },
       "worktree path is required"},
      {"add new blank branch", [&] { return AddWorktree(r, c, dir, " \n", true, first_); },
       "new branch name is required"},
      {"remove empty path", [&] { return RemoveWorktree(r, c, "", true); },
       "worktree path is required"},
      {"lock empty path", [&] { return LockWorktree(r, c, "", "why"); },
       "worktree path is required"},
      {"unlock empty path", [&] { return UnlockWorktree(r, c, ""); }, "worktree path is required"},
      {"move empty source", [&] { return MoveWorktree(r, c, "", dir); },
       "worktree source and destination are required"},
      {"move empty destination", [&] { return MoveWorktree(r, c, dir, ""); },
       "worktree source and destination are required"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    base::Err err = tc.call();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), tc.want);
  }
  // The list covers all cases together: had one of them reached git, its arguments would have been
  // recorded here.
  EXPECT_TRUE(commands_.empty());
}

// Values git would read as options are refused before anything runs, so no
// option can write a file or run a command.
TEST_F(GitWorktreesTest, OptionLikeValuesAreRefused) {
  // This path is both the file that an accepted option would create and the folder that an
  // accepted add or move would create, so one check at the end covers both.
  const std::string target = outside_.Join("pwned");
  const std::string dir = sibling("wt");
  // The move destination case needs a real source; the command recorded for making it is then
  // cleared so that commands_ starts empty.
  mustAdd(dir, "", false, "");
  commands_.clear();
  // The second value starts with a blank, so the check has to look past leading blanks, also for
  // paths, although blanks are otherwise kept as part of a path.
  const std::vector<std::string> values = {
      "--output=" + target,
      " --upload-pack=touch " + target,
      "--exec=touch " + target,
      "-b",
  };
  const Runner& r = runner_;
  const base::Context& c = ctx_;
  // Each entry puts the value into one argument and keeps the others free of a leading "-", so a
  // refusal can only come from that argument. Ten calls with four values give 40 combinations.
  const std::vector<std::pair<std::string, std::function<base::Err(const std::string&)>>> calls = {
      {"add path", [&](auto& v) { return AddWorktree(r, c, v, "", false, ""); }},
      {"add new branch", [&](auto& v) { return AddWorktree(r, c, target, v, true, ""); }},
      {"add branch", [&](auto& v) { return AddWorktree(r, c, target, v, false, ""); }},
      {"add commit", [&](auto& v) { return AddWorktree(r, c, target, "", false, v); }},
      {"add new branch commit", [&](auto& v) { return AddWorktree(r, c, target, "x", true, v); }},
      {"remove", [&](auto& v) { return RemoveWorktree(r, c, v, true); }},
      {"move source", [&](auto& v) { return MoveWorktree(r, c, v, target); }},
      {"move destination", [&](auto& v) { return MoveWorktree(r, c, dir, v); }},
      {"lock", [&](auto& v) { return LockWorktree(r, c, v, ""); }},
      {"unlock", [&](auto& v) { return UnlockWorktree(r, c, v); }},
  };
  for (const auto& [name, call] : calls) {
    for (const std::string& value : values) {
      SCOPED_TRACE(name + " " + base::Quote(value));
      base::Err err = call(value);
      ASSERT_TRUE(err);
      // The text matters as much as the failure: git would also fail on many of these values, but
      // with a message of its own.
      EXPECT_NE(err.what().find("must not begin with \"-\""), std::string::npos) << err.what();
    }
  }
  EXPECT_TRUE(commands_.empty());
  EXPECT_FALSE(PathExists(target));
  EXPECT_TRUE(PathExists(dir));
}

// A lock reason is the value of --reason, never an option of its own.
TEST_F(GitWorktreesTest, ReasonThatLooksLikeAnOptionIsKeptAsText) {
  const std::string dir = sibling("wt");
  mustAdd(dir, "", false, "");
  ASSERT_FALSE(LockWorktree(runner_, ctx_, dir, "--porcelain"));
  EXPECT_EQ(at(dir).LockReason, "--porcelain");
}

// The push gives the bare repository a main branch to check out. The bare entry itself reports
// neither Head nor Branch, even though main exists, while the linked worktree reports both.
TEST_F(GitWorktreesTest, BareRepositoryListsItselfAsBare) {
  testing::TempRepo bare(true);
  repo_.Git({"push", "-q", bare.Root(), "main"});
  Runner r;
  r.Path = runner_.Path;
  r.Dir = bare.Root();
  r.GitDir = bare.Root();
  const std::string linked = sibling("from bare");
  ASSERT_FALSE(AddWorktree(r, ctx_, linked, "main", false, ""));

  std::vector<WorktreeInfo> got = list(r);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (WorktreeInfo{.Path = bare.Root(), .Bare = true, .Current = true}));
  EXPECT_EQ(got[1], (WorktreeInfo{.Path = linked, .Head = second_, .Branch = "main"}));
}

TEST_F(GitWorktreesTest, FailureAndCancellationComeBackAsErrors) {
  testing::TempDir plain;
  Runner nowhere = runner_;
  nowhere.Dir = plain.Path();
  nowhere.GitDir = plain.Path();
  // All three locations must leave the fixture's repository; a remaining work tree would still
  // point at it.
  nowhere.WorkTree.clear();
  auto got = Worktrees(nowhere, ctx_);
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::As<CommandError>(got.error())) << got.error().what();

  auto [cancelled, cancel] = base::WithCancel(ctx_);
  cancel();
  // The context has ended before the call, so the result must be Canceled and not a CommandError,
  // letting callers tell a cancellation from a git failure.
  auto none = Worktrees(runner_, cancelled);
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), base::Canceled)) << none.error().what();
}

// The parser takes any bytes: every cut of real output and some garbage parse
// without reading past the input.
TEST(GitParseWorktreesTest, TruncatedAndOddInput) {
  testing::TempRepo repo;
  repo.CommitFile("f", "x\n", "x");
  testing::TempDir outside;
  repo.Git({"worktree", "add", "-q", "-b", "side", outside.Join("linked")});
  repo.Git({"worktree", "lock", "--reason", "why", outside.Join("linked")});
  const std::string out = repo.Git({"worktree", "list", "--porcelain", "-z"});
  ASSERT_EQ(ParseWorktrees(out).size(), 2u);

  // The upper bound is inclusive, so the uncut output is parsed too. A cut may shorten a path or
  // drop later fields, but an entry cut before the first byte of its path must yield no record.
  for (size_t n = 0; n <= out.size(); ++n) {
    std::vector<WorktreeInfo> got = ParseWorktrees(std::string_view(out).substr(0, n));
    EXPECT_LE(got.size(), 2u);
    for (const WorktreeInfo& w : got) EXPECT_FALSE(w.Path.empty());
  }

  struct Case {
    std::string name;
    std::string out;
    std::vector<WorktreeInfo> want;
  };
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs; a plain literal would end at the first one. The last
  // case has one NUL and no empty line after it, so the end of the input must also close an entry.
  // A prunable line leaves Stale false.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"only NULs", "\0\0\0\0\0"s, {}},
      {"white space block", " \n\0\0"s, {}},
      {"block without a path", "HEAD abc\0detached\0\0"s, {}},
      {"bare word alone", "worktree\0\0"s, {}},
      {"locked without reason", "worktree /a\0locked\0\0"s, {{.Path = "/a", .Locked = true}}},
      {"unknown lines ignored",
       "worktree /a\0prunable gitdir missing\0future x\0\0"s,
       {{.Path = "/a"}}},
      {"branch outside refs/heads",
       "worktree /a\0branch refs/remotes/o/x\0"s,
       {{.Path = "/a", .Branch = "refs/remotes/o/x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseWorktrees(c.out), c.want);
  }
}

}  // namespace
}  // namespace larkspire::git
