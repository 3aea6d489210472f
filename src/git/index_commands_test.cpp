/*
 * Runs the index commands against real git repositories made for the tests and judges them by what
 * git then reports: the short status, the file's text and the index copy. Most tests walk a table
 * whose rows pair a command with the result wanted. Where a command changes the repository, the
 * row gets a new one; rows that must change nothing can share one. Tests that care which git
 * commands ran use a recording runner, and failures go through one helper that checks both the
 * error's type and git's own words.
 */
#include "git/index_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::git {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A runner for repo that notes the arguments of every command it runs.
struct RecordingRunner {
  explicit RecordingRunner(const testing::TempRepo& repo) : runner(testing::RepoRunner(repo)) {
    // The callback holds its own reference to the log, so copies of the runner keep writing to the
    // same list. The body runs after both members are initialised, so commands is already set
    // here.
    runner.Record = [log = commands](const CommandRecord& rec) { log->push_back(rec.Args); };
  }
  Runner runner;
  std::shared_ptr<std::vector<std::vector<std::string>>> commands =
      std::make_shared<std::vector<std::vector<std::string>>>();
};

void expectCommandError(const base::Err& err, std::string_view gitText) {
  // A failed ASSERT leaves only this helper, not the calling test. It is needed because the lines
  // below read the error's text.
  ASSERT_TRUE(err) << "no error";
  EXPECT_NE(base::As<CommandError>(err), nullptr) << err.what();
  EXPECT_THAT(err.what(), HasSubstr(gitText));
}

// "XY path" per entry of the short status, ordered by path (stably, so a
// deletion comes before the untracked file of the same name); renames show
// as "R  new<-old".
std::vector<std::string> shortStatus(const testing::TempRepo& repo) {
  // With -z, names come unquoted and end in NUL, so odd names compare as written. Listing all
  // untracked files keeps a new folder from being folded into one "dir/" entry.
  std::string out = repo.Git({"status", "--porcelain=v1", "-z", "--untracked-files=all"});
  std::vector<std::string> entries;
  std::string_view rest = out;
  while (!rest.empty()) {
    size_t nul = rest.find('\0');
    std::string entry(rest.substr(0, nul));
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    // With -z a rename's old name follows as a field of its own, after the new one. Left unread,
    // it would be taken for the next entry.
    if (entry.starts_with('R') || entry.starts_with('C')) {
      size_t next = rest.find('\0');
      entry += "<-" + std::string(rest.substr(0, next));
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    }
    entries.push_back(entry);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return std::string_view(a).substr(3) < std::string_view(b).substr(3);
  });
  return entries;
}

using testing::ctx;

// ---- Staging, unstaging, removing ------------------------------------------

struct PathCase {
  std::string name;
  // Runs after f has been committed holding "one\n".
  std::function<void(const testing::TempRepo&)> setup;
  std::function<base::Err(const Runner&)> act;
  std::vector<std::string> status;  // the short status afterwards
};

