// What the service reads from a repository is what git itself prints: each
// row builds a repository of one awkward shape, reads it through the service
// and compares with git's own answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "git/diff.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;
using ::larkspire::testing::TempRepo;

// Checks the service's reads of tags, branches, remotes, diffs and repository locations against
// git's output for the same repository. In the table test each row builds a repository, which is
// then opened through the service before the row's compare step reads it by its root path. The
// other test opens folders by several paths, then damages one repository and expects Open to fail
// with git's error. One service, kept by the fixture, serves all the repositories of a test.
class ServiceReadersAgreeWithGitTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so XDG_RUNTIME_DIR already points at the scratch
  // folder when the service starts, and the service is destroyed before the two. Moving svc_ above
  // runtime_ would break both.
  ServiceReadersAgreeWithGitTest()
      : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()),
        svc_(NewTestService(nullptr, nullptr, {})),
        git_(svc_.git) {}

  // git's trimmed output of args run in dir; a failure is a test failure.
  static std::string gitIn(const std::string& dir, const std::vector<std::string>& args) {
    // EXPECT rather than ASSERT, since an ASSERT cannot return a string: after a failure the
    // caller still compares with whatever was printed.
    testing::GitRun r = testing::RunGit(dir, args);
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    return std::string(base::TrimSpace(r.Stdout));
  }

  // Splits at newlines: "a\nb" gives {a, b}, a final newline adds no empty entry, and empty text
  // gives an empty list, not one empty line.
  static std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string_view rest = text; !rest.empty();) {
      const size_t lf = rest.find('\n');
      lines.emplace_back(rest.substr(0, lf));
      rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    }
    return lines;
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  TestService svc_;
  std::shared_ptr<Git> git_;
};

