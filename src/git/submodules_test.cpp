/*
 * Reads submodule states back from repositories that git itself builds, and parses handwritten and
 * truncated status text. The fixture records two submodules of one library; the tests then drive
 * git through a chain of commands and compare what list() returns after a step. The steps share
 * those repositories, so each starts from what the one before left and their order matters.
 */
#include "git/submodules.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "testing/git_runner.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::git {

// Readable failure output (internal linkage: one per test file).
static void PrintTo(const Submodule& s, std::ostream* os) {
  *os << "{" << base::Quote(s.Path) << " " << s.SHA << " " << s.Status << "}";
}

namespace {

using ::larkspire::testing::IsOk;

using namespace std::string_literals;

// A library repository served over file:// and a top repository that adds it
// twice, once under a path that itself holds " (".
class GitSubmodulesTest : public ::testing::Test {
 protected:
  // Git prints a description as " (text)" after the path, so a parser cutting at the first " ("
  // would return "lib/a" here. The path sorts before kPlain, hence index 0 for it and 1 for
  // kPlain.
  static constexpr std::string_view kOdd = "lib/a (b) c";
  static constexpr std::string_view kPlain = "lib/x";

  void SetUp() override {
    libFirst_ = lib_.CommitFile("lib.txt", "one\n", "one");
    lib_.Git({"tag", "v1"});
    top_.CommitFile("top.txt", "top\n", "top");
    top_.Git({"submodule", "add", "-q", url(lib_), std::string(kOdd)});
    top_.Git({"submodule", "add", "-q", url(lib_), std::string(kPlain)});
    top_.Commit("add libraries");
  }

  static std::string url(const testing::TempRepo& repo) { return "file://" + repo.Root(); }

  std::vector<Submodule> list() const {
    auto got = Submodules(testing::RepoRunner(top_), ctx_);
    EXPECT_THAT(got, IsOk());
    return got ? *got : std::vector<Submodule>{};
  }

  // Commits in the checked-out submodule at path; returns its new HEAD.
  std::string commitInside(std::string_view path, std::string_view message = "inside") const {
    const std::string dir = top_.Path(path);
    // --allow-empty gives a new commit ID without touching a file, so just the submodule's HEAD
    // moves.
    top_.Git({"-C", dir, "commit", "-q", "--allow-empty", "-m", message});
    // The cut to 40 characters, a SHA-1 in hex, drops the line feed rev-parse prints.
    return top_.Git({"-C", dir, "rev-parse", "HEAD"}).substr(0, 40);
  }

  const base::Context ctx_ = base::Context::Background();
  testing::TempRepo lib_;
  testing::TempRepo top_;
  std::string libFirst_;
};

TEST_F(GitSubmodulesTest, StatesThroughAddUpdateSyncAndRemove) {
  const std::string odd(kOdd), plain(kPlain);
  EXPECT_EQ(list(), (std::vector<Submodule>{{odd, libFirst_, submodule_status::Current},
                                            {plain, libFirst_, submodule_status::Current}}));

  // A commit inside a submodule moves it off the recorded commit.
  const std::string moved = commitInside(kOdd);
  EXPECT_EQ(list(), (std::vector<Submodule>{{odd, moved, submodule_status::Modified},
                                            {plain, libFirst_, submodule_status::Current}}));

  // Update checks the recorded commit out again.
  top_.Git({"submodule", "update", "-q", "--", odd});
  // Being back on the recorded commit also matters to the later git rm, which refuses a submodule
  // whose HEAD differs from the index.
  EXPECT_EQ(list()[0], (Submodule{odd, libFirst_, submodule_status::Current}));

  // Deinit leaves it uninitialised at the recorded commit.
  top_.Git({"submodule", "deinit", "-q", "--", plain});
  // Deinit empties the submodule's folder but leaves the index alone, so the SHA is still
  // libFirst_.
  EXPECT_EQ(list()[1], (Submodule{plain, libFirst_, submodule_status::Uninitialized}));

  // Sync to a moved remote, then update --init, brings it back.
  testing::TempRepo moved_remote(true);
  lib_.Git({"push", "-q", moved_remote.Root(), "main"});
  top_.Git({"config", "-f", ".gitmodules", "submodule." + plain + ".url", url(moved_remote)});
  top_.Commit("move the library's remote");
  top_.Git({"submodule", "sync", "-q", "--", plain});
  // --init is needed because deinit dropped the submodule's section from .git/config; it copies
  // the URL in again from .gitmodules.
  top_.Git({"submodule", "update", "-q", "--init", "--", plain});
  EXPECT_EQ(list()[1], (Submodule{plain, libFirst_, submodule_status::Current}));

  // Removed submodules are no longer listed.
  top_.Git({"rm", "-q", "--", odd});
  EXPECT_EQ(list(), (std::vector<Submodule>{{plain, libFirst_, submodule_status::Current}}));
}

TEST_F(GitSubmodulesTest, NestedSubmodulesAreListedUnderTheirParent) {
  testing::TempRepo inner;
  const std::string innerHead = inner.CommitFile("in.txt", "in\n", "inner");
  const std::string nested = std::string(kPlain) + "/deep";
  // The nested submodule is added but not committed in lib/x, so lib/x keeps its HEAD and stays
  // current.
  top_.Git({"-C", top_.Path(kPlain), "submodule", "add", "-q", url(inner), "deep"});

  std::vector<Submodule> got = list();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], (Submodule{nested, innerHead, submodule_status::Current}));
}

