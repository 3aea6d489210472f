/*
 * Runs merges, previews, rebases, cherry-picks and reverts through git_ on real temporary
 * repositories, then asks git itself what became of them. Most tests build a Forked history, open
 * it to get the id that the service calls take, and compare HEAD, the index or the journal before
 * and after. Refused calls are checked for code, operation and message, and several tests also
 * check that HEAD stayed where it was. The repository has to be in the wanted state before open,
 * since the service keeps the branch it saw then.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "git/merge_preview.h"
#include "service/git.h"
#include "service/recovery/journal_fixture.h"
#include "store/db.h"
#include "testing/coded_error.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::Trimmed;

using ::larkspire::testing::IsOk;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Resolves a name to its object name, so that two names can be compared by the commit they stand
// for.
std::string rev(const testing::TempRepo& repo, std::string_view name) {
  return Trimmed(repo.Git({"rev-parse", name}));
}

// Judges by the exit status, because a missing object is an expected answer here. It takes refs
// such as MERGE_HEAD as well as "HEAD:t.txt", which looks in the committed tree and not in the
// working directory.
bool exists(const testing::TempRepo& repo, std::string_view gitPath) {
  return testing::RunGit(repo.Root(), {"rev-parse", "--verify", "-q", std::string(gitPath)})
             .ExitStatus == 0;
}

// Oldest first, so the result reads in the order in which the commits were made.
std::string subjects(const testing::TempRepo& repo, std::string_view range) {
  return Trimmed(repo.Git({"log", "--format=%s", "--reverse", range}));
}

// main and topic fork at one commit. Clean: main adds m.txt, topic adds
// t.txt. Clashing: both also change a.txt differently.
struct Forked {
  testing::TempRepo repo;
  std::string fork;

  // Ends with main checked out. Each side is one commit past the fork, or two with clash, and the
  // preview test relies on these counts.
  explicit Forked(bool clash) {
    fork = repo.CommitFile("a.txt", "a\n", "fork");
    repo.Git({"switch", "-q", "-c", "topic"});
    repo.CommitFile("t.txt", "t\n", "topic t");
    if (clash) repo.CommitFile("a.txt", "topic\n", "topic a");
    repo.Git({"switch", "-q", "main"});
    repo.CommitFile("m.txt", "m\n", "main m");
    // Both sides have now replaced the same line of a.txt with different text, so a.txt is the one
    // file in conflict; t.txt and m.txt exist on one side each and merge without trouble.
    if (clash) repo.CommitFile("a.txt", "main\n", "main a");
  }
};

// Adds only a way to open a repository; the service, context, log capture and journal reader used
// by the tests are inherited.
class ServiceIntegrationTest : public JournalFixture {
 protected:
  std::string open(const std::string& path) {
    auto opened = git_->Open(ctx_, path);
    // Does not stop the test: a failed open is reported here and the empty id then makes the calls
    // that follow fail too.
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }
};

TEST_F(ServiceIntegrationTest, MergesFastForwardWithACommitSquashedOrInConflict) {
  struct Case {
    std::string name;
    // With plain the test calls Merge on a main moved back to the fork; otherwise it calls
    // MergeInto with the two flags.
    bool clash, plain, noFF, squash;
    std::string wantCode;
    int wantParents;  // of HEAD afterwards; 0: HEAD did not move
  } cases[] = {
      {"fast-forward", false, true, false, false, "", 1},
      {"merge commit", false, false, true, false, "", 2},
      {"squash wins over no-ff", false, false, true, true, "", 0},
      {"conflict", true, false, false, false, "git_conflict", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Forked f(c.clash);
    // Puts main back on the fork, an ancestor of topic, so that git can fast-forward. HEAD then
    // becomes topic's own tip, an ordinary commit with one parent.
    if (c.plain) f.repo.Git({"reset", "-q", "--hard", f.fork});
    const std::string before = f.repo.Head();
    const std::string id = open(f.repo.Root());
    // Has to come after open and before the merge, as the records checked below must belong to the
    // merge alone.
    log_.handler->TakeLines();

    // The blanks around topic check the trimming: the log record below must hold the bare name.
    base::Err err = c.plain ? git_->Merge(ctx_, id, "topic")
                            : git_->MergeInto(ctx_, id, " topic\n", {c.noFF, c.squash});
    if (c.wantCode.empty()) {
      ASSERT_FALSE(err) << err.what();
    } else {
      testing::ExpectCodedError(err, c.wantCode, "git.merge", "");
      // MERGE_HEAD exists only while a merge is in progress, so this shows that the conflict was
      // left for the user to resolve.
      EXPECT_TRUE(exists(f.repo, "MERGE_HEAD"));
    }
    // Two cases leave HEAD alone: a conflict makes no commit, and a squash only stages the result.
    if (c.wantParents == 0) {
      EXPECT_EQ(f.repo.Head(), before);
    } else {
      // %P prints the parents' names separated by spaces, so the number of fields is the number of
      // parents.
      EXPECT_EQ(base::Fields(f.repo.Git({"log", "-1", "--format=%P"})).size(),
                size_t(c.wantParents));
    }
    if (c.plain) {
      EXPECT_EQ(f.repo.Head(), rev(f.repo, "topic"));
    }
    if (c.squash) {
      // Nothing was committed, yet topic's change waits in the index.
      EXPECT_EQ(Trimmed(f.repo.Git({"diff", "--cached", "--name-only"})), "t.txt");
    }
    auto records = log_.handler->Records();
    // Merge writes no log line, and MergeInto returns before its own when it meets a conflict.
    if (c.plain || !c.wantCode.empty()) {
      EXPECT_THAT(records, IsEmpty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].Message, "merge completed");
      ASSERT_EQ(records[0].Attrs.size(), 3u);
      EXPECT_EQ(std::get<std::string>(records[0].Attrs[0].Val), "topic");
      // In the squash case noFF is logged as true although no merge commit was made, because the
      // record holds what was asked for.
      EXPECT_EQ(std::get<bool>(records[0].Attrs[1].Val), c.noFF);
      EXPECT_EQ(std::get<bool>(records[0].Attrs[2].Val), c.squash);
    }
  }
}

TEST_F(ServiceIntegrationTest, PreviewMergeTouchesNothing) {
  for (bool clash : {false, true}) {
    SCOPED_TRACE(clash ? "conflicting" : "clean");
    Forked f(clash);
    const std::string id = open(f.repo.Root());
    const std::string head = f.repo.Head();

    ASSERT_OK_AND_ASSIGN(auto got, git_->PreviewMerge(ctx_, id, " topic "));
    EXPECT_EQ(got.Target, "main");
    EXPECT_EQ(got.Source, "topic");
    EXPECT_EQ(got.Base, f.fork);
    // Without clash each side has one commit past the fork; with it there are two, such as "topic
    // t" and "topic a".
    EXPECT_EQ(got.Ahead, clash ? 2 : 1);
    EXPECT_EQ(got.Behind, clash ? 2 : 1);
    EXPECT_EQ(got.Clean, !clash);
    if (clash) {
      EXPECT_THAT(got.Conflicts, ElementsAre("a.txt"));
    } else {
      EXPECT_THAT(got.Conflicts, IsEmpty());
    }
    // A full SHA-1 name is 40 hexadecimal digits. It is expected in both rounds, so a conflicting
    // preview has a tree as well.
    EXPECT_EQ(got.TreeOID.size(), 40u);
    EXPECT_EQ(f.repo.Head(), head);
    // Empty output means no staged, changed or untracked file, so the preview left both the index
    // and the working directory as they were.
    EXPECT_EQ(f.repo.Git({"status", "--porcelain"}), "");
  }
}

TEST_F(ServiceIntegrationTest, PreviewMergeRefusals) {
  Forked f(false);
  // An orphan branch starts without a parent, so lonely shares no commit with main and there is no
  // merge base to find.
  f.repo.Git({"switch", "-q", "--orphan", "lonely"});
  f.repo.CommitFile("l.txt", "l\n", "lonely");
  f.repo.Git({"switch", "-q", "main"});
  const std::string id = open(f.repo.Root());

  // Each row stops at a later check: blank, option-like once trimmed, refused by git's name rules,
  // equal to the target, and finally refused by the preview itself for having no common history.
  struct Case {
    std::string branch, code, msg;
  } cases[] = {
      {"", "validation", "invalid branch"},
      {" -h", "validation", "invalid branch"},
      {"a..b", "validation", ""},
      {"main", "validation", "cannot merge a branch into itself"},
      {"lonely", "git_unrelated", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.branch);
    auto got = git_->PreviewMerge(ctx_, id, c.branch);
    ASSERT_FALSE(got);
    testing::ExpectCodedError(got.error(), c.code, "git.merge.preview", c.msg);
  }
  auto unrelated = git_->PreviewMerge(ctx_, id, "lonely");
  ASSERT_FALSE(unrelated);
  // The coded error must still carry its cause, so that callers can test for it.
  EXPECT_TRUE(base::Is(unrelated.error(), git::UnrelatedHistories));

  // The repository's kind decides before the branch does: topic was never created in the bare
  // repository or the plain directory, and the errors are still about the repository.
  testing::TempRepo bare(true);
  testing::ExpectCodedError(git_->PreviewMerge(ctx_, open(bare.Root()), "topic").error(),
                            "git_bare", "git.merge.preview",
                            "cannot preview a merge in a bare repository");
  testing::TempDir plain;
  testing::ExpectCodedError(git_->PreviewMerge(ctx_, open(plain.Path()), "topic").error(),
                            "git_not_repo", "git.merge.preview", "repository has no git metadata");
}

TEST_F(ServiceIntegrationTest, PreviewMergeOnDetachedHeadUsesTheBranchOpenedOn) {
  Forked f(false);
  // Opened before HEAD is detached, so the service has seen main and can use it as the target.
  const std::string onBranch = open(f.repo.Root());
  f.repo.Git({"switch", "-q", "--detach", "main"});
  ASSERT_OK_AND_ASSIGN(auto got, git_->PreviewMerge(ctx_, onBranch, "topic"));
  EXPECT_EQ(got.Target, "main");

  Forked detached(false);
  detached.repo.Git({"switch", "-q", "--detach", "main"});
  // Opened when HEAD is already detached, so there is no branch to fall back on.
  auto refused = git_->PreviewMerge(ctx_, open(detached.repo.Root()), "topic");
  ASSERT_FALSE(refused);
  testing::ExpectCodedError(refused.error(), "validation", "git.merge.preview",
                            "preview requires a checked-out branch");
}

TEST_F(ServiceIntegrationTest, RebaseIsRecordedOnceInTheJournal) {
  Forked f(false);
  // A rebase moves the checked-out branch, so topic has to be the current one.
  f.repo.Git({"switch", "-q", "topic"});
  const std::string oldTip = f.repo.Head();
  const std::string id = open(f.repo.Root());

  ASSERT_FALSE(git_->Rebase(ctx_, id, " main "));
  // The single topic commit now sits directly on main's tip.
  EXPECT_EQ(rev(f.repo, "HEAD^"), rev(f.repo, "main"));
  auto records = journal(id);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, "rebase");
  // The record pairs the old range, from the fork to the old tip, with the new one, from main's
  // tip to the new HEAD.
  EXPECT_EQ(records[0].OldBase, f.fork);
  EXPECT_EQ(records[0].OldTip, oldTip);
  EXPECT_EQ(records[0].NewBase, rev(f.repo, "main"));
  EXPECT_EQ(records[0].NewTip, f.repo.Head());

  // Already up to date: HEAD stays and nothing more is recorded.
  ASSERT_FALSE(git_->Rebase(ctx_, id, "main"));
  EXPECT_EQ(journal(id).size(), 1u);
}

TEST_F(ServiceIntegrationTest, RebaseStoppedByConflictRecordsNothing) {
  Forked f(true);
  f.repo.Git({"switch", "-q", "topic"});
  const std::string id = open(f.repo.Root());
  testing::ExpectCodedError(git_->Rebase(ctx_, id, "main"), "git_conflict", "git.rebase", "");
  // "topic t" replays cleanly and "topic a" clashes with "main a", so git stops halfway and
  // REBASE_HEAD names the commit it stopped at.
  EXPECT_TRUE(exists(f.repo, "REBASE_HEAD"));
  EXPECT_THAT(journal(id), IsEmpty());
  // The rebase is still in progress here, but a blank upstream is refused before git is run, so
  // the error is about the argument.
  testing::ExpectCodedError(git_->Rebase(ctx_, id, " "), "validation", "git.rebase",
                            "missing upstream");
}

TEST_F(ServiceIntegrationTest, CherryPicksAndRevertsOneOrMany) {
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "base");
  repo.Git({"switch", "-q", "-c", "topic"});
  const std::string one = repo.CommitFile("one.txt", "1\n", "one");
  const std::string two = repo.CommitFile("two.txt", "2\n", "two");
  const std::string three = repo.CommitFile("three.txt", "3\n", "three");
  repo.Git({"switch", "-q", "main"});
  const std::string base = repo.Head();
  const std::string id = open(repo.Root());

  ASSERT_FALSE(git_->CherryPick(ctx_, id, " " + one + "\n"));
  // Lists three before two, against their order on topic, to show that the caller's order is the
  // one used.
  ASSERT_FALSE(git_->CherryPickMany(ctx_, id, {three, " " + two}));
  EXPECT_EQ(subjects(repo, base + "..HEAD"), "one\nthree\ntwo");

  ASSERT_FALSE(git_->Revert(ctx_, id, "HEAD"));
  EXPECT_FALSE(exists(repo, "HEAD:two.txt"));
  // History is now one, three, two, Revert "two", so HEAD~2 is three and HEAD~3 is one. Both names
  // refer to HEAD as it was when the call began; if the second were resolved after the first
  // revert, it would mean three again.
  ASSERT_FALSE(git_->RevertMany(ctx_, id, {"HEAD~2", "HEAD~3"}));
  EXPECT_EQ(subjects(repo, "HEAD~3..HEAD"), "Revert \"two\"\nRevert \"three\"\nRevert \"one\"");
  // Three picks and three reverts leave six commits on top of base, and the same content as base.
  EXPECT_EQ(repo.Git({"diff", base, "HEAD"}), "");

  struct Case {
    std::string name;
    // The calls are stored and not run here, so that each one runs in the loop under its own
    // trace.
    std::function<base::Err()> call;
    std::string op, msg;
  } refusals[] = {
      {"blank pick", [&] { return git_->CherryPick(ctx_, id, " "); }, "git.cherry-pick",
       "missing commit"},
      {"blank revert", [&] { return git_->Revert(ctx_, id, ""); }, "git.revert", "missing commit"},
      {"blank in a list",
       [&] {
         // The first entry is a good commit, so the HEAD check after the loop also shows that a
         // bad entry later in the list stops the whole pick.
         return git_->CherryPickMany(ctx_, id, {one, " ", two});
       },
       "git.cherry-pick", "invalid commit"},
      {"empty pick list", [&] { return git_->CherryPickMany(ctx_, id, {}); }, "git.cherry-pick",
       "missing commits"},
      {"empty revert list", [&] { return git_->RevertMany(ctx_, id, {}); }, "git.revert",
       "missing commits"},
  };
  const std::string head = repo.Head();
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    testing::ExpectCodedError(c.call(), "validation", c.op, c.msg);
  }
  EXPECT_EQ(repo.Head(), head);
}

TEST_F(ServiceIntegrationTest, RevertsAMergeAgainstItsParent) {
  Forked f(false);
  // Merged with main checked out, so main is parent 1 of the merge and topic is parent 2.
  f.repo.Git({"merge", "-q", "--no-ff", "--no-edit", "topic"});
  const std::string merge = f.repo.Head();
  const std::string id = open(f.repo.Root());

  testing::ExpectCodedError(git_->RevertMerge(ctx_, id, merge, 0), "validation", "git.revert",
                            "invalid mainline parent");
  // The parent is valid here, so the refusal can come only from the blank commit.
  testing::ExpectCodedError(git_->RevertMerge(ctx_, id, "  ", 1), "validation", "git.revert",
                            "missing commit");
  EXPECT_EQ(f.repo.Head(), merge);

  // Against parent 1 (main) the topic's file goes; against parent 2 main's.
  ASSERT_FALSE(git_->RevertMerge(ctx_, id, merge, 1));
  EXPECT_FALSE(exists(f.repo, "HEAD:t.txt"));
  EXPECT_TRUE(exists(f.repo, "HEAD:m.txt"));
  // Goes back to the merge, so that the second revert starts from the same commit and not from the
  // result of the first.
  f.repo.Git({"reset", "-q", "--hard", merge});
  ASSERT_FALSE(git_->RevertMerge(ctx_, id, merge, 2));
  EXPECT_TRUE(exists(f.repo, "HEAD:t.txt"));
  EXPECT_FALSE(exists(f.repo, "HEAD:m.txt"));
}

TEST_F(ServiceIntegrationTest, OptionLikeArgumentsAreRefused) {
  Forked f(false);
  const std::string id = open(f.repo.Root());
  const std::string marker = f.repo.Path("ran");
  // If git took this as an option, the rebase would run the command and create the marker file,
  // which the test looks for at the end.
  const std::string exec = "--exec=touch " + marker;
  const std::string head = f.repo.Head();

  struct Case {
    std::string name;
    std::function<base::Err()> call;
    std::string op, msg;
  } cases[] = {
      {"merge", [&] { return git_->Merge(ctx_, id, exec); }, "git.merge", "invalid revision"},
      {"merge into", [&] { return git_->MergeInto(ctx_, id, " -s ours", {}); }, "git.merge",
       "invalid branch"},
      {"preview", [&] { return git_->PreviewMerge(ctx_, id, "--output=x").error(); },
       "git.merge.preview", "invalid branch"},
      {"rebase", [&] { return git_->Rebase(ctx_, id, exec); }, "git.rebase", "invalid upstream"},
      {"cherry-pick", [&] { return git_->CherryPick(ctx_, id, "-n"); }, "git.cherry-pick",
       "invalid commit"},
      {"cherry-pick many",
       [&] {
         // topic alone could be picked; the option-like entry after it must refuse the whole list.
         return git_->CherryPickMany(ctx_, id, {"topic", "--abort"});
       },
       "git.cherry-pick", "invalid commit"},
      {"revert", [&] { return git_->Revert(ctx_, id, "--quit"); }, "git.revert", "invalid commit"},
      {"revert many", [&] { return git_->RevertMany(ctx_, id, {"--abort"}); }, "git.revert",
       "invalid commit"},
      {"revert merge", [&] { return git_->RevertMerge(ctx_, id, "-n", 1); }, "git.revert",
       "invalid commit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectCodedError(c.call(), "validation", c.op, c.msg);
  }
  // An error code alone would not show that git was kept from acting, so HEAD, the marker and the
  // working directory are checked once all the calls have been refused.
  EXPECT_EQ(f.repo.Head(), head);
  EXPECT_FALSE(base::ReadFile(marker)) << "the rebase ran a command";
  EXPECT_EQ(f.repo.Git({"status", "--porcelain"}), "");
}

}  // namespace
}  // namespace larkspire::service
