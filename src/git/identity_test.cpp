/*
 * Runs the configuration and signature commands against temporary repositories, and the parser
 * against fixed texts. Written settings are read back from a named file with git itself, so a
 * value that landed in the wrong file is noticed. The refusal tests pass text that git could take
 * as an option or a revision and expect an error.
 */
#include "git/identity.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::git {
namespace {

using testing::bg;

// A key that is not set prints nothing, so an empty result stands for "not in this file".
std::string configIn(const std::string& file, const std::string& key) {
  auto run = testing::RunGit("/", {"config", "--file", file, "--get", key});
  return std::string(base::TrimSpace(run.Stdout));
}

TEST(GitIdentityTest, SetConfigWritesTheChosenFile) {
  testing::TempDir home;
  // HOME points at a temporary folder, so the global write lands in the .gitconfig that is read
  // back below.
  testing::ScopedEnv env("HOME", home.Path().c_str());
  testing::TempRepo repo;
  Runner r = testing::RepoRunner(repo);
  const std::string local = repo.Path(".git/config");
  const std::string global = home.Join(".gitconfig");

  // A null error means success, hence ASSERT_FALSE. user.name is written to both files with
  // different values, and user.email only to the local one, so a mixed-up scope shows in either.
  ASSERT_FALSE(SetConfig(r, bg, ConfigScope::Repository, "user.name", "Repo Name"));
  ASSERT_FALSE(SetConfig(r, bg, ConfigScope::Local, "user.email", "local@example.com"));
  ASSERT_FALSE(SetConfig(r, bg, ConfigScope::Global, "user.name", "Global Name"));
  EXPECT_EQ(configIn(local, "user.name"), "Repo Name");
  EXPECT_EQ(configIn(local, "user.email"), "local@example.com");
  EXPECT_EQ(configIn(global, "user.name"), "Global Name");
  EXPECT_EQ(configIn(global, "user.email"), "");
}

TEST(GitIdentityTest, SetConfigRefusesValuesGitWouldMisread) {
  testing::TempRepo repo;
  Runner r = testing::RepoRunner(repo);
  // The value with a NUL is built with its length, 3, as a plain literal would stop after "a".
  struct Case {
    std::string key, value;
  } cases[] = {
      {"user.name", "--global"}, {"user.name", " -x"},  {"--add", "user.name"},
      {"user.name", "a\nb"},     {"user.name", "a\rb"}, {"user.name", std::string("a\0b", 3)},
      {"user.name\nx", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::Quote(c.key) + " " + base::Quote(c.value));
    EXPECT_TRUE(SetConfig(r, bg, ConfigScope::Local, c.key, c.value));
  }
  // The refused writes must also have left the file without the key.
  EXPECT_EQ(configIn(repo.Path(".git/config"), "user.name"), "");
}

TEST(GitIdentityTest, ParseSignatureFieldsSplitsFourTrimmedLines) {
  // In the second case the trailing line ends are stripped first, which leaves " N " as the only
  // line, and the other three fields are empty.
  struct Case {
    std::string out;
    SignatureFields want;
  } cases[] = {
      {"G\na@b\nSHA256:k\nSHA256:f\n", {"G", "a@b", "SHA256:k", "SHA256:f"}},
      {" N \n\n\n\r\n", {"N", "", "", ""}},
      {"", {"E", "", "", ""}},
      {"B\nsigner", {"B", "signer", "", ""}},
      {"U\ns\nk\nf\nextra", {"U", "s", "k", "f\nextra"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::Quote(c.out));
    EXPECT_EQ(ParseSignatureFields(c.out), c.want);
  }
}

TEST(GitIdentityTest, SignatureCommandsTakeOnlyHashes) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1\n", "first");
  Runner r = testing::RepoRunner(repo);
  // "HEAD" and "--all" mean something to git log, yet are refused because they are not
  // hexadecimal.
  for (std::string bad : {"", "HEAD", "--all", "abc def"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(CommitObject(r, bg, bad));
    EXPECT_FALSE(ReadSignatureFields(r, bg, bad));
    EXPECT_TRUE(VerifyCommit(r, bg, bad).Err);
  }
  ASSERT_OK_AND_ASSIGN(auto object, CommitObject(r, bg, repo.Head()));
  EXPECT_TRUE(object.starts_with("tree "));
  ASSERT_OK_AND_ASSIGN(auto fields, ReadSignatureFields(r, bg, repo.Head()));
  // The commit carries no signature, for which git prints the letter N.
  EXPECT_EQ(fields.Status, "N");
}

}  // namespace
}  // namespace larkspire::git
