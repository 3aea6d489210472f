// The three-way editor over real merges: block choices and applied drafts
// that keep the other blocks' drafts, the base of diff3 and zdiff3 blocks,
// files without markers (binary, deleted on one side), CRLF files and
// bytes that are not UTF-8, and the stale guard of every task.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/part_fixture.h"
#include "views/threeway/conflict_fixture.h"
#include "views/threeway/threeway_part.h"
#include "views/threeway/threeway_repo_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<ThreeWayPart>;

namespace L = locales;

class ThreeWayRepoTest : public ThreeWayRepoTestOn<GitPartTest<ThreeWayPart, registerThreeWay>> {};

TEST_F(ThreeWayRepoTest, ChoicesAndDraftsFollowTheirBlocksUntilTheFileIsStaged) {
  mergeConflict(repo(), "f.txt", ThreeBlocks::base(), ThreeBlocks::side("-ours"),
                ThreeBlocks::side("-theirs"));
  openFile("f.txt");
  // Nothing has been written yet: three blocks are open, hand editing is allowed and the index
  // still holds the unmerged stages.
  EXPECT_EQ(app_->threeWayPath, "f.txt");
  ASSERT_EQ(app_->threeWayBlocks.size(), 3u);
  EXPECT_FALSE(app_->threeWayReadOnly);
  EXPECT_FALSE(app_->threeWayResolved);
  EXPECT_TRUE(app_->threeWayInfo.Unmerged);
  EXPECT_TRUE(app_->threeWayJump);
  // Ranges are zero-based and half-open. The side's lines are 1, x, 2 to 6, y, 7 to 11, z, 12, so
  // x is {1, 2}, y is {7, 8} and z is {13, 14}.
  EXPECT_EQ(app_->threeWayRanges[0], (ThreeWayRange{1, 2, true}));
  EXPECT_EQ(app_->threeWaySideLines[1][7], "y-theirs");

  // A merge-style block has no base section: the base column shows for the
  // base stage, but the base is not a choice.
  EXPECT_TRUE(app_->threeWayShowsBase());
  EXPECT_FALSE(app_->threeWayCanUseBase());
  app_->chooseThreeWayBlock("base");
  EXPECT_FALSE(app_->threeWayBusy);
  EXPECT_EQ(tasks("git.conflict.threeway.choice"), 0u);

  // Drafts go to blocks 0 and 2 first, then to block 1, which is the one resolved below. Its draft
  // must vanish while the other two move up with their blocks.
  app_->setThreeWayDraft("draft one");
  app_->selectThreeWayBlock(2);
  app_->setThreeWayDraft("draft three");
  app_->threeWayNext();
  EXPECT_EQ(app_->threeWaySelected, 0) << "Down on the last block wraps to the first";
  app_->threeWayPrev();
  EXPECT_EQ(app_->threeWaySelected, 2) << "Up on the first block wraps to the last";
  app_->selectThreeWayBlock(1);
  EXPECT_EQ(app_->threeWayRanges[1], (ThreeWayRange{7, 8, true}));
  app_->setThreeWayDraft("left behind");

  // With the middle block gone, index 1 names the former third block. The selection keeps its
  // number but its range moves from {7, 8} to {13, 14}.
  run([&] { app_->chooseThreeWayBlock("ours"); });
  ASSERT_EQ(app_->threeWayBlocks.size(), 2u);
  EXPECT_EQ(app_->threeWayDrafts, (std::vector<std::string>{"draft one", "draft three"}));
  EXPECT_EQ(app_->threeWaySelected, 1) << "the former third block";
  EXPECT_EQ(app_->threeWayRanges[0], (ThreeWayRange{13, 14, true}));
  EXPECT_NE(repo().Read("f.txt").find("y-ours\n7\n"), std::string::npos);

  // A blank draft is not applied; a draft is sent as typed.
  app_->setThreeWayDraft("   \n ");
  app_->applyThreeWayDraft();
  EXPECT_EQ(tasks("git.conflict.threeway.result"), 0u);
  // The line feeds typed around the text are kept, and the write adds one more to end the last
  // line. That gives an empty line before and after "z by hand" in the file.
  app_->setThreeWayDraft("\nz by hand\n");
  run([&] { app_->applyThreeWayDraft(); });
  ASSERT_EQ(app_->threeWayBlocks.size(), 1u);
  EXPECT_EQ(app_->threeWaySelected, 0) << "the selection moves to the new last block";
  EXPECT_EQ(app_->threeWayDrafts, (std::vector<std::string>{"draft one"}));
  EXPECT_NE(repo().Read("f.txt").find("11\n\nz by hand\n\n12\n"), std::string::npos);
  // One block is still open, so staging stays refused.
  EXPECT_FALSE(app_->threeWayCanStage());

  // The last choice leaves no block, and the service stages the file without a call to
  // stageThreeWayFile.
  run([&] { app_->chooseThreeWayBlock("theirs"); });
  EXPECT_TRUE(app_->threeWayResolved);
  EXPECT_TRUE(app_->threeWayReadOnly);
  EXPECT_TRUE(app_->threeWayBlocks.empty());
  EXPECT_TRUE(app_->threeWayDrafts.empty());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictResolved());
  EXPECT_FALSE(unmerged("f.txt")) << "the service staged the file";
  EXPECT_TRUE(app_->threeWayCanStage());

  // Cleared so that the toast expected below can only come from the staging call, not from the
  // choice before it.
  app_->clearToast();
  run([&] { app_->stageThreeWayFile(); });
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictResolved());
  EXPECT_TRUE(app_->threeWayOpen) << "staging leaves the dialog open";
  // Each block took a different way: theirs for x, ours for y, a typed draft for z. The lines
  // between them are untouched.
  EXPECT_EQ(repo().Read("f.txt"),
            "1\nx-theirs\n2\n3\n4\n5\n6\ny-ours\n7\n8\n9\n10\n11\n\nz by hand\n\n12\n");
}

