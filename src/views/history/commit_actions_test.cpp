// The commit actions' rules without Git: the selection in list order and the
// order each action sends it in, the revert entries of a merge, which row
// may be undone, the subject an undo names and the detached checkout's
// revision.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/history/confirms.h"
#include "views/history/history_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<HistoryPart>;

namespace L = locales;

class CommitActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = newOnePart(&host_, registerHistory);
    model::Repo repo;
    repo.ID = repo.Root = "/r";
    app_->gitRepo = repo;
    // Five rows, newest first: h5 … h1.
    for (int i = 5; i >= 1; --i) {
      model::CommitInfo c;
      c.Hash = "h" + std::to_string(i);
      c.Short = c.Hash;
      c.Subject = "subject " + std::to_string(i);
      c.Parents = {"h" + std::to_string(i - 1)};
      app_->gitHistory.push_back(c);
    }
    ++app_->gitHistoryRevision;
    model::Worktree st;
    st.Branch = "main";
    st.Head = "H5";
    app_->gitStatus = st;
  }
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

// Rows chosen in any order, one no longer listed: the list order, newest
// first, without it; a squash asks with the oldest first.
TEST_F(CommitActionsTest, SelectionGoesInListOrder) {
  app_->gitCommitSelection = {"h2", "gone", "h5", "h4"};
  EXPECT_EQ(app_->selectedCommitHashes(), (std::vector<std::string>{"h5", "h4", "h2"}));
  std::vector<std::string> subjects;
  for (const auto& c : app_->selectedCommitInfos()) subjects.push_back(c.Subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"subject 5", "subject 4", "subject 2"}));
  EXPECT_FALSE(app_->selectedContiguousHashes());  // h3 lies between

  app_->requestSquashCommits(app_->selectedCommitHashes());
  const auto* many = app_->confirming<history::ConfirmSquashCommits>();
  ASSERT_TRUE(many);
  EXPECT_EQ(many->names, (std::vector<std::string>{"h2", "h4", "h5"}));

  app_->gitCommitSelection = {"h3", "h2"};
  EXPECT_EQ(app_->selectedContiguousHashes(), (std::vector<std::string>{"h3", "h2"}));
}

// Fewer than two commits: nothing asked.
TEST_F(CommitActionsTest, ASquashNeedsTwoCommits) {
  app_->requestSquashCommits({"h5"});
  EXPECT_FALSE(app_->confirmOpen());
}

TEST_F(CommitActionsTest, RevertMenuHasOneEntryPerMergeParent) {
  std::vector<MenuItem> one;
  app_->revertMenu(one, "m", {"p1"});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].label, L::WorkbenchRevertCommit());

  const std::string first(40, 'a'), second = "  " + std::string(40, 'b') + " ";
  std::vector<MenuItem> merge;
  app_->revertMenu(merge, "m", {first, second});
  ASSERT_EQ(merge.size(), 2u);
  EXPECT_EQ(merge[0].label, L::WorkbenchRevertMergeParent("1", std::string(12, 'a')));
  EXPECT_EQ(merge[1].label, L::WorkbenchRevertMergeParent("2", std::string(12, 'b')));
}

TEST_F(CommitActionsTest, OnlyHeadOfAQuietNonBareRepositoryMayBeUndone) {
  struct Case {
    const char* name;
    std::function<void(Record&)> set;
    std::string hash;
    bool want;
  } cases[] = {
      {"head, any case, blanks", [](Record&) {}, "  h5 ", true},
      {"another row", [](Record&) {}, "h4", false},
      {"blank", [](Record&) {}, "  ", false},
      {"during a rebase", [](Record& a) { a.gitStatus->Operation.Kind = "rebase"; }, "h5", false},
      {"bare", [](Record& a) { a.gitRepo->Bare = true; }, "h5", false},
      {"no repository", [](Record& a) { a.gitRepo.reset(); }, "h5", false},
  };
  for (const auto& c : cases) {
    SetUp();
    c.set(*app_);
    EXPECT_EQ(app_->canUndoHead(c.hash), c.want) << c.name;
  }
  // The row menu offers the undo on the row of HEAD only, and not during a
  // rebase.
  SetUp();
  auto offers = [&](int row) {
    for (const MenuItem& m : app_->historyRowMenu(row)) {
      if (m.label == L::WorkbenchUndoCommitMenu()) return true;
    }
    return false;
  };
  EXPECT_TRUE(offers(0));
  EXPECT_FALSE(offers(1));
  app_->gitStatus->Operation.Kind = "rebase";
  EXPECT_FALSE(offers(0));
}

// The subject an undo names: the last commit made here, else its row.
TEST_F(CommitActionsTest, HeadSubjectPrefersTheCommitJustMade) {
  EXPECT_EQ(app_->headCommitSubject("H4"), "subject 4");
  app_->noteCommit(
      {.Hash = "h4", .Short = "h4", .Subject = "  just made ", .Files = 1, .Message = "just made"},
      "", false);
  EXPECT_EQ(app_->headCommitSubject(" h4"), "just made");
  EXPECT_EQ(app_->headCommitSubject("nowhere"), "");

  app_->requestUndoCommitHead();
  const auto* undo = app_->confirming<history::ConfirmUndoCommit>();
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->commit, "H5");
  EXPECT_EQ(undo->subject, "subject 5");
}

TEST_F(CommitActionsTest, DetachedCheckoutTakesTwelveCharacters) {
  app_->requestCheckoutDetach("   ");
  EXPECT_FALSE(app_->confirmOpen());
  app_->requestCheckoutDetach(" 0123456789abcdef0123456789abcdef01234567 ");
  const auto* detach = app_->confirming<history::ConfirmCheckoutDetach>();
  ASSERT_TRUE(detach);
  EXPECT_EQ(detach->commit, "0123456789ab");
}

}  // namespace
}  // namespace larkspire::views
