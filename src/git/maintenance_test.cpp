/*
 * Checks the parsers on fixed strings and the functions that run git on small temporary
 * repositories. Each test builds its own repository, so none depends on what another left behind.
 * The cases lean towards the edges: limits that are exactly met, missing objects, file names with
 * special characters and lines with too few fields.
 */
#include "git/maintenance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using testing::bg;

TEST(GitMaintenanceTest, ParsesListedObjectLines) {
  const std::string sha1(40, 'a');
  const std::string sha256(64, 'b');
  struct Case {
    std::string line;
    bool ok;
    std::string id, path;
  } cases[] = {
      {sha1, true, sha1, ""},                              // a commit
      {sha1 + " ", true, sha1, ""},                        // the root tree
      {sha1 + " dir/a b.txt", true, sha1, "dir/a b.txt"},  // blanks stay in the path
      {sha256 + " x", true, sha256, "x"},                  // SHA-256
      {std::string(39, 'a') + " x", false, "", ""},        // too short
      {std::string(39, 'a') + "g x", false, "", ""},       // not hexadecimal
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    auto got = parseListedObject(c.line);
    // An assertion rather than an expectation, because *got below must not be read when there is
    // no value.
    ASSERT_EQ(got.has_value(), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(*got, (ListedObject{c.id, c.path})) << c.line;
    }
  }
}

TEST(GitMaintenanceTest, ListObjectsStopsAtItsLimit) {
  testing::TempRepo repo;
  repo.Write("a", "1\n");
  repo.Write("d/b", "2\n");
  repo.Commit("one");  // commit, root tree, tree d, two blobs
  Runner r = testing::RepoRunner(repo);

  // The limit lies well above the five objects, so the listing ends by itself and is not marked as
  // cut.
  ASSERT_OK_AND_ASSIGN(auto all, ListObjects(r, bg, 100));
  EXPECT_EQ(all.Objects.size(), 5u);
  EXPECT_FALSE(all.Limited);

  ASSERT_OK_AND_ASSIGN(auto exact, ListObjects(r, bg, 5));
  EXPECT_EQ(exact.Objects.size(), 5u);
  EXPECT_TRUE(exact.Limited);  // the cap was reached: more may exist

  ASSERT_OK_AND_ASSIGN(auto cut, ListObjects(r, bg, 2));
  EXPECT_EQ(cut.Objects.size(), 2u);
  EXPECT_TRUE(cut.Limited);
}

TEST(GitMaintenanceTest, ObjectInfosGivesTypesAndSizesAndMissingObjects) {
  testing::TempRepo repo;
  // The content is five digits and a line feed, hence the size 6 expected below.
  repo.CommitFile("a", "12345\n", "one");
  Runner r = testing::RepoRunner(repo);
  std::string blob(base::TrimSpace(repo.Git({"rev-parse", "HEAD:a"})));
  std::string absent(40, '0');

  EXPECT_THAT(ObjectInfos(r, bg, {blob, absent}),
              IsOkAndHolds(std::vector<ObjectInfo>{{blob, "blob", 6}, {absent, "missing", 0}}));
  EXPECT_TRUE(ObjectInfos(r, bg, {})->empty());
}

TEST(GitMaintenanceTest, StreamUntrackedNamesPathsExactlyAndStops) {
  testing::TempRepo repo;
  // The ignore file is committed, so it does not turn up among the untracked files itself.
  repo.CommitFile(".gitignore", "*.log\n", "ignore logs");
  // A line feed in a name would split a line-based listing; only the NUL separator keeps this path
  // whole.
  repo.Write("line\nbreak", "x");
  repo.Write("quote\"d", "x");
  repo.Write("sub/ignored.log", "x");
  repo.Write("sub/plain", "x");
  Runner r = testing::RepoRunner(repo);

  std::vector<std::string> paths;
  ASSERT_FALSE(StreamUntracked(r, bg, [&](std::string_view p) {
    paths.emplace_back(p);
    return true;
  }));
  EXPECT_EQ(paths, (std::vector<std::string>{"line\nbreak", "quote\"d", "sub/plain"}));

  paths.clear();
  ASSERT_FALSE(StreamUntracked(r, bg, [&](std::string_view p) {
    paths.emplace_back(p);
    return false;  // stopping early is no failure
  }));
  // Three files are untracked, so a single path shows that the false answer ended the listing.
  EXPECT_EQ(paths.size(), 1u);
}

TEST(GitMaintenanceTest, PromisorRemoteAndBranchUpstreams) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1\n", "one");
  Runner r = testing::RepoRunner(repo);

  auto none = HasPromisorRemote(r, bg);  // git exits 1 without the key
  ASSERT_THAT(none, IsOk());
  EXPECT_FALSE(*none);
  // The key now exists and git succeeds, so this reaches the check of the value, not the one of
  // the exit status.
  repo.Git({"config", "remote.origin.promisor", "false"});
  EXPECT_FALSE(*HasPromisorRemote(r, bg));
  repo.Git({"config", "remote.origin.promisor", "TRUE"});
  EXPECT_TRUE(*HasPromisorRemote(r, bg));

  // The remote "my/fork" holds a slash and must come from its own field. Three fields are enough
  // and leave Remote empty, while "short\tline" has two and is dropped.
  EXPECT_EQ(parseBranchUpstreams("main\tmy/fork/main\t[gone]\tmy/fork\nfeature\t\t\t\n"
                                 "three\tfields\tonly\nshort\tline\n"),
            (std::vector<BranchUpstream>{{"main", "my/fork/main", "[gone]", "my/fork"},
                                         {"feature", "", "", ""},
                                         {"three", "fields", "only", ""}}));
  // The branch has no upstream, so git prints three empty fields and the record must still appear.
  EXPECT_THAT(BranchUpstreams(r, bg),
              IsOkAndHolds(std::vector<BranchUpstream>{{"main", "", "", ""}}));
}

}  // namespace
}  // namespace larkspire::git
