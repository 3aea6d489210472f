/*
 * Runs the continue, skip, abort and bisect calls on real repositories and checks both the
 * commands they issue and the state they leave. kindCases() is the shared table: each entry brings
 * a fresh conflicting history into one kind of operation and names the command expected for each
 * step. recording() collects what the runner executes and changing() strips the reads, so a
 * refused step shows as an empty list. The bisect tests use a fixture with a straight line of
 * commits instead.
 */
#include "git/sequencer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "git/operation.h"
#include "testing/fake_exec.h"
#include "testing/git_runner.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::git {
namespace {

using testing::PathExists;

using Args = std::vector<std::string>;

// A runner for repo that records every command it runs into ran.
Runner recording(const testing::TempRepo& repo, std::vector<Args>& ran) {
  Runner r = testing::RepoRunner(repo);
  // ran is captured by reference, so it must outlive the runner and its copies.
  r.Record = [&ran](const CommandRecord& rec) { ran.push_back(rec.Args); };
  return r;
}

// The commands of ran other than the reads that find the Git folder.
std::vector<Args> changing(const std::vector<Args>& ran) {
  std::vector<Args> out;
  for (const auto& args : ran) {
    if (!args.empty() && args.front() != "rev-parse") out.push_back(args);
  }
  return out;
}

// main:  base -- main change (f)
// side:  base -- side change (f) -- side two (g)
struct History {
  std::string base, mainChange, sideChange;
};

// Both branches rewrite the only line of f, so bringing either change to the other branch
// conflicts. It ends on main, which must be the name of the repository's first branch for the
// switch back to work.
History conflictingHistory(const testing::TempRepo& repo) {
  History h;
  h.base = repo.CommitFile("f", "base\n", "base");
  repo.Git({"switch", "-q", "-c", "side"});
  h.sideChange = repo.CommitFile("f", "side\n", "side change");
  repo.CommitFile("g", "g\n", "side two");
  repo.Git({"switch", "-q", "main"});
  h.mainChange = repo.CommitFile("f", "main\n", "main change");
  return h;
}

// Runs a git command that is meant to stop half-way.
void mustStop(const testing::TempRepo& repo, const Args& args, std::string_view input = {}) {
  // A non-zero exit is the wanted result here. If git succeeded there would be no operation in
  // progress, and the test would check nothing.
  auto run = testing::RunGit(repo.Root(), args, input);
  EXPECT_NE(run.ExitStatus, 0) << "git " << base::Join(args, " ") << " did not stop";
}

using Start = std::function<void(const testing::TempRepo&, const History&)>;

// The entry with the empty kind starts nothing, so all three steps must be refused for it.
struct KindCase {
  std::string kind;
  Start start;
  // What each step runs; empty when it is refused.
  Args cont, skip, abort;
};

const std::vector<KindCase>& kindCases() {
  static const std::vector<KindCase> cases = {
      {"merge",
       [](auto& repo, auto&) {
         mustStop(repo, {"merge", "side"});
       },
       {"merge", "--continue"},
       {},
       {"merge", "--abort"}},
      {"rebase",
       [](auto& repo, auto&) {
         // Replays side onto main: "side change" conflicts and stops the rebase, with "side two"
         // still to come.
         repo.Git({"switch", "-q", "side"});
         mustStop(repo, {"rebase", "main"});
       },
       {"rebase", "--continue"},
       {"rebase", "--skip"},
       {"rebase", "--abort"}},
      {"cherry-pick",
       [](auto& repo, auto& h) {
         mustStop(repo, {"cherry-pick", h.sideChange});
       },
       {"cherry-pick", "--continue"},
       {"cherry-pick", "--skip"},
       {"cherry-pick", "--abort"}},
      {"revert",
       [](auto& repo, auto& h) {
         // The extra commit changes the same line again; without it the revert would apply with no
         // conflict and not stop.
         repo.CommitFile("f", "third\n", "third");
         mustStop(repo, {"revert", "--no-edit", h.mainChange});
       },
       {"revert", "--continue"},
       {"revert", "--skip"},
       {"revert", "--abort"}},
      {"am",
       [](auto& repo, auto& h) {
         // The patch goes in through stdin. With -3 git falls back to a three-way merge, which
         // leaves f in conflict as the other kinds do.
         std::string patch = repo.Git({"format-patch", "-1", "--stdout", h.sideChange});
         mustStop(repo, {"am", "-3"}, patch);
       },
       {"am", "--continue"},
       {"am", "--skip"},
       {"am", "--abort"}},
      {"bisect",
       [](auto& repo, auto& h) {
         // Starting a bisect succeeds, so mustStop would be wrong here. HEAD is the bad end and
         // the base commit the good one.
         repo.Git({"bisect", "start", "HEAD", h.base});
       },
       {},
       {},
       {"bisect", "reset"}},
      {"", [](auto&, auto&) {}, {}, {}, {}},
  };
  return cases;
}

TEST(GitSequencerTest, ContinueAfterResolvingStartsNoEditor) {
  for (const auto& c : kindCases()) {
    SCOPED_TRACE("kind " + base::Quote(c.kind));
    testing::TempRepo repo;
    History h = conflictingHistory(repo);
    c.start(repo, h);
    std::vector<Args> ran;
    Runner r = recording(repo, ran);
    // Makes sure the table entry really produced its kind before the step under test runs.
    ASSERT_EQ(ReadOperation(r, base::Context::Background()).Kind, c.kind);
    if (!c.cont.empty()) {
      // The text differs from each version of f in the history, so the continued step has a change
      // to commit.
      repo.Write("f", "resolved\n");
      repo.Git({"add", "f"});
    }
    // An editor that would fail the commit, as a caller's environment might
    // set; continuing must never start it.
    std::string marker = repo.Path("editor-ran");
    // The script lies inside .git so that it does not show up as an untracked file. An editor in
    // Env replaces the runner's own harmless one, so only the entry that ContinueOperation adds
    // for its call keeps this script from running.
    r.Env = {"GIT_EDITOR=" + testing::FakeExecutable(repo.Path(".git"), "editor",
                                                     "touch '" + marker + "'\nexit 1")};

    auto err = ContinueOperation(r, base::Context::Background());
    if (c.cont.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.what(), "no operation to continue");
      EXPECT_TRUE(changing(ran).empty()) << "git ran";
      EXPECT_EQ(ReadOperation(r, base::Context::Background()).Kind, c.kind);
      continue;
    }
    ASSERT_FALSE(err) << err.what();
    EXPECT_EQ(changing(ran), std::vector<Args>{c.cont});
    EXPECT_FALSE(PathExists(marker)) << "the editor was started";
    // An empty kind means that the operation ran to its end; the rebase had to apply "side two" as
    // well.
    EXPECT_EQ(ReadOperation(r, base::Context::Background()).Kind, "");
    EXPECT_EQ(repo.Read("f"), "resolved\n");
  }
}