TEST_F(ThreeWayRepoTest, BaseSectionsOfDiff3AndZdiff3AreAChoice) {
  for (const char* style : {"diff3", "zdiff3"}) {
    SCOPED_TRACE(style);
    // The first style leaves a half-resolved merge behind, so the second needs a new repository.
    fresh();
    mergeConflict(repo(), "f.txt", ThreeBlocks::base(), ThreeBlocks::side("-ours"),
                  ThreeBlocks::side("-theirs"), style);
    openFile("f.txt");
    ASSERT_EQ(app_->threeWayBlocks.size(), 3u);
    EXPECT_TRUE(app_->threeWayCanUseBase());
    // Index 2 is the base side. Its x and y lie at the same places as on ours and theirs, 1 and 7.
    EXPECT_EQ(app_->threeWayRanges[2], (ThreeWayRange{1, 2, true}));
    app_->selectThreeWayBlock(1);
    EXPECT_EQ(app_->threeWayRanges[2], (ThreeWayRange{7, 8, true}));
    run([&] { app_->chooseThreeWayBlock("base"); });
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_EQ(app_->threeWayBlocks.size(), 2u);
    // The base text is a bare y, with neither side's suffix.
    EXPECT_NE(repo().Read("f.txt").find("6\ny\n7\n"), std::string::npos);
  }
}

