/*
 * Checks how a git executable is found, using small shell scripts named git that stand in for
 * good, broken and misleading programs. The tests go from probing one file, through the order of
 * the candidate list, to Detect, which moves on after a failure, and DetectAt, which must not.
 * Environment variables are replaced only for the scope of a test, so that the search meets the
 * scripts first. Cancellation and deadlines are checked by the kind of error returned, since
 * callers must be able to tell them from a missing git.
 */
#include "git/detect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file.h"
#include "base/path.h"
#include "testing/fake_exec.h"
#include "testing/isolation.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOk;

using namespace std::chrono_literals;

class DetectTest : public ::testing::Test {
 protected:
  // Puts a script called git into its own folder below the temporary one and returns its path. It
  // uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
  std::string fakeGit(const std::string& folder, const std::string& body) {
    std::string dir = dir_.Join(folder);
    EXPECT_FALSE(base::MkdirAll(dir, 0755));
    return testing::FakeExecutable(dir, "git", body);
  }

  testing::TempDir dir_;
};

// The search for the Xcode stub comes before the version is read, covers stderr and ignores letter
// case: a script that prints "git version 2.0" and then XCODE-SELECT on stderr is still refused.
// Output that is no version is quoted in the error, so a tab appears there as \t.
TEST_F(DetectTest, ProbeReadsTheVersionWordOrExplainsWhyNot) {
  struct Case {
    std::string body;
    std::string version;  // empty: the probe fails with error
    std::string error;
  } cases[] = {
      {"echo 'git version 2.44.0'", "2.44.0", ""},
      {"echo 'git version 2.39.3 (Apple Git-145)'", "2.39.3", ""},
      {"echo 'git version'", "", "unexpected git version output \"git version\""},
      {"echo version", "", "unexpected git version output \"version\""},
      {"printf 'no\\tversion\\n'", "", "unexpected git version output \"no\\tversion\""},
      {"echo 'git version 2.0'; echo 'Run XCODE-SELECT --install' >&2", "",
       "git is the Xcode command line tools stub"},
      {"echo 'xcode-select: note: no developer tools were found'; exit 0", "",
       "git is the Xcode command line tools stub"},
      {"exit 3", "", "exit status 3"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string path = fakeGit("case" + std::to_string(n++), c.body);
    auto r = probe(base::Context::Background(), path);
    if (c.version.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().what(), c.error);
    } else {
      ASSERT_THAT(r, IsOk());
      EXPECT_EQ(r->Version, c.version);
      EXPECT_EQ(r->Path, path);
    }
  }
  // No process is started here: stat fails first and its system message is passed on.
  auto missing = probe(base::Context::Background(), dir_.Join("none/git"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().what().find("no such file or directory"), std::string::npos);
}

TEST_F(DetectTest, ProbeEndsASlowCandidateWithTheCallersDeadline) {
  std::string path = fakeGit("slow", "sleep 30");
  // The caller's 100 ms end well before the probe's own 5 seconds and the script's 30. The probe
  // must return the context's error, not that of the killed process.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), 100ms);
  auto r = probe(ctx, path);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::DeadlineExceeded));
}

TEST_F(DetectTest, CandidatesComeInOrderCleanedAndOnce) {
  std::string onPath = fakeGit("bin", "echo 'git version 2.1'");
  testing::ScopedEnv path("PATH", ("relative/dir::" + dir_.Join("bin")).c_str());
  testing::ScopedEnv env("LARKSPIRE_GIT", (dir_.Path() + "//bin/./git").c_str());
  // The blank entry is dropped. The path with ".." is resolved through the file system, so the
  // expected list relies on /usr/local/bin being a real folder; it then equals a fixed candidate,
  // which is not repeated. The variable and the PATH lookup both lead to bin/git, listed once.
  auto list = detectCandidates({"  ", "/usr/local/bin/../bin/git", dir_.Join("pref/git")});
  EXPECT_EQ(list, (std::vector<std::string>{"/usr/local/bin/git", dir_.Join("pref/git"), onPath,
                                            "/opt/homebrew/bin/git", "/usr/bin/git"}));
}

TEST_F(DetectTest, DetectTakesTheFirstCandidateThatWorks) {
  std::string broken = fakeGit("broken", "exit 1");
  std::string good = fakeGit("good", "echo 'git version 2.45.1'");
  testing::ScopedEnv env("LARKSPIRE_GIT", good.c_str());
  // The empty path is skipped and the broken script fails its probe, so the variable's git is the
  // first that works.
  ASSERT_OK_AND_ASSIGN(auto r, Detect(base::Context::Background(), {"", broken}));
  EXPECT_EQ(r.Path, good);
  EXPECT_EQ(r.Version, "2.45.1");

  testing::ScopedEnv noEnv("LARKSPIRE_GIT", nullptr);
  // Needs a working git on the machine that runs the test.
  ASSERT_OK_AND_ASSIGN(auto real, Detect(base::Context::Background(), {}));
  EXPECT_FALSE(real.Version.empty());
}