TEST(GitSequencerTest, SkipAndAbort) {
  using Step = base::Err (*)(const Runner&, const base::Context&);
  struct StepCase {
    std::string name;
    Step step;
    // Points to the column of KindCase that holds the expected command, so that one loop body
    // serves both steps.
    Args KindCase::*want;
    std::string refusal;
  };
  const std::vector<StepCase> steps = {
      {"skip", SkipOperation, &KindCase::skip, "no operation to skip"},
      {"abort", AbortOperation, &KindCase::abort, "no operation to abort"},
  };
  for (const auto& s : steps) {
    for (const auto& c : kindCases()) {
      SCOPED_TRACE(s.name + " kind " + base::Quote(c.kind));
      testing::TempRepo repo;
      History h = conflictingHistory(repo);
      c.start(repo, h);
      std::vector<Args> ran;
      Runner r = recording(repo, ran);

      // The conflict is left unresolved: skip and abort have to cope with it as it is.
      auto err = s.step(r, base::Context::Background());
      const Args& want = c.*s.want;
      if (want.empty()) {
        ASSERT_TRUE(err);
        EXPECT_EQ(err.what(), s.refusal);
        EXPECT_TRUE(changing(ran).empty()) << "git ran";
        EXPECT_EQ(ReadOperation(r, base::Context::Background()).Kind, c.kind);
        continue;
      }
      ASSERT_FALSE(err) << err.what();
      EXPECT_EQ(changing(ran), std::vector<Args>{want});
      EXPECT_EQ(ReadOperation(r, base::Context::Background()).Kind, "");
      // Empty output shows that the conflict left neither unmerged nor modified files behind.
      EXPECT_EQ(repo.Git({"status", "--porcelain"}), "") << "the work tree was left unclean";
    }
  }
}

// main: five commits in a line.
class GitSequencerBisectTest : public ::testing::Test {
 protected:
  // commits[0] is the oldest and commits[4] the tip of main, where HEAD stands when a test begins.
  GitSequencerBisectTest() {
    for (int i = 1; i <= 5; ++i) {
      commits.push_back(repo.CommitFile("f", std::to_string(i) + "\n", "c" + std::to_string(i)));
    }
  }

  // Goes through r, so its reads land in ran. Check ran.back() before calling this, not after.
  std::string kind() { return ReadOperation(r, ctx).Kind; }