TEST_F(ThreeWayRepoTest, FilesWithoutMarkersTakeASide) {
  struct Case {
    const char* name;
    // The explicit lengths, 4 + 1 + 5 = 10 and 6 + 1 + 5 = 12, keep the zero byte and what follows
    // it; a plain literal would end there. An empty side is a deleted file.
    std::string ours, theirs;
    const char* side;
    bool gone;  // the file is removed by the side
  } cases[] = {
      {"binary", std::string("ours\0bytes", 10), std::string("theirs\0bytes", 12), "theirs", false},
      {"deleted on theirs", "changed\n", "", "theirs", true},
      {"deleted on theirs, ours kept", "changed\n", "", "ours", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // The base holds a zero byte when ours does, so the binary case is binary on all three sides.
    const std::string base =
        c.ours.find('\0') != std::string::npos ? std::string("b\0ase", 5) : std::string("base\n");
    mergeConflict(repo(), "f.bin", base, c.ours, c.theirs);
    openFile("f.bin");
    EXPECT_TRUE(app_->threeWayBlocks.empty());
    EXPECT_TRUE(app_->threeWayReadOnly);
    EXPECT_FALSE(app_->threeWayResolved) << "the unmerged card";
    EXPECT_FALSE(app_->threeWayCanStage()) << "Stage (resolve all) stays disabled";
    app_->chooseThreeWayBlock("ours");
    EXPECT_FALSE(app_->threeWayBusy) << "read-only refuses block choices";
    // Taking a whole side is open to a read-only file, unlike a block choice, and closes the
    // dialog. The resolved flag outlasts the close.
    run([&] { app_->resolveThreeWaySide(c.side); });
    EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    EXPECT_FALSE(app_->threeWayOpen);
    EXPECT_TRUE(app_->threeWayResolved);
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchConflictResolved());
    EXPECT_FALSE(unmerged("f.bin"));
    if (c.gone) {
      EXPECT_FALSE(std::filesystem::exists(repo().Path("f.bin")));
    } else {
      EXPECT_EQ(repo().Read("f.bin"), std::string(c.side) == "ours" ? c.ours : c.theirs);
    }
    app_->clearToast();
  }
}

