/*
 * Checks pattern cleaning by itself, then drives the sparse checkout calls against a real
 * temporary repository. The fixture commits its files first, and each round trip then sets
 * patterns, looks at which files are left on disk, reads the setting back and disables it again.
 * The last test feeds in refused patterns and compares the count of commands run, to show that
 * validation comes before git.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "service/admin/admin.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

namespace fs = std::filesystem;
using ::larkspire::testing::HasCode;
using ::larkspire::testing::IsOk;
using ::testing::ElementsAre;

using Patterns = std::vector<std::string>;

// In the second case " src " is trimmed to "src", the two blanks are dropped, and the later "src"
// and " docs\r" repeat names already seen, which leaves "src" and "docs" in the order of their
// first appearance.
TEST(SparsePatternsTest, CleaningTrimsDropsEmptiesAndRepeatsKeepingOrder) {
  struct Case {
    std::string name;
    Patterns in, want;
  } cases[] = {
      {"as given", {"src", "docs/api"}, {"src", "docs/api"}},
      {"blanks and repeats", {" src ", "", "\t", "docs", "src", " docs\r"}, {"src", "docs"}},
      {"nothing left", {" ", ""}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Admin::CleanSparsePatterns(c.in), c.want) << c.name;
  }
}

// Files in three folders and at the top; one folder's name holds a quote,
// which git quotes when it lists cone patterns.
class ServiceSparseTest : public ServiceRepoFixture {
 protected:
  // The files have to be committed: a sparse checkout takes tracked files out of the work tree and
  // leaves untracked ones alone.
  ServiceSparseTest() {
    repo_.Write("top.txt", "top\n");
    repo_.Write("app/src/main.c", "int main;\n");
    repo_.Write("docs/guide.md", "guide\n");
    repo_.Write("say \"hi\"/note", "hi\n");
    repo_.Commit("files");
  }

  // A failed read is reported here and yields an empty value, so the caller's checks go on without
  // touching an error result.
  model::SparseCheckout read() {
    auto r = git_->SparseCheckout(ctx_, id_);
    EXPECT_THAT(r, IsOk());
    return r ? *r : model::SparseCheckout{};
  }
  bool present(const std::string& rel) { return fs::exists(repo_.Path(rel)); }
};

TEST_F(ServiceSparseTest, ConeModeRoundTrip) {
  open();
  // Never switched on: git cannot list, which means "off".
  EXPECT_FALSE(read().Enabled);

  // Two of the four patterns survive: the blank goes, and the last repeats the first once that is
  // trimmed.
  auto set = git_->SetSparseCheckout(ctx_, id_, {" app/src ", "", "say \"hi\"", "app/src"}, true);
  ASSERT_THAT(set, IsOk());
  EXPECT_TRUE(set->Enabled);
  EXPECT_TRUE(set->Cone);
  EXPECT_THAT(set->Patterns, ElementsAre("app/src", "say \"hi\""));
  EXPECT_TRUE(present("top.txt"));  // cone mode keeps the top's files
  EXPECT_TRUE(present("app/src/main.c"));
  EXPECT_TRUE(present("say \"hi\"/note"));
  EXPECT_FALSE(present("docs/guide.md"));

  // Read back as set: the quoted folder name comes back unquoted, so the
  // patterns can be applied again unchanged.
  model::SparseCheckout got = read();
  EXPECT_TRUE(got.Enabled);
  EXPECT_TRUE(got.Cone);
  EXPECT_EQ(got.Patterns, set->Patterns);
  ASSERT_THAT(git_->SetSparseCheckout(ctx_, id_, got.Patterns, true), IsOk());
  EXPECT_EQ(read().Patterns, set->Patterns);

  ASSERT_THAT(git_->DisableSparseCheckout(ctx_, id_), IsOk());
  got = read();
  EXPECT_FALSE(got.Enabled);
  EXPECT_FALSE(got.Cone);
  EXPECT_TRUE(got.Patterns.empty());
  EXPECT_TRUE(present("docs/guide.md"));
}

TEST_F(ServiceSparseTest, NonConeModeRoundTrip) {
  open();
  const Patterns patterns = {"/*", "!/docs/", "!*.c"};
  auto set = git_->SetSparseCheckout(ctx_, id_, patterns, false);
  ASSERT_THAT(set, IsOk());
  EXPECT_FALSE(set->Cone);
  EXPECT_TRUE(present("top.txt"));
  EXPECT_FALSE(present("docs/guide.md"));
  EXPECT_FALSE(present("app/src/main.c"));

  model::SparseCheckout got = read();
  EXPECT_TRUE(got.Enabled);
  EXPECT_FALSE(got.Cone);
  EXPECT_EQ(got.Patterns, patterns);

  ASSERT_THAT(git_->DisableSparseCheckout(ctx_, id_), IsOk());
  EXPECT_FALSE(read().Enabled);
  EXPECT_TRUE(present("app/src/main.c"));
}

TEST_F(ServiceSparseTest, RefusesPatternsBeforeGitRuns) {
  open();
  // Counted after open(), so commands that opening runs do not blur the comparison.
  const size_t ran = commandsRun();
  struct Case {
    std::string name;
    Patterns patterns;
    std::string msg;
  } cases[] = {
      {"none", {}, "at least one pattern is required"},
      {"only blanks", {" ", "\t", ""}, "at least one pattern is required"},
      {"line break inside", {"app\n/docs"}, "invalid pattern"},
      {"option-like", {"docs", "--no-cone"}, "invalid pattern"},
      {"carriage return at the end", {"docs\r"}, "invalid pattern"},
      {"control character", {"do\x01cs"}, "invalid pattern"},
      {"the Git folder", {"docs", ".git/hooks"}, "invalid pattern"},
      {"the Git folder negated, in any case", {"/*", "!/.GIT/"}, "invalid pattern"},
  };
  for (const Case& c : cases) {
    // The checks do not depend on the mode, so both must refuse alike.
    for (bool cone : {true, false}) {
      EXPECT_THAT(git_->SetSparseCheckout(ctx_, id_, c.patterns, cone),
                  HasCode("validation", "git.sparse", c.msg))
          << c.name;
    }
  }
  // Compared before read(), which asks git itself and could raise the count.
  EXPECT_EQ(commandsRun(), ran);
  EXPECT_FALSE(read().Enabled);
}

}  // namespace
}  // namespace larkspire::service
