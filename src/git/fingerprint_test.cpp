#include "git/fingerprint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

const base::Context bg = base::Context::Background();

// Sets the modification time of path, leaving its contents alone.
void touch(const std::string& path, time_t sec) {
  struct timespec times[2] = {{sec, 0}, {sec, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::string fingerprint(const testing::TempRepo& repo, bool staged) {
  auto fp = DiffFingerprint(bg, testing::RepoRunner(repo), repo.Root(), staged);
  EXPECT_TRUE(fp.has_value()) << (fp ? "" : fp.error()->what());
  return fp.value_or("");
}

// Every change a kept prompt could miss gives another digest; looking again
// at an unchanged state gives the same one.
TEST(DiffFingerprintTest, ChangesThatMatter) {
  testing::TempDir outside;
  const std::string target = outside.Join("outside.txt");
  auto writeOutside = [&](const std::string& data) {
    std::ofstream(target, std::ios::binary | std::ios::trunc) << data;
  };
  struct Case {
    std::string name;
    bool staged;
    std::function<void(const testing::TempRepo&)> change;
    bool differs;
  };
  const std::vector<Case> cases = {
      {"nothing", false, [](const auto&) {}, false},
      {"same size, other bytes", false, [](const auto& r) { r.Write("a.txt", "A-two\n"); }, true},
      {"modification time only", false, [](const auto& r) { touch(r.Path("a.txt"), 1'000'000); },
       true},
      {"a new untracked file", false, [](const auto& r) { r.Write("new.txt", "n\n"); }, true},
      {"staged side: staging the edit", true,
       [](const auto& r) {
         r.Git({"add", "a.txt"});
       },
       true},
      {"another branch", false,
       [](const auto& r) {
         r.Git({"checkout", "-q", "-b", "other"});
       },
       true},
      {"another head", false,
       [](const auto& r) {
         r.Git({"commit", "-q", "--allow-empty", "-m", "more"});
       },
       true},
      // A tracked link's target outside the work tree is never read.
      {"the target of a link", false, [&](const auto&) { writeOutside("moved and longer\n"); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRepo repo;
    repo.Write("a.txt", "A-one\n");
    repo.Write("b.txt", "B\n");
    writeOutside("out\n");
    ASSERT_EQ(::symlink(target.c_str(), repo.Path("link").c_str()), 0);
    repo.Commit("first");
    repo.Write("a.txt", "A-1\n");
    // The link changes too, so that it is an entry of the status.
    ASSERT_EQ(::unlink(repo.Path("link").c_str()), 0);
    ASSERT_EQ(::symlink((outside.Path() + "/./outside.txt").c_str(), repo.Path("link").c_str()), 0);
    writeOutside("changed\n");
    const std::string before = fingerprint(repo, c.staged);
    ASSERT_EQ(before.size(), 64u);
    EXPECT_EQ(before.find_first_not_of("0123456789abcdef"), std::string::npos);
    c.change(repo);
    EXPECT_EQ(fingerprint(repo, c.staged) != before, c.differs);
  }
}

// The two sides are told apart, and a FIFO where a file was is looked at,
// never opened (which would block): the staged side still has a digest; Git
// itself refuses the work-tree side.
TEST(DiffFingerprintTest, SidesAndSpecialFiles) {
  testing::TempRepo repo;
  repo.Write("a.txt", "A\n");
  repo.Write("pipe", "P\n");
  repo.Commit("first");
  repo.Write("a.txt", "A2\n");
  EXPECT_NE(fingerprint(repo, false), fingerprint(repo, true));
  const std::string before = fingerprint(repo, true);
  ASSERT_EQ(::unlink(repo.Path("pipe").c_str()), 0);
  ASSERT_EQ(::mkfifo(repo.Path("pipe").c_str(), 0600), 0);
  EXPECT_NE(fingerprint(repo, true), before);
  EXPECT_FALSE(DiffFingerprint(bg, testing::RepoRunner(repo), repo.Root(), false).has_value());
}

TEST(DiffFingerprintTest, GitFailureIsReturned) {
  testing::TempDir dir;
  testing::TempRepo repo;
  Runner r = testing::RepoRunner(repo);
  r.Dir = dir.Path();
  r.GitDir = dir.Join("missing.git");
  EXPECT_FALSE(DiffFingerprint(bg, r, dir.Path(), false).has_value());
}

}  // namespace
}  // namespace larkspire::git