TEST_F(ServiceReadersAgreeWithGitTest, EachShapeReadsAsGitPrintsIt) {
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> build;
    std::function<void(const TempRepo&)> compare;
  };
  const std::vector<Case> cases = {
      {"a tag of a tag peels to the commit",
       [](const TempRepo& r) {
         r.CommitFile("a", "1\n", "one");
         r.Git({"tag", "-a", "-m", "inner", "inner"});
         // outer points at the tag object inner, which points at the commit, so one level of
         // peeling would stop at a tag. light has no tag object: its Target and Object are both
         // the commit.
         r.Git({"-c", "advice.nestedTag=false", "tag", "-a", "-m", "outer", "outer", "inner"});
         r.Git({"tag", "light"});
       },
       [&](const TempRepo& r) {
         ASSERT_OK_AND_ASSIGN(auto tags, git_->Tags(ctx_, r.Root()));
         ASSERT_EQ(tags.size(), 3u);
         for (const auto& t : tags) {
           SCOPED_TRACE(t.Name);
           // The ^{} suffix peels until something other than a tag is reached; without it,
           // rev-parse gives the object the ref itself holds.
           EXPECT_EQ(t.Target, gitIn(r.Root(), {"rev-parse", "refs/tags/" + t.Name + "^{}"}));
           EXPECT_EQ(t.Object, gitIn(r.Root(), {"rev-parse", "refs/tags/" + t.Name}));
         }
       }},
      {"a branch named like a tag is listed and acted on by its name",
       [](const TempRepo& r) {
         r.CommitFile("a", "1\n", "one");
         // The branch is made before the second commit, so main ends one ahead of it and none
         // behind.
         r.Git({"branch", "test"});
         r.Git({"tag", "test"});
         // Set through the configuration: git's own option cannot tell the
         // branch from the tag either.
         r.Git({"config", "branch.main.remote", "."});
         r.Git({"config", "branch.main.merge", "refs/heads/test"});
         r.CommitFile("b", "2\n", "two");
       },
       [&](const TempRepo& r) {
         ASSERT_OK_AND_ASSIGN(auto branches, git_->Branches(ctx_, r.Root()));
         std::vector<std::string> names;
         for (const auto& b : branches) names.push_back(b.Name);
         std::sort(names.begin(), names.end());
         // lstrip=2 turns refs/heads/test into "test". The short form would print "heads/test"
         // here, because the tag makes the plain name ambiguous.
         EXPECT_EQ(names, linesOf(gitIn(r.Root(), {"for-each-ref", "--format=%(refname:lstrip=2)",
                                                   "refs/heads"})));
         auto main = std::find_if(branches.begin(), branches.end(),
                                  [](const auto& b) { return b.Name == "main"; });
         ASSERT_NE(main, branches.end());
         EXPECT_EQ(main->Upstream, "test");
         EXPECT_EQ(main->Ahead, 1);
         EXPECT_EQ(main->Behind, 0);
         EXPECT_THAT(git_->Branch(ctx_, {.RepoID = r.Root(), .Name = "test"}), IsOk());
         // symbolic-ref fails on a detached HEAD, so this shows that the switch took the branch
         // and not the tag's commit.
         EXPECT_EQ(gitIn(r.Root(), {"symbolic-ref", "HEAD"}), "refs/heads/test");
         // Git refuses to delete the branch that is checked out, so HEAD leaves it first. Its
         // commit is already contained in main.
         EXPECT_THAT(git_->Branch(ctx_, {.RepoID = r.Root(), .Name = "main"}), IsOk());
         EXPECT_THAT(git_->Branch(ctx_, {.RepoID = r.Root(), .Name = "test", .Delete = true}),
                     IsOk());
         // Both refs are asked for and only the tag may remain.
         EXPECT_EQ(gitIn(r.Root(), {"for-each-ref", "--format=%(refname)", "refs/heads/test",
                                    "refs/tags/test"}),
                   "refs/tags/test");
       }},
      {"remotes without a fetch URL are listed",
       [](const TempRepo& r) {
         r.Git({"config", "remote.pushonly.pushurl", "/srv/push.git"});
         r.Git({"config", "remote.refspeconly.fetch", "+refs/heads/*:refs/remotes/x/*"});
         r.Git({"remote", "add", "both", "/srv/both.git"});
       },
       [&](const TempRepo& r) {
         ASSERT_OK_AND_ASSIGN(auto remotes, git_->Remotes(ctx_, r.Root()));
         std::vector<std::string> names;
         for (const auto& rm : remotes) names.push_back(rm.Name);
         std::sort(names.begin(), names.end());
         EXPECT_EQ(names, linesOf(gitIn(r.Root(), {"remote"})));
         for (const auto& rm : remotes) {
           SCOPED_TRACE(rm.Name);
           // Git pushes to the push URL, else to the URL; to neither there is none.
           testing::GitRun push =
               testing::RunGit(r.Root(), {"config", "--get", "remote." + rm.Name + ".pushurl"});
           // A missing key makes git config exit nonzero with no output. refspeconly misses both
           // keys, so the expected push URL is empty; both falls back to /srv/both.git.
           if (push.ExitStatus != 0) {
             push = testing::RunGit(r.Root(), {"config", "--get", "remote." + rm.Name + ".url"});
           }
           EXPECT_EQ(rm.PushURL, base::TrimSpace(push.Stdout));
         }
       }},
      {"an empty untracked file is a new file",
       [](const TempRepo& r) {
         r.CommitFile("a", "1\n", "one");
         r.Write("empty", "");
       },
       [&](const TempRepo& r) {
         ASSERT_OK_AND_ASSIGN(auto d, git_->Diff(ctx_, {.RepoID = r.Root(), .Path = "empty"}));
         // Run directly and not through gitIn, because diff --no-index exits with 1 when the files
         // differ, which is the expected outcome here.
         testing::GitRun shown =
             testing::RunGit(r.Root(), {"diff", "--no-index", "--", "/dev/null", "empty"});
         const git::Diff want = git::ParseDiff(shown.Stdout);
         // Guards the reference: unless git's own output parses as a new file, the comparisons
         // below prove nothing. An empty file has a header but no hunks.
         ASSERT_TRUE(want.NewFile) << shown.Stdout;
         EXPECT_TRUE(d.NewFile);
         EXPECT_EQ(d.NewMode, want.NewMode);
         EXPECT_EQ(d.Hunks.size(), want.Hunks.size());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    c.build(repo);
    // A failure here ends the whole test, while an ASSERT inside a row's lambda leaves only that
    // lambda and the next row still runs.
    ASSERT_THAT(git_->Open(ctx_, repo.Root()), IsOk());
    c.compare(repo);
  }
}

// Where a repository is opened from, or whether it can be read at all, is
// what git says from inside the folder opened.
TEST_F(ServiceReadersAgreeWithGitTest, OpensWhatGitSeesFromTheFolder) {
  TempRepo work;
  work.CommitFile("a", "1\n", "one");
  TempRepo bareLike(/*bare=*/true);
  // The folder keeps the layout of a bare repository and has no work tree beside it, so it must
  // still open as bare with itself as the root.
  bareLike.Git({"config", "core.bare", "false"});

  struct Case {
    std::string name, opened, root;
    bool bare;
  } cases[] = {
      {"the Git folder of a work tree", work.Path(".git"), work.Root(), false},
      {"a folder inside it", work.Path(".git/refs"), work.Root(), false},
      {"a bare-like folder that says it is not bare", bareLike.Root(), bareLike.Root(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK_AND_ASSIGN(auto r, git_->Open(ctx_, c.opened));
    EXPECT_EQ(r.GitDir, gitIn(c.opened, {"rev-parse", "--absolute-git-dir"}));
    EXPECT_EQ(r.GitRoot, c.root);
    EXPECT_EQ(r.ID, c.root);
    EXPECT_EQ(r.Bare, c.bare);
    // The ID returned by Open must find the repository's state, even when the path opened was a
    // folder below the root.
    auto st = svc_.repos().state(r.ID);
    ASSERT_TRUE(st);
    EXPECT_TRUE((*st)->hasGit());
  }

  // HEAD on a branch kept only in a packed-refs file git cannot read: git's
  // error, never an unborn branch.
  work.Git({"pack-refs", "--all"});
  // pack-refs --all moves the branch out of its loose file, so HEAD can be resolved only through
  // the file that now gets a malformed line.
  work.Write(".git/packed-refs", work.Read(".git/packed-refs") + "not a reference line\n");
  testing::GitRun head = testing::RunGit(work.Root(), {"rev-parse", "HEAD"});
  ASSERT_NE(head.ExitStatus, 0);
  // The loop has opened this repository successfully before, so the error also shows that Open
  // reads the refs again.
  auto opened = git_->Open(ctx_, work.Root());
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().what().find("unexpected line in .git/packed-refs"), std::string::npos)
      << opened.error().what() << "\ngit said: " << head.Stderr;
}

}  // namespace
}  // namespace larkspire::service
