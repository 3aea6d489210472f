// The palette in the whole window over real repositories stopped by Git:
// during a merge and a cherry-pick it offers the operations feature's
// Continue and Abort, Skip step only where the operation banner does, and
// Undo with its reason; running Skip step and Abort from the palette does
// what the banner's buttons do.

#include <gtest/gtest.h>

#include <optional>

#include "locales/catalog_gen.h"
#include "views/git_app_fixture.h"
#include "views/operations/confirms.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class PaletteRepoTest : public GitAppTest {
 protected:
  // main and other both change a.txt; kind stops on the conflict.
  void stopIn(const std::string& kind) {
    repo_.emplace();
    repo_->CommitFile("a.txt", "base\n", "base");
    repo_->Git({"checkout", "-q", "-b", "other"});
    const std::string theirs = repo_->CommitFile("a.txt", "theirs\n", "theirs");
    repo_->Git({"checkout", "-q", "main"});
    repo_->CommitFile("a.txt", "ours\n", "ours");
    open(repo_->Root());
    const std::vector<std::string> args = kind == "merge"
                                              ? std::vector<std::string>{"merge", "-q", "other"}
                                              : std::vector<std::string>{"cherry-pick", theirs};
    ASSERT_NE(testing::RunGit(repo_->Root(), args).ExitStatus, 0);
    app_->refreshGit();
    host_.Drain();
    ASSERT_TRUE(app_->gitStatus);
    ASSERT_EQ(app_->gitStatus->Operation.Kind, kind);
  }
  // Opens the palette on the query and selects the command with label.
  void choose(const std::string& query, const std::string& label) {
    app_->openPalette();
    app_->setPaletteQuery(query);
    for (size_t i = 0; i < app_->paletteRows.size(); ++i) {
      if (!app_->paletteRows[i].isHeader() && app_->paletteRows[i].cmd.label == label) {
        app_->selectPaletteRow(static_cast<int>(i));
        return;
      }
    }
    FAIL() << label << " not listed for " << query;
  }
  const paletteCommand& command(const std::string& label) {
    table_ = app_->paletteCommands();
    for (const auto& c : table_) {
      if (c.label == label) return c;
    }
    ADD_FAILURE() << label;
    return table_.front();
  }

  std::optional<testing::TempRepo> repo_;
  std::vector<paletteCommand> table_;
};

TEST_F(PaletteRepoTest, AMergeCannotBeSkippedAndAbortAsksFirst) {
  stopIn("merge");
  EXPECT_TRUE(command(L::WorkbenchContinue()).run);
  EXPECT_TRUE(command(L::WorkbenchAbort()).run);
  EXPECT_FALSE(command(L::WorkbenchOperationSkip()).run);
  EXPECT_EQ(command(L::WorkbenchUndoCommit()).reason, L::WorkbenchOperationBusy());

  // Skip step is listed but refused: the palette stays open.
  choose("skip", L::WorkbenchOperationSkip());
  app_->runPaletteSelection();
  host_.Drain();
  EXPECT_TRUE(app_->paletteOpen);
  EXPECT_EQ(app_->gitStatus->Operation.Kind, "merge");

  choose("abort", L::WorkbenchAbort());
  app_->runPaletteSelection();
  EXPECT_FALSE(app_->paletteOpen);
  EXPECT_TRUE(app_->confirming<operations::ConfirmAbortOperation>());
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(app_->gitStatus->Operation.Kind, "");
  EXPECT_EQ(repo_->Git({"status", "--porcelain"}), "");
}

TEST_F(PaletteRepoTest, ACherryPickSkipsItsStepFromThePalette) {
  stopIn("cherry-pick");
  EXPECT_TRUE(command(L::WorkbenchOperationSkip()).run);
  choose("skip", L::WorkbenchOperationSkip());
  app_->runPaletteSelection();
  host_.Drain();
  EXPECT_FALSE(app_->paletteOpen);
  EXPECT_EQ(app_->gitStatus->Operation.Kind, "");
  EXPECT_EQ(repo_->Git({"status", "--porcelain"}), "");
  EXPECT_FALSE(command(L::WorkbenchContinue()).run);
}

}  // namespace
}  // namespace larkspire::views
