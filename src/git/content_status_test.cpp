/*
 * Runs ReadStatusByContent on real repositories and compares the work-tree letters it reports with
 * the expected ones. Each case gets a fresh repository with one commit, and its change step sets
 * an index mark or a config value before the edit under test, so that the edit happens behind
 * git's back. The change step also receives the runner, because the monitor case alters it before
 * the status is read. Whole maps are compared, so an extra path fails a case just as a missing one
 * does.
 */
#include "git/content_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "base/file.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

// The work-tree letters of the changed paths of a status.
std::map<std::string, char> worktreeLetters(const Status& s) {
  std::map<std::string, char> out;
  for (const FileStatus& f : s.Files) {
    if (f.WorktreeChanged()) out[f.Path] = static_cast<char>(f.Worktree);
  }
  return out;
}

// Files Git takes on trust are compared by what they hold: an edit behind
// assume-unchanged (content, kind, link target, executable bit) or behind a
// file-system monitor that calls everything unchanged is listed; a file only
// touched, a mode change where core.fileMode is off, and skip-worktree files
// are not.
TEST(ContentStatusTest, ListsWhatGitTakesOnTrustByContent) {
  using setup = std::function<void(const testing::TempRepo&, Runner&)>;
  auto assume = [](const testing::TempRepo& repo, const std::string& rel) {
    // The mark sits on an index entry, so the path has to be tracked before this runs.
    repo.Git({"update-index", "--assume-unchanged", "--", rel});
  };
  struct Case {
    std::string name;
    setup change;
    std::map<std::string, char> want;
  } cases[] = {
      {"edited",
       [&](const auto& repo, Runner&) {
         assume(repo, "a.txt");
         repo.Write("a.txt", "edited\n");
       },
       {{"a.txt", 'M'}}},
      {"touched only",
       [&](const auto& repo, Runner&) {
         assume(repo, "a.txt");
         // The same bytes as in the base commit hash to the id in the index, so nothing may be
         // listed.
         repo.Write("a.txt", "one\n");
       },
       {}},
      {"deleted",
       [&](const auto& repo, Runner&) {
         assume(repo, "a.txt");
         ASSERT_EQ(::unlink(repo.Path("a.txt").c_str()), 0);
       },
       {{"a.txt", 'D'}}},
      {"a link in its place",
       [&](const auto& repo, Runner&) {
         assume(repo, "a.txt");
         ASSERT_EQ(::unlink(repo.Path("a.txt").c_str()), 0);
         ASSERT_EQ(::symlink("b.txt", repo.Path("a.txt").c_str()), 0);
       },
       {{"a.txt", 'T'}}},
      {"a link retargeted",
       [&](const auto& repo, Runner&) {
         assume(repo, "link");
         ASSERT_EQ(::unlink(repo.Path("link").c_str()), 0);
         // Both targets are five characters long, so only the id of the target text tells the
         // links apart.
         ASSERT_EQ(::symlink("b.txt", repo.Path("link").c_str()), 0);
       },
       {{"link", 'M'}}},
      {"made executable",
       [&](const auto& repo, Runner&) {
         assume(repo, "a.txt");
         // The content still matches; the 'M' comes from the owner's execute bit against the index
         // mode 100644.
         ASSERT_EQ(::chmod(repo.Path("a.txt").c_str(), 0755), 0);
       },
       {{"a.txt", 'M'}}},
      {"made executable without file modes",
       [&](const auto& repo, Runner&) {
         repo.Git({"config", "core.fileMode", "false"});
         assume(repo, "a.txt");
         ASSERT_EQ(::chmod(repo.Path("a.txt").c_str(), 0755), 0);
       },
       {}},
      {"a name with a newline and a quote",
       [&](const auto& repo, Runner&) {
         // hash-object reads one path per line, so this name works only if it is quoted there and
         // unquoted when read from ls-files.
         repo.Write("odd\n\"name", "one\n");
         repo.Git({"add", "--", "odd\n\"name"});
         repo.Git({"commit", "-q", "-m", "odd"});
         assume(repo, "odd\n\"name");
         repo.Write("odd\n\"name", "edited\n");
       },
       {{"odd\n\"name", 'M'}}},
      {"skip-worktree",
       [&](const auto& repo, Runner&) {
         // ls-files does not tag this entry 'h', so only the plain status decides about it.
         repo.Git({"update-index", "--skip-worktree", "--", "a.txt"});
         repo.Write("a.txt", "edited\n");
       },
       {}},
      {"a monitor that calls everything unchanged",
       [&](const auto& repo, Runner& runner) {
         // Kept under .git so that the hook itself does not show up as an untracked file.
         const std::string hook = repo.Path(".git/clean-monitor");
         ASSERT_THAT(base::WriteFileAtomic(hook, "#!/bin/sh\nprintf 'token\\0'\n", 0755),
                     testing::IsOk());
         repo.Git({"config", "core.fsmonitor", hook});
         // Git's own status records the monitor's token and trusts it after.
         repo.Git({"status"});
         repo.Git({"status"});
         repo.Write("a.txt", "edited\n");
         runner.BuiltinFsmonitor = true;
         // Proves that the plain status misses the edit; otherwise the case would pass without
         // testing anything.
         ASSERT_TRUE(
             worktreeLetters(ReadStatus(runner, base::Context::Background()).value()).empty());
       },
       {{"a.txt", 'M'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.Write("a.txt", "one\n");
    repo.Write("b.txt", "two\n");
    ASSERT_EQ(::symlink("a.txt", repo.Path("link").c_str()), 0);
    repo.Git({"add", "."});
    repo.Git({"commit", "-q", "-m", "base"});
    Runner runner = testing::RepoRunner(repo);
    c.change(repo, runner);
    // A failed ASSERT inside the lambda leaves only the lambda, so the test has to stop here
    // itself.
    if (::testing::Test::HasFatalFailure()) return;
    auto got = ReadStatusByContent(runner, base::Context::Background(), repo.Root());
    ASSERT_THAT(got, testing::IsOk());
    EXPECT_EQ(worktreeLetters(*got), c.want);
  }
}

}  // namespace
}  // namespace larkspire::git