// A path the user typed is checked alone: another git that works, however
// it would be found, is not an answer about that path.
TEST_F(DetectTest, DetectAtChecksOnlyThePathGiven) {
  const std::string good = fakeGit("good", "echo 'git version 2.45.1'");
  const std::string broken = fakeGit("broken", "exit 1");
  // The good git is offered through both the variable and PATH, so any fallback to Detect's
  // candidates would turn the failing cases into successes.
  testing::ScopedEnv env("LARKSPIRE_GIT", good.c_str());
  testing::ScopedEnv path("PATH", dir_.Join("good").c_str());
  const base::Context ctx = base::Context::Background();
  struct Case {
    std::string typed;
    std::string error;  // empty: found at good
  } cases[] = {
      {dir_.Join("none/git"), "no working git at " + dir_.Join("none/git") + ": "},
      {broken, "no working git at " + broken + ": exit status 1"},
      {"good/git", "no working git at good/git: not an absolute path"},
      {"nothing-by-this-name", "no working git at nothing-by-this-name: "},
      {dir_.Path() + "//good/./git", ""},
      {"git", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto r = DetectAt(ctx, c.typed);
    if (c.error.empty()) {
      ASSERT_THAT(r, IsOk());
      EXPECT_EQ(r->Path, good);
      EXPECT_EQ(r->Version, "2.45.1");
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().what().starts_with(c.error)) << r.error().what();
    }
  }
  auto [ended, cancel] = base::WithCancel(ctx);
  cancel();
  // This git works, so only the cancelled context can make the call fail, and its error must come
  // back without the "no working git" text around it.
  auto r = DetectAt(ended, good);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::Canceled));
}

// Only a program whose first line says "git version" and a number is a git,
// and the program tested is the one the kernel runs for the path typed.
TEST_F(DetectTest, DetectAtAcceptsOnlyAGitAndNamesTheFileThatRan) {
  const std::string gitLine = "echo 'git version 2.39.5'";
  const std::string real = fakeGit("real", gitLine);
  fakeGit(".", "echo 'git version 1.0.0'");  // where cleaning the text of lnk/.. leads
  // The link may dangle until the next line creates its target. Followed by the kernel, lnk/../git
  // is real/git, which answers 2.39.5, while the cleaned text would name the script that answers
  // 1.0.0.
  ASSERT_EQ(::symlink(dir_.Join("real/bin").c_str(), dir_.Join("lnk").c_str()), 0);
  ASSERT_FALSE(base::MkdirAll(dir_.Join("real/bin"), 0755));
  const std::string gpl = fakeGit(
      "gpl", "echo 'true (GNU coreutils) 9.1'; echo 'License GPLv3+: GNU GPL version 3 or later'");
  const std::string plain = fakeGit("plain", gitLine);
  // Without an execute bit the file still passes the probe's stat and fails only when it is run.
  ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
  const std::string folder = dir_.Join("folder/git");
  ASSERT_FALSE(base::MkdirAll(folder, 0755));
  struct Case {
    std::string typed;
    std::string path;  // empty: no git there
  } cases[] = {
      {"/bin/true", ""},
      {gpl, ""},
      {fakeGit("late", "echo 'warning: old'; echo 'git version 2.39.5'"), ""},
      {fakeGit("word", "echo 'git version x2'"), ""},
      {plain, ""},
      {folder, ""},
      {dir_.Join("missing/git"), ""},
      {dir_.Join("lnk/../git"), base::EvalSymlinks(real).value()},
      {real, real},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto r = DetectAt(base::Context::Background(), c.typed);
    if (c.path.empty()) {
      // The message is built only if the expectation fails, so r->Path is read only when r holds a
      // value.
      EXPECT_FALSE(r) << r->Path;
      if (!r) {
        EXPECT_TRUE(r.error().what().starts_with("no working git at " + c.typed + ": "))
            << r.error().what();
      }
    } else {
      EXPECT_THAT(r, IsOk());
      if (r) {
        // A path with ".." comes back with its folder's links resolved, hence EvalSymlinks in that
        // case; a path without one is only cleaned and stays as typed.
        EXPECT_EQ(r->Path, c.path);
        EXPECT_EQ(r->Version, "2.39.5");
      }
    }
  }
}

TEST_F(DetectTest, ACancelledDetectionSaysSoInsteadOfNotFound) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  // Even with a real git as first candidate, the search must stop after the failed probe and
  // return the context's error.
  auto r = Detect(ctx, {testing::GitPath()});
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::Canceled));
}

// Parts compare as numbers, so 2.4 is below 2.36, and 3.0 passes on its major alone. A lone "2" is
// refused because the minor is missing.
TEST(GitVersionTest, VersionAtLeastComparesMajorThenMinor) {
  struct Case {
    const char* version;
    bool atLeast236;
  } cases[] = {
      {"2.36.0", true},        {"2.39.5", true},  {"2.45.1.windows.1", true},
      {"3.0", true},           {"2.35.9", false}, {"1.99.0", false},
      {"2.4", false},          {"2", false},      {"", false},
      {"version 2.40", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionAtLeast(c.version, 2, 36), c.atLeast236) << c.version;
  }
}

}  // namespace
}  // namespace larkspire::git
