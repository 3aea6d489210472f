/*
 * Checks the cached Git configuration from two sides: the parsing and key folding on fixed
 * strings, and lookups against real temporary repositories. The fixture points git's user-level
 * configuration at a file of its own, so the values expected do not depend on the account running
 * the tests. Lookups go through the configuration object held in an opened repository state, which
 * has to live across reads for anything to be kept between them. One test then compares command
 * counts, the other changes a source of the configuration between two reads of one state.
 */
#include "service/core/config_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "base/file.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using namespace std::literals;

TEST(ServiceConfigCacheTest, ParsesTheListAndComparesKeysAsGitDoes) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  // A record ends at NUL and its key at the first line feed, so the later line feed in "l1\nl2"
  // belongs to the value. A record without a line feed gives an empty value. The sv suffix keeps
  // the length past the embedded NULs.
  EXPECT_EQ(parseConfigList("user.name\nA B\0commit.gpgsign\0x.y\nl1\nl2\0"sv),
            (Values{{"user.name", "A B"}, {"commit.gpgsign", ""}, {"x.y", "l1\nl2"}}));
  EXPECT_EQ(normalConfigKey("User.Name"), "user.name");
  EXPECT_EQ(normalConfigKey("Branch.Main.Remote"), "branch.Main.remote");
  // Only the first and last dots delimit: the subsection here is "b.c", and the name "D" is
  // folded.
  EXPECT_EQ(normalConfigKey("a.b.c.D"), "a.b.c.d");
}

// A terminal changes the configuration between two reads of the same
// repository state: the second read sees it, and a read with nothing
// changed starts no git.
class ServiceConfigCacheRepoTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_ must precede globalFile_, and globalFile_ must
  // precede global_, which takes its pointer.
  ServiceConfigCacheRepoTest() : global_("GIT_CONFIG_GLOBAL", globalFile_.c_str()) {
    EXPECT_THAT(base::WriteFileAtomic(globalFile_, "[user]\n\tname = Global Name\n", 0600),
                testing::IsOk());
    git_ = std::make_shared<Registry>(nullptr, logging::SLogger{});
  }

  std::shared_ptr<repoState> open(const testing::TempRepo& repo) {
    auto opened = git_->Open(ctx_, repo.Root());
    EXPECT_TRUE(opened);
    auto st = git_->state(opened->ID);
    EXPECT_TRUE(st);
    return *st;
  }

  std::optional<std::string> read(const repoState& st, std::string_view key) {
    return st.config.value(ctx_, st.runner, st.repo, key);
  }

  const base::Context ctx_ = base::Context::Background();
  testing::TempDir dir_;
  std::string globalFile_ = dir_.Path() + "/global.gitconfig";
  testing::ScopedEnv global_;
  testing::TempRepo repo_;
  std::shared_ptr<Registry> git_;
};

TEST_F(ServiceConfigCacheRepoTest, ReadsOnceUntilAFileChanges) {
  repo_.Git({"config", "user.email", "a@example.com"});
  repo_.Git({"config", "--add", "multi.value", "first"});
  repo_.Git({"config", "--add", "multi.value", "last"});
  repo_.Git({"config", "branch.Main.remote", "origin"});
  auto st = open(repo_);
  // Taken after the open, so commands run by opening are not counted.
  const uint64_t before = st->commandsRun();
  EXPECT_EQ(read(*st, "user.name"), "Global Name");
  EXPECT_EQ(read(*st, "USER.email"), "a@example.com");
  EXPECT_EQ(read(*st, "multi.value"), "last");
  EXPECT_EQ(read(*st, "branch.Main.remote"), "origin");
  // Unset keys are read too: a miss must be answered from the kept values, without another git
  // run.
  EXPECT_EQ(read(*st, "branch.main.remote"), std::nullopt);
  EXPECT_EQ(read(*st, "commit.gpgsign"), std::nullopt);
  EXPECT_EQ(st->commandsRun() - before, 1u) << "one read serves every key";
}

TEST_F(ServiceConfigCacheRepoTest, AChangeOutsideIsSeenAtTheNextRead) {
  const std::string includeFile = dir_.Path() + "/included.gitconfig";
  struct Case {
    const char* name;
    std::function<void(const testing::TempRepo&)> change;
    const char* key;
    std::optional<std::string> want;
  } cases[] = {
      {"the repository's file",
       [](auto& r) {
         r.Git({"config", "commit.gpgsign", "true"});
       },
       "commit.gpgsign", "true"},
      {"the user's file",
       [](auto& r) {
         r.Git({"config", "--global", "user.name", "Other Name"});
       },
       "user.name", "Other Name"},
      {"a value removed",
       [](auto& r) {
         r.Git({"config", "--global", "--unset", "user.name"});
       },
       "user.name", std::nullopt},
      {"an included file, same size",
       [&](auto&) {
         // The address differs in one letter, so the file's size cannot reveal the change. A
         // failed ASSERT leaves only this lambda.
         ASSERT_THAT(base::WriteFileAtomic(includeFile, "[user]\n\temail = b@example.com\n", 0600),
                     testing::IsOk());
       },
       "user.email", "b@example.com"},
      {"the work tree's file",
       [](auto& r) {
         // Must come first: without this extension, git treats --worktree like --local and no
         // separate file is involved.
         r.Git({"config", "extensions.worktreeConfig", "true"});
         r.Git({"config", "--worktree", "user.email", "w@example.com"});
       },
       "user.email", "w@example.com"},
      {"the branch an include depends on",
       [](auto& r) {
         // No configuration file is edited here; only HEAD moves, which makes the onbranch include
         // match.
         r.Git({"switch", "-q", "-c", "topic"});
       },
       "user.email", "topic@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are shared by the cases and rewritten by some, so each round restores them.
    ASSERT_THAT(base::WriteFileAtomic(includeFile, "[user]\n\temail = a@example.com\n", 0600),
                testing::IsOk());
    ASSERT_THAT(base::WriteFileAtomic(globalFile_, "[user]\n\tname = Global Name\n", 0600),
                testing::IsOk());
    testing::TempRepo repo;
    repo.Git({"config", "include.path", includeFile});
    repo.Write("topic.gitconfig", "[user]\n\temail = topic@example.com\n");
    // Set after include.path, so once it matches, its user.email is read later and wins.
    repo.Git({"config", "includeIf.onbranch:topic.path", repo.Path("topic.gitconfig")});
    repo.CommitFile("a.txt", "a\n", "first");
    auto st = open(repo);
    // These reads fill the cache before the change; otherwise the last read would be a first read
    // and prove nothing.
    EXPECT_EQ(read(*st, "user.email"), "a@example.com");
    EXPECT_EQ(read(*st, "user.name"), "Global Name");
    c.change(repo);
    EXPECT_EQ(read(*st, c.key), c.want);
  }
}

}  // namespace
}  // namespace larkspire::service