TEST(GitIndexCommandsTest, PathCommands) {
  const std::vector<PathCase> cases = {
      {"stage a change",
       [](auto& r) { r.Write("f", "changed\n"); },
       [](auto& run) { return StageFile(run, ctx, "f"); },
       {"M  f"}},
      {"stage a deletion",
       [](auto& r) { std::remove(r.Path("f").c_str()); },
       [](auto& run) { return StageFile(run, ctx, "f"); },
       {"D  f"}},
      {"stage a name with wildcards literally",
       [](auto& r) { r.Write("*.txt", "star\n"), r.Write("a.txt", "a\n"); },
       [](auto& run) { return StageFile(run, ctx, "*.txt"); },
       {"A  *.txt", "?? a.txt"}},
      {"stage names that look like options",
       [](auto& r) { r.Write("-n", "n\n"), r.Write("--output=o", "o\n"); },
       [](auto& run) {
         // Read as an option, -n would make git add a dry run that stages nothing. In the wanted
         // status "--output=o" comes first because "-" sorts before "n".
         return StageFiles(run, ctx, {"-n", "--output=o"});
       },
       {"A  --output=o", "A  -n"}},
      {"stage a list with a name with wildcards literally",
       [](auto& r) { r.Write("*.txt", "star\n"), r.Write("a.txt", "a\n"), r.Write("f", "2\n"); },
       [](auto& run) {
         // As a wildcard "*.txt" would stage a.txt too, so a.txt must stay untracked while f, an
         // ordinary name in the same list, is staged.
         return StageFiles(run, ctx, {"*.txt", "f"});
       },
       {"A  *.txt", "?? a.txt", "M  f"}},
      {"stage several files",
       [](auto& r) { r.Write("f", "changed\n"), r.Write("g", "g\n"), r.Write("h", "h\n"); },
       [](auto& run) {
         // h is not in the list and must stay untracked.
         return StageFiles(run, ctx, {"f", "g"});
       },
       {"M  f", "A  g", "?? h"}},
      {"unstage a change",
       [](auto& r) {
         // Unstaging moves the M from the first column (index) to the second (work tree); the
         // changed text stays in the file.
         r.Write("f", "changed\n"), r.Git({"add", "f"});
       },
       [](auto& run) { return UnstageFile(run, ctx, "f"); },
       {" M f"}},
      {"unstage the new side of a staged rename",
       [](auto& r) {
         // The rename touches two index entries. Resetting only "renamed" would leave f's deletion
         // staged as "D  f"; " D f" shows that the old name was put back in the index as well.
         r.Git({"mv", "f", "renamed"});
       },
       [](auto& run) { return UnstageFile(run, ctx, "renamed"); },
       {" D f", "?? renamed"}},
      {"unstage a staged rename whose source the caller names",
       [](auto& r) {
         r.Git({"mv", "f", "renamed"});
       },
       [](auto& run) { return UnstageFile(run, ctx, "renamed", std::string("f")); },
       {" D f", "?? renamed"}},
      {"unstage a change the caller knows is no rename",
       [](auto& r) {
         // An empty string differs from leaving the argument out: it says that there is no rename
         // to look for.
         r.Write("f", "changed\n"), r.Git({"add", "f"});
       },
       [](auto& run) { return UnstageFile(run, ctx, "f", std::string()); },
       {" M f"}},
      {"unstage a name with wildcards literally",
       [](auto& r) {
         // As a wildcard "*" would unstage f as well, so f must stay "M  f".
         r.Write("*", "star\n"), r.Write("f", "changed\n"), r.Git({"add", "-A"});
       },
       [](auto& run) { return UnstageFile(run, ctx, "*"); },
       {"?? *", "M  f"}},
      {"unstage several files",
       [](auto& r) {
         // f has a committed version to go back to and shows as changed; g has none and becomes
         // untracked.
         r.Write("f", "changed\n"), r.Write("g", "g\n"), r.Git({"add", "-A"});
       },
       [](auto& run) {
         return UnstageFiles(run, ctx, {"f", "g"});
       },
       {" M f", "?? g"}},
      {"remove from the index and keep the file",
       [](auto& r) {
         // f is in the commit, so it shows twice, as a staged deletion and as an untracked file. g
         // was never committed, so only the untracked file is left.
         r.Write("g", "g\n"), r.Git({"add", "g"});
       },
       [](auto& run) {
         return RemoveCached(run, ctx, {"f", "g"});
       },
       {"D  f", "?? f", "?? g"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.CommitFile("f", "one\n", "first");
    c.setup(repo);
    // An error converts to true, so EXPECT_FALSE means success. The test goes on after a failure,
    // so the status is compared too.
    EXPECT_FALSE(c.act(testing::RepoRunner(repo))) << c.name;
    EXPECT_EQ(shortStatus(repo), c.status);
  }
}

TEST(GitIndexCommandsTest, UnstageOnUnbornBranchRemovesFromIndex) {
  // Whether the status is read or the caller says there is no rename.
  for (const std::optional<std::string>& renamedFrom :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    // This tests whether the optional holds a value, not whether its text is empty, so "" counts
    // as told.
    SCOPED_TRACE(renamedFrom ? "told" : "read");
    testing::TempRepo repo;
    repo.Write("new", "n\n");
    repo.Write("other", "o\n");
    repo.Git({"add", "-A"});
    RecordingRunner rec(repo);

    EXPECT_FALSE(UnstageFile(rec.runner, ctx, "new", renamedFrom));

    EXPECT_THAT(shortStatus(repo), ElementsAre("?? new", "A  other"));
    // Calling back() on an empty list is undefined, so the test must stop here if nothing ran.
    ASSERT_FALSE(rec.commands->empty());
    // With no commit there is no HEAD to reset to, so the entry has to be removed instead. Only
    // the last command is compared, which leaves room for a status read before it.
    EXPECT_THAT(rec.commands->back(), ElementsAre("rm", "--cached", "-q", "--", "new"));
  }
}

// The commit, the index and the work tree hold three different texts, so the result "staged\n" can
// only have come from the index, not from the commit's "one\n".
TEST(GitIndexCommandsTest, RestoreWorktreeKeepsTheIndexCopy) {
  testing::TempRepo repo;
  repo.CommitFile("f", "one\n", "first");
  repo.Write("f", "staged\n");
  repo.Git({"add", "f"});
  repo.Write("f", "later\n");

  ASSERT_FALSE(RestoreWorktree(testing::RepoRunner(repo), ctx, "f"));

  EXPECT_EQ(repo.Read("f"), "staged\n");
}

// A patch adding a line with trailing blanks and a blank-only line goes in
// byte for byte, to the index and the work tree, whatever the user's
// whitespace and line-end safety settings say.
TEST(GitIndexCommandsTest, PatchesApplyExactlyUnderHostileSettings) {
  // Each row is a config key and its value. Among them, "fix" would strip the trailing blanks and
  // "error" would refuse the patch, if the user's setting took effect.
  const std::vector<std::vector<std::string>> settings = {
      {"apply.whitespace", "fix"},
      {"apply.whitespace", "error"},
      {"apply.whitespace", "error-all"},
      {"apply.ignoreWhitespace", "change"},
      {"core.whitespace", "trailing-space,space-before-tab,indent-with-non-tab,cr-at-eol"},
      {"core.safecrlf", "true"},
  };
  // The hunk turns one line into three: "one" is context, then come "two" with two trailing blanks
  // and a line of blank, tab, blank.
  const std::string patch =
      "diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +1,3 @@\n one\n+two  \n+ \t \n";
  for (const auto& kv : settings) {
    SCOPED_TRACE(kv[0] + "=" + kv[1]);
    testing::TempRepo repo;
    repo.CommitFile("f", "one\n", "first");
    // Set only after the commit, so the setting bears on the patch commands and not on making the
    // repository.
    repo.Git({"config", kv[0], kv[1]});
    const Runner runner = testing::RepoRunner(repo);

    ASSERT_FALSE(CheckCached(runner, ctx, patch, false));
    ASSERT_FALSE(ApplyCached(runner, ctx, patch, false));
    EXPECT_EQ(repo.Git({"show", ":f"}), "one\ntwo  \n \t \n");
    // The index already has the patch but the file still reads "one\n", so the same patch can be
    // applied again here.
    ASSERT_FALSE(CheckWorktree(runner, ctx, patch, false));
    ASSERT_FALSE(ApplyWorktree(runner, ctx, patch, false));
    EXPECT_EQ(repo.Read("f"), "one\ntwo  \n \t \n");
    // Going backwards, the added lines must match the file with their blanks intact; then only
    // "one\n" is left.
    ASSERT_FALSE(ApplyWorktree(runner, ctx, patch, true));
    EXPECT_EQ(repo.Read("f"), "one\n");
  }
}

// Some git commands given no paths act on everything, as a plain reset does, so an empty list must
// succeed without starting git at all, not even to read the status.
TEST(GitIndexCommandsTest, EmptyListsRunNothing) {
  const std::vector<std::pair<std::string, std::function<base::Err(const Runner&)>>> cases = {
      {"StageFiles", [](auto& run) { return StageFiles(run, ctx, {}); }},
      {"UnstageFiles", [](auto& run) { return UnstageFiles(run, ctx, {}); }},
      {"RemoveCached", [](auto& run) { return RemoveCached(run, ctx, {}); }},
  };
  testing::TempRepo repo;
  repo.CommitFile("f", "one\n", "first");
  repo.Write("f", "changed\n");
  repo.Write("g", "g\n");
  for (const auto& [name, act] : cases) {
    SCOPED_TRACE(name);
    // A new recorder per case starts with an empty log, so commands of an earlier case cannot be
    // counted against this one.
    RecordingRunner rec(repo);
    EXPECT_FALSE(act(rec.runner));
    EXPECT_THAT(*rec.commands, IsEmpty());
    EXPECT_THAT(shortStatus(repo), ElementsAre(" M f", "?? g"));
  }
}

TEST(GitIndexCommandsTest, FailuresCarryGitsText) {
  const std::vector<std::pair<std::string, std::function<base::Err(const Runner&)>>> cases = {
      {"StageFile", [](auto& run) { return StageFile(run, ctx, "missing"); }},
      {"StageFiles",
       [](auto& run) {
         // One good name beside a missing one: the whole call must fail and f must stay unstaged,
         // as the status check below confirms.
         return StageFiles(run, ctx, {"f", "missing"});
       }},
      {"UnstageFile", [](auto& run) { return UnstageFile(run, ctx, "missing"); }},
      {"UnstageFiles", [](auto& run) { return UnstageFiles(run, ctx, {"missing"}); }},
      {"RemoveCached", [](auto& run) { return RemoveCached(run, ctx, {"missing"}); }},
      {"RestoreWorktree", [](auto& run) { return RestoreWorktree(run, ctx, "missing"); }},
      // A literal "*" matches no file, though a wildcard would match them all.
      {"StageFile literal", [](auto& run) { return StageFile(run, ctx, "*"); }},
  };
  testing::TempRepo repo;
  repo.CommitFile("f", "one\n", "first");
  repo.Write("f", "changed\n");
  for (const auto& [name, act] : cases) {
    SCOPED_TRACE(name);
    // The text stops at "file" because git words the ending differently by command, "any files" or
    // "any file(s)".
    expectCommandError(act(testing::RepoRunner(repo)), "did not match any file");
    EXPECT_THAT(shortStatus(repo), ElementsAre(" M f"));
  }
}

TEST(GitIndexCommandsTest, IsUntracked) {
  testing::TempRepo repo;
  repo.CommitFile("f", "one\n", "first");
  repo.Write("f", "changed\n");
  // The whole folder is untracked, which git by default reports only as "dir/". The file inside
  // must still count as untracked, and the folder's own name must not.
  repo.Write("dir/new", "n\n");
  Runner run = testing::RepoRunner(repo);

  EXPECT_TRUE(IsUntracked(run, ctx, "dir/new"));
  EXPECT_FALSE(IsUntracked(run, ctx, "f"));
  EXPECT_FALSE(IsUntracked(run, ctx, "dir"));
  EXPECT_FALSE(IsUntracked(run, ctx, "absent"));

  // A folder that is no repository has no status: nothing is untracked.
  testing::TempDir plain;
  // A copy of the runner with all three locations moved, so that none of them still leads to the
  // repository above.
  Runner outside = run;
  outside.Dir = plain.Path();
  outside.GitDir = plain.Join(".git");
  outside.WorkTree = plain.Path();
  EXPECT_FALSE(IsUntracked(outside, ctx, "dir/new"));
}

// ---- Patches -----------------------------------------------------------------

constexpr std::string_view kOld = "one\ntwo\nthree\nfour\nfive\nsix\nseven\n";
constexpr std::string_view kNew = "one\nTWO\nthree\nfour\nfive\nsix\nSEVEN\neight\n";

// A repository with f committed as kOld and a patch to kNew as git diff wrote
// it (context lines given by unified), with the work tree clean again.
struct PatchRepo {
  explicit PatchRepo(std::string_view unified) {
    repo.CommitFile("f", kOld, "first");
    repo.Write("f", kNew);
    // The flags keep colour, external diff tools and text conversion out of the output, which must
    // be a patch git can apply.
    patch = repo.Git({"diff", "--no-color", "--no-ext-diff", "--no-textconv",
                      "--unified=" + std::string(unified), "--", "f"});
    // Must come after the diff is taken. It copies f from the index, which still holds kOld.
    repo.Git({"checkout", "--", "f"});
  }
  std::string indexCopy() const { return repo.Git({"show", ":f"}); }

  testing::TempRepo repo;
  std::string patch;
};

struct ApplyCase {
  std::string name;
  std::string unified;
  std::string before;  // "" (clean), "worktree" or "index": where kNew is at the start
  std::function<base::Err(const Runner&, std::string_view)> act;
  std::string_view wantWorktree;
  std::string_view wantIndex;
};

// Forward cases start from kOld and reverse ones from kNew. Both copies are compared, so a command
// that touches the wrong side fails. Many rows use no context because git apply by default expects
// at least one line of it.
TEST(GitIndexCommandsTest, ApplyPatches) {
  const std::vector<ApplyCase> cases = {
      {"to the index", "3", "", [](auto& run, auto p) { return ApplyCached(run, ctx, p, false); },
       kOld, kNew},
      {"to the index without context", "0", "",
       [](auto& run, auto p) { return ApplyCached(run, ctx, p, false); }, kOld, kNew},
      {"out of the index", "0", "index",
       [](auto& run, auto p) { return ApplyCached(run, ctx, p, true); }, kNew, kOld},
      {"to the work tree", "0", "",
       [](auto& run, auto p) { return ApplyWorktree(run, ctx, p, false); }, kNew, kOld},
      {"out of the work tree", "1", "worktree",
       [](auto& run, auto p) { return ApplyWorktree(run, ctx, p, true); }, kOld, kOld},
      {"check forwards", "0", "",
       [](auto& run, auto p) { return CheckWorktree(run, ctx, p, false); }, kOld, kOld},
      {"check backwards", "0", "worktree",
       [](auto& run, auto p) { return CheckWorktree(run, ctx, p, true); }, kNew, kOld},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchRepo pr(c.unified);
    // git add takes its text from the work tree, so "index" needs this write too and starts with
    // kNew on both sides.
    if (c.before == "worktree" || c.before == "index") pr.repo.Write("f", kNew);
    if (c.before == "index") pr.repo.Git({"add", "f"});

    EXPECT_FALSE(c.act(testing::RepoRunner(pr.repo), pr.patch));

    EXPECT_EQ(pr.repo.Read("f"), c.wantWorktree);
    EXPECT_EQ(pr.indexCopy(), c.wantIndex);
  }
}

// The wanted texts are the starting ones: each patch meets a file or index copy that is already on
// the side it leads to, so its old lines are not found.
TEST(GitIndexCommandsTest, PatchesThatDoNotApplyChangeNothing) {
  const std::vector<ApplyCase> cases = {
      {"index, already applied", "0", "index",
       [](auto& run, auto p) { return ApplyCached(run, ctx, p, false); }, kNew, kNew},
      {"index, reverse of nothing", "0", "",
       [](auto& run, auto p) { return ApplyCached(run, ctx, p, true); }, kOld, kOld},
      {"work tree, already applied", "3", "worktree",
       [](auto& run, auto p) { return ApplyWorktree(run, ctx, p, false); }, kNew, kOld},
      {"check, already applied", "0", "worktree",
       [](auto& run, auto p) { return CheckWorktree(run, ctx, p, false); }, kNew, kOld},
      {"check, reverse of nothing", "0", "",
       [](auto& run, auto p) { return CheckWorktree(run, ctx, p, true); }, kOld, kOld},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchRepo pr(c.unified);
    if (c.before == "worktree" || c.before == "index") pr.repo.Write("f", kNew);
    if (c.before == "index") pr.repo.Git({"add", "f"});

    expectCommandError(c.act(testing::RepoRunner(pr.repo), pr.patch), "patch does not apply");

    EXPECT_EQ(pr.repo.Read("f"), c.wantWorktree);
    EXPECT_EQ(pr.indexCopy(), c.wantIndex);
  }
}

TEST(GitIndexCommandsTest, GarbagePatchIsRefusedByGit) {
  PatchRepo pr("3");
  base::Err err = ApplyCached(testing::RepoRunner(pr.repo), ctx, "not a patch\n", false);
  // Git fails while reading the input, before it compares any file, hence another message than for
  // a patch that does not fit.
  expectCommandError(err, "No valid patches in input");
  EXPECT_EQ(pr.indexCopy(), kOld);
}

}  // namespace
}  // namespace larkspire::git