  const base::Context ctx = base::Context::Background();
  testing::TempRepo repo;
  std::vector<std::string> commits;
  std::vector<Args> ran;
  // Must stay below repo and ran: members are initialised in order of declaration, and this one
  // uses both.
  Runner r = recording(repo, ran);
};

TEST_F(GitSequencerBisectTest, StartMarkAndReset) {
  for (auto mark : {"good", "bad"}) {
    auto err = BisectMark(r, ctx, mark);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), "no bisect in progress");
    err = BisectMarkRev(r, ctx, commits[0], mark);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), "no bisect in progress");
  }

  // A blank revision counts as none, so neither an argument nor "--" is added.
  ASSERT_FALSE(StartBisect(r, ctx, "  "));
  EXPECT_EQ(ran.back(), (Args{"bisect", "start"}));
  EXPECT_EQ(kind(), "bisect");

  // The mark must match exactly, in letter case and without blanks. "reset" is a bisect command of
  // its own and would end the bisect if it were passed on.
  for (auto mark : {"Good", "good ", "", "new", "reset"}) {
    SCOPED_TRACE(mark);
    auto err = BisectMark(r, ctx, mark);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.what(), "bisect mark must be good, bad, or skip");
  }

  ASSERT_FALSE(BisectMark(r, ctx, "bad"));
  EXPECT_EQ(ran.back(), (Args{"bisect", "bad"}));
  // With commits[4] bad and commits[0] good, git has a range to search and checks out a commit in
  // between.
  ASSERT_FALSE(BisectMarkRev(r, ctx, commits[0], "good"));
  EXPECT_EQ(ran.back(), (Args{"bisect", "good", commits[0]}));
  EXPECT_EQ(base::TrimSpace(repo.Git({"rev-parse", "refs/bisect/bad"})), commits[4]);
  EXPECT_NE(repo.Head(), commits[4]) << "git did not move to a commit to test";
  ASSERT_FALSE(BisectMark(r, ctx, "skip"));
  EXPECT_EQ(ran.back(), (Args{"bisect", "skip"}));

  ASSERT_FALSE(AbortOperation(r, ctx));
  EXPECT_EQ(ran.back(), (Args{"bisect", "reset"}));
  EXPECT_EQ(kind(), "");
  // The reset returns to the branch that was checked out at the start, not just to its commit.
  EXPECT_EQ(repo.Head(), commits[4]);
  EXPECT_EQ(base::TrimSpace(repo.Git({"symbolic-ref", "--short", "HEAD"})), "main");
}

TEST_F(GitSequencerBisectTest, StartWithABadRevision) {
  ASSERT_FALSE(StartBisect(r, ctx, commits[3]));
  EXPECT_EQ(ran.back(), (Args{"bisect", "start", commits[3], "--"}));
  EXPECT_EQ(base::TrimSpace(repo.Git({"rev-parse", "refs/bisect/bad"})), commits[3]);
}

TEST_F(GitSequencerBisectTest, StartWithARevisionThatDoesNotResolveFails) {
  // The history is far shorter than that, so the name cannot resolve. The "--" after it keeps git
  // from taking it for a path and starting anyway.
  EXPECT_TRUE(StartBisect(r, ctx, "HEAD~999999"));
  EXPECT_EQ(kind(), "");
}

TEST_F(GitSequencerBisectTest, OptionLikeRevisionsAreRefused) {
  std::string marker = repo.Path("pwned");
  // The last value begins with a blank, so a check of the first character alone would let it
  // through.
  const std::vector<std::string> values = {"--output=" + marker, "--exec=touch " + marker,
                                           "--upload-pack=touch " + marker, "--no-checkout",
                                           " --first-parent"};
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    // Cleared for each value, so that a command run for an earlier one cannot be blamed on this
    // one.
    ran.clear();
    EXPECT_TRUE(StartBisect(r, ctx, value));
    EXPECT_TRUE(changing(ran).empty()) << "git ran";
  }
  EXPECT_EQ(kind(), "");

  // A bisect has to be in progress, or the mark would be refused for lack of one and the check of
  // the revision would never be reached.
  repo.Git({"bisect", "start"});
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    ran.clear();
    EXPECT_TRUE(BisectMarkRev(r, ctx, value, "good"));
    EXPECT_TRUE(changing(ran).empty()) << "git ran";
  }
  EXPECT_FALSE(PathExists(marker));
  // Marks are stored as refs under refs/bisect, so an empty list shows that none was set.
  EXPECT_EQ(repo.Git({"for-each-ref", "refs/bisect"}), "");
}

}  // namespace
}  // namespace larkspire::git