// Git can merge a gitlink by itself when one side's commit contains the other's, so the two
// branches get sibling commits on top of libFirst_.
TEST_F(GitSubmodulesTest, UnmergedGitlinkIsAConflict) {
  const std::string plain(kPlain);
  top_.Git({"checkout", "-q", "-b", "side"});
  commitInside(kPlain, "side");
  top_.Commit("side moves the library");
  top_.Git({"checkout", "-q", "main"});
  // Switching branches leaves the submodule on side's commit. Without this update the next commit
  // would be a child of that one, and the merge would resolve without a conflict.
  top_.Git({"submodule", "update", "-q", "--", plain});
  commitInside(kPlain, "main");
  top_.Commit("main moves the library");
  EXPECT_NE(testing::RunGit(top_.Root(), {"merge", "-q", "side"}).ExitStatus, 0);

  std::vector<Submodule> got = list();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].Path, plain);
  EXPECT_EQ(got[1].Status, submodule_status::Conflict);
}

TEST(GitSubmodulesNoneTest, RepositoryWithoutSubmodulesAndFailures) {
  testing::TempRepo repo;
  repo.CommitFile("f", "x\n", "x");
  ASSERT_OK_AND_ASSIGN(auto got,
                       Submodules(testing::RepoRunner(repo), base::Context::Background()));
  EXPECT_TRUE(got.empty());

  auto [cancelled, cancel] = base::WithCancel(base::Context::Background());
  // Cancelling before the call takes timing out of the test. The result must be an error, not the
  // empty list that a repository without submodules gives.
  cancel();
  auto none = Submodules(testing::RepoRunner(repo), cancelled);
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), base::Canceled)) << none.error().what();
}

TEST(GitParseSubmodulesTest, Lines) {
  const std::string h(40, 'a');
  struct Case {
    std::string name;
    std::string out;
    std::vector<Submodule> want;
  };
  // A closing group is dropped as the description except after the mark "-", where git prints
  // none: "a (b) c (v1)" gives "a (b) c", but an uninitialised "a (b)" stays whole. In the last
  // case the final line splits into mark \x01, SHA "ab" and path "\x02 (", whose group is not
  // closed. The literal is broken before "ab" because \x would take those letters as hex digits,
  // and the s suffix keeps the text after the NUL.
  const std::vector<Case> cases = {
      {"current with description",
       " " + h + " lib/x (heads/main)\n",
       {{"lib/x", h, submodule_status::Current}}},
      {"modified", "+" + h + " lib/x (v1-1-gabc)\n", {{"lib/x", h, submodule_status::Modified}}},
      {"uninitialised", "-" + h + " lib/x\n", {{"lib/x", h, submodule_status::Uninitialized}}},
      {"conflict", "U" + h + " lib/x\n", {{"lib/x", h, submodule_status::Conflict}}},
      {"unknown mark counts as current",
       "?" + h + " lib/x\n",
       {{"lib/x", h, submodule_status::Current}}},
      {"path holding a parenthesis group",
       " " + h + " a (b) c (v1)\n",
       {{"a (b) c", h, submodule_status::Current}}},
      {"uninitialised path ending in a group keeps it",
       "-" + h + " a (b)\n",
       {{"a (b)", h, submodule_status::Uninitialized}}},
      {"no description", " " + h + " lib/x\n", {{"lib/x", h, submodule_status::Current}}},
      {"CR LF line ends",
       "+" + h + " a (x)\r\n-" + h + " b\r\n",
       {{"a", h, submodule_status::Modified}, {"b", h, submodule_status::Uninitialized}}},
      {"last line without line feed", "-" + h + " b", {{"b", h, submodule_status::Uninitialized}}},
      {"short lines skipped", "\n \n+a\nab\n", {}},
      {"no blank after the name", "-" + h + "\n", {}},
      {"blank right after the mark", "-  lib/x\n", {}},
      {"empty path", " " + h + "  \n", {}},
      {"only a description", " " + h + " (v1)\n", {{"(v1)", h, submodule_status::Current}}},
      {"garbage",
       "\0\xff\n\n\x01 \x02\n\x01"
       "ab \x02 (\n"s,
       {{"\x02 (", "ab", submodule_status::Current}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseSubmodules(c.out), c.want);
  }
}

TEST(GitParseSubmodulesTest, EveryCutOfRealOutput) {
  testing::TempRepo lib;
  lib.CommitFile("f", "x\n", "x");
  testing::TempRepo top;
  top.Git({"submodule", "add", "-q", "file://" + lib.Root(), "one two"});
  top.Git({"submodule", "add", "-q", "file://" + lib.Root(), "three"});
  const std::string out = top.Git({"submodule", "status", "--recursive"});
  ASSERT_EQ(ParseSubmodules(out).size(), 2u);
  // Includes n == out.size(), so both the empty and the full text are tried. A cut inside "one
  // two" can leave the path "on", so the fields are checked for being non-empty, not for being
  // right.
  for (size_t n = 0; n <= out.size(); ++n) {
    for (const Submodule& s : ParseSubmodules(std::string_view(out).substr(0, n))) {
      EXPECT_FALSE(s.Path.empty());
      EXPECT_FALSE(s.SHA.empty());
    }
  }
}

}  // namespace
}  // namespace larkspire::git
