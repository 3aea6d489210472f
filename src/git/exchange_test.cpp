/*
 * Checks the bundle listing parser on a handmade text, and WriteOutputTo with real git cat-file
 * runs. The parser test needs no repository; the others share a fixture with one committed file
 * and a separate output folder, where they inspect what is left after a run.
 */
#include "git/exchange.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file.h"
#include "testing/git_runner.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

const std::string kA(40, 'a');
// 63 letters and a digit make 64, so the two names cover both lengths and both cases.
const std::string kB = std::string(63, 'B') + "0";

TEST(ParseBundleHeadsTest, KeepsOnlyWholeLinesAndFirstOccurrences) {
  const std::string text = kA + " refs/heads/main\r\n" +   // CR removed
                           kA + "\tHEAD\n" +               // any white space
                           kB + " refs/tags/v1\n" +        // SHA-256, upper case
                           kA + " refs/notes/commits\n" +  // other kind
                           kA + " refs/heads/x extra\n" +  // three fields
                           "abc123 refs/heads/short\n" +   // short name
                           std::string(40, 'g') + " refs/heads/nothex\n" + kB +
                           " refs/heads/main\n" +             // repeated: first wins
                           kA + " refs/remotes/origin/main";  // no final line feed
  // Nine lines go in and five come out, in input order. The repeated refs/heads/main carries kB,
  // so finding kA here proves that the first line won.
  const std::vector<BundleHead> want = {
      {"refs/heads/main", kA, "branch"},
      {"HEAD", kA, "head"},
      {"refs/tags/v1", kB, "tag"},
      {"refs/notes/commits", kA, "other"},
      {"refs/remotes/origin/main", kA, "other"},
  };
  EXPECT_EQ(ParseBundleHeads(text), want);
}

class WriteOutputToTest : public ::testing::Test {
 protected:
  WriteOutputToTest() { repo_.CommitFile("a.txt", "content\n", "first"); }

  testing::TempRepo repo_;
  testing::TempDir out_;
};

TEST_F(WriteOutputToTest, ReplacesALinkAtTheDestinationInsteadOfWritingThroughIt) {
  const std::string victim = out_.Join("victim");
  // An Err is true when it holds a failure, so ASSERT_FALSE means that the write worked.
  ASSERT_FALSE(base::WriteFileAtomic(victim, "keep me"));
  const std::string dest = out_.Join("out.txt");
  ASSERT_EQ(::symlink(victim.c_str(), dest.c_str()), 0);

  ASSERT_FALSE(WriteOutputTo(testing::RepoRunner(repo_), base::Context::Background(),
                             {"cat-file", "blob", "HEAD:a.txt"}, dest, 0644));
  EXPECT_EQ(*base::ReadFile(victim), "keep me");
  // lstat looks at the entry itself; stat would follow a surviving link and report the victim as a
  // regular file.
  struct stat st {};
  ASSERT_EQ(::lstat(dest.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(*base::ReadFile(dest), "content\n");
}

TEST_F(WriteOutputToTest, AFailedCommandLeavesTheDestinationAndNoTemporaryFile) {
  const std::string dest = out_.Join("out.txt");
  ASSERT_FALSE(base::WriteFileAtomic(dest, "before"));
  base::Err err = WriteOutputTo(testing::RepoRunner(repo_), base::Context::Background(),
                                {"cat-file", "blob", "HEAD:missing"}, dest, 0644);
  ASSERT_TRUE(base::As<CommandError>(err)) << (err ? err.what() : "no error");
  EXPECT_EQ(*base::ReadFile(dest), "before");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out_.Path())) {
    ++entries;
  }
  // Only the destination may remain. The temporary file is made in the same folder, so one left
  // behind would raise the count to 2.
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace larkspire::git
