/*
 * Tests how the program's version values are chosen and how the build script records them. The
 * first tests call Resolve with made-up values and Current with those of this build. The script
 * tests run CMake as a child process on temporary repositories, read the commit and time back from
 * the C++ file it writes, and compare them with what git says. They also use the file's
 * modification time to tell a rewrite from a run that left it alone.
 */
#include "version/version.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/time.h"
#include "testing/temp_repo.h"

namespace larkspire::version {
namespace {

TEST(VersionTest, ResolveKeepsBuildValuesAndFillsEmptyOnesFromCheckout) {
  struct Case {
    std::string name;
    Info fixed;
    VCS vcs;
    Info want;
  };
  const std::string rev = "3f786850e387550fdab836ed7e6dc881de23001b";
  // The dates cover three outcomes: an offset such as +02:00 is kept and not turned into UTC, a
  // fraction such as .250 is dropped, and a date with a space in place of the T does not parse,
  // which leaves BuildDate empty while the commit is still filled in.
  const std::vector<Case> cases = {
      {"build values win",
       {"0.1.0", "abc123", "2024-01-02T03:04:05Z"},
       {rev, "2025-06-07T08:09:10Z"},
       {"0.1.0", "abc123", "2024-01-02T03:04:05Z"}},
      {"empty values come from the checkout",
       {"0.1.0", "", ""},
       {rev, "2025-06-07T08:09:10Z"},
       {"0.1.0", rev, "2025-06-07T08:09:10Z"}},
      {"each value on its own",
       {"0.1.0", "abc123", ""},
       {rev, "2025-06-07T10:09:10+02:00"},
       {"0.1.0", "abc123", "2025-06-07T10:09:10+02:00"}},
      {"date written again in RFC 3339",
       {"0.1.0", "", ""},
       {rev, "2025-06-07T08:09:10.250+00:00"},
       {"0.1.0", rev, "2025-06-07T08:09:10Z"}},
      {"invalid date stays empty",
       {"0.1.0", "", ""},
       {rev, "2025-06-07 08:09:10 +0000"},
       {"0.1.0", rev, ""}},
      {"no checkout", {"0.1.0", "", ""}, {"", ""}, {"0.1.0", "", ""}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, as the checks below are shared by all of them.
    SCOPED_TRACE(c.name);
    const Info got = Resolve(c.fixed, c.vcs);
    EXPECT_EQ(got.Version, c.want.Version);
    EXPECT_EQ(got.Commit, c.want.Commit);
    EXPECT_EQ(got.BuildDate, c.want.BuildDate);
  }
}

TEST(VersionTest, CurrentCarriesTheProjectVersion) {
  const Info& info = Current();
  // Tied to the project's version: raising that means changing this line too.
  EXPECT_EQ(info.Version, "0.1.0");
  // Empty when the build saw no checkout; otherwise a full commit id and a
  // valid time.
  EXPECT_TRUE(info.Commit.empty() || RE2::FullMatch(info.Commit, "[0-9a-f]{40}|[0-9a-f]{64}"))
      << info.Commit;
  EXPECT_TRUE(info.BuildDate.empty() || base::Time::ParseRFC3339(info.BuildDate).has_value())
      << info.BuildDate;
}

// The build's script that records the commit of the sources.
class VersionScriptTest : public ::testing::Test {
 protected:
  // Runs the script on source; false when it failed. Fills revision and time
  // from the written file.
  bool run(const std::string& source, const std::string& git) {
    // CMake in script mode (-P) reads only the -D values placed before the script's name, so the
    // order of the arguments matters.
    base::ProcessSpec spec;
    spec.Path = LARKSPIRE_CMAKE_COMMAND;
    spec.Args = {
        spec.Path, "-DSOURCE_DIR=" + source, "-DGIT_EXECUTABLE=" + git, "-DOUTPUT=" + output_,
        "-P",      LARKSPIRE_VCS_SCRIPT};
    spec.Env = base::Environ();
    base::ProcessResult r = base::RunProcess(base::Context::Background(), spec);
    EXPECT_FALSE(r.Error) << r.Error.what() << "\n" << r.Stderr;
    // A file that cannot be read becomes empty text, which then fails the match below with a
    // message.
    const std::string text = base::ReadFile(output_).value_or("");
    // Both groups may match nothing, so a file that records no checkout still parses and sets the
    // two members to empty strings.
    const bool parsed = RE2::PartialMatch(text, R"re(\.Revision = "([^"]*)", \.Time = "([^"]*)")re",
                                          &revision_, &time_);
    EXPECT_TRUE(parsed) << text;
    return !r.Error;
  }

  // The output file's modification time, which changes when the script writes the file again.
  timespec modified() const {
    struct stat st {};
    ::stat(output_.c_str(), &st);
    return st.st_mtim;
  }

  testing::TempDir out_;
  // Must stay below out_: members are initialized in the order of their declaration, and this one
  // calls out_.Join.
  std::string output_ = out_.Join("vcs_values.cpp");
  std::string revision_, time_;
};

// Runs the script three times on one output file: for a first commit, again with HEAD unmoved, and
// after a second commit.
TEST_F(VersionScriptTest, RecordsHeadAndRewritesOnlyWhenItMoves) {
  testing::TempRepo repo;
  const std::string first = repo.CommitFile("a.txt", "one\n", "first");
  ASSERT_TRUE(run(repo.Root(), LARKSPIRE_GIT_EXECUTABLE));
  EXPECT_EQ(revision_, first);
  // %cI is the committer date in strict ISO 8601; git ends the line with a newline, which the
  // recorded time does not have.
  std::string committed = testing::RunGit(repo.Root(), {"log", "-1", "--format=%cI"}).Stdout;
  if (!committed.empty() && committed.back() == '\n') committed.pop_back();
  EXPECT_EQ(time_, committed);
  EXPECT_TRUE(base::Time::ParseRFC3339(time_).has_value()) << time_;

  // An unchanged HEAD leaves the file (and so the build) alone.
  const timespec old{1'000'000'000, 0};
  // Sets both access and modification time to a moment in 2001. A rewrite would bring the time to
  // the present, so it shows without a sleep between the runs, however coarse the file system's
  // clock is.
  const timespec times[2] = {old, old};
  ASSERT_EQ(::utimensat(AT_FDCWD, output_.c_str(), times, 0), 0);
  ASSERT_TRUE(run(repo.Root(), LARKSPIRE_GIT_EXECUTABLE));
  EXPECT_EQ(modified().tv_sec, old.tv_sec);

  const std::string second = repo.CommitFile("a.txt", "two\n", "second");
  ASSERT_TRUE(run(repo.Root(), LARKSPIRE_GIT_EXECUTABLE));
  EXPECT_EQ(revision_, second);
  // Shows that the check above can fail: the same script does write the file once HEAD moves.
  EXPECT_NE(modified().tv_sec, old.tv_sec);
}

// A build without usable Git data must still go through, so the script has to succeed and write a
// file with empty values.
TEST_F(VersionScriptTest, NoCheckoutOrNoGitRecordsNothingAndSucceeds) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "one\n", "first");
  testing::TempRepo unborn;
  testing::TempDir plain;
  // This folder lies inside repo, which has a commit. Git run here would find that outer
  // repository, whose HEAD says nothing about the sources in the folder, so it must not be
  // recorded.
  repo.Write("vendor/sources/CMakeLists.txt", "");
  struct Case {
    std::string name, source, git;
  };
  const std::vector<Case> cases = {
      {"plain folder", plain.Path(), LARKSPIRE_GIT_EXECUTABLE},
      {"folder inside another repository", repo.Path("vendor/sources"), LARKSPIRE_GIT_EXECUTABLE},
      {"unborn branch", unborn.Root(), LARKSPIRE_GIT_EXECUTABLE},
      {"git missing", repo.Root(), out_.Join("no/git")},
      {"git not found when configured", repo.Root(), ""},
  };
  // The cases share one output file, so each run has to leave empty values whatever the file held
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(run(c.source, c.git));
    EXPECT_EQ(revision_, "");
    EXPECT_EQ(time_, "");
  }
}

}  // namespace
}  // namespace larkspire::version