TEST_F(ThreeWayRepoTest, AResolvedFileOpensReadOnlyWithStageOn) {
  // A changed file outside a merge has no unmerged stages and counts as resolved, which is what
  // makes it ready to stage.
  repo().CommitFile("a.txt", "a\n", "a");
  repo().Write("a.txt", "changed\n");
  openFile("a.txt");
  EXPECT_TRUE(app_->threeWayResolved);
  EXPECT_TRUE(app_->threeWayReadOnly);
  EXPECT_TRUE(app_->threeWayCanStage());
  run([&] { app_->stageThreeWayFile(); });
  EXPECT_EQ(repo().Git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

TEST_F(ThreeWayRepoTest, ACRLFFileIsShownWithoutCRAndWrittenBackWithCRLF) {
  mergeConflict(repo(), "f.txt", ThreeBlocks::base("\r\n"), ThreeBlocks::side("-ours", "\r\n"),
                ThreeBlocks::side("-theirs", "\r\n"));
  openFile("f.txt");
  ASSERT_EQ(app_->threeWayBlocks.size(), 3u);
  EXPECT_EQ(app_->threeWayRanges[0], (ThreeWayRange{1, 2, true})) << "found with its CRs";
  app_->setThreeWayDraft("one\ntwo");
  run([&] { app_->applyThreeWayDraft(); });
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  const std::string file = repo().Read("f.txt");
  EXPECT_NE(file.find("1\r\none\r\ntwo\r\n2\r\n"), std::string::npos) << file;
  for (size_t i = file.find('\n'); i != std::string::npos; i = file.find('\n', i + 1)) {
    // Without this check a line feed at offset 0 would make i - 1 wrap around and read outside the
    // string.
    ASSERT_GT(i, 0u);
    EXPECT_EQ(file[i - 1], '\r') << "a bare line feed at " << i;
  }
}

TEST_F(ThreeWayRepoTest, BytesThatAreNotUTF8AreNeverEditedByHandButTakeASide) {
  // The bytes ff and fe occur nowhere in valid UTF-8. The space after each also ends the hex
  // escape, which would otherwise take in further hex digits.
  const std::string ours = "1\nx \xff ours\n2\n";
  mergeConflict(repo(), "f.txt", "1\nx\n2\n", ours, "1\nx \xfe theirs\n2\n");
  openFile("f.txt");
  ASSERT_EQ(app_->threeWayBlocks.size(), 1u);
  EXPECT_TRUE(app_->threeWayRawText);
  EXPECT_FALSE(app_->threeWayCanEdit());
  // Three ways into hand editing, none of which may start a task or ask for the focus. The block
  // choice after them still works, as it passes no text through the editor.
  app_->setThreeWayDraft("by hand");
  app_->applyThreeWayDraft();
  app_->threeWayEditResult();
  EXPECT_FALSE(app_->threeWayBusy);
  EXPECT_FALSE(app_->threeWayFocusResult);
  run([&] { app_->chooseThreeWayBlock("ours"); });
  EXPECT_TRUE(app_->threeWayResolved);
  EXPECT_EQ(repo().Read("f.txt"), ours) << "the bytes go back unchanged";
}

// Every task's result is dropped when the repository, the path or the
// open dialog changed meanwhile; the busy state still ends.
TEST_F(ThreeWayRepoTest, EveryTaskDropsAStaleResult) {
  mergeConflict(repo(), "f.txt", ThreeBlocks::base(), ThreeBlocks::side("-ours"),
                ThreeBlocks::side("-theirs"));
  repo().Write("clean.txt", "clean\n");
  // Five tasks times three changes make 15 cases. Each starts from a copy of this conflict,
  // because a dropped result does not undo what the task did to the files.
  const testing::TempRepo pristine(testing::TempRepo::CopyOf{repo()});
  struct Task {
    const char* name;
    const char* path;
    std::function<void(Record&)> start;
  } taskList[] = {
      {"open", "f.txt", [](Record& a) { a.openThreeWay("f.txt"); }},
      {"choice", "f.txt", [](Record& a) { a.chooseThreeWayBlock("ours"); }},
      {"result", "f.txt",
       [](Record& a) {
         a.setThreeWayDraft("hand");
         a.applyThreeWayDraft();
       }},
      {"stage", "clean.txt", [](Record& a) { a.stageThreeWayFile(); }},
      {"side", "f.txt", [](Record& a) { a.resolveThreeWaySide("theirs"); }},
  };
  struct Change {
    const char* name;
    std::function<void(Record&)> apply;
  } changes[] = {
      {"another repository", [](Record& a) { a.gitRepo->ID += "-elsewhere"; }},
      {"another path", [](Record& a) { a.threeWayPath = "g.txt"; }},
      {"closed", [](Record& a) { a.closeThreeWay(); }},
  };
  for (const Task& t : taskList) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(t.name) + " / " + c.name);
      // Set directly rather than through fresh(), which would give an empty repository without the
      // conflict.
      repo_ = std::make_unique<testing::TempRepo>(testing::TempRepo::CopyOf{pristine});
      openFile(t.path);
      const std::string id = app_->gitRepo->ID;
      const auto blocks = app_->threeWayBlocks.size();
      const bool resolved = app_->threeWayResolved;
      app_->clearToast();
      t.start(*app_);
      // The task is queued but has not run yet. The change below therefore falls between its start
      // and its result, which is the moment under test.
      ASSERT_TRUE(app_->threeWayBusy);
      c.apply(*app_);
      host_.Drain();
      EXPECT_FALSE(app_->threeWayBusy);
      // Opening empties the editor at once, so its dropped result leaves no blocks. The other
      // tasks leave the blocks and the resolved flag as they were before the start, even after a
      // close.
      EXPECT_EQ(app_->threeWayBlocks.size(), std::string(t.name) == "open" ? 0u : blocks);
      EXPECT_EQ(app_->threeWayResolved, std::string(t.name) == "open" ? false : resolved);
      EXPECT_TRUE(app_->toastMsg().empty()) << app_->toastMsg();
      // Put back so that the altered ID does not reach the next case.
      app_->gitRepo->ID = id;
    }
  }
}

TEST_F(ThreeWayRepoTest, ASwitchOfRepositoryClosesAndEmptiesTheEditor) {
  mergeConflict(repo(), "f.txt", ThreeBlocks::base(), ThreeBlocks::side("-ours"),
                ThreeBlocks::side("-theirs"));
  openFile("f.txt");
  app_->setThreeWayDraft("kept?");
  // Left running on purpose: the switch of repository below must end the busy state and let no
  // toast or block from this choice through.
  app_->chooseThreeWayBlock("ours");
  testing::TempRepo other;
  other.CommitFile("o.txt", "o\n", "o");
  open(other.Root());
  EXPECT_FALSE(app_->threeWayOpen);
  EXPECT_FALSE(app_->threeWayBusy);
  EXPECT_TRUE(app_->threeWayPath.empty());
  EXPECT_TRUE(app_->threeWayBlocks.empty());
  EXPECT_TRUE(app_->threeWayDrafts.empty());
  EXPECT_TRUE(app_->toastMsg().empty());
}

}  // namespace
}  // namespace larkspire::views
